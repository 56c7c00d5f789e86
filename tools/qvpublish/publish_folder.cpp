#include "tools/qvpublish/publish_folder.h"

#include "platform/error.h"
#include "platform/unique_fd.h"
#include "tools/qvpublish/openssl_holders.h"
#include "tools/qvpublish/signing_key.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace qv::publish {
namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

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

struct DirClose {
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};

// Reads one file's content into a hash; nullopt with `problem` set when it cannot be listed.
std::optional<ListingEntry> ReadEntry(int folderFd, const std::string& name, std::string& problem) {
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
    EvpMdCtx ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        throw Exception(ErrorKind::Format, QStringLiteral("cannot start a SHA-256 digest"));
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
        if (!fd) throw OsError(errno, Q("cannot write " + path_));
        temp_ = pattern;
        // mkostemp makes the file private; the web server must be able to read the listing.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        if (::fchmod(fd.get(), 0666 & ~mask) != 0) throw OsError(errno, Q("cannot write " + path_));
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                throw OsError(errno, Q("cannot write " + path_));
            }
            done += std::size_t(n);
        }
        if (::fsync(fd.get()) != 0) throw OsError(errno, Q("cannot write " + path_));
    }
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    ~StagedFile() {
        if (!temp_.empty()) ::unlink(temp_.c_str());
    }

    void Commit() {
        if (::rename(temp_.c_str(), path_.c_str()) != 0)
            throw OsError(errno, Q("cannot replace " + path_));
        temp_.clear();
        UniqueFd folder(::open(ParentOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder) ::fsync(folder.get());
    }

  private:
    std::string path_;
    std::string temp_;
};

}  // namespace

FolderScan ScanFolder(const std::string& folder) {
    UniqueFd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd) {
        const int err = errno;
        if (err == ENOENT)
            throw Exception(ErrorKind::Os, Q("the folder " + folder + " does not exist"));
        if (err == ENOTDIR) throw Exception(ErrorKind::Os, Q(folder + " is not a folder"));
        throw OsError(err, Q("cannot open the folder " + folder));
    }
    // The walk gets a descriptor of its own: closedir closes what it is given.
    std::unique_ptr<DIR, DirClose> dir(::fdopendir(::dup(folderFd.get())));
    if (!dir) throw OsError(errno, Q("cannot read the folder " + folder));
    FolderScan scan;
    for (;;) {
        errno = 0;
        const dirent* item = ::readdir(dir.get());
        if (!item) {
            if (errno != 0) throw OsError(errno, Q("cannot read the folder " + folder));
            break;
        }
        const std::string name = item->d_name;
        if (name == "." || name == "..") continue;
        std::string problem = NameProblem(name);
        if (problem.empty()) {
            if (auto entry = ReadEntry(folderFd.get(), name, problem)) {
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
    return ParentOf(folder) + "/listing.json";
}

std::string SignaturePath(const std::string& listingPath) {
    return listingPath + ".sig";
}

PublishResult Publish(const PublishRequest& request) {
    struct stat folderInfo {};
    if (::stat(request.folder.c_str(), &folderInfo) == 0 && S_ISDIR(folderInfo.st_mode)) {
        if (SameFolder(ParentOf(request.listingPath), folderInfo)) {
            throw Exception(ErrorKind::Os,
                            Q("the listing " + request.listingPath +
                              " would lie inside the folder it lists; write it beside it"));
        }
        if (request.privateKeyFile && SameFolder(ParentOf(*request.privateKeyFile), folderInfo)) {
            throw Exception(ErrorKind::Os, Q("the private key " + *request.privateKeyFile +
                                             " lies in the folder being published; keep it "
                                             "outside anything the web server serves"));
        }
    }
    // The key is read first: a key that cannot be used must not leave an unsigned listing.
    std::optional<SigningKey> key;
    if (request.privateKeyFile) key = SigningKey::Load(*request.privateKeyFile);

    FolderScan scan = ScanFolder(request.folder);
    if (!scan.problems.empty()) {
        std::string text =
            "nothing was written; " + request.folder + " holds what the listing cannot carry:";
        for (const std::string& problem : scan.problems) text += "\n  " + problem;
        throw Exception(ErrorKind::Format, Q(text));
    }
    PublishResult result;
    result.entryCount = scan.entries.size();
    result.listingPath = request.listingPath;
    const std::string listing = ListingJson(std::move(scan.entries));

    StagedFile listingFile(request.listingPath, listing);
    std::optional<StagedFile> signatureFile;
    const std::string signaturePath = SignaturePath(request.listingPath);
    if (key) {
        signatureFile.emplace(signaturePath, key->SignBase64(listing) + "\n");
        result.signaturePath = signaturePath;
    } else if (::access(signaturePath.c_str(), F_OK) == 0) {
        result.warnings.push_back(signaturePath +
                                  " was left as it was and no longer matches the listing; "
                                  "publish with --sign, or remove it if launchers do not check "
                                  "signatures");
    }
    listingFile.Commit();
    if (signatureFile) signatureFile->Commit();
    return result;
}

}  // namespace qv::publish
