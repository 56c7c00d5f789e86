#include "update/local_digests.h"

#include "platform/file_paths.h"
#include "platform/file_reader.h"

#include <memory>
#include <utility>
#include <vector>

namespace qv {

FileDigest HashFile(const std::string& path, const std::atomic<bool>* stop) {
    FileDigest result;
    // Nothing may leave a hashing thread: every failure is a missing digest.
    try {
        std::optional<FileReader> file = FileReader::Open(path);
        if (!file) return result;
        // The identity of what is read, not of whatever the name points at by the end.
        result.identity = file->identity();
        Sha256 sha;
        std::vector<char> buffer(1 << 20);
        for (;;) {
            if (stop != nullptr && stop->load(std::memory_order_relaxed)) return result;
            const std::optional<std::size_t> got = file->Read(buffer.data(), buffer.size());
            if (!got) return result;
            if (*got == 0) break;
            sha.Update(buffer.data(), *got);
        }
        result.digest = sha.Finish();
    } catch (...) {
        result.digest.reset();
    }
    return result;
}

LocalDigests::~LocalDigests() {
    for (auto& [path, pending] : pending_) pending.stop->store(true, std::memory_order_relaxed);
    for (auto& [path, pending] : pending_) {
        if (pending.result.valid()) pending.result.wait();
    }
}

void LocalDigests::Start(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        const std::string path = file_paths::AbsolutePath(name);
        if (pending_.count(path) != 0) continue;
        try {
            auto stop = std::make_unique<std::atomic<bool>>(false);
            std::future<FileDigest> result = std::async(
                std::launch::async, [path, flag = stop.get()] { return HashFile(path, flag); });
            pending_.emplace(path, Pending{std::move(stop), std::move(result)});
        } catch (const std::system_error&) {
            // No thread to be had: the digest is taken when it is asked for.
        }
    }
}

std::optional<Sha256Digest> LocalDigests::DigestOf(const std::string& name) {
    const std::string path = file_paths::AbsolutePath(name);
    const std::optional<FileIdentity> now = IdentityOfFile(path);
    if (!now) return std::nullopt;
    if (const auto found = pending_.find(path); found != pending_.end()) {
        if (found->second.result.valid()) known_[path] = found->second.result.get();
        pending_.erase(found);
    }
    if (const auto found = known_.find(path);
        found != known_.end() && found->second.digest && found->second.identity == *now) {
        return found->second.digest;
    }
    // Changed since it was hashed (replaced, written to or touched), or never hashed.
    FileDigest fresh = HashFile(path);
    const std::optional<Sha256Digest> digest = fresh.digest;
    known_[path] = std::move(fresh);
    return digest;
}

void LocalDigests::LetGo(const std::string& name) {
    const auto found = pending_.find(file_paths::AbsolutePath(name));
    if (found == pending_.end()) return;
    found->second.stop->store(true, std::memory_order_relaxed);
    // A digest cut short is none: the file is hashed afresh should it be asked for.
    if (found->second.result.valid()) known_[found->first] = found->second.result.get();
    pending_.erase(found);
}

}  // namespace qv
