// qvpublish: writes the listing that launchers read for a folder of published files, and
// manages the key that signs it.

#include "platform/error.h"
#include "tools/qvpublish/publish_folder.h"
#include "tools/qvpublish/root_commands.h"
#include "tools/qvpublish/signing_key.h"
#include "update/whole_number.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A hundred years: far enough for any expiry, near enough for the file's four-digit years.
constexpr std::int64_t kMaxExpiryDays = 36500;

// Goes to standard output when help is asked for, and follows the message on standard error when
// an argument is missing or unknown.
constexpr const char* kUsage =
    "Usage:\n"
    "  qvpublish --to SERVED-FOLDER [--sign PRIVATE-KEY-FILE [--expires DAYS] [--serial N]]\n"
    "            [--unsigned] [--allow-shrink] [--allow-archives NAME[,NAME...]] SOURCE-FOLDER\n"
    "      Publishes SOURCE-FOLDER's files into the folder the web server serves: copies them\n"
    "      to SERVED-FOLDER/launcher/, writes their listing (ObjectName, LastChanged, Length,\n"
    "      Sha256) to SERVED-FOLDER/listing.json and removes the files no longer listed. A\n"
    "      file whose Sha256 is unchanged keeps the LastChanged of the listing replaced; a\n"
    "      changed one gets a later one. With --sign, also writes listing.json.sig: the\n"
    "      listing's Ed25519 signature under the next publish serial (or N, which may only\n"
    "      raise it; with --expires, an expiry DAYS from now), followed by the record of the\n"
    "      listing replaced; the highest serial is kept in SOURCE-FOLDER.publish-record.\n"
    "      Refused, with nothing written: a private key in any form, an archive not named by\n"
    "      --allow-archives, an empty qv.exe or sk4d.dll, a qv.exe that is no program, a file\n"
    "      under half its previous size (unless --allow-shrink), an unsigned publish after a\n"
    "      signed one (unless --unsigned), anything in SERVED-FOLDER qvpublish did not put.\n"
    "  qvpublish [--output LISTING-FILE] [options as above] FOLDER\n"
    "      The old layout, kept for this release: FOLDER is served as it lies, and the listing\n"
    "      goes to listing.json beside it.\n"
    "  qvpublish keygen PRIVATE-KEY-FILE\n"
    "      Makes a signing key pair, writes the private key (mode 0600, never overwriting a\n"
    "      file) and prints the public key that launchers are given as ListingPublicKey.\n"
    "  qvpublish public-key PRIVATE-KEY-FILE\n"
    "      Prints the public key of an existing private key.\n"
    "  qvpublish root init --threshold K --expires DAYS --root-key KEY... --listing-key KEY...\n"
    "            OUTPUT-FILE\n"
    "      Writes root 1, unsigned: K of its root keys must sign it. A KEY is a key file or a\n"
    "      public key as public-key prints it; each option may be given again.\n"
    "  qvpublish root sign PRIVATE-KEY-FILE ROOT-FILE\n"
    "      Adds that key's signature to the root (on the key holder's own machine).\n"
    "  qvpublish root rotate --expires DAYS [--threshold K] [--root-key KEY...]\n"
    "            [--listing-key KEY...] CURRENT-ROOT-FILE OUTPUT-FILE\n"
    "      Writes the next root, unsigned; keys given replace those of the current root.\n"
    "  qvpublish root show ROOT-FILE\n"
    "  qvpublish root publish ROOT-FILE --to SERVED-FOLDER\n"
    "      Serves the root as SERVED-FOLDER/root.N.json once launchers would take it. A\n"
    "      publish with --sign then needs a key the newest served root lists (or the root\n"
    "      named by --root FILE).\n";

// Gives back the exit status 1, so that callers can report and leave in one statement. It ends the
// line itself, so a message needs no line break at its end.
int Fail(const std::string& message) {
    std::fprintf(stderr, "qvpublish: %s\n", message.c_str());
    return 1;
}

// Fills a PublishRequest in one pass over the arguments, then checks which options go together,
// settles where the listing goes, tests the signing key against a root if there is one, and only
// then publishes and reports. Mistakes in the arguments come back as status 1 through Fail before
// anything is published; failures thrown by the called functions are left to main.
int Publish(const std::vector<std::string>& args) {
    qv::publish::PublishRequest request;
    // Held apart from the request until the loop is over, because what they mean depends on
    // options that may come later: --output, for one, is refused once --to is given.
    std::optional<std::string> output;
    std::optional<std::string> folder;
    std::optional<std::string> rootFile;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--expires") {
            // Each option with a value makes this test first, so that args[++i] stays in range.
            // The value is taken whatever it looks like: in "--sign --to" the key file would be
            // named "--to".
            if (i + 1 == args.size())
                return Fail(std::string("--expires needs a number of days\n") + kUsage);
            // A repeated option is refused instead of letting the last one win, so a contradictory
            // command line does not pass unnoticed.
            if (request.expiresDays) return Fail("--expires is given twice");
            const std::optional<std::int64_t> days = qv::ReadWholeNumber64(args[++i]);
            // The upper limit also guarantees that the conversion to int below keeps the value.
            if (!days || *days < 1 || *days > kMaxExpiryDays) {
                return Fail("--expires needs a whole number of days from 1 to " +
                            std::to_string(kMaxExpiryDays) + ", not \"" + args[i] + "\"");
            }
            request.expiresDays = int(*days);
        } else if (arg == "--root") {
            if (i + 1 == args.size())
                return Fail(std::string("--root needs a file name\n") + kUsage);
            if (rootFile) return Fail("--root is given twice");
            rootFile = args[++i];
        } else if (arg == "--output" || arg == "--sign" || arg == "--to") {
            if (i + 1 == args.size()) {
                return Fail(arg +
                            (arg == "--to" ? " needs a folder name\n" : " needs a file name\n") +
                            kUsage);
            }
            // These three options differ only in where the value goes, so a reference picks the
            // destination and the test for repetition and the assignment are written once.
            std::optional<std::string>& target = arg == "--output" ? output
                                                 : arg == "--to"   ? request.servedFolder
                                                                   : request.privateKeyFile;
            if (target) return Fail(arg + " is given twice");
            target = args[++i];
        } else if (arg == "--serial") {
            if (i + 1 == args.size())
                return Fail(std::string("--serial needs a number\n") + kUsage);
            if (request.serial) return Fail("--serial is given twice");
            const std::optional<std::int64_t> serial = qv::ReadWholeNumber64(args[++i]);
            // A leading plus sign gets a refusal of its own, whatever the number reader makes of
            // it, so "+5" is an error here.
            if (!serial || *serial < 1 || args[i].starts_with("+"))
                return Fail("--serial needs a whole number from 1, not \"" + args[i] + "\"");
            request.serial = *serial;
        } else if (arg == "--allow-archives") {
            if (i + 1 == args.size())
                return Fail(std::string("--allow-archives needs the names of the archives\n") +
                            kUsage);
            const std::string& names = args[++i];
            // Empty names are skipped. For "a.zip,,b.zip" the commas at 5 and 6 give "a.zip" and
            // then nothing; from 7 the missing comma is replaced by the size, 12, which gives
            // "b.zip", and at becomes 13 and ends the loop. The names go into a set that is not
            // cleared, so giving the option again adds to it.
            for (std::size_t at = 0; at <= names.size();) {
                const std::size_t comma = std::min(names.find(',', at), names.size());
                if (comma > at) request.allowedArchives.insert(names.substr(at, comma - at));
                at = comma + 1;
            }
        } else if (arg == "--allow-shrink") {
            request.allowShrink = true;
        } else if (arg == "--unsigned") {
            request.allowUnsigned = true;
        } else if (arg.starts_with("-") && arg != "-") {
            // A lone "-" does not come here but is taken as a folder name. A folder whose name
            // begins with a dash has to be given with a path, such as "./-name".
            return Fail("unknown option " + arg + "\n" + kUsage);
        } else if (folder) {
            return Fail("only one folder can be published at a time\n" + std::string(kUsage));
        } else {
            folder = arg;
        }
    }
    // An empty argument, as a script passes for a quoted variable that is not set, counts as no
    // folder.
    if (!folder || folder->empty()) return Fail(std::string("no folder given\n") + kUsage);
    // The combinations are tested after the loop, not inside it, so that the options may come in
    // any order: --expires may stand before the --sign it needs.
    if (request.expiresDays && !request.privateKeyFile)
        return Fail("--expires needs --sign: only a signature carries an expiry");
    if (request.serial && !request.privateKeyFile)
        return Fail("--serial needs --sign: only a signature carries a publish serial");
    if (request.allowUnsigned && request.privateKeyFile)
        return Fail("--unsigned and --sign contradict each other");
    request.folder = *folder;
    if (request.servedFolder) {
        if (output) {
            return Fail(
                "--output goes with the old layout only: with --to the listing lies in the "
                "served folder, as listing.json");
        }
        // With --to the place is fixed. Without it, --output decides, and failing that a default
        // made from the folder's name.
        request.listingPath = *request.servedFolder + "/listing.json";
    } else {
        request.listingPath = output ? *output : qv::publish::DefaultListingPath(*folder);
    }
    // Launchers built with a root take only listings signed by a key it lists.
    if (rootFile && !request.privateKeyFile)
        return Fail("--root goes with --sign: a root names the keys that sign listings");
    // A root named with --root takes precedence. Otherwise a signed publish with --to is held to
    // the newest root found in the served folder; in the old layout there is no such folder to
    // look in, so without --root the key is not tested here.
    if (!rootFile && request.servedFolder && request.privateKeyFile)
        rootFile = qv::publish::NewestServedRoot(*request.servedFolder);
    // This must come before Publish, so that an unsuitable key stops the run while the served
    // files are still untouched. No result is looked at, so a refusal can only arrive as an
    // exception. The key file is always set here: --root without --sign was refused above, and the
    // lookup happens only with one.
    if (rootFile) qv::publish::RequireListedKey(*rootFile, *request.privateKeyFile);
    const qv::publish::PublishResult result = qv::publish::Publish(request);
    // Warnings go to standard error and leave the exit status at 0; a script that looks only at
    // the status will not notice them.
    for (const std::string& warning : result.warnings)
        std::fprintf(stderr, "qvpublish: warning: %s\n", warning.c_str());
    std::printf("Wrote %s: %zu %s.\n", result.listingPath.c_str(), result.entryCount,
                result.entryCount == 1 ? "entry" : "entries");
    for (const std::string& name : result.removed)
        std::printf("Removed %s from the served folder: it is no longer listed.\n", name.c_str());
    // The serial is reported only together with a signature. The cast matches %lld on platforms
    // where the 64-bit type is long.
    if (result.signaturePath) {
        std::printf("Signed it: %s (publish serial %lld)\n", result.signaturePath->c_str(),
                    static_cast<long long>(result.serial));
    }
    return 0;
}

// Chooses the command by the first argument alone and hands everything unrecognised to Publish. A
// folder called "root" or "keygen" therefore has to be written as "./root" or "./keygen", and
// --help is known only in first place: after another argument Publish rejects it as an unknown
// option.
int Run(const std::vector<std::string>& args) {
    if (args.empty()) return Fail(std::string("no folder given\n") + kUsage);
    if (args[0] == "--help" || args[0] == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // The word "root" is dropped, so the root commands see their own name first, or an empty list
    // when nothing follows.
    if (args[0] == "root") return qv::publish::RunRootCommand({args.begin() + 1, args.end()});
    if (args[0] == "keygen" || args[0] == "public-key") {
        // The count includes the command word itself, so 2 means one file name.
        if (args.size() != 2) return Fail(args[0] + " needs exactly one PRIVATE-KEY-FILE");
        const qv::publish::SigningKey key = args[0] == "keygen"
                                                ? qv::publish::SigningKey::Generate(args[1])
                                                : qv::publish::SigningKey::Load(args[1]);
        // Only the public key goes to standard output, so a script can take it as it is.
        std::printf("%s\n", key.PublicKeyBase64().c_str());
        if (args[0] == "keygen") {
            std::fprintf(stderr,
                         "qvpublish: wrote the private key to %s; keep it off the web server. "
                         "The line above is the public key (ListingPublicKey).\n",
                         args[1].c_str());
        }
        return 0;
    }
    return Publish(args);
}

}  // namespace

// Copies the arguments without the program name, so that args[0] in Run is the first word the user
// typed. It is also where exceptions end: both handlers turn them into one message and the status
// 1, the same outcome as a mistake reported through Fail. Code further down can therefore throw
// without printing anything itself.
int main(int argc, char* argv[]) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        return Run(args);
    } catch (const qv::Exception& error) {
        return Fail(error.what());
    } catch (const std::exception& error) {
        return Fail(error.what());
    }
}
