#pragma once
// Points XDG_CONFIG_HOME at a fresh temporary folder for one test, so the hive files the
// code under test reads and writes are never the real user's.

#include "tests/support/temp_dir.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QtGlobal>

namespace qv::test {

class ConfigHome {
  public:
    ConfigHome()
        : wasSet_(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")),
          previous_(qgetenv("XDG_CONFIG_HOME")) {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.path()));
    }
    ~ConfigHome() {
        if (wasSet_) {
            qputenv("XDG_CONFIG_HOME", previous_);
        } else {
            qunsetenv("XDG_CONFIG_HOME");
        }
    }
    ConfigHome(const ConfigHome&) = delete;
    ConfigHome& operator=(const ConfigHome&) = delete;

    QString path() const { return dir_.path(); }
    QString folder() const { return dir_.path() + QStringLiteral("/qvlauncher"); }
    QString hivePath() const { return folder() + QStringLiteral("/hkcu.reg"); }

    /// Writes the hive file with `content` as it stands, creating its folder.
    void WriteHive(const QByteArray& content) const {
        QDir().mkpath(folder());
        dir_.write(QStringLiteral("qvlauncher/hkcu.reg"), content);
    }

  private:
    TempDir dir_;
    bool wasSet_;
    QByteArray previous_;
};

}  // namespace qv::test
