#include "launch/folder_probe.h"

#include "launch/qvlauncherhelper.h"
#include "platform/file_paths.h"
#include "platform/new_file.h"
#include "platform/random.h"

namespace qv::launch {

bool ProbeFolder(const std::string& path, const LetterDraw& draw) {
    if (!file_paths::IsFolder(path)) return false;
    const std::string prefix = !path.empty() && path.back() == '/' ? path : path + '/';
    for (int attempt = 0; attempt < kProbeAttempts; ++attempt) {
        const char first = static_cast<char>('A' + draw());
        const char second = static_cast<char>('A' + draw());
        const std::string probe = prefix + first + '.' + second;
        switch (new_file::CreateExclusive(probe)) {
            case new_file::Outcome::Taken:
                continue;  // someone else's entry: draw another name, never touch it
            case new_file::Outcome::Failed:
                return false;
            case new_file::Outcome::Created:
                break;
        }
        const bool accepted = file_paths::IsFile(probe);
        // A probe that cannot be deleted again does not change the answer: the folder took it.
        file_paths::RemoveFile(probe);
        return accepted;
    }
    return false;
}

}  // namespace qv::launch

bool IsFolderWritable(const std::string& path) {
    return qv::launch::ProbeFolder(path, [] { return qv::random::Below(26); });
}
