// The root files and the chain from one root to the next: what a root must carry to be read,
// and when a new root may take the place of the one trusted, as tables.

#include "update/listing_root.h"
#include "tests/support/test_signing_key.h"
#include "update/base64.h"
#include "update/listing_trust.h"
#include "update/root_chain.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using qv::ListingRoot;
using qv::RootVerdict;
using qv::test::Key;

// The tests hand this moment in as the current time, so their results do not change with the day
// they are run on.
constexpr std::int64_t kNow = 1798761600;  // 2027-01-01T00:00:00Z
// In seconds, like kNow. It is also the length of the grace the expiry cases measure.
constexpr std::int64_t kDay = 24 * 60 * 60;

// Keys made once for the whole file: making them is the slow part.
struct Keys {
    // Root 1 is held by a, b and c. The keys x, y and z stand for a new set of holders or for
    // strangers, depending on the case, and the two listing keys show which root is in force.
    Key a = qv::test::NewKey(), b = qv::test::NewKey(), c = qv::test::NewKey();
    Key x = qv::test::NewKey(), y = qv::test::NewKey(), z = qv::test::NewKey();
    Key listing1 = qv::test::NewKey(), listing2 = qv::test::NewKey();
};
const Keys& K() {
    // Made on the first call and kept until the program ends, so the pointers to single keys that
    // the helpers take stay valid.
    static const Keys keys;
    return keys;
}

// The raw bytes, not base64: the file tests encode them on their own and cut one byte off to get a
// key of 31.
std::string Pub(const Key& key) {
    return qv::test::PublicKeyOf(key);
}

// Builds whatever it is asked for, also a root the chain must refuse, such as version 0 or one
// already expired. Fields have to be final before SignedBy, because a later change no longer fits
// the signatures.
ListingRoot Unsigned(std::int64_t version, std::vector<const Key*> rootKeys, std::int64_t threshold,
                     const Key& listingKey, std::int64_t expiresAt = kNow + 365 * kDay) {
    ListingRoot root;
    root.version = version;
    root.expiresAt = expiresAt;
    root.threshold = threshold;
    for (const Key* key : rootKeys) root.rootKeys.push_back(Pub(*key));
    root.listingKeys.push_back(Pub(listingKey));
    return root;
}

// `root` signed by each of `signers`, over its bytes as they stand.
ListingRoot SignedBy(ListingRoot root, std::vector<const Key*> signers) {
    // Taken once, before any signature is added. Signatures are appended to those already there
    // and are no part of the message, so a root can go through here twice: idOfAnotherKey is
    // signed by a and x first and by y later.
    const std::string message = qv::RootSignedMessage(root);
    for (const Key* key : signers)
        root.signatures.push_back({qv::KeyId(Pub(*key)), qv::test::SignBase64(*key, message)});
    return root;
}

// Root 1: keys a, b, c, two of them needed; listing key 1.
ListingRoot RootOne() {
    // Two signatures are just enough for the threshold of 2. Any new root must then win two of a,
    // b and c.
    const Keys& k = K();
    return SignedBy(Unsigned(1, {&k.a, &k.b, &k.c}, 2, k.listing1), {&k.a, &k.b});
}

// A candidate must have the version right after the trusted one, enough signatures by the trusted
// root's keys, enough by its own keys, and an expiry no more than a day past. Each refused case
// breaks one of these and names the verdict expected for it.
TEST(ListingRootChain, ANewRootNeedsTheOldRootsThresholdAndItsOwn) {
    const Keys& k = K();
    const ListingRoot one = RootOne();
    // Keeps the keys and threshold of root 1, so two signatures satisfy the old root and the new
    // one together, and a case can vary the version or expiry alone.
    const auto same = [&](std::int64_t version, std::int64_t expiresAt = kNow + 365 * kDay) {
        return Unsigned(version, {&k.a, &k.b, &k.c}, 2, k.listing2, expiresAt);
    };
    // Shares no key with root 1, so the two thresholds are counted apart: two of a, b, c and two
    // of x, y, z.
    const ListingRoot rotated = Unsigned(2, {&k.x, &k.y, &k.z}, 2, k.listing2);
    ListingRoot alteredAfterSigning = SignedBy(same(2), {&k.a, &k.b});
    // The signatures were made over the old listing key. With the field replaced they fit no
    // longer, so neither counts and the trusted threshold of 2 is missed.
    alteredAfterSigning.listingKeys = {Pub(k.x)};
    ListingRoot idOfAnotherKey = SignedBy(same(2), {&k.a, &k.x});
    // The signature is checked against b's key, which did not make it. That leaves only a's, one
    // of the two needed; y's later signature adds nothing, since y is not a key of root 1.
    idOfAnotherKey.signatures[1].keyId = qv::KeyId(Pub(k.b));  // x's signature, b's name
    struct Case {
        const char* name;
        ListingRoot candidate;
        RootVerdict verdict;
    };
    // The thief's roots meet their own threshold of 1 and still fail, because the old root's
    // threshold of 2 decides for its keys, not the one the candidate claims. A key that signs
    // twice counts once. The grace ends on the second: an expiry exactly 86400 seconds ago is
    // refused, one of 86399 seconds ago is accepted.
    const Case cases[] = {
        {"the next root, signed by two of the same keys", SignedBy(same(2), {&k.a, &k.c}),
         RootVerdict::Accepted},
        {"new root keys, signed by two old and two new",
         SignedBy(rotated, {&k.a, &k.b, &k.x, &k.z}), RootVerdict::Accepted},
        {"a skipped version", SignedBy(same(3), {&k.a, &k.b}), RootVerdict::NotNext},
        {"the same version again", SignedBy(same(1), {&k.a, &k.b}), RootVerdict::NotNext},
        {"an older version", SignedBy(same(0), {&k.a, &k.b}), RootVerdict::NotNext},
        {"one old signature of two needed", SignedBy(rotated, {&k.a, &k.x, &k.y}),
         RootVerdict::ShortOfTrusted},
        {"one own signature of two needed", SignedBy(rotated, {&k.a, &k.b, &k.x}),
         RootVerdict::ShortOfOwn},
        {"signed by keys of the wrong root only", SignedBy(rotated, {&k.x, &k.y, &k.z}),
         RootVerdict::ShortOfTrusted},
        {"one old key signing twice", SignedBy(rotated, {&k.a, &k.a, &k.x, &k.y}),
         RootVerdict::ShortOfTrusted},
        {"a signature under another key's id", SignedBy(idOfAnotherKey, {&k.y}),
         RootVerdict::ShortOfTrusted},
        {"changed after it was signed", alteredAfterSigning, RootVerdict::ShortOfTrusted},
        {"a thief's root: threshold 1 of the old keys, signed by one",
         SignedBy(Unsigned(2, {&k.a, &k.b, &k.c}, 1, k.listing2), {&k.a}),
         RootVerdict::ShortOfTrusted},
        {"a thief's root naming only the stolen key", SignedBy(Unsigned(2, {&k.c}, 1, k.x), {&k.c}),
         RootVerdict::ShortOfTrusted},
        {"expired a day and more ago", SignedBy(same(2, kNow - kDay - 1), {&k.a, &k.b}),
         RootVerdict::Expired},
        {"expired exactly a day ago", SignedBy(same(2, kNow - kDay), {&k.a, &k.b}),
         RootVerdict::Expired},
        {"expired within the day's grace", SignedBy(same(2, kNow - kDay + 1), {&k.a, &k.b}),
         RootVerdict::Accepted},
    };
    for (const Case& c : cases) {
        // Each candidate is judged against root 1 alone; an accepted one does not become the
        // trusted root for the next case.
        EXPECT_EQ(qv::CheckNextRoot(one, c.candidate, kNow), c.verdict) << c.name;
    }
    // A chain checked before is not judged by the clock again.
    EXPECT_EQ(
        qv::CheckNextRoot(one, SignedBy(same(2, kNow - 30 * kDay), {&k.a, &k.b}), std::nullopt),
        RootVerdict::Accepted);
}

// Reading judges the form of the file, not whether it can be trusted: the text below has no
// signatures and is still read.
TEST(ListingRootFile, ReadsExactlyTheFormatAndWritesItBack) {
    const ListingRoot one = RootOne();
    const std::string text = qv::WriteListingRoot(one);
    EXPECT_EQ(qv::ReadListingRoot(text), one);
    // Spacing and member order are the JSON's own; what is signed is rebuilt from the values.
    const std::string key = qv::EncodeBase64(one.rootKeys[0]);
    // Well formed, but with its members in another order than the signed message has them. One key
    // serves as root key and listing key at once, which the format allows.
    const std::string spaced =
        "{ \"signatures\": [],\n \"signed\": {\"listingKeys\": [\"" + key +
        "\"], \"rootKeys\": [\"" + key +
        "\"], \"threshold\": 1, \"expires\": \"2027-01-01T00:00:00Z\", \"version\": 7, "
        "\"kind\": \"qvroot\"}}\n";
    const std::optional<ListingRoot> read = qv::ReadListingRoot(spaced);
    ASSERT_TRUE(read);
    // The lines keep this order whatever order the JSON has, and the signatures are no part of
    // them. Signatures are made over exactly these bytes, so a changed space or line would void
    // those already given.
    EXPECT_EQ(qv::RootSignedMessage(*read),
              "qvroot-v1\nversion 7\nexpires 2027-01-01T00:00:00Z\nthreshold 1\nroot-key " + key +
                  "\nlisting-key " + key + "\n");

    // Each of these changes one thing of the well-formed file.
    const auto with = [&](const std::string& from, const std::string& to) {
        // Works on a copy, so the changes do not add up. Only the first match is replaced; as the
        // key occurs twice in the text, the patterns for keys include the member's name.
        std::string changed = spaced;
        const std::size_t at = changed.find(from);
        // Without this check a pattern that has gone stale would be hard to spot: the replace
        // below throws on a position of npos and does not say which pattern was missing.
        EXPECT_NE(at, std::string::npos) << from;
        return changed.replace(at, from.size(), to);
    };
    // 86 characters, to which the uses below add "==". That makes 88 characters of base64, or 22
    // groups of 3 bytes less 2 for the padding, which is 64 bytes.
    const std::string sig88(86, 'A');
    const std::string goodSignature =
        "[{\"keyId\": \"" + std::string(64, 'a') + "\", \"signature\": \"" + sig88 + "==\"}]";
    // Shows that a signature of this form is accepted, so the bad signatures in the table fail for
    // the one thing they change.
    ASSERT_TRUE(qv::ReadListingRoot(with("[],", goodSignature + ",")));
    std::string manyKeys = "\"" + key + "\"";
    // Adds sixteen copies of the first key with the first byte set to 1 up to 16, each encoded
    // again, which with the key itself makes 17 entries.
    for (int i = 1; i < 17; ++i) {
        std::string other = one.rootKeys[0];
        other[0] = char(i);
        manyKeys += ",\"" + qv::EncodeBase64(other) + "\"";
    }
    // Each text is close to the good one. 9007199254740993 is 2^53 + 1, which a double would round
    // to 9007199254740992. A threshold of 2 fails because there is one root key. 84 characters
    // without padding decode to 63 bytes, one short. The last case is the good text with spaces
    // behind it, so its size alone is at fault.
    const std::pair<const char*, std::string> malformed[] = {
        {"empty", ""},
        {"not JSON", "qvroot"},
        {"cut short", spaced.substr(0, spaced.size() / 2)},
        {"an array", "[" + spaced + "]"},
        {"another kind", with("\"qvroot\"", "\"qvlisting\"")},
        {"a member more", with("\"version\": 7", "\"version\": 7, \"note\": 1")},
        {"a member less", with("\"threshold\": 1, ", "")},
        {"a member more outside", with("\"signatures\"", "\"x\": 1, \"signatures\"")},
        {"version 0", with("\"version\": 7", "\"version\": 0")},
        {"a negative version", with("\"version\": 7", "\"version\": -7")},
        {"a fraction", with("\"version\": 7", "\"version\": 7.5")},
        {"a version as text", with("\"version\": 7", "\"version\": \"7\"")},
        {"past 2^53", with("\"version\": 7", "\"version\": 9007199254740993")},
        {"threshold 0", with("\"threshold\": 1", "\"threshold\": 0")},
        {"threshold above the keys", with("\"threshold\": 1", "\"threshold\": 2")},
        {"a date of another form", with("2027-01-01T00:00:00Z", "2027-01-01 00:00:00")},
        {"no listing key", with("\"listingKeys\": [\"" + key + "\"]", "\"listingKeys\": []")},
        {"a key of 31 bytes",
         with("\"rootKeys\": [\"" + key + "\"]",
              "\"rootKeys\": [\"" + qv::EncodeBase64(one.rootKeys[0].substr(1)) + "\"]")},
        {"a key without its padding",
         with("\"rootKeys\": [\"" + key + "\"]", "\"rootKeys\": [\"" + key.substr(0, 43) + "\"]")},
        {"a key twice", with("\"rootKeys\": [\"" + key + "\"]",
                             "\"rootKeys\": [\"" + key + "\",\"" + key + "\"]")},
        {"seventeen root keys",
         with("\"rootKeys\": [\"" + key + "\"]", "\"rootKeys\": [" + manyKeys + "]")},
        {"a key id in capitals", with("[],", "[{\"keyId\": \"" + std::string(64, 'A') +
                                                 "\", \"signature\": \"" + sig88 + "==\"}],")},
        {"a short key id",
         with("[],", "[{\"keyId\": \"abc\", \"signature\": \"" + sig88 + "==\"}],")},
        {"a signature of 63 bytes",
         with("[],", "[{\"keyId\": \"" + std::string(64, 'a') + "\", \"signature\": \"" +
                         std::string(84, 'A') + "\"}],")},
        {"signatures not an array", with("[],", "{},")},
        {"larger than a root may be", spaced + std::string(qv::kMaxRootFileSize, ' ')},
    };
    for (const auto& [name, input] : malformed) EXPECT_FALSE(qv::ReadListingRoot(input)) << name;
}

// The chain 2..count after RootOne, each signed by a and b.
std::vector<ListingRoot> Chain(std::int64_t count) {
    // Element i holds version i + 2, so chain[0] is root 2 and Chain(5) has four roots. Even
    // versions carry listing key 2 and odd ones listing key 1.
    const Keys& k = K();
    std::vector<ListingRoot> chain;
    for (std::int64_t version = 2; version <= count; ++version)
        chain.push_back(SignedBy(
            Unsigned(version, {&k.a, &k.b, &k.c}, 2, version % 2 ? k.listing1 : k.listing2),
            {&k.a, &k.b}));
    return chain;
}

// A run takes at most sixteen steps, so starting from root 1 the three runs end at 17, 33 and 40.
// A version that cannot be fetched ends a run quietly, while a root that is refused ends it with a
// verdict.
TEST(ListingRootChain, FollowsAtMostSixteenARunAndStopsAtTheFirstGapOrRefusal) {
    const std::vector<ListingRoot> chain = Chain(40);
    std::map<std::int64_t, std::string> served;
    for (const ListingRoot& root : chain) served[root.version] = qv::WriteListingRoot(root);
    int asked = 0;
    const auto fetch = [&](std::int64_t version) -> std::optional<std::string> {
        // Counted before the lookup, so a request that finds nothing is counted too.
        ++asked;
        const auto found = served.find(version);
        if (found == served.end()) return std::nullopt;
        return found->second;
    };
    qv::TrustedRoots roots{RootOne(), {}};
    std::vector<std::int64_t> reached;
    for (int run = 0; run < 3; ++run) {
        // No verdict means nothing was refused. The first two runs stop at the cap of sixteen, the
        // third because root 41 is missing.
        EXPECT_EQ(qv::FollowRoots(roots, fetch, kNow), std::nullopt);
        reached.push_back(roots.current.version);
        // What a run remembers is what the next one starts from.
        roots = qv::RememberedRoots(RootOne(), qv::RememberedRootsText(roots.sinceBuiltIn));
    }
    EXPECT_EQ(reached, (std::vector<std::int64_t>{17, 33, 40}));
    EXPECT_EQ(asked, 16 + 16 + 8);  // the third run also asks for 41, which is missing

    // A refused root ends the run where the last good one stands.
    const Keys& k = K();
    // Signed by c alone, one of the two signatures root 5 asks for. Root 4 is spoiled as well, so
    // the first run does not get this far.
    served[6] = qv::WriteListingRoot(SignedBy(Unsigned(6, {&k.a, &k.b, &k.c}, 2, k.x), {&k.c}));
    served[4] = "not a root";
    qv::TrustedRoots fresh{RootOne(), {}};
    EXPECT_EQ(qv::FollowRoots(fresh, fetch, kNow), RootVerdict::Malformed);
    EXPECT_EQ(fresh.current.version, 3);
    // chain[2] is root 4, as the chain begins with root 2.
    served[4] = qv::WriteListingRoot(chain[2]);
    // The same `fresh` goes on from root 3, where the refusal left it: 4 and 5 are accepted and 6
    // is refused. The roots since the built-in one are then 2, 3, 4 and 5.
    EXPECT_EQ(qv::FollowRoots(fresh, fetch, kNow), RootVerdict::ShortOfTrusted);
    EXPECT_EQ(fresh.current.version, 5);
    EXPECT_EQ(fresh.sinceBuiltIn.size(), 4u);
}

// Expired roots are passed through only for the sake of a later one in date. If the run ends
// before such a root, they are all given up and the trusted root stays where it was.
TEST(ListingRootChain, AnExpiredRootIsAStepToARootInDateButNeverTheLast) {
    const Keys& k = K();
    const auto root = [&](std::int64_t version, std::int64_t expiresAt) {
        return qv::WriteListingRoot(SignedBy(
            Unsigned(version, {&k.a, &k.b, &k.c}, 2, k.listing2, expiresAt), {&k.a, &k.b}));
    };
    const std::string expired2 = root(2, kNow - 9 * kDay), expired3 = root(3, kNow - 5 * kDay);
    const std::string fresh4 = root(4, kNow + 9 * kDay);
    struct Case {
        const char* name;
        std::vector<std::string> served;  // roots 2, 3, ...
        // Empty when the run ends without a refusal.
        std::optional<RootVerdict> verdict;
        std::int64_t version;
    };
    const Case cases[] = {
        {"two expired, then one in date", {expired2, expired3, fresh4}, std::nullopt, 4},
        {"expired roots only", {expired2, expired3}, RootVerdict::Expired, 1},
        {"an expired root, then a forged one",
         {expired2, qv::WriteListingRoot(SignedBy(Unsigned(3, {&k.x}, 1, k.x), {&k.x}))},
         RootVerdict::ShortOfTrusted,
         1},
    };
    for (const Case& c : cases) {
        qv::TrustedRoots roots{RootOne(), {}};
        const auto fetch = [&](std::int64_t version) -> std::optional<std::string> {
            // Root 2 is at index 0, and a version past the end counts as not published. The
            // trusted root starts at 1, so the first version asked for is 2 and the index does not
            // go below 0.
            if (version - 2 >= std::int64_t(c.served.size())) return std::nullopt;
            return c.served[std::size_t(version - 2)];
        };
        // With a forged root after an expired one the verdict is that of the forged root, not
        // Expired, and root 2 is not kept either.
        EXPECT_EQ(qv::FollowRoots(roots, fetch, kNow), c.verdict) << c.name;
        EXPECT_EQ(roots.current.version, c.version) << c.name;
        // Roots given up must leave this list too, or they would be remembered: version 4 goes
        // with three roots and version 1 with none.
        EXPECT_EQ(roots.sinceBuiltIn.size(), std::size_t(c.version - 1)) << c.name;
    }
}

// The remembered text is checked again from the built-in root upwards. Its good beginning is kept,
// and reading stops at the first root that is unreadable or does not follow from the one before.
TEST(ListingRootChain, ARememberedValueNeverTrustsBelowTheBuiltInRoot) {
    const Keys& k = K();
    const std::vector<ListingRoot> chain = Chain(5);
    const std::string good = qv::RememberedRootsText(chain);
    const ListingRoot foreign =
        SignedBy(Unsigned(2, {&k.x}, 1, k.x), {&k.x});  // signed by its own key alone
    struct Case {
        const char* name;
        std::string remembered;
        std::int64_t version;
    };
    // Cutting ten characters spoils only root 5, so 4 remains. With root 2 left out, root 3 is not
    // the next after 1 and nothing is kept. Roots are parted by exactly one space, so after two
    // spaces the second root is lost and the result is 2.
    const Case cases[] = {
        {"nothing remembered", "", 1},
        {"the chain", good, 5},
        {"the chain, cut in its last root", good.substr(0, good.size() - 10), 4},
        {"damaged", "\x01garbage", 1},
        {"a foreign root in place of root 2", qv::WriteListingRoot(foreign), 1},
        {"a foreign root after root 3",
         qv::RememberedRootsText({chain[0], chain[1]}) + " " +
             qv::WriteListingRoot(SignedBy(Unsigned(4, {&k.x}, 1, k.x), {&k.x})),
         3},
        {"root 2 left out", qv::RememberedRootsText({chain[1], chain[2]}), 1},
        {"two spaces between",
         qv::RememberedRootsText({chain[0]}) + "  " + qv::WriteListingRoot(chain[1]), 2},
    };
    for (const Case& c : cases) {
        // Damage is not reported in any way; it shows only in how far the chain got.
        const qv::TrustedRoots roots = qv::RememberedRoots(RootOne(), c.remembered);
        EXPECT_EQ(roots.current.version, c.version) << c.name;
        EXPECT_EQ(roots.sinceBuiltIn.size(), std::size_t(c.version - 1)) << c.name;
    }
}

// Plays several program starts through one RootTrust after another, with `remembered` as the
// storage that lasts between them and `served` as the server.
TEST(ListingRootTrust, TheCurrentRootsKeysAndExpiryDecideAndOnlyNewRootsAreRemembered) {
    const Keys& k = K();
    const std::string builtIn = qv::WriteListingRoot(RootOne());
    const ListingRoot two = Chain(2)[0];
    std::map<std::string, std::string> served;
    std::string remembered;
    int remembers = 0;
    std::vector<std::string> asked;
    // The functions hold references to the locals above, so those must outlive each RootTrust made
    // here. In order they read the remembered text, replace it, and fetch an address; the last
    // takes a text that this test ignores.
    const qv::RootAccess access{[&] { return remembered; },
                                [&](const std::string& text) {
                                    remembered = text;
                                    ++remembers;
                                },
                                [&](const std::string& address) -> std::optional<std::string> {
                                    asked.push_back(address);
                                    const auto found = served.find(address);
                                    if (found == served.end()) return std::nullopt;
                                    return found->second;
                                },
                                [](const std::string&) {}};
    const std::string base = "https://h/download/?file=";

    // An empty built-in text gives no RootTrust at all, in contrast to the unreadable one at the
    // end, which gives one without keys.
    EXPECT_FALSE(qv::RootTrust::Load("", access)) << "built without a root";

    std::optional<qv::RootTrust> trust = qv::RootTrust::Load(builtIn, access);
    ASSERT_TRUE(trust);
    // Only version 2 is asked for, as the first missing root ends the run. Root 1 stays in force
    // with its listing key.
    qv::ListingTrust now = trust->Refresh(base, kNow);
    EXPECT_EQ(now.listingKeys, std::vector<std::string>{Pub(k.listing1)});
    EXPECT_FALSE(now.expired);
    EXPECT_EQ(asked, std::vector<std::string>{"https://h/download/?file=launcher/root.2.json"});
    EXPECT_EQ(remembers, 0) << "nothing new, nothing written";

    // Root 2 has an even version and so carries listing key 2. The key replaces the one of root 1;
    // a listing key dropped by the new root is not trusted further.
    served[base + "launcher/root.2.json"] = qv::WriteListingRoot(two);
    now = trust->Refresh(base, kNow);
    EXPECT_EQ(now.listingKeys, std::vector<std::string>{Pub(k.listing2)});
    EXPECT_EQ(remembers, 1);
    trust = qv::RootTrust::Load(builtIn, access);
    EXPECT_EQ(trust->Refresh(base, kNow).listingKeys, std::vector<std::string>{Pub(k.listing2)})
        << "the next run starts from the remembered root";

    // The current root past its expiry and the day's grace vouches for no listing.
    EXPECT_FALSE(trust->Refresh(base, two.expiresAt + kDay - 1).expired);
    // The same bound as in CheckNextRoot: the grace is over when exactly 86400 seconds have passed
    // since the expiry.
    EXPECT_TRUE(trust->Refresh(base, two.expiresAt + kDay).expired);

    // A built-in root that cannot be read trusts no key at all.
    trust = qv::RootTrust::Load("{}", access);
    // The remembered text still holds root 2 at this point. It gives no key either, because the
    // remembered roots count only as a continuation of a built-in root that can be read.
    ASSERT_TRUE(trust);
    EXPECT_TRUE(trust->Refresh(base, kNow).listingKeys.empty());
}

}  // namespace
