#include "platform/file_reader.h"

#include "platform/windows/files_support.h"

#include <algorithm>

namespace qv {
namespace {

std::int64_t Count(FILETIME time) {
    return static_cast<std::int64_t>((std::uint64_t(time.dwHighDateTime) << 32) |
                                     time.dwLowDateTime);
}

// The identity of the open file; nullopt for a folder or a device. The times are kept in the
// system's 100-nanosecond steps, scaled to nanoseconds: only their equality matters.
std::optional<FileIdentity> IdentityOf(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0 ||
        ::GetFileType(file) != FILE_TYPE_DISK ||
        !::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) {
        return std::nullopt;
    }
    return FileIdentity{
        info.dwVolumeSerialNumber,
        (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
        static_cast<std::int64_t>((std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow),
        Count(info.ftLastWriteTime) * 100,
        // The change time moves with every change of the file, its attributes included, and
        // nothing sets it back.
        basic.ChangeTime.QuadPart * 100,
    };
}

win::UniqueHandle OpenFile(const std::string& path, DWORD access, DWORD flags) {
    if (path.empty()) return {};
    // Others may go on reading, writing, renaming and removing it: the identity tells.
    return win::UniqueHandle(::CreateFileW(win::WidePath(path).c_str(), access,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, flags, nullptr));
}

}  // namespace

struct FileReader::Handle {
    win::UniqueHandle file;
};

std::optional<FileIdentity> IdentityOfFile(const std::string& path) {
    const win::UniqueHandle file = OpenFile(path, FILE_READ_ATTRIBUTES, FILE_FLAG_BACKUP_SEMANTICS);
    if (!file) return std::nullopt;
    return IdentityOf(file.get());
}

std::optional<FileReader> FileReader::Open(const std::string& path) {
    win::UniqueHandle file = OpenFile(path, GENERIC_READ, FILE_FLAG_SEQUENTIAL_SCAN);
    if (!file) return std::nullopt;
    const std::optional<FileIdentity> identity = IdentityOf(file.get());
    if (!identity) return std::nullopt;
    return FileReader(std::make_unique<Handle>(Handle{std::move(file)}), *identity);
}

FileReader::FileReader(std::unique_ptr<Handle> handle, const FileIdentity& identity)
    : handle_(std::move(handle)), identity_(identity) {}

FileReader::~FileReader() = default;
FileReader::FileReader(FileReader&&) noexcept = default;
FileReader& FileReader::operator=(FileReader&&) noexcept = default;

std::optional<std::size_t> FileReader::Read(char* buffer, std::size_t size) {
    DWORD got = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!::ReadFile(handle_->file.get(), buffer, chunk, &got, nullptr)) return std::nullopt;
    return got;
}

}  // namespace qv
