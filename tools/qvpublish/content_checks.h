#pragma once
// What a published file's bytes must not be: the signing key in any of its usual forms, an
// archive that could hold anything, or a build of the launcher's files that cannot run.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::publish {

/// The 32 private bytes of an Ed25519 key (its seed).
using KeySeed = std::array<unsigned char, 32>;

/// Finds a private key in a file read in pieces: a PEM private key of any kind, the DER form
/// of an Ed25519 PKCS#8 key, the base64 of that DER form (wrapped or not) and, when the
/// signing key is known, its raw seed or the base64 of it wherever they stand.
class PrivateKeyFinder {
  public:
    explicit PrivateKeyFinder(const std::optional<KeySeed>& signingSeed = std::nullopt);
    void Feed(std::string_view piece);
    /// How the key was found ("a PEM private key", ...), or nullopt.
    const std::optional<std::string>& Found() const { return found_; }

  private:
    struct Pattern {
        std::string bytes;
        const char* what;
    };
    void Search(std::string& window, const std::vector<Pattern>& patterns, std::size_t longest);
    void SearchPem();

    std::vector<Pattern> raw_;     ///< searched in the bytes as they are
    std::vector<Pattern> base64_;  ///< searched in the bytes without white space
    std::size_t rawLongest_ = 0;
    std::size_t base64Longest_ = 0;
    std::string rawWindow_;
    std::string base64Window_;
    std::string pemWindow_;
    std::optional<std::string> found_;
};

/// The kind of archive ("tar", "gzip", "zip", "7z", "xz", "bzip2", "zstd") that `head` (the
/// first bytes of a file, at least 512 when the file has them) begins as, or nullopt.
std::optional<std::string_view> ArchiveKind(std::string_view head);

/// What qvpublish knows of a file it is about to publish.
struct BuildFacts {
    std::string_view name;
    std::int64_t length = 0;
    std::string_view head;                       ///< the file's first bytes
    std::optional<std::int64_t> previousLength;  ///< the same name's size in the listing replaced
};

/// Why a build cannot be right ("NAME: reason"), or an empty text. `allowShrink` lets a file
/// shrink below half its previous size; an empty qv.exe or sk4d.dll is refused all the same.
std::string BuildProblem(const BuildFacts& facts, bool allowShrink);

}  // namespace qv::publish
