#pragma once
// A file written in full under a temporary name, then renamed over its final place, so that a
// reader (the web server, a launcher mid-download) sees the old file or the new one, never a
// part of either.

#include <functional>
#include <string>
#include <string_view>

namespace qv::publish {

/// Temporary names start with this; a run cut short may leave such files behind.
inline constexpr std::string_view kStagingPrefix = ".qvpublish-tmp-";

class StagedFile {
  public:
    /// Lets `fill` write a temporary file in `stagingFolder` (same file system as `path`), mode
    /// 0644 whatever the umask since the web server is another user, and flushes it. Throws
    /// qv::Exception; the temporary file goes unless committed.
    StagedFile(std::string path, const std::string& stagingFolder,
               const std::function<void(int fd)>& fill);
    /// The same with `bytes` as the content, staged beside `path`.
    StagedFile(std::string path, std::string_view bytes);
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&&) = delete;
    ~StagedFile();

    /// Renames the file over its final place and flushes the folder.
    void Commit();
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    std::string temp_;
};

/// Writes all of `bytes` to `fd`; throws qv::Exception naming `path`.
void WriteAll(int fd, std::string_view bytes, const std::string& path);

/// The folder part of `path` ("." for a bare name).
std::string ParentOf(const std::string& path);
/// The last part of `path`, trailing slashes ignored.
std::string BaseOf(const std::string& path);

}  // namespace qv::publish
