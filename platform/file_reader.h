#pragma once
// Regular files read from start to end, with what identifies the state of the file that was
// opened, so that a result taken from it can be matched against the file as it is later.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace qv {

/// A file replaced or written since differs in one of these. The status change time is among
/// them because nothing sets it back: `cp -p` onto a reused inode still changes it.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t statusChangedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

/// The identity of the regular file at `path` (in the system's bytes, a link followed) as it
/// is now; nullopt when there is none.
std::optional<FileIdentity> IdentityOfFile(const std::string& path);

/// A regular file open for reading; moved, never copied.
class FileReader {
  public:
    /// Opens `path` (in the system's bytes, a link followed); nullopt when it is no regular
    /// file or cannot be opened.
    static std::optional<FileReader> Open(const std::string& path);
    ~FileReader();
    FileReader(FileReader&&) noexcept;
    FileReader& operator=(FileReader&&) noexcept;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    /// The identity of what was opened, not of whatever the name points at by now.
    const FileIdentity& identity() const { return identity_; }
    /// Reads up to `size` bytes into `buffer`: how many came, 0 at the end, nullopt when the
    /// read failed.
    std::optional<std::size_t> Read(char* buffer, std::size_t size);

  private:
    struct Handle;
    FileReader(std::unique_ptr<Handle> handle, const FileIdentity& identity);

    std::unique_ptr<Handle> handle_;
    FileIdentity identity_;
};

}  // namespace qv
