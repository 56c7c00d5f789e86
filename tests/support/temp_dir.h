#pragma once
// A temporary folder for one test, and a scope that makes it the working folder.

#include <QString>
#include <QTemporaryDir>

namespace qv::test {

/// A fresh temporary folder, removed with everything in it when the object goes.
class TempDir {
  public:
    TempDir();
    QString path() const { return dir_.path(); }
    /// Absolute path of `name` inside the folder.
    QString file(const QString& name) const { return dir_.filePath(name); }
    /// Writes `content` to `name` inside the folder; `executable` adds the execute bits.
    QString write(const QString& name, const QByteArray& content, bool executable = false) const;

  private:
    QTemporaryDir dir_;
};

/// Makes a folder the process's working folder for the scope's life.
class WorkingFolder {
  public:
    explicit WorkingFolder(const QString& path);
    ~WorkingFolder();
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

  private:
    QString previous_;
};

/// Reads a whole file; empty when it cannot be read.
QByteArray ReadFile(const QString& path);

}  // namespace qv::test
