#include "tools/qvpublish/publish_folder.h"

#include "platform/error.h"
#include "platform/linux/unique_fd.h"
#include "tools/qvpublish/listing_history.h"
#include "tools/qvpublish/openssl_holders.h"
#include "tools/qvpublish/signing_key.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace qv::publish {
namespace {

std::string ErrnoText(int err) {
    return std::strerror(err);
}

std::string ParentOf(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const std::size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return trimmed.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const std::size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

bool SameFolder(const std::string& path, const struct stat& folder) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && info.st_dev == folder.st_dev &&
           info.st_ino == folder.st_ino;
}

std::int64_t Milliseconds(const struct timespec& t) {
    return std::int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

struct FreeDeleter {
    void operator()(char* text) const noexcept { std::free(text); }
};

struct DirClose {
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};

// Finds a PEM private key ("-----BEGIN ... PRIVATE KEY-----") in a file read in pieces.
class PrivateKeyFinder {
  public:
    bool Found() const { return found_; }
    void Feed(std::string_view piece) {
        if (found_) return;
        window_.append(piece);
        constexpr std::string_view kBegin = "-----BEGIN ";
        constexpr std::string_view kEnd = "PRIVATE KEY-----";
        for (std::size_t at = window_.find(kBegin); at != std::string::npos;
             at = window_.find(kBegin, at + 1)) {
            // The label between: upper-case words such as "RSA", "EC", "ENCRYPTED", "OPENSSH".
            std::size_t i = at + kBegin.size();
            while (i < window_.size() && i - at < kLabelLimit &&
                   ((window_[i] >= 'A' && window_[i] <= 'Z') ||
                    (window_[i] >= '0' && window_[i] <= '9') || window_[i] == ' ')) {
                if (std::string_view(window_).substr(i).starts_with(kEnd)) {
                    found_ = true;
                    return;
                }
                ++i;
            }
        }
        // Keep enough of the end for a marker cut in two by the next piece.
        if (window_.size() > kLabelLimit) window_.erase(0, window_.size() - kLabelLimit);
    }

  private:
    static constexpr std::size_t kLabelLimit = 64;
    std::string window_;
    bool found_ = false;
};

// Reads one file's content into a hash; nullopt with `problem` set when it cannot be listed.
std::optional<ListingEntry> ReadEntry(int folderFd, const std::string& name,
                                      std::optional<FileId> signingKey, std::string& problem) {
    // O_NONBLOCK: opening a named pipe must not wait for a writer before we can refuse it.
    UniqueFd fd(::openat(folderFd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) {
        problem = "cannot be read: " + ErrnoText(errno);
        return std::nullopt;
    }
    struct stat before {};
    if (::fstat(fd.get(), &before) != 0) {
        problem = "cannot be read: " + ErrnoText(errno);
        return std::nullopt;
    }
    if (S_ISDIR(before.st_mode)) {
        problem = "is a sub-folder; the listing carries the folder's files only";
        return std::nullopt;
    }
    if (!S_ISREG(before.st_mode)) {
        problem = "is not a regular file";
        return std::nullopt;
    }
    if (signingKey && signingKey->device == before.st_dev && signingKey->inode == before.st_ino) {
        problem = "is the signing key; keep it outside anything the web server serves";
        return std::nullopt;
    }
    PrivateKeyFinder privateKey;
    EvpMdCtx ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        throw Exception(ErrorKind::Format, "cannot start a SHA-256 digest");
    std::int64_t total = 0;
    std::vector<unsigned char> buffer(std::size_t(1) << 16);
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            problem = "cannot be read: " + ErrnoText(errno);
            return std::nullopt;
        }
        EVP_DigestUpdate(ctx.get(), buffer.data(), std::size_t(n));
        privateKey.Feed({reinterpret_cast<const char*>(buffer.data()), std::size_t(n)});
        total += n;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    EVP_DigestFinal_ex(ctx.get(), digest, &digestLength);
    struct stat after {};
    // A file still being copied in would be listed with a size and hash that match nothing.
    if (::fstat(fd.get(), &after) != 0 || after.st_size != before.st_size ||
        total != before.st_size || after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
        after.st_mtim.tv_nsec != before.st_mtim.tv_nsec) {
        problem = "changed while it was read; publish again once it is complete";
        return std::nullopt;
    }
    if (privateKey.Found()) {
        problem = "holds a PEM private key; keep keys outside anything the web server serves";
        return std::nullopt;
    }
    if (!IsoUtcMilliseconds(Milliseconds(before.st_mtim))) {
        problem = "has a modification time outside the years 0001 to 9999";
        return std::nullopt;
    }
    return ListingEntry{name, Milliseconds(before.st_mtim), total,
                        HexLower({digest, digestLength})};
}

/// A file written in full beside its final place, then renamed over it; removed unless
/// committed, so a failure anywhere leaves the old file as it was.
class StagedFile {
  public:
    StagedFile(std::string path, std::string_view bytes) : path_(std::move(path)) {
        std::string pattern = ParentOf(path_) + "/." + BaseOf(path_) + ".tmp-XXXXXX";
        UniqueFd fd(::mkostemp(pattern.data(), O_CLOEXEC));
        if (!fd) throw OsError(errno, "cannot write " + path_);
        temp_ = pattern;
        // mkostemp makes the file private; the web server, another user, must read it whatever
        // the publisher's umask.
        if (::fchmod(fd.get(), 0644) != 0) throw OsError(errno, "cannot write " + path_);
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                throw OsError(errno, "cannot write " + path_);
            }
            done += std::size_t(n);
        }
        if (::fsync(fd.get()) != 0) throw OsError(errno, "cannot write " + path_);
    }
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    ~StagedFile() {
        if (!temp_.empty()) ::unlink(temp_.c_str());
    }

    void Commit() {
        if (::rename(temp_.c_str(), path_.c_str()) != 0)
            throw OsError(errno, "cannot replace " + path_);
        temp_.clear();
        UniqueFd folder(::open(ParentOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder) ::fsync(folder.get());
    }

  private:
    std::string path_;
    std::string temp_;
};

// A whole file's content; nullopt when there is none. Throws when it exists but cannot be read.
std::optional<std::string> ReadIfPresent(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd) {
        if (errno == ENOENT) return std::nullopt;
        throw OsError(errno, "cannot read " + path);
    }
    struct stat info {};
    // A folder in the listing's place is reported when the listing cannot replace it.
    if (::fstat(fd.get(), &info) == 0 && S_ISDIR(info.st_mode)) return std::nullopt;
    std::string content;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            throw OsError(errno, "cannot read " + path);
        }
        content.append(buffer, std::size_t(n));
    }
    return content;
}

// The records of the new signature file: the new listing's under the serial after the highest
// one published, then the record that vouches for the listing being replaced, if one does.
std::vector<SignatureRecord> SignatureRecords(const SigningKey& key, const PublishRequest& request,
                                              const std::string& signaturePath,
                                              std::string_view listing, std::int64_t nowMs,
                                              std::vector<std::string>& warnings) {
    PreviousSignatures previous;
    if (const auto text = ReadIfPresent(signaturePath)) {
        std::optional<PreviousSignatures> read = ReadPreviousSignatures(*text);
        if (!read) {
            throw Exception(ErrorKind::Format,
                            "nothing was written; " + signaturePath +
                                " is not a signature file, so the next publish serial is not "
                                "known; move it away to start again from serial 1 (launchers "
                                "that used a higher serial then refuse the listing)");
        }
        previous = std::move(*read);
    }
    if (previous.highestSerial == std::numeric_limits<std::int64_t>::max())
        throw Exception(ErrorKind::Format, signaturePath + " has used up the publish serials");
    SignatureRecord next;
    next.serial = previous.highestSerial + 1;
    if (request.expiresDays)
        next.expiresAt = nowMs / 1000 + std::int64_t(*request.expiresDays) * 86400;
    next.signatureBase64 = key.SignBase64(SignedMessage(next.serial, next.expiresAt, listing));
    std::vector<SignatureRecord> records{next};

    const std::optional<std::string> current = ReadIfPresent(request.listingPath);
    const auto carried =
        std::find_if(previous.records.begin(), previous.records.end(), [&](const auto& record) {
            return current && key.Verifies(SignedMessage(record.serial, record.expiresAt, *current),
                                           record.signatureBase64);
        });
    if (carried != previous.records.end()) {
        records.push_back(*carried);
    } else if (current) {
        warnings.push_back("no record of " + signaturePath +
                           " vouches for the listing being "
                           "replaced; a launcher that fetched it just before this publish "
                           "refuses it once");
    }
    return records;
}

}  // namespace

FolderScan ScanFolder(const std::string& folder, std::optional<FileId> signingKey) {
    UniqueFd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd) {
        const int err = errno;
        if (err == ENOENT)
            throw Exception(ErrorKind::Os, "the folder " + folder + " does not exist");
        if (err == ENOTDIR) throw Exception(ErrorKind::Os, folder + " is not a folder");
        throw OsError(err, "cannot open the folder " + folder);
    }
    // The walk gets a descriptor of its own: closedir closes what it is given.
    std::unique_ptr<DIR, DirClose> dir(::fdopendir(::dup(folderFd.get())));
    if (!dir) throw OsError(errno, "cannot read the folder " + folder);
    FolderScan scan;
    for (;;) {
        errno = 0;
        const dirent* item = ::readdir(dir.get());
        if (!item) {
            if (errno != 0) throw OsError(errno, "cannot read the folder " + folder);
            break;
        }
        const std::string name = item->d_name;
        if (name == "." || name == "..") continue;
        std::string problem = NameProblem(name);
        if (problem.empty()) {
            if (auto entry = ReadEntry(folderFd.get(), name, signingKey, problem)) {
                scan.entries.push_back(std::move(*entry));
                continue;
            }
        }
        scan.problems.push_back(name + ": " + problem);
    }
    std::sort(scan.problems.begin(), scan.problems.end());
    return scan;
}

std::string DefaultListingPath(const std::string& folder) {
    // A folder that cannot be resolved is reported by the scan; its place is then moot.
    const std::unique_ptr<char, FreeDeleter> resolved(::realpath(folder.c_str(), nullptr));
    return ParentOf(resolved ? std::string(resolved.get()) : folder) + "/listing.json";
}

std::string SignaturePath(const std::string& listingPath) {
    return listingPath + ".sig";
}

PublishResult Publish(const PublishRequest& request) {
    struct stat folderInfo {};
    if (::stat(request.folder.c_str(), &folderInfo) == 0 && S_ISDIR(folderInfo.st_mode)) {
        if (SameFolder(ParentOf(request.listingPath), folderInfo)) {
            throw Exception(ErrorKind::Os,
                            "the listing " + request.listingPath +
                                " would lie inside the folder it lists; write it beside it");
        }
        if (request.privateKeyFile && SameFolder(ParentOf(*request.privateKeyFile), folderInfo)) {
            throw Exception(ErrorKind::Os, "the private key " + *request.privateKeyFile +
                                               " lies in the folder being published; keep it "
                                               "outside anything the web server serves");
        }
    }
    PublishResult result;
    // The key is read first: a key that cannot be used must not leave an unsigned listing.
    std::optional<SigningKey> key;
    std::optional<FileId> keyId;
    if (request.privateKeyFile) {
        key = SigningKey::Load(*request.privateKeyFile);
        struct stat keyInfo {};
        if (::stat(request.privateKeyFile->c_str(), &keyInfo) == 0) {
            keyId = FileId{std::uint64_t(keyInfo.st_dev), std::uint64_t(keyInfo.st_ino)};
            if (keyInfo.st_mode & (S_IRGRP | S_IROTH)) {
                char mode[8];
                std::snprintf(mode, sizeof mode, "%04o", unsigned(keyInfo.st_mode & 07777));
                result.warnings.push_back("the private key " + *request.privateKeyFile +
                                          " can be read by other users (mode " + mode +
                                          "); make it private: chmod 600 " +
                                          *request.privateKeyFile);
            }
        }
    }
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const std::int64_t nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();

    FolderScan scan = ScanFolder(request.folder, keyId);
    std::vector<std::string> problems = std::move(scan.problems);
    // The listing being replaced carries the dates forward.
    std::optional<PreviousListing> previous = PreviousListing{};
    if (const auto previousText = ReadIfPresent(request.listingPath))
        previous = ReadPreviousListing(*previousText);
    if (previous) {
        for (std::string& problem : CarryDatesForward(scan.entries, *previous, nowMs))
            problems.push_back(std::move(problem));
    }
    if (!problems.empty()) {
        std::sort(problems.begin(), problems.end());
        std::string text =
            "nothing was written; " + request.folder + " holds what the listing cannot carry:";
        for (const std::string& problem : problems) text += "\n  " + problem;
        throw Exception(ErrorKind::Format, text);
    }
    if (!previous) {
        throw Exception(ErrorKind::Format,
                        "nothing was written; " + request.listingPath +
                            " is not a listing, so the dates it gave cannot be carried forward; "
                            "move it away to publish afresh");
    }
    for (const ListingEntry& entry : scan.entries) {
        if (const auto known = LookAlikeOf(entry.objectName)) {
            result.warnings.push_back(entry.objectName + " looks like " + std::string(*known) +
                                      " but is not that name; launchers fetch " +
                                      std::string(*known) + " by its exact name only");
        }
    }
    result.entryCount = scan.entries.size();
    result.listingPath = request.listingPath;
    const std::string listing = ListingJson(std::move(scan.entries));

    StagedFile listingFile(request.listingPath, listing);
    std::optional<StagedFile> signatureFile;
    const std::string signaturePath = SignaturePath(request.listingPath);
    if (key) {
        std::vector<SignatureRecord> records =
            SignatureRecords(*key, request, signaturePath, listing, nowMs, result.warnings);
        result.serial = records.front().serial;
        signatureFile.emplace(signaturePath, WriteSignatureFile(records));
        result.signaturePath = signaturePath;
    } else if (::access(signaturePath.c_str(), F_OK) == 0) {
        result.warnings.push_back(signaturePath +
                                  " was left as it was and no longer matches the listing; "
                                  "publish with --sign, or remove it if launchers do not check "
                                  "signatures");
    }
    // The signature file first: until the listing follows, its record of the listing being
    // replaced still vouches for what launchers fetch.
    if (signatureFile) signatureFile->Commit();
    listingFile.Commit();
    return result;
}

}  // namespace qv::publish
