#pragma once
// Digests of the launcher's local files, worked out on a thread of their own while the window
// fades in, so that comparing them with the listing costs the update check no time.

#include "platform/file_reader.h"
#include "update/sha256.h"

#include <atomic>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv {

/// A file's digest together with the state of the file it was taken from.
struct FileDigest {
    FileIdentity identity;
    std::optional<Sha256Digest> digest;  ///< nullopt: the file could not be opened or read
};

/// Hashes `path` (in the system's bytes) now; stops early, with no digest, once `stop` is set.
FileDigest HashFile(const std::string& path, const std::atomic<bool>* stop = nullptr);

/// Owns the background hashing of a few files. The threads are joined when it goes; they end
/// early then, so a large file never holds up the end of the program.
class LocalDigests {
  public:
    LocalDigests() = default;
    ~LocalDigests();
    LocalDigests(const LocalDigests&) = delete;
    LocalDigests& operator=(const LocalDigests&) = delete;

    /// Starts hashing each of `names` (resolved against the current folder now) on a thread.
    void Start(const std::vector<std::string>& names);

    /// The digest of the file `name` as it is now: the background result when the file has not
    /// changed since it was hashed, otherwise hashed here and now. nullopt when the file is
    /// missing or cannot be read.
    std::optional<Sha256Digest> DigestOf(const std::string& name);

    /// Lets go of the file `name` before it is replaced: its hashing, when it still runs, is
    /// stopped and waited for, so that no thread of ours holds the file open any more.
    void LetGo(const std::string& name);

  private:
    struct Pending {
        std::unique_ptr<std::atomic<bool>> stop;  // where its thread looks, never moved
        std::future<FileDigest> result;
    };

    std::map<std::string, Pending> pending_;   // by absolute path
    std::map<std::string, FileDigest> known_;  // results taken, by absolute path
};

}  // namespace qv
