#pragma once
// The body goes to a temporary file beside the destination and replaces it only when complete
// and as expected, so a failed download leaves the old file; a link is replaced, never followed.

#include "platform/replacing_file.h"
#include "update/download_expectation.h"
#include "update/sha256.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace qv {

class DownloadTarget {
  public:
    /// Opens the temporary file for `destination` (in the system's bytes, relative to the
    /// working folder unless absolute). Throws qv::Exception when the destination cannot be
    /// created or replaced.
    explicit DownloadTarget(const std::string& destination,
                            const DownloadExpectation& expected = {});
    /// Removes the temporary file unless Commit has replaced the destination with it.
    ~DownloadTarget() = default;
    DownloadTarget(const DownloadTarget&) = delete;
    DownloadTarget& operator=(const DownloadTarget&) = delete;

    /// Appends a piece of the body; throws qv::Exception when the disk refuses it or when the
    /// body grows past the expected size or size limit.
    void Write(const char* data, std::size_t size);
    /// Puts the complete file in the destination's place when it matches the expectation;
    /// otherwise false, the destination untouched and the temporary file gone. With `kept`,
    /// the replaced file stays beside it under the name given there (empty when none).
    bool Commit(std::string* kept = nullptr);
    /// The SHA-256 of the body written, once Commit has taken it; nullopt before, or when the
    /// expectation asked for no digest and the file is no program.
    const std::optional<Sha256Digest>& digest() const { return finished_; }

  private:
    bool Matches();

    std::string path_;  // absolute
    ReplacingFile file_;
    DownloadExpectation expected_;
    std::optional<Sha256> digest_;
    std::optional<Sha256Digest> finished_;
    std::int64_t written_ = 0;
    std::int64_t writebackFrom_ = 0;
};

}  // namespace qv
