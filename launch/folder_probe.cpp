#include "launch/folder_probe.h"

#include "launch/qvlauncherhelper.h"
#include "platform/new_file.h"
#include "platform/random.h"

#include <QFile>
#include <QFileInfo>

namespace qv::launch {

bool ProbeFolder(const QString& path, const LetterDraw& draw) {
    if (!QFileInfo(path).isDir()) return false;
    const QString prefix = path.endsWith(u'/') ? path : path + u'/';
    for (int attempt = 0; attempt < kProbeAttempts; ++attempt) {
        const QChar first(u'A' + draw());
        const QChar second(u'A' + draw());
        const QString probe = prefix + first + u'.' + second;
        switch (new_file::CreateExclusive(probe)) {
            case new_file::Outcome::Taken:
                continue;  // someone else's entry: draw another name, never touch it
            case new_file::Outcome::Failed:
                return false;
            case new_file::Outcome::Created:
                break;
        }
        const bool accepted = QFileInfo(probe).isFile();
        // A probe that cannot be deleted again does not change the answer: the folder took it.
        QFile::remove(probe);
        return accepted;
    }
    return false;
}

}  // namespace qv::launch

bool IsFolderWritable(const QString& path) {
    return qv::launch::ProbeFolder(path, [] { return qv::random::Below(26); });
}
