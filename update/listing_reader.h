#pragma once
// The service's listing: one JSON array, one object per published file, checked whole before
// any entry (its pairs in text order) is handed out. Refused: a byte-order mark or NUL byte,
// integers beyond 64 bits, numbers that are not finite, nesting past kListingDepthLimit.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::listing {

/// Containers nested this deep, counted from 1 at the outermost, may not hold a value.
inline constexpr std::size_t kListingDepthLimit = 1024;

/// One name-value pair of an entry. The views stay valid as long as the Listing that gave them.
struct Pair {
    std::string_view name;  ///< escapes resolved
    /// A string's content with its escapes resolved; a number, true, false or null as written
    /// in the text; empty for an object or an array.
    std::string_view value;
};

/// An object inside an entry: one of its patches.
struct Object {
    std::span<const Pair> pairs;  ///< in text order; containers have no text, as in an entry
};

/// One element of the listing's array.
struct Entry {
    bool isObject = false;        ///< anything else has no pairs
    std::span<const Pair> pairs;  ///< in text order, duplicate names included
    /// The objects of the entry's first "Patches" array, in text order (its other elements
    /// left out); empty when it has none.
    std::span<const Object> patches = {};
};

/// A read listing: its entries in array order. Move-only; owns what the views point into.
class Listing {
  public:
    Listing();
    ~Listing();
    Listing(Listing&&) noexcept;
    Listing& operator=(Listing&&) noexcept;
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;

    const std::vector<Entry>& entries() const { return entries_; }

  private:
    friend class ListingBuilder;
    struct Storage;
    std::unique_ptr<Storage> storage_;
    std::vector<Pair> pairs_;
    std::vector<Entry> entries_;
    std::vector<Pair> patchPairs_;
    std::vector<Object> patches_;
};

enum class ReadError {
    None,
    InvalidJson,  ///< not one well-formed JSON value within the rules above
    NotAnArray,   ///< well-formed, but not an array
};

struct ReadResult {
    ReadError error = ReadError::None;
    std::string detail;  ///< what was found wrong, for InvalidJson
    Listing listing;     ///< empty unless error is None
};

/// Reads a listing text (UTF-8); the listing keeps nothing of `text`. Never throws for any
/// input, except when out of memory.
ReadResult ReadListing(std::string_view text);

/// The value of the first pair of `entry` named exactly `name`; nullopt when none is.
inline std::optional<std::string_view> FindValue(const Entry& entry, std::string_view name) {
    for (const Pair& pair : entry.pairs) {
        if (pair.name == name) return pair.value;
    }
    return std::nullopt;
}

}  // namespace qv::listing
