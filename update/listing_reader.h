#pragma once
// The service's listing: a JSON array with one object per published file. The whole text is
// validated before anything of it is handed out; each entry then gives its name-value pairs in
// the order in which they stand in the text. The text's form is checked by this platform's token
// pass (platform/listing_tokens.h), whose rules are the same on every platform.

#include "platform/listing_tokens.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::listing {

/// One name-value pair of an entry. The views stay valid as long as the Listing that gave them.
struct Pair {
    std::string_view name;  ///< escapes resolved
    /// A string's content with its escapes resolved; a number, true, false or null as written
    /// in the text; empty for an object or an array.
    std::string_view value;
};

/// One element of the listing's array.
struct Entry {
    bool isObject = false;        ///< anything else has no pairs
    std::span<const Pair> pairs;  ///< in text order, duplicate names included
};

/// A read listing: its entries in array order. Move-only; owns the text the views point into.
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
    friend struct ListingBuilder;
    struct Storage;
    std::unique_ptr<Storage> storage_;
    std::vector<Pair> pairs_;
    std::vector<Entry> entries_;
};

/// A listing's text in a buffer with the room past its end that the token pass needs, so the
/// pass can take it as it is instead of copying it.
class PaddedText {
  public:
    /// Room for up to `capacity` bytes of text, none of it in use yet. Pages that are never
    /// written cost no memory.
    explicit PaddedText(std::size_t capacity);
    /// Where the text goes.
    char* data() { return bytes_.get(); }
    /// Takes the first `size` bytes (at most the capacity) as the text.
    void Resize(std::size_t size);
    std::string_view view() const { return {bytes_.get(), size_}; }

  private:
    friend struct ListingBuilder;
    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

enum class ReadError {
    None,
    InvalidJson,  ///< not one well-formed JSON value (white space around it allowed)
    NotAnArray,   ///< well-formed, but not an array
};

struct ReadResult {
    ReadError error = ReadError::None;
    std::string detail;  ///< what the token pass found wrong, for InvalidJson
    Listing listing;     ///< empty unless error is None
};

/// Reads a listing text (UTF-8). Never throws for any input, except when out of memory.
ReadResult ReadListing(std::string_view text);
/// The same for a text already in a padded buffer, which the listing then keeps.
ReadResult ReadListing(PaddedText text);
/// The same two with a token pass of the caller's choosing in place of this platform's.
ReadResult ReadListing(std::string_view text, ListingTokenPass pass);
ReadResult ReadListing(PaddedText text, ListingTokenPass pass);

/// The value of the first pair of `entry` named exactly `name`; nullopt when none is.
inline std::optional<std::string_view> FindValue(const Entry& entry, std::string_view name) {
    for (const Pair& pair : entry.pairs) {
        if (pair.name == name) return pair.value;
    }
    return std::nullopt;
}

}  // namespace qv::listing
