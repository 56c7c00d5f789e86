/*
 * Makes, signs, describes and serves the numbered root files that tell launchers which keys may
 * sign a listing. RunRootCommand parses the arguments, and the middle functions take a ListingRoot
 * and return a changed copy, so disk is touched at the ends: ReadRootFile going in, WriteRootFile
 * going out. The expected order is init or rotate, then one sign per key holder on the same file,
 * then publish, which judges the result against the newest root already served. Keys are kept in
 * memory as 32 raw bytes and become base64 or a key id only for text.
 */
#include "tools/qvpublish/root_commands.h"

#include "platform/error.h"
#include "tools/qvpublish/signing_key.h"
#include "tools/qvpublish/staged_file.h"
#include "update/base64.h"
#include "update/listing_signature.h"
#include "update/whole_number.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qv::publish {
namespace {

constexpr std::int64_t kSecondsPerDay = 24 * 60 * 60;
// As for a listing's expiry: a hundred years at most.
constexpr std::int64_t kMaxExpiryDays = 36500;

// Returns the exception instead of throwing it, so that each caller writes the `throw` itself and
// the compiler sees that control ends there.
Exception Refused(const std::string& message) {
    return Exception(ErrorKind::Format, message);
}

// Converts each item to raw bytes before comparing, so one key given both as a file and as base64
// still counts as a duplicate. This matters for the threshold: a key counted twice would let "2 of
// 2" pass CheckThreshold with only one holder behind it.
std::vector<std::string> PublicKeys(const std::vector<std::string>& given, const char* what) {
    std::vector<std::string> keys;
    for (const std::string& item : given) {
        std::string key = PublicKeyOf(item);
        if (std::find(keys.begin(), keys.end(), key) != keys.end())
            throw Refused(std::string("the same ") + what + " is given twice: " + item);
        keys.push_back(std::move(key));
    }
    return keys;
}

void CheckThreshold(const ListingRoot& root) {
    // With three root keys, 1 to 3 pass and 0 or 4 is refused. The lower bound is tested first, so
    // the cast to an unsigned type only sees positive values.
    if (root.threshold < 1 || std::size_t(root.threshold) > root.rootKeys.size()) {
        throw Refused("the threshold must be from 1 to the number of root keys (" +
                      std::to_string(root.rootKeys.size()) + "), not " +
                      std::to_string(root.threshold));
    }
    // The limit holds for root keys and listing keys separately, not for their sum.
    if (root.rootKeys.size() > kMaxRootKeys || root.listingKeys.size() > kMaxRootKeys)
        throw Refused("a root names at most " + std::to_string(kMaxRootKeys) + " keys of a kind");
}

std::int64_t ExpiryAfter(std::int64_t days, std::int64_t nowSeconds) {
    // The range is checked before the multiplication, which keeps the product at or below 36500 *
    // 86400 = 3,153,600,000 seconds: too large for 32 bits, but far from overflowing 64. Thirty
    // days add 2,592,000.
    if (days < 1 || days > kMaxExpiryDays)
        throw Refused("--expires needs a whole number of days from 1 to " +
                      std::to_string(kMaxExpiryDays));
    return nowSeconds + days * kSecondsPerDay;
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Exception(ErrorKind::Os, "cannot read " + path);
    std::ostringstream text;
    // An empty file inserts nothing and sets the stream's fail bit, but the string is then simply
    // empty and the caller's parser judges it.
    text << in.rdbuf();
    return text.str();
}

std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Writes a root file whole, under a temporary name renamed over `path`.
void WriteRootFile(const std::string& path, const ListingRoot& root) {
    StagedFile file(path, WriteListingRoot(root) + "\n");
    file.Commit();
}

// The value after option `args[i]`, which the loop then steps over.
const std::string& ValueOf(const std::vector<std::string>& args, std::size_t& i) {
    // Needs `i` to be a valid index. The next argument is taken as it stands, even when it begins
    // with "--".
    if (i + 1 == args.size()) throw Refused(args[i] + " needs a value");
    return args[++i];
}

std::int64_t NumberOf(const std::string& option, const std::string& text) {
    const std::optional<std::int64_t> value = ReadWholeNumber64(text);
    // Only the form is checked here; the allowed ranges belong to CheckThreshold and ExpiryAfter.
    // A leading plus is refused whatever ReadWholeNumber64 makes of it.
    if (!value || text.starts_with('+'))
        throw Refused(option + " needs a whole number, not \"" + text + "\"");
    return *value;
}

// Reads the options of init and rotate; gives the plain arguments.
std::vector<std::string> ReadRequest(const std::vector<std::string>& args, std::size_t from,
                                     RootRequest& request) {
    std::vector<std::string> plain;
    for (std::size_t i = from; i < args.size(); ++i) {
        // This reference is bound to the element, not to the index, so error messages still name
        // the option after ValueOf has moved `i` on to its value.
        const std::string& arg = args[i];
        // When --threshold or --expires is repeated the last one wins, whereas --root-key and
        // --listing-key add up.
        if (arg == "--threshold") {
            request.threshold = NumberOf(arg, ValueOf(args, i));
        } else if (arg == "--expires") {
            request.expiresDays = NumberOf(arg, ValueOf(args, i));
        } else if (arg == "--root-key") {
            request.rootKeys.push_back(ValueOf(args, i));
        } else if (arg == "--listing-key") {
            request.listingKeys.push_back(ValueOf(args, i));
        } else if (arg.starts_with("--")) {
            // A misspelled option must stop here, or it would be counted as a file name among the
            // plain arguments.
            throw Refused("unknown option " + arg);
        } else {
            plain.push_back(arg);
        }
    }
    return plain;
}

// Uses lstat, so that a symbolic link counts as existing even when its target is gone. "root sign"
// does not call this, because it rewrites the file it was given.
void RefuseExisting(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0)
        throw Refused(path + " exists; a root file is never overwritten by init or rotate");
}

}  // namespace

// An existing path wins over reading the text as base64. For a key file only the public half is
// returned.
std::string PublicKeyOf(const std::string& keyOrFile) {
    struct stat status {};
    if (::stat(keyOrFile.c_str(), &status) == 0) {
        const std::string base64 = SigningKey::Load(keyOrFile).PublicKeyBase64();
        // The result is used untested because PublicKeyBase64 has just encoded exactly 32 bytes.
        const auto bytes = DecodeBase64(base64);
        return std::string(bytes->begin(), bytes->end());
    }
    const auto bytes = DecodeBase64(keyOrFile);
    // Thirty-two bytes make 44 base64 characters, the last of them "=". The test for a multiple of
    // four turns away the 43-character form with its padding cut off, even if DecodeBase64 would
    // take it.
    if (!bytes || bytes->size() != 32 || keyOrFile.size() % 4 != 0) {
        throw Refused("\"" + keyOrFile +
                      "\" is neither a key file nor a public key as \"qvpublish public-key\" "
                      "prints it");
    }
    return std::string(bytes->begin(), bytes->end());
}

ListingRoot InitialRoot(const RootRequest& request, std::int64_t nowSeconds) {
    // Presence is tested before the optionals are dereferenced below. A zero counts as given, and
    // is refused later by CheckThreshold or ExpiryAfter with a more exact message.
    if (!request.threshold || !request.expiresDays || request.rootKeys.empty() ||
        request.listingKeys.empty())
        throw Refused("root init needs --threshold, --expires, --root-key and --listing-key");
    ListingRoot root;
    root.version = 1;
    root.threshold = *request.threshold;
    root.expiresAt = ExpiryAfter(*request.expiresDays, nowSeconds);
    root.rootKeys = PublicKeys(request.rootKeys, "root key");
    root.listingKeys = PublicKeys(request.listingKeys, "listing key");
    // Must come after the root keys are filled in, since the threshold is measured against their
    // number.
    CheckThreshold(root);
    return root;
}

ListingRoot NextRoot(const ListingRoot& previous, const RootRequest& request,
                     std::int64_t nowSeconds) {
    // Starting from a copy carries over whatever the request leaves out. A key list that is given
    // replaces the whole old list: to add a third root key to two, all three must be named.
    ListingRoot root = previous;
    root.version = previous.version + 1;
    // The old signatures were made over the previous root's content and cannot vouch for this one.
    root.signatures.clear();
    if (!request.rootKeys.empty()) root.rootKeys = PublicKeys(request.rootKeys, "root key");
    if (!request.listingKeys.empty())
        root.listingKeys = PublicKeys(request.listingKeys, "listing key");
    if (request.threshold) root.threshold = *request.threshold;
    // A root names its own expiry; one carried over from the previous root would run out
    // with it.
    if (!request.expiresDays) throw Refused("root rotate needs --expires");
    root.expiresAt = ExpiryAfter(*request.expiresDays, nowSeconds);
    // Checks the merged result, not the request alone: cutting three root keys to one while a
    // threshold of 2 is carried over is refused.
    CheckThreshold(root);
    return root;
}

// The key is not required to be one of the root's own, because a rotated root also needs
// signatures by keys of the previous root, which it may no longer name.
ListingRoot SignRoot(const ListingRoot& root, const std::string& privateKeyFile) {
    const SigningKey key = SigningKey::Load(privateKeyFile);
    const auto raw = DecodeBase64(key.PublicKeyBase64());
    const std::string id = KeyId(std::string(raw->begin(), raw->end()));
    ListingRoot signedRoot = root;
    // Removing this key's earlier signature before the limit is tested lets a holder sign again
    // even when the root is already full.
    std::erase_if(signedRoot.signatures,
                  [&](const RootSignature& signature) { return signature.keyId == id; });
    if (signedRoot.signatures.size() == kMaxRootSignatures)
        throw Refused("the root already carries " + std::to_string(kMaxRootSignatures) +
                      " signatures");
    signedRoot.signatures.push_back({id, key.SignBase64(RootSignedMessage(root))});
    return signedRoot;
}

ListingRoot ReadRootFile(const std::string& path) {
    const std::string text = ReadWholeFile(path);
    std::optional<ListingRoot> root = ReadListingRoot(text);
    if (!root) throw Refused(path + " is not a root file");
    return *root;
}

// Refusing a leading zero gives each version one name: root.3.json passes, root.03.json does not.
// The final parse refuses digits too large for 64 bits, which NewestServedRoot relies on.
bool IsRootFileName(std::string_view name) {
    if (!name.starts_with("root.") || !name.ends_with(".json")) return false;
    // Both "root." and ".json" have five characters, hence 10. In "root.json" they share the dot:
    // 9 - 10 wraps to a huge count, substr stops at the end and gives "json", and the digit test
    // refuses it.
    const std::string_view number = name.substr(5, name.size() - 10);
    return !number.empty() && number[0] != '0' &&
           std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
           ReadWholeNumber64(number).has_value();
}

std::optional<std::string> NewestServedRoot(const std::string& servedFolder) {
    std::optional<std::string> newest;
    std::int64_t newestVersion = 0;
    std::error_code error;
    // With the error code passed in, a folder that cannot be opened gives an empty loop and so
    // nullopt, instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(servedFolder, error)) {
        const std::string name = entry.path().filename().string();
        if (!IsRootFileName(name)) continue;
        // Versions are compared as numbers, since as text root.9.json would beat root.10.json. The
        // dereference holds because IsRootFileName has already parsed the same digits.
        const std::int64_t version = *ReadWholeNumber64(name.substr(5, name.size() - 10));
        if (version > newestVersion) {
            newestVersion = version;
            newest = entry.path().string();
        }
    }
    return newest;
}

std::string DescribeRoot(const ListingRoot& root) {
    std::string text = "root " + std::to_string(root.version) + ", expires " +
                       ExpiryText(root.expiresAt).value_or("?") + ", threshold " +
                       std::to_string(root.threshold) + " of " +
                       std::to_string(root.rootKeys.size()) + "\n";
    const auto signedBy = [&](const std::string& id) {
        return std::any_of(root.signatures.begin(), root.signatures.end(),
                           [&](const RootSignature& s) { return s.keyId == id; });
    };
    for (const std::string& key : root.rootKeys) {
        const std::string id = KeyId(key);
        // Passing a list of just this key turns the count into a yes or no for one holder.
        const std::size_t good = GoodRootSignatures(root, {key});
        // A signature that carries the key's id but does not verify is shown as bad, so it can be
        // told apart from a holder who has not signed yet.
        text += "  root key " + id +
                (good           ? " signed"
                 : signedBy(id) ? " BAD SIGNATURE"
                                : "") +
                "\n";
    }
    for (const std::string& key : root.listingKeys)
        text += "  listing key " + EncodeBase64(key) + "\n";
    for (const RootSignature& signature : root.signatures) {
        // Matched by key id alone. After a rotation such signatures are expected, as the previous
        // root's holders sign too.
        const bool own =
            std::any_of(root.rootKeys.begin(), root.rootKeys.end(),
                        [&](const std::string& key) { return KeyId(key) == signature.keyId; });
        if (!own) text += "  signed by " + signature.keyId + " (a key of an earlier root)\n";
    }
    return text;
}

std::string PublishRoot(const ListingRoot& root, const std::string& servedFolder,
                        std::int64_t nowSeconds) {
    const std::optional<std::string> newest = NewestServedRoot(servedFolder);
    const std::string path = servedFolder + "/root." + std::to_string(root.version) + ".json";
    // Root 1 has no predecessor to vouch for it, so its own keys must reach its own threshold, and
    // it may only start a folder that serves no root yet.
    if (root.version == 1) {
        if (newest) throw Refused(servedFolder + " already serves " + *newest);
        if (GoodRootSignatures(root, root.rootKeys) < std::size_t(root.threshold))
            throw Refused("root 1 carries fewer good signatures than its threshold of " +
                          std::to_string(root.threshold));
        if (ExpiredWithGrace(root.expiresAt, nowSeconds)) throw Refused("root 1 has expired");
    } else {
        if (!newest) {
            throw Refused("root " + std::to_string(root.version) + " needs root " +
                          std::to_string(root.version - 1) + " in " + servedFolder +
                          " first: launchers follow the roots one by one");
        }
        const ListingRoot previous = ReadRootFile(*newest);
        // The newest served root stands for what launchers hold by now. If the folder serves root
        // 3, offering root 5 ends in NotNext and the message asks for root 4.
        switch (CheckNextRoot(previous, root, nowSeconds)) {
            case RootVerdict::Accepted:
                break;
            case RootVerdict::NotNext:
                throw Refused(servedFolder + " serves root " + std::to_string(previous.version) +
                              "; the next one to publish is " +
                              std::to_string(previous.version + 1) + ", not " +
                              std::to_string(root.version));
            // This is the previous root's threshold, counted over the previous root's keys; the
            // case below is the new root's own. A rotation has to satisfy both.
            case RootVerdict::ShortOfTrusted:
                throw Refused("root " + std::to_string(root.version) + " needs the signatures of " +
                              std::to_string(previous.threshold) + " keys of root " +
                              std::to_string(previous.version));
            case RootVerdict::ShortOfOwn:
                throw Refused("root " + std::to_string(root.version) + " needs the signatures of " +
                              std::to_string(root.threshold) + " of its own keys");
            case RootVerdict::Expired:
            case RootVerdict::Malformed:
                throw Refused("root " + std::to_string(root.version) + " has expired");
        }
    }
    // Reached only after the checks above. Earlier roots stay in the folder, because a launcher
    // several versions behind needs each of them in turn.
    WriteRootFile(path, root);
    return path;
}

void RequireListedKey(const std::string& rootFile, const std::string& privateKeyFile) {
    const ListingRoot root = ReadRootFile(rootFile);
    // PublicKeyOf gives raw bytes, the form in which the root holds its listing keys, so the two
    // compare directly.
    const std::string key = PublicKeyOf(privateKeyFile);
    if (std::find(root.listingKeys.begin(), root.listingKeys.end(), key) ==
        root.listingKeys.end()) {
        throw Refused("the key " + privateKeyFile + " is not a listing key of " + rootFile +
                      " (root " + std::to_string(root.version) +
                      "): launchers that trust it would refuse the listing. Sign with a key "
                      "the root lists, or publish a root that lists this one");
    }
}

int RunRootCommand(const std::vector<std::string>& args) {
    // No arguments give an empty command, which matches no branch and ends in the refusal at the
    // bottom.
    const std::string command = args.empty() ? std::string() : args[0];
    if (command == "init" || command == "rotate") {
        RootRequest request;
        const std::vector<std::string> plain = ReadRequest(args, 1, request);
        ListingRoot root;
        std::string out;
        if (command == "init") {
            if (plain.size() != 1) throw Refused("root init needs exactly one OUTPUT-FILE");
            out = plain[0];
            root = InitialRoot(request, Now());
        } else {
            if (plain.size() != 2)
                throw Refused("root rotate needs the current ROOT-FILE and the OUTPUT-FILE");
            out = plain[1];
            root = NextRoot(ReadRootFile(plain[0]), request, Now());
        }
        // Checked once the root has been built, so a faulty request is reported first, and before
        // the write, which would replace an existing file.
        RefuseExisting(out);
        WriteRootFile(out, root);
        // DescribeRoot ends its text with a newline, so the format needs none.
        std::printf("Wrote %s, unsigned: %s", out.c_str(), DescribeRoot(root).c_str());
        std::printf(
            "Each root key holder signs it with \"qvpublish root sign KEY-FILE %s\"%s.\n",
            out.c_str(),
            root.version > 1 ? ", and so do enough holders of the previous root's keys" : "");
        return 0;
    }
    if (command == "sign") {
        if (args.size() != 3) throw Refused("root sign needs the KEY-FILE and the ROOT-FILE");
        const ListingRoot root = SignRoot(ReadRootFile(args[2]), args[1]);
        // Signing rewrites the same file, so holders must sign one after another, each on the
        // latest version. Two who sign separate copies end up with two files, each lacking the
        // other's signature.
        WriteRootFile(args[2], root);
        std::printf("Signed %s: %s", args[2].c_str(), DescribeRoot(root).c_str());
        return 0;
    }
    if (command == "show") {
        if (args.size() != 2) throw Refused("root show needs the ROOT-FILE");
        std::printf("%s", DescribeRoot(ReadRootFile(args[1])).c_str());
        return 0;
    }
    if (command == "publish") {
        // The command word is args[0], so the four arguments are publish, the root file, --to and
        // the folder, in that fixed order.
        if (args.size() != 4 || args[2] != "--to")
            throw Refused("root publish needs the ROOT-FILE, --to and the SERVED-FOLDER");
        const std::string path = PublishRoot(ReadRootFile(args[1]), args[3], Now());
        std::printf("Published %s\n", path.c_str());
        return 0;
    }
    throw Refused("root needs init, sign, rotate, show or publish");
}

}  // namespace qv::publish
