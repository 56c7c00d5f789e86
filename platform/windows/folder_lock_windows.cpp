#include "platform/folder_lock.h"

#include "platform/windows/files_support.h"
#include "platform/windows/folder_mutex_name.h"

#include <optional>
#include <utility>

namespace qv::platform {

struct ClaimHolder::Handle {
    win::UniqueHandle mutex;
};

ClaimHolder::ClaimHolder() noexcept = default;
ClaimHolder::ClaimHolder(std::unique_ptr<Handle> handle) noexcept : handle_(std::move(handle)) {}
ClaimHolder::~ClaimHolder() = default;
ClaimHolder::ClaimHolder(ClaimHolder&&) noexcept = default;
ClaimHolder& ClaimHolder::operator=(ClaimHolder&&) noexcept = default;

void ClaimHolder::reset() noexcept {
    handle_.reset();
}

namespace {

// The folder's one full name: links and "." settled by the system, from an open handle.
std::optional<std::wstring> FinalPath(const std::string& path) {
    const win::UniqueHandle folder = win::UniqueHandle(
        ::CreateFileW(win::WidePath(path).c_str(), FILE_READ_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!folder || !::GetFileInformationByHandle(folder.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return std::nullopt;
    }
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleW(
            folder.get(), name.data(), static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
        if (length == 0) return std::nullopt;
        if (length < name.size()) {
            name.resize(length);
            return name;
        }
        name.resize(length);
    }
}

}  // namespace

FolderClaim ClaimFolder(const std::string& path) {
    const std::optional<std::wstring> folder = FinalPath(path);
    if (!folder) return {ClaimOutcome::NotClaimable, {}};
    // The mutex lives while any handle to it is open: ours goes with the process, however it
    // ends, and is not inherited by the programs it starts. Only its existence is the claim.
    win::UniqueHandle mutex =
        win::UniqueHandle(::CreateMutexW(nullptr, FALSE, win::FolderMutexName(*folder).c_str()));
    if (!mutex) return {ClaimOutcome::NotClaimable, {}};
    if (::GetLastError() == ERROR_ALREADY_EXISTS) return {ClaimOutcome::HeldElsewhere, {}};
    return {
        ClaimOutcome::Claimed,
        ClaimHolder(std::make_unique<ClaimHolder::Handle>(ClaimHolder::Handle{std::move(mutex)}))};
}

}  // namespace qv::platform
