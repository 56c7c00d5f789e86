/*
 * Guards the folder the web server serves: it reports what does not belong there, and copies
 * listed files while proving that their bytes still match the scan. StrangersIn uses NamesIn to
 * walk the served root and then launcher/, collecting problems as text so that one run can show
 * them together. CopyChecked writes to a descriptor the caller has opened and gives its verdict
 * only at the end, so the target must not be put in place before it returns.
 */
#include "tools/qvpublish/served_folder.h"

#include "platform/error.h"
#include "platform/linux/unique_fd.h"
#include "tools/qvpublish/openssl_holders.h"
#include "tools/qvpublish/root_commands.h"
#include "tools/qvpublish/staged_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace qv::publish {
namespace {

struct DirClose {
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};

}  // namespace

std::vector<std::string> NamesIn(const std::string& folder) {
    std::unique_ptr<DIR, DirClose> dir(::opendir(folder.c_str()));
    if (!dir) {
        // A missing folder counts as empty, so StrangersIn finds nothing wrong with a launcher/
        // that has not been made yet.
        if (errno == ENOENT) return {};
        throw OsError(errno, "cannot read the folder " + folder);
    }
    std::vector<std::string> names;
    for (;;) {
        // readdir returns null both at the end and on failure, and only errno tells them apart, so
        // it must be cleared before each call.
        errno = 0;
        const dirent* item = ::readdir(dir.get());
        if (!item) {
            if (errno != 0) throw OsError(errno, "cannot read the folder " + folder);
            break;
        }
        const std::string name = item->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    // readdir promises no order; sorting keeps the reported problems in the same order from run to
    // run.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> StrangersIn(const std::string& served, const PreviousListing& previous,
                                     const std::vector<ListingEntry>& entries) {
    std::vector<std::string> problems;
    const auto stranger = [&](const std::string& path) {
        problems.push_back(path +
                           ": lies in the folder the web server serves, but qvpublish did not "
                           "put it there; move it out (only qvpublish writes there)");
    };
    for (const std::string& name : NamesIn(served)) {
        if (name == "listing.json" || name == "listing.json.sig" || name == "launcher" ||
            IsRootFileName(name) || name.starts_with(kStagingPrefix)) {
            continue;
        }
        stranger(served + "/" + name);
    }
    const std::string launcher = served + "/launcher";
    struct stat servedInfo {};
    struct stat launcherInfo {};
    // lstat does not follow links, so a symbolic link named launcher is reported as a stranger.
    // The early return then keeps the loop below from listing whatever it points to.
    if (::lstat(launcher.c_str(), &launcherInfo) == 0) {
        // Files are renamed from the served root into launcher/: both must be one file system.
        if (!S_ISDIR(launcherInfo.st_mode)) {
            stranger(launcher);
            return problems;
        }
        if (::stat(served.c_str(), &servedInfo) == 0 && servedInfo.st_dev != launcherInfo.st_dev) {
            problems.push_back(launcher + ": lies on another file system than " + served +
                               ", so files cannot be renamed into it in one step; keep both on "
                               "one");
        }
    }
    for (const std::string& name : NamesIn(launcher)) {
        // A name may come from the previous listing or from the new one, since files of both can
        // lie here during a publish.
        const bool listed = previous.contains(name) ||
                            std::any_of(entries.begin(), entries.end(), [&](const ListingEntry& e) {
                                return e.objectName == name;
                            });
        struct stat info {};
        const bool regular =
            ::lstat((launcher + "/" + name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
        // A listed name is not enough: a link or folder bearing it is reported too.
        if (!listed || !regular) stranger(launcher + "/" + name);
    }
    return problems;
}

void CopyChecked(int sourceFd, const ListingEntry& entry, int fd, const std::string& target) {
    // O_NONBLOCK keeps the open from hanging if a FIFO has taken the file's place.
    UniqueFd in(
        ::openat(sourceFd, entry.objectName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!in) throw OsError(errno, "cannot read " + entry.objectName);
    EvpMdCtx ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        throw Exception(ErrorKind::Format, "cannot start a SHA-256 digest");
    std::vector<char> buffer(std::size_t(1) << 16);
    std::int64_t total = 0;
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            throw OsError(errno, "cannot read " + entry.objectName);
        }
        // The digest is fed from the same buffer that is written, so it covers exactly the bytes
        // that reach `fd`, not a second reading of the file.
        EVP_DigestUpdate(ctx.get(), buffer.data(), std::size_t(n));
        WriteAll(fd, {buffer.data(), std::size_t(n)}, target);
        total += n;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    EVP_DigestFinal_ex(ctx.get(), digest, &digestLength);
    // Catches a file that grew, shrank or changed in place since the scan. By now the bytes are
    // already in `fd`, so the caller must discard the target when this throws.
    if (total != entry.length || HexLower({digest, digestLength}) != entry.sha256) {
        throw Exception(ErrorKind::Format, "nothing was published; " + entry.objectName +
                                               " changed while it was published; publish "
                                               "again once it is complete");
    }
}

}  // namespace qv::publish
