#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace qv::platform {

FolderClaim ClaimFolder(const std::string& path) {
    // Close-on-exec: a program we start must not go on holding the folder after we end. An
    // flock belongs to the open folder, not to a file in it, and ends with its last handle.
    UniqueFd folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return {ClaimOutcome::NotClaimable, {}};
    while (flock(folder.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return {ClaimOutcome::HeldElsewhere, {}};
        return {ClaimOutcome::NotClaimable, {}};
    }
    return {ClaimOutcome::Claimed, std::move(folder)};
}

}  // namespace qv::platform
