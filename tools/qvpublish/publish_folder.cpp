/*
 * Publishes a folder of builds as a listing, signed if a key is given, and copies the builds into
 * a served folder if one is named. Publish first gathers facts and refuses: it checks the paths,
 * loads the key, scans and hashes the folder, and compares the result with the last listing,
 * signature file and publish record. It then stages each output under a temporary name, and only
 * after that commits them in a fixed order. Patches must be prepared before the listing text is
 * made, because the listing names them, and the text must be final before it is signed. Files no
 * longer listed are removed last.
 */
#include "tools/qvpublish/publish_folder.h"

#include "platform/error.h"
#include "platform/linux/unique_fd.h"
#include "tools/qvpublish/build_history.h"
#include "tools/qvpublish/gzip_copy.h"
#include "tools/qvpublish/listing_history.h"
#include "tools/qvpublish/openssl_holders.h"
#include "tools/qvpublish/patch_publish.h"
#include "tools/qvpublish/publish_record.h"
#include "tools/qvpublish/served_folder.h"
#include "tools/qvpublish/signing_key.h"
#include "tools/qvpublish/staged_file.h"
#include "tools/qvpublish/whole_file.h"
#include "update/patch_format.h"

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

bool SameFolder(const std::string& path, const struct stat& folder) {
    struct stat info {};
    // Compares device and inode, so a relative path, a trailing slash or a symbolic link does not
    // hide that two paths lead to one folder. A path that cannot be looked up counts as different.
    return ::stat(path.c_str(), &info) == 0 && info.st_dev == folder.st_dev &&
           info.st_ino == folder.st_ino;
}

std::int64_t Milliseconds(const struct timespec& t) {
    // Drops what is below a millisecond: 5 s and 999999999 ns give 5999. Times before 1970 work
    // too, as tv_nsec counts forward from tv_sec: -1 s and 500000000 ns give -500.
    return std::int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// realpath allocates its result with malloc when it is given no buffer, so free must release it,
// not delete.
struct FreeDeleter {
    void operator()(char* text) const noexcept { std::free(text); }
};

struct DirClose {
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};

std::optional<std::string> Resolved(const std::string& path) {
    // Follows symbolic links and fails when a part of the path does not exist, which gives nullopt
    // here.
    const std::unique_ptr<char, FreeDeleter> resolved(::realpath(path.c_str(), nullptr));
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

// True when the resolved folder `inner` is `outer` or lies inside it.
bool Within(const std::string& inner, const std::string& outer) {
    return inner == outer || outer == "/" || inner.starts_with(outer + "/");
}

// Enough of a file's start for every header looked at (a tar header's magic ends at 262).
constexpr std::size_t kHeadSize = 512;

// Reads one file's content into a hash; nullopt with `problem` set when it cannot be listed.
std::optional<ListingEntry> ReadEntry(int folderFd, const std::string& name, const ScanRules& rules,
                                      std::string& head, std::string& problem) {
    // O_NONBLOCK: opening a named pipe must not wait for a writer before we can refuse it.
    UniqueFd fd(::openat(folderFd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // What is wrong with a single file becomes a problem text, not an exception, so that the scan
    // goes on and the operator learns of all such files in one run.
    if (!fd) {
        problem = "cannot be read: " + ErrnoText(errno);
        return std::nullopt;
    }
    // Asks the open descriptor, not the name, so that these checks and the bytes read below
    // concern the same file even if the name is given to another one meanwhile.
    struct stat before {};
    if (::fstat(fd.get(), &before) != 0) {
        problem = "cannot be read: " + ErrnoText(errno);
        return std::nullopt;
    }
    // Opening a folder for reading succeeds, so it has to be refused here.
    if (S_ISDIR(before.st_mode)) {
        problem = "is a sub-folder; the listing carries the folder's files only";
        return std::nullopt;
    }
    if (!S_ISREG(before.st_mode)) {
        problem = "is not a regular file";
        return std::nullopt;
    }
    // Device and inode find the key under another name too, whether by a hard link or through a
    // symbolic link, which openat follows.
    if (rules.signingKey && rules.signingKey->device == before.st_dev &&
        rules.signingKey->inode == before.st_ino) {
        problem = "is the signing key; keep it outside anything the web server serves";
        return std::nullopt;
    }
    // Fed with the same pieces as the hash, so one pass over the file serves both; its answer is
    // asked for only after the last piece.
    PrivateKeyFinder privateKey(rules.signingSeed);
    EvpMdCtx ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        throw Exception(ErrorKind::Format, "cannot start a SHA-256 digest");
    std::int64_t total = 0;
    // Reads 64 KiB at a time, so a large build never has to fit in memory.
    std::vector<unsigned char> buffer(std::size_t(1) << 16);
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n == 0) break;
        if (n < 0) {
            // A signal broke off the read before any byte came; the file is still good, so try
            // again.
            if (errno == EINTR) continue;
            problem = "cannot be read: " + ErrnoText(errno);
            return std::nullopt;
        }
        EVP_DigestUpdate(ctx.get(), buffer.data(), std::size_t(n));
        const std::string_view piece(reinterpret_cast<const char*>(buffer.data()), std::size_t(n));
        privateKey.Feed(piece);
        // Gathers the first 512 bytes even when reads come back short: after a read of 200 bytes
        // the next one adds at most 312.
        if (head.size() < kHeadSize) head.append(piece.substr(0, kHeadSize - head.size()));
        total += n;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    EVP_DigestFinal_ex(ctx.get(), digest, &digestLength);
    // Size, count of bytes read and modification time must all agree with the first look. The time
    // is there for a rewrite that leaves the size as it was.
    struct stat after {};
    // A file still being copied in would be listed with a size and hash that match nothing.
    if (::fstat(fd.get(), &after) != 0 || after.st_size != before.st_size ||
        total != before.st_size || after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
        after.st_mtim.tv_nsec != before.st_mtim.tv_nsec) {
        problem = "changed while it was read; publish again once it is complete";
        return std::nullopt;
    }
    if (privateKey.Found()) {
        problem = "holds " + *privateKey.Found() +
                  "; keep keys out of the folder you publish from, and out of anything the web "
                  "server serves";
        return std::nullopt;
    }
    // The kind is told from the content, so renaming an archive does not get it past this test;
    // the permission, on the other hand, is given by exact file name.
    if (const auto kind = ArchiveKind(head); kind && !rules.allowedArchives.contains(name)) {
        problem = "is a " + std::string(*kind) +
                  " archive, which qvpublish cannot look into for a key; publish it with "
                  "--allow-archives " +
                  name + " if it is meant to be served";
        return std::nullopt;
    }
    // The listing gives times as dates, so a time that cannot be written as one is refused here,
    // where the file can still be named.
    if (!IsoUtcMilliseconds(Milliseconds(before.st_mtim))) {
        problem = "has a modification time outside the years 0001 to 9999";
        return std::nullopt;
    }
    return ListingEntry{name, Milliseconds(before.st_mtim), total,
                        HexLower({digest, digestLength})};
}

// The signature file being replaced; an empty one when there is none. Throws when it is there
// but not a signature file.
PreviousSignatures ReadSignaturesIfPresent(const std::string& signaturePath) {
    const auto text = ReadIfPresent(signaturePath);
    // No file is a normal first publish. A file that cannot be read as signatures is different:
    // going on would risk giving a serial again.
    if (!text) return {};
    std::optional<PreviousSignatures> read = ReadPreviousSignatures(*text);
    if (!read) {
        throw Exception(ErrorKind::Format,
                        "nothing was written; " + signaturePath +
                            " is not a signature file, so the serials it used are not known; "
                            "move it away and publish again (the publish record beside the "
                            "folder you publish from keeps the serial; without one, give "
                            "--serial N above the highest serial launchers have used)");
    }
    return std::move(*read);
}

// The replaced listing's record comes from the signature file or, when that is gone, from the
// publish record, so that deleting the served folder does not lose it.
std::vector<SignatureRecord> SignatureRecords(const SigningKey& key, std::int64_t serial,
                                              std::optional<int> expiresDays,
                                              const PreviousSignatures& previous,
                                              const std::optional<PublishRecord>& record,
                                              const std::optional<std::string>& current,
                                              std::string_view listing, std::int64_t nowMs,
                                              std::vector<std::string>& warnings) {
    SignatureRecord next;
    next.serial = serial;
    // Counted in whole seconds, unlike the milliseconds of the listing: 30 days add 2592000.
    // Without a number of days the record keeps its default expiry.
    if (expiresDays) next.expiresAt = nowMs / 1000 + std::int64_t(*expiresDays) * 86400;
    // Serial and expiry are signed together with the listing text, so both must be set before this
    // and none of the three can be changed alone afterwards.
    next.signatureBase64 = key.SignBase64(SignedMessage(next.serial, next.expiresAt, listing));
    std::vector<SignatureRecord> records{next};
    // With no listing being replaced there is nothing older to vouch for, and the new record
    // stands alone.
    if (!current) return records;

    std::vector<SignatureRecord> candidates = previous.records;
    if (record && record->listingRecord) candidates.push_back(*record->listingRecord);
    // A record is carried only if its signature verifies with the present key over the exact text
    // of the replaced listing. One made by another key, or for an older listing, is passed over.
    const auto carried =
        std::find_if(candidates.begin(), candidates.end(), [&](const SignatureRecord& old) {
            return key.Verifies(SignedMessage(old.serial, old.expiresAt, *current),
                                old.signatureBase64);
        });
    if (carried != candidates.end()) {
        // Kept with its own serial, expiry and signature; it stands after the new record, which
        // callers expect at the front.
        records.push_back(*carried);
    } else {
        warnings.push_back(
            "no record vouches for the listing being replaced; a launcher that fetched it just "
            "before this publish refuses it once");
    }
    return records;
}

std::string ProblemList(const std::string& intro, std::vector<std::string> problems) {
    // Sorted, so that the message does not depend on the order in which problems were found.
    std::sort(problems.begin(), problems.end());
    std::string text = intro;
    for (const std::string& problem : problems) text += "\n  " + problem;
    return text;
}

}  // namespace

FolderScan ScanFolder(const std::string& folder, const ScanRules& rules) {
    // O_DIRECTORY makes a plain file fail with ENOTDIR, which gets its own message below.
    UniqueFd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd) {
        // Saved at once, since building the messages may itself change errno.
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
        // readdir returns null both at the end and on an error; only errno tells them apart, so it
        // must be cleared before each call.
        errno = 0;
        const dirent* item = ::readdir(dir.get());
        if (!item) {
            if (errno != 0) throw OsError(errno, "cannot read the folder " + folder);
            break;
        }
        const std::string name = item->d_name;
        if (name == "." || name == "..") continue;
        // A name that is refused is not opened at all; its problem is reported as it stands.
        std::string problem = NameProblem(name);
        if (problem.empty()) {
            std::string head;
            if (auto entry = ReadEntry(folderFd.get(), name, rules, head, problem)) {
                scan.entries.push_back(std::move(*entry));
                // Kept by name for Publish, which judges each build by its first bytes without
                // opening it again.
                scan.heads.emplace(name, std::move(head));
                continue;
            }
        }
        scan.problems.push_back(name + ": " + problem);
    }
    std::sort(scan.problems.begin(), scan.problems.end());
    // readdir gives names in no set order; sorting makes the same folder give the same listing.
    std::sort(
        scan.entries.begin(), scan.entries.end(),
        [](const ListingEntry& a, const ListingEntry& b) { return a.objectName < b.objectName; });
    return scan;
}

// Resolving first finds the real parent for a folder given as "." or through a symbolic link,
// where cutting the text would give the wrong place.
std::string DefaultListingPath(const std::string& folder) {
    // A folder that cannot be resolved is reported by the scan; its place is then moot.
    return ParentOf(Resolved(folder).value_or(folder)) + "/listing.json";
}

std::string SignaturePath(const std::string& listingPath) {
    return listingPath + ".sig";
}

// With a served folder, the builds, their gzip copies and patches are written there. Without one,
// only the listing, its signature file and the publish record are written, and the builds stay
// where they lie.
PublishResult Publish(const PublishRequest& request) {
    struct stat folderInfo {};
    const bool folderExists =
        ::stat(request.folder.c_str(), &folderInfo) == 0 && S_ISDIR(folderInfo.st_mode);
    // A missing source folder is not reported here; ScanFolder does that with a message of its
    // own.
    if (folderExists) {
        // A listing written into the folder it lists would be taken for one of the builds by the
        // next scan.
        if (SameFolder(ParentOf(request.listingPath), folderInfo)) {
            throw Exception(ErrorKind::Os,
                            "the listing " + request.listingPath +
                                " would lie inside the folder it lists; write it beside it");
        }
        // Looks only at where the key's path lies. A link to the key from inside the folder is
        // caught later, by ReadEntry.
        if (request.privateKeyFile && SameFolder(ParentOf(*request.privateKeyFile), folderInfo)) {
            throw Exception(ErrorKind::Os, "the private key " + *request.privateKeyFile +
                                               " lies in the folder being published; keep it "
                                               "outside anything the web server serves");
        }
    }
    PublishResult result;
    std::optional<std::string> served;
    if (request.servedFolder) {
        // The resolved path is used from here on, so that the tests and the writes below mean the
        // same place.
        served = Resolved(*request.servedFolder);
        struct stat info {};
        if (!served || ::stat(served->c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            throw Exception(ErrorKind::Os, "nothing was written; the served folder " +
                                               *request.servedFolder +
                                               " is not a folder; make it, or name the folder "
                                               "the web server serves (its root)");
        }
        // Tested both ways: a source inside the served folder would be open to everyone, and a
        // served folder inside the source would mix copies with originals. If the source cannot be
        // resolved, the scan reports it.
        const std::optional<std::string> source = Resolved(request.folder);
        if (source && (Within(*source, *served) || Within(*served, *source))) {
            throw Exception(ErrorKind::Os,
                            "nothing was written; the folder published from (" + *source +
                                ") and the folder the web server serves (" + *served +
                                ") must lie apart, neither inside the other; keep the builds "
                                "in a folder of your own and let qvpublish copy them");
        }
    } else {
        result.warnings.push_back(
            request.folder +
            " is served as it lies (the old layout, kept for this release only): the web "
            "server serves whatever is put in it, listed or refused. Publish from a folder of "
            "your own into the served one instead: qvpublish --to SERVED-FOLDER SOURCE-FOLDER");
    }
    // The key is read first: a key that cannot be used must not leave an unsigned listing.
    ScanRules rules;
    rules.allowedArchives = request.allowedArchives;
    std::optional<SigningKey> key;
    if (request.privateKeyFile) {
        key = SigningKey::Load(*request.privateKeyFile);
        // The scan gets two ways to know the key: its seed, for a copy of the content, and its
        // device and inode, for the file itself.
        rules.signingSeed = key->Seed();
        struct stat keyInfo {};
        if (::stat(request.privateKeyFile->c_str(), &keyInfo) == 0) {
            rules.signingKey = FileId{std::uint64_t(keyInfo.st_dev), std::uint64_t(keyInfo.st_ino)};
            // Only a warning, since the key still works. A mode of 0640 is enough to cause it,
            // because the group can read.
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
    // Read once, so that the carried dates and the expiry of the signature go by the same moment.
    const std::int64_t nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();

    FolderScan scan = ScanFolder(request.folder, rules);
    // Build and date problems are added to these, so that one exception names them all.
    std::vector<std::string> problems = std::move(scan.problems);

    // The record of earlier publishes, beside the folder published from.
    const std::string recordPath = RecordPathFor(Resolved(request.folder).value_or(request.folder));
    std::optional<PublishRecord> record;
    if (const auto text = ReadIfPresent(recordPath)) {
        record = ReadRecord(*text);
        if (!record) {
            throw Exception(ErrorKind::Format,
                            "nothing was written; " + recordPath +
                                " is not qvpublish's publish record, so the highest serial "
                                "signed is not known; move it away and publish with --serial N "
                                "above the highest serial launchers have used");
        }
    }

    // The listing being replaced carries the dates forward; the record keeps the last one
    // signed for when the served one is gone.
    std::optional<std::string> current = ReadIfPresent(request.listingPath);
    // The listing in place comes first and the record's copy is the fallback; datesSource follows
    // the choice, so that an error names the right file.
    std::optional<std::string> datesFrom = current;
    std::string datesSource = request.listingPath;
    if (!datesFrom && record && !record->listing.empty()) {
        datesFrom = record->listing;
        datesSource = recordPath + " (the last listing published)";
    }
    std::string notListing;
    // Three outcomes: no earlier text gives an empty listing, as on a first publish; a readable
    // text gives its entries; an unreadable one gives nullopt, which is refused further down.
    const std::optional<PreviousListing> previous =
        datesFrom ? ReadPreviousListing(*datesFrom, &notListing) : PreviousListing{};
    const PreviousListing& previousOrNone = previous ? *previous : PreviousListing{};
    for (const ListingEntry& entry : scan.entries) {
        const auto before = previousOrNone.find(entry.objectName);
        // The length listed before goes along for comparison with the new one; a file that is new
        // to the listing has none.
        const BuildFacts facts{
            entry.objectName, entry.length, scan.heads[entry.objectName],
            before == previousOrNone.end() ? std::nullopt : before->second.length};
        if (std::string problem = BuildProblem(facts, request.allowShrink); !problem.empty())
            problems.push_back(std::move(problem));
    }
    if (previous) {
        for (std::string& problem : CarryDatesForward(scan.entries, *previous, nowMs))
            problems.push_back(std::move(problem));
    }
    if (!problems.empty()) {
        throw Exception(ErrorKind::Format, ProblemList("nothing was written; " + request.folder +
                                                           " holds what must not be published:",
                                                       std::move(problems)));
    }
    // Past this point `previous` holds a value, which the code below relies on when it
    // dereferences it.
    if (!previous) {
        throw Exception(ErrorKind::Format,
                        "nothing was written; " + datesSource + " is not a listing (" + notListing +
                            "), so the dates it gave cannot be carried forward; move it away "
                            "to publish afresh (launchers then take each file by its own "
                            "time)");
    }

    const std::string signaturePath = SignaturePath(request.listingPath);
    // Read even when no key is given, so a damaged signature file stops an unsigned publish too.
    const PreviousSignatures signatures = ReadSignaturesIfPresent(signaturePath);
    if (!key) {
        const bool signatureServed = ::access(signaturePath.c_str(), F_OK) == 0;
        // The record, when there is one, decides alone, even if a signature file lies there or is
        // gone. Without a record, the presence of that file is the only sign of signing.
        const bool lastSigned = record ? record->lastSigned : signatureServed;
        const std::string problem =
            UnsignedProblem(lastSigned, request.allowUnsigned,
                            record ? "so says " + recordPath : signaturePath + " is there");
        if (!problem.empty()) throw Exception(ErrorKind::Format, "nothing was written; " + problem);
        if (signatureServed && !request.allowUnsigned && !served) {
            result.warnings.push_back(signaturePath +
                                      " was left as it was and no longer matches the listing; "
                                      "publish with --sign, or remove it if launchers do not "
                                      "check signatures");
        }
    }
    if (served) {
        // Names that the served folder's own files take.
        std::vector<std::string> clashes;
        for (const ListingEntry& entry : scan.entries) {
            const std::string_view name = entry.objectName;
            // qv.exe.gz clashes when qv.exe is listed too, because the gzip copy of qv.exe takes
            // that name; a .gz file with no such partner is let through.
            const bool gzipOfListed =
                name.ends_with(".gz") &&
                std::any_of(scan.entries.begin(), scan.entries.end(), [&](const ListingEntry& e) {
                    return e.objectName == name.substr(0, name.size() - 3);
                });
            if (name == "patches") {
                clashes.push_back(entry.objectName +
                                  ": is the name of the served folder that holds the patches; "
                                  "rename it");
            } else if (gzipOfListed) {
                clashes.push_back(entry.objectName +
                                  ": is the name of the gzip copy qvpublish writes of " +
                                  std::string(name.substr(0, name.size() - 3)) + "; rename it");
            }
        }
        if (!clashes.empty()) {
            throw Exception(ErrorKind::Format,
                            ProblemList("nothing was written; " + request.folder +
                                            " holds what must not be published:",
                                        std::move(clashes)));
        }
        // This has to come before the first write: the sweep at the end unlinks whatever the new
        // listing does not name, and would take files that others put there.
        std::vector<std::string> strangers = StrangersIn(*served, *previous, scan.entries);
        if (!strangers.empty()) {
            throw Exception(ErrorKind::Format,
                            ProblemList("nothing was written; the served folder " + *served +
                                            " holds what qvpublish did not publish:",
                                        std::move(strangers)));
        }
    }
    SerialChoice serial;
    if (key) {
        // Both the record and the signature file are asked for the highest serial used, so that
        // losing one of them does not lose the count; no record counts as 0.
        serial = ChooseSerial(record ? record->highestSerial : 0, signatures.highestSerial,
                              request.serial);
        if (!serial.problem.empty())
            throw Exception(ErrorKind::Format, "nothing was written; " + serial.problem);
    } else if (request.serial) {
        throw Exception(ErrorKind::Format, "--serial needs --sign: only a signature carries one");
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

    // Everything is written under temporary names first; nothing replaces anything before all
    // of it is in place.
    std::vector<StagedFile> files;
    std::vector<PatchedFile> patched;
    if (served) {
        const std::string launcher = *served + "/launcher";
        if (::mkdir(launcher.c_str(), 0755) != 0 && errno != EEXIST)
            throw OsError(errno, "cannot make " + launcher);
        // mkdir makes one level at a time, so this has to follow the launcher folder.
        if (::mkdir((launcher + "/patches").c_str(), 0755) != 0 && errno != EEXIST)
            throw OsError(errno, "cannot make " + launcher + "/patches");
        // One descriptor serves both loops, so they read from the same folder even if its path
        // comes to mean another one meanwhile.
        UniqueFd sourceFd(::open(request.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!sourceFd) throw OsError(errno, "cannot open the folder " + request.folder);
        const std::string history =
            HistoryPathFor(Resolved(request.folder).value_or(request.folder));
        // Runs before the listing text is made, because it fills in entry.patches, and takes the
        // entries by reference for that reason.
        for (ListingEntry& entry : scan.entries) {
            if (std::find(std::begin(kPatchedFiles), std::end(kPatchedFiles), entry.objectName) ==
                std::end(kPatchedFiles))
                continue;
            // DiffStreams throws above this size. Skipping the file here lets it be published
            // without patches instead of stopping everything.
            if (std::uint64_t(entry.length) > patch::kMaxFileSize) {
                result.patchReports.push_back(entry.objectName +
                                              ": no patches; it is larger than a patch is made "
                                              "for");
                continue;
            }
            const std::vector<std::uint8_t> bytes = ReadChecked(sourceFd.get(), entry);
            const auto before = previous->find(entry.objectName);
            // The digest the replaced listing gives for this file; PreparePatches uses it to take
            // the served build into the history.
            const std::optional<std::string> servedNow =
                before == previous->end() ? std::nullopt
                                          : std::optional<std::string>(before->second.sha256);
            patched.push_back(PreparePatches(*served, history, entry, bytes, servedNow));
            entry.patches = patched.back().patches;
            for (std::string& line : patched.back().reports)
                result.patchReports.push_back(std::move(line));
        }
        for (const ListingEntry& entry : scan.entries) {
            const std::string target = launcher + "/" + entry.objectName;
            // Staged in the served root, which the web server answers 404 for, not in launcher/.
            // The gzip copy is made from the staged file, the bytes checked, and carries its
            // time, so both answers of one file tell the same date.
            std::optional<StagedFile> gzip;
            // The callback has to run inside the constructor: it fills `gzip`, which is
            // dereferenced right after.
            files.emplace_back(target, *served, [&](int fd) {
                CopyChecked(sourceFd.get(), entry, fd, target);
                struct stat copied {};
                if (::fstat(fd, &copied) != 0) throw OsError(errno, "cannot write " + target);
                gzip.emplace(target + ".gz", *served, [&](int gzipFd) {
                    GzipCopy(fd, gzipFd, target + ".gz");
                    // Set after the compressed bytes are written, since writing would move the
                    // time again.
                    const timespec times[2] = {copied.st_mtim, copied.st_mtim};
                    if (::futimens(gzipFd, times) != 0)
                        throw OsError(errno, "cannot write " + target + ".gz");
                });
            });
            // Follows its full file in the list, and is committed in that order.
            files.push_back(std::move(*gzip));
        }
    }
    // The same text is signed, staged and recorded. Making it anew for one of these could leave a
    // signature that does not match.
    const std::string listing = ListingJson(scan.entries);
    StagedFile listingFile(request.listingPath, listing);
    std::optional<StagedFile> signatureFile;
    std::optional<StagedFile> recordFile;
    if (key) {
        std::vector<SignatureRecord> records =
            SignatureRecords(*key, serial.serial, request.expiresDays, signatures, record, current,
                             listing, nowMs, result.warnings);
        result.serial = serial.serial;
        signatureFile.emplace(signaturePath, WriteSignatureFile(records));
        result.signaturePath = signaturePath;
        // records.front() is the record of the new listing. Kept here too, it lets the next
        // publish vouch for this listing even when the signature file is gone.
        recordFile.emplace(recordPath,
                           WriteRecord({serial.serial, true, records.front(), listing}));
    } else if (record) {
        // An unsigned publish keeps the highest serial, so that signing can resume above it, and
        // notes that the last publish was not signed. With neither key nor record, no record is
        // begun.
        recordFile.emplace(recordPath,
                           WriteRecord({record->highestSerial, false, std::nullopt, listing}));
    }

    // The record first, so that a signed serial is never given again whatever is lost after;
    // the signature file before the listing, as it vouches for the old one too.
    if (recordFile) recordFile->Commit();
    // Builds and patches come before the listing that names them, so that a launcher reading the
    // new listing finds the files already there.
    for (StagedFile& file : files) file.Commit();
    for (PatchedFile& file : patched) {
        for (StagedFile& patchFile : file.servedPatches) patchFile.Commit();
    }
    if (signatureFile) signatureFile->Commit();
    listingFile.Commit();
    if (served) {
        // The history learns of the builds once they are served.
        for (PatchedFile& file : patched) {
            for (StagedFile& kept : file.history) kept.Commit();
            // A build that cannot be removed does no harm to the publish: the committed order no
            // longer names it, so the result is ignored.
            for (const std::string& old : file.prune) ::unlink(old.c_str());
        }
        // Only now, with the new listing in place, do the files it no longer names go.
        const std::string launcher = *served + "/launcher";
        const auto listed = [&](std::string_view name) {
            return std::any_of(scan.entries.begin(), scan.entries.end(),
                               [&](const ListingEntry& e) { return e.objectName == name; });
        };
        for (const std::string& name : NamesIn(launcher)) {
            // Strips a final .gz, so that qv.exe.gz is kept as long as qv.exe is listed.
            const std::string_view base = std::string_view(name).substr(
                0, name.ends_with(".gz") ? name.size() - 3 : name.size());
            if (name == "patches" || listed(name) || (base.size() < name.size() && listed(base)))
                continue;
            // Only names that were really removed are reported.
            if (::unlink((launcher + "/" + name).c_str()) == 0) result.removed.push_back(name);
        }
        for (const std::string& name : NamesIn(launcher + "/patches")) {
            // A patch stays only while an entry names it. One served before but now too large, or
            // from a source no longer used, goes here.
            const bool named =
                std::any_of(scan.entries.begin(), scan.entries.end(), [&](const ListingEntry& e) {
                    return std::any_of(e.patches.begin(), e.patches.end(), [&](const PatchRef& p) {
                        return p.name == "patches/" + name;
                    });
                });
            if (!named && ::unlink((launcher + "/patches/" + name).c_str()) == 0)
                result.removed.push_back("patches/" + name);
        }
        for (const std::string& name : NamesIn(*served)) {
            // Temporary files that an interrupted publish left in the root. The copies and patches
            // of this run have been moved to their places by now.
            if (name.starts_with(kStagingPrefix)) ::unlink((*served + "/" + name).c_str());
        }
        // The old signature does not match the unsigned listing now in place. It goes last, and
        // only when the operator allowed an unsigned publish.
        if (!key && request.allowUnsigned) ::unlink(signaturePath.c_str());
    } else if (!key && request.allowUnsigned) {
        ::unlink(signaturePath.c_str());
    }
    return result;
}

}  // namespace qv::publish
