#include "platform/folder_lock.h"

#include "platform/linux/unique_fd.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <memory>
#include <utility>

namespace qv::platform {

struct ClaimHolder::Handle {
    UniqueFd folder;
};

ClaimHolder::ClaimHolder() noexcept = default;
ClaimHolder::ClaimHolder(std::unique_ptr<Handle> handle) noexcept : handle_(std::move(handle)) {}
ClaimHolder::~ClaimHolder() = default;
ClaimHolder::ClaimHolder(ClaimHolder&&) noexcept = default;
ClaimHolder& ClaimHolder::operator=(ClaimHolder&&) noexcept = default;

void ClaimHolder::reset() noexcept {
    handle_.reset();
}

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
    return {
        ClaimOutcome::Claimed,
        ClaimHolder(std::make_unique<ClaimHolder::Handle>(ClaimHolder::Handle{std::move(folder)}))};
}

}  // namespace qv::platform
