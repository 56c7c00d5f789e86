// Which listed patch the launcher fetches for the file it has.

#include "update/patch_choice.h"
#include "update/sha256.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using qv::ChosenPatch;
using qv::ListedPatch;

// Checks how ChoosePatch picks from the patches listed for a file: it takes the first entry made
// from the file at hand whose name, length and digest all hold up, and gives nullopt when there is
// none. Patch builds a good entry, and each case spoils or swaps a field of it, so a wrong result
// points to one rule.
const std::string kMine(64, 'a');
const std::string kOther(64, 'b');
const std::string kPatchDigest(64, 'c');

// Every field is text, as listed, so a case can give a length such as "lots" or "-5" that is no
// usable number.
ListedPatch Patch(std::string from, std::string name = "patches/a-b.qvpatch",
                  std::string length = "100", std::string sha256 = kPatchDigest) {
    return {std::move(from), std::move(name), std::move(length), std::move(sha256)};
}

TEST(PatchChoice, TakesTheFirstPatchFromTheFileThereThatCanBeTrusted) {
    // What the default entry must turn into: the length as a number and both digests decoded.
    // Dereferencing is fine because 64 equal letters from a to c are valid hex.
    const ChosenPatch chosen{"patches/a-b.qvpatch", 100, *qv::ReadSha256Hex(kPatchDigest),
                             *qv::ReadSha256Hex(kMine)};
    struct Case {
        const char* what;
        std::vector<ListedPatch> patches;
        std::optional<ChosenPatch> expected;
    };
    const Case cases[] = {
        {"none listed", {}, std::nullopt},
        {"from the file there", {Patch(kMine)}, chosen},
        {"from the file there, its digest in capitals", {Patch(std::string(64, 'A'))}, chosen},
        {"only from another build", {Patch(kOther)}, std::nullopt},
        {"another build's first", {Patch(kOther, "patches/x"), Patch(kMine)}, chosen},
        {"two from the file there: the first",
         {Patch(kMine), Patch(kMine, "patches/second")},
         chosen},
        {"a broken one passed over", {Patch(kMine, "patches/x", "lots"), Patch(kMine)}, chosen},
        {"a From that is no digest", {Patch("a")}, std::nullopt},
        {"a Length of 0", {Patch(kMine, "patches/a-b.qvpatch", "0")}, std::nullopt},
        {"a Length past the file it makes",
         {Patch(kMine, "patches/a-b.qvpatch", "1001")},
         std::nullopt},
        {"a Length equal to it",
         {Patch(kMine, "patches/a-b.qvpatch", "1000")},
         ChosenPatch{"patches/a-b.qvpatch", 1000, *qv::ReadSha256Hex(kPatchDigest),
                     *qv::ReadSha256Hex(kMine)}},
        {"a negative Length", {Patch(kMine, "patches/a-b.qvpatch", "-5")}, std::nullopt},
        {"no digest of its own", {Patch(kMine, "patches/a-b.qvpatch", "100", "")}, std::nullopt},
        {"a name outside patches/", {Patch(kMine, "qv.exe")}, std::nullopt},
        {"a name that climbs out", {Patch(kMine, "patches/../qv.exe")}, std::nullopt},
        {"a name one folder deeper", {Patch(kMine, "patches/x/y")}, std::nullopt},
        {"a name with a query", {Patch(kMine, "patches/x?q=1")}, std::nullopt},
        {"patches/ alone", {Patch(kMine, "patches/")}, std::nullopt},
        {"patches/..", {Patch(kMine, "patches/..")}, std::nullopt},
    };
    for (const Case& c : cases) {
        // The 1000 is the size of the file the patch makes: a patch of 1000 bytes is still taken
        // and one of 1001 is not. Bad entries are skipped without ending the search, so a good one
        // after them is found.
        EXPECT_EQ(qv::ChoosePatch(c.patches, *qv::ReadSha256Hex(kMine), 1000), c.expected)
            << c.what;
    }
}

}  // namespace
