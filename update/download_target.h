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
    /// Takes up `part` (a bare name KeepPart gave for this destination): the bytes it holds
    /// count as written, and are hashed again. Throws qv::Exception when the destination
    /// cannot be replaced, or the part cannot be read or is no shorter than the expected size.
    DownloadTarget(const std::string& destination, const DownloadExpectation& expected,
                   const std::string& part);
    /// Removes the temporary file unless Commit has replaced the destination with it.
    ~DownloadTarget() = default;
    DownloadTarget(const DownloadTarget&) = delete;
    DownloadTarget& operator=(const DownloadTarget&) = delete;

    /// Appends a piece of the body; throws qv::Exception when the disk refuses it or when the
    /// body grows past the expected size or size limit.
    void Write(const char* data, std::size_t size);
    /// The bytes written so far, those of a part taken up included.
    std::int64_t written() const { return written_; }
    /// Drops what was written: the body that follows is the whole file again.
    void Restart();
    /// The bare name of the temporary file the body goes to.
    std::string partName() const { return file_ ? file_->partName() : std::string(); }
    /// Keeps what was written under its temporary name, synced, for a later download to take
    /// up, and gives that bare name; empty, with nothing kept, when it cannot be synced.
    std::string KeepPart();
    /// Puts the complete file in the destination's place when it matches the expectation;
    /// otherwise false, the destination untouched and the temporary file gone. With `kept`,
    /// the replaced file stays beside it under the name given there (empty when none).
    bool Commit(std::string* kept = nullptr);
    /// The SHA-256 of the body written, once Commit has taken it; nullopt before, or when the
    /// expectation asked for no digest and the file is no program.
    const std::optional<Sha256Digest>& digest() const { return finished_; }

  private:
    bool Matches();
    void StartDigest();

    std::string path_;  // absolute
    std::optional<ReplacingFile> file_;
    DownloadExpectation expected_;
    std::optional<Sha256> digest_;
    std::optional<Sha256Digest> finished_;
    std::int64_t written_ = 0;
    std::int64_t writebackFrom_ = 0;
};

}  // namespace qv
