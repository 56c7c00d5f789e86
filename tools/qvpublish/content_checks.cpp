#include "tools/qvpublish/content_checks.h"

#include <algorithm>

namespace qv::publish {
namespace {

// OID 1.3.101.112, then OCTET STRING (34) { OCTET STRING (32) }: found in both PKCS#8
// versions, with or without the public key after it.
constexpr std::string_view kEd25519Pkcs8Marker = "\x06\x03\x2b\x65\x70\x04\x22\x04\x20";

std::string Base64NoPadding(std::string_view bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i + 3 <= bytes.size(); i += 3) {
        const auto b = [&](std::size_t k) { return static_cast<unsigned char>(bytes[i + k]); };
        const unsigned value = (unsigned(b(0)) << 16) | (unsigned(b(1)) << 8) | b(2);
        for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(value >> shift) & 0x3F];
    }
    return out;
}

// The bytes may start at any of the three places in a base64 group, so one inner text is made
// from each of the first three bytes on.
std::vector<std::string> Base64Inner(std::string_view bytes) {
    std::vector<std::string> out;
    for (std::size_t shift = 0; shift < 3 && shift < bytes.size(); ++shift) {
        const std::size_t whole = (bytes.size() - shift) / 3 * 3;
        if (whole >= 6) out.push_back(Base64NoPadding(bytes.substr(shift, whole)));
    }
    return out;
}

bool IsWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

PrivateKeyFinder::PrivateKeyFinder(const std::optional<KeySeed>& signingSeed) {
    raw_.push_back({std::string(kEd25519Pkcs8Marker), "an Ed25519 private key in DER form"});
    for (std::string& text : Base64Inner(kEd25519Pkcs8Marker))
        base64_.push_back({std::move(text), "the base64 of an Ed25519 private key in DER form"});
    if (signingSeed) {
        const std::string_view seed(reinterpret_cast<const char*>(signingSeed->data()),
                                    signingSeed->size());
        raw_.push_back({std::string(seed), "the signing key's private bytes"});
        for (std::string& text : Base64Inner(seed))
            base64_.push_back({std::move(text), "the signing key's private bytes in base64"});
    }
    for (const Pattern& p : raw_) rawLongest_ = std::max(rawLongest_, p.bytes.size());
    for (const Pattern& p : base64_) base64Longest_ = std::max(base64Longest_, p.bytes.size());
}

void PrivateKeyFinder::Search(std::string& window, const std::vector<Pattern>& patterns,
                              std::size_t longest) {
    for (const Pattern& pattern : patterns) {
        if (window.find(pattern.bytes) != std::string::npos) {
            found_ = pattern.what;
            return;
        }
    }
    // Keep enough of the end for a pattern cut in two by the next piece.
    if (window.size() >= longest) window.erase(0, window.size() - (longest - 1));
}

void PrivateKeyFinder::SearchPem() {
    constexpr std::string_view kBegin = "-----BEGIN ";
    constexpr std::string_view kEnd = "PRIVATE KEY-----";
    constexpr std::size_t kLabelLimit = 64;
    for (std::size_t at = pemWindow_.find(kBegin); at != std::string::npos;
         at = pemWindow_.find(kBegin, at + 1)) {
        // The label between: upper-case words such as "RSA", "EC", "ENCRYPTED", "OPENSSH".
        for (std::size_t i = at + kBegin.size(); i < pemWindow_.size() && i - at < kLabelLimit;
             ++i) {
            if (std::string_view(pemWindow_).substr(i).starts_with(kEnd)) {
                found_ = "a PEM private key";
                return;
            }
            const char c = pemWindow_[i];
            if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ')) break;
        }
    }
    // Keep enough of the end for a marker whose label or end the next piece brings: a marker
    // ends at most this far after its "-----BEGIN ".
    constexpr std::size_t kKeep = kLabelLimit + kEnd.size();
    if (pemWindow_.size() > kKeep) pemWindow_.erase(0, pemWindow_.size() - kKeep);
}

void PrivateKeyFinder::Feed(std::string_view piece) {
    if (found_) return;
    pemWindow_.append(piece);
    SearchPem();
    if (found_) return;
    rawWindow_.append(piece);
    Search(rawWindow_, raw_, rawLongest_);
    if (found_) return;
    // Base64 is looked for across line breaks: PEM bodies and the base64 tool wrap it.
    for (const char c : piece) {
        if (!IsWhiteSpace(c)) base64Window_ += c;
    }
    Search(base64Window_, base64_, base64Longest_);
}

std::optional<std::string_view> ArchiveKind(std::string_view head) {
    struct Magic {
        std::size_t offset;
        std::string_view bytes;
        std::string_view kind;
    };
    static constexpr Magic kMagics[] = {
        {257, "ustar", "tar"},
        {0, "\x1f\x8b", "gzip"},
        {0, "PK\x03\x04", "zip"},
        {0, "PK\x05\x06", "zip"},  // an empty one
        {0, "PK\x07\x08", "zip"},  // one spanning several files
        {0, "7z\xbc\xaf\x27\x1c", "7z"},
        {0,
         "\xfd"
         "7zXZ\x00",
         "xz"},
        {0, "\x28\xb5\x2f\xfd", "zstd"},
    };
    for (const Magic& magic : kMagics) {
        if (head.size() >= magic.offset + magic.bytes.size() &&
            head.substr(magic.offset, magic.bytes.size()) == magic.bytes) {
            return magic.kind;
        }
    }
    // "BZh", the block size 1 to 9, then the first block's magic (the digits of pi).
    if (head.size() >= 10 && head.starts_with("BZh") && head[3] >= '1' && head[3] <= '9' &&
        head.substr(4, 6) == "\x31\x41\x59\x26\x53\x59") {
        return "bzip2";
    }
    return std::nullopt;
}

std::string BuildProblem(const BuildFacts& facts, bool allowShrink) {
    const std::string name(facts.name);
    const bool launcherFile = facts.name == "qv.exe" || facts.name == "sk4d.dll";
    if (launcherFile && facts.length == 0) {
        return name +
               ": is empty (0 bytes); every launcher would install it and have nothing to "
               "start; copy the build in again";
    }
    if (facts.name == "qv.exe" && !facts.head.starts_with("MZ") &&
        !facts.head.starts_with("\x7f"
                                "ELF")) {
        return name +
               ": is no program (it begins neither with a Windows \"MZ\" nor an ELF header); "
               "copy the build in again";
    }
    if (!allowShrink && facts.previousLength && facts.length * 2 < *facts.previousLength) {
        return name + ": is " + std::to_string(facts.length) + " bytes, less than half the " +
               std::to_string(*facts.previousLength) +
               " bytes of the build it replaces, which looks like a copy cut short; copy it "
               "in again, or publish with --allow-shrink if it is meant to be so small";
    }
    return {};
}

}  // namespace qv::publish
