#include "update/listing_reader.h"

#include <simdjson.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <deque>

namespace qv::listing {

// The text, padded as the JSON reader needs it, and the strings whose escapes had to be
// resolved: the pairs' views point into these two.
struct Listing::Storage {
    std::unique_ptr<char[]> text;
    std::size_t size = 0;
    std::deque<std::string> resolved;  // a deque never moves what it holds
};

Listing::Listing() = default;
Listing::~Listing() = default;
Listing::Listing(Listing&&) noexcept = default;
Listing& Listing::operator=(Listing&&) noexcept = default;

namespace {

bool IsWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A string's content with its escapes resolved; `raw` lies between the quotes of a string
// that the validator has accepted, so every escape in it is complete.
std::string Unescape(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    const auto hex4 = [&raw](std::size_t at) {
        std::uint32_t code = 0;
        for (std::size_t i = at; i < at + 4 && i < raw.size(); ++i) {
            code = code * 16 + static_cast<std::uint32_t>(HexDigit(raw[i]));
        }
        return code;
    };
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\' || i + 1 >= raw.size()) {
            out += raw[i];
            continue;
        }
        const char kind = raw[++i];
        switch (kind) {
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                std::uint32_t code = hex4(i + 1);
                i += 4;
                if (code >= 0xD800 && code < 0xDC00 && i + 6 < raw.size() && raw[i + 1] == '\\' &&
                    raw[i + 2] == 'u') {
                    const std::uint32_t low = hex4(i + 3);
                    if (low >= 0xDC00 && low < 0xE000) {
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                        i += 6;
                    }
                }
                // A surrogate without its partner is refused by the validator; should one
                // ever come through, it stands as the replacement character.
                if (code >= 0xD800 && code < 0xE000) code = 0xFFFD;
                AppendUtf8(out, code);
                break;
            }
            default:
                out += kind;
                break;  // '"', '\\' and '/' stand for themselves
        }
    }
    return out;
}

}  // namespace

// Walks a text that the validator has accepted whole, so the walk can take its form for
// granted: every string is closed, every container balanced, every scalar well-formed.
struct ListingBuilder {
    ListingBuilder(Listing& listing, std::string_view text) : listing_(listing), text_(text) {}

    void Walk() {
        SkipWhiteSpace();
        ++pos_;  // '['
        SkipWhiteSpace();
        if (Peek() == ']') return;
        std::vector<std::size_t> firstPair;
        for (;;) {
            firstPair.push_back(listing_.pairs_.size());
            const bool isObject = Peek() == '{';
            listing_.entries_.push_back(Entry{isObject, {}});
            if (isObject) {
                ReadObject();
            } else {
                SkipValue();
            }
            SkipWhiteSpace();
            if (Peek() != ',') break;
            ++pos_;
            SkipWhiteSpace();
        }
        // The pairs have stopped moving: only now can the entries point at them.
        const std::span<const Pair> all(listing_.pairs_);
        for (std::size_t i = 0; i < listing_.entries_.size(); ++i) {
            const std::size_t end =
                i + 1 < listing_.entries_.size() ? firstPair[i + 1] : listing_.pairs_.size();
            listing_.entries_[i].pairs = all.subspan(firstPair[i], end - firstPair[i]);
        }
    }

    static ReadResult Read(std::string_view text);

  private:
    char Peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

    void SkipWhiteSpace() {
        while (pos_ < text_.size() && IsWhiteSpace(text_[pos_])) ++pos_;
    }

    // From the opening quote to past the closing one; gives what lies between, and whether
    // it holds an escape. Eight bytes are looked at together: the text is padded, so a read
    // past its end stays within the buffer.
    std::string_view RawString(bool& escaped) {
        const std::size_t start = ++pos_;
        escaped = false;
        while (pos_ < text_.size()) {
            const std::uint64_t hits = QuotesAndBackslashes(text_.data() + pos_);
            if (hits == 0) {
                pos_ += 8;
                continue;
            }
            if constexpr (std::endian::native == std::endian::little) {
                // The lowest marked byte is the first quote or backslash; marks above it may
                // be false, and are never looked at.
                pos_ += static_cast<std::size_t>(std::countr_zero(hits)) / 8;
            } else {
                while (text_[pos_] != '"' && text_[pos_] != '\\') ++pos_;
            }
            if (pos_ >= text_.size()) break;
            if (text_[pos_] == '"') {
                const std::string_view raw = text_.substr(start, pos_ - start);
                ++pos_;
                return raw;
            }
            escaped = true;
            pos_ += 2;  // the backslash and the character it escapes, a quote perhaps
        }
        pos_ = text_.size();
        return text_.substr(start);
    }

    // Marks the bytes of the eight at `at` that are a quote or a backslash: the high bit of
    // each such byte is set, and the lowest mark is always a true one.
    static std::uint64_t QuotesAndBackslashes(const char* at) {
        std::uint64_t word = 0;
        std::memcpy(&word, at, sizeof word);
        constexpr std::uint64_t kOnes = 0x0101010101010101;
        constexpr std::uint64_t kHighs = 0x8080808080808080;
        const auto zeroBytes = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
        return zeroBytes(word ^ (kOnes * '"')) | zeroBytes(word ^ (kOnes * '\\'));
    }

    std::string_view String() {
        bool escaped = false;
        const std::string_view raw = RawString(escaped);
        if (!escaped) return raw;
        return listing_.storage_->resolved.emplace_back(Unescape(raw));
    }

    // A number or literal, up to the next structural character or white space.
    std::string_view Scalar() {
        const std::size_t start = pos_;
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == ',' || c == '}' || c == ']' || IsWhiteSpace(c)) break;
            ++pos_;
        }
        return text_.substr(start, pos_ - start);
    }

    void SkipValue() {
        const char first = Peek();
        if (first == '"') {
            bool escaped = false;
            RawString(escaped);
        } else if (first == '{' || first == '[') {
            std::size_t depth = 0;
            while (pos_ < text_.size()) {
                const char c = text_[pos_];
                if (c == '"') {
                    bool escaped = false;
                    RawString(escaped);
                    continue;
                }
                ++pos_;
                if (c == '{' || c == '[') {
                    ++depth;
                } else if ((c == '}' || c == ']') && --depth == 0) {
                    return;
                }
            }
        } else {
            Scalar();
        }
    }

    void ReadObject() {
        ++pos_;  // '{'
        SkipWhiteSpace();
        if (Peek() == '}') {
            ++pos_;
            return;
        }
        for (;;) {
            Pair pair;
            pair.name = String();
            SkipWhiteSpace();
            ++pos_;  // ':'
            SkipWhiteSpace();
            const char first = Peek();
            if (first == '"') {
                pair.value = String();
            } else if (first == '{' || first == '[') {
                SkipValue();  // a container has no text of its own
            } else {
                pair.value = Scalar();
            }
            listing_.pairs_.push_back(pair);
            SkipWhiteSpace();
            const char next = Peek();
            ++pos_;  // ',' or '}'
            if (next != ',') return;
            SkipWhiteSpace();
        }
    }

    Listing& listing_;
    std::string_view text_;
    std::size_t pos_ = 0;
};

ReadResult ListingBuilder::Read(std::string_view text) {
    ReadResult result;
    auto storage = std::make_unique<Listing::Storage>();
    storage->size = text.size();
    storage->text =
        std::make_unique_for_overwrite<char[]>(text.size() + simdjson::SIMDJSON_PADDING);
    std::memcpy(storage->text.get(), text.data(), text.size());
    std::memset(storage->text.get() + text.size(), 0, simdjson::SIMDJSON_PADDING);

    {
        // The whole text is checked before a single entry is looked at. The document reader
        // keeps values, not the text of numbers, so the entries are then read from the text.
        // Kept for the thread's life: its buffers then serve the next listing as they are.
        thread_local simdjson::dom::parser validator;
        simdjson::dom::element root;
        if (const auto error = validator.parse(storage->text.get(), text.size(), false).get(root)) {
            result.error = ReadError::InvalidJson;
            result.detail = simdjson::error_message(error);
            return result;
        }
        simdjson::dom::array array;
        if (root.get_array().get(array)) {
            result.error = ReadError::NotAnArray;
            return result;
        }
        // Sized once from the document, the lists never move while they are filled.
        std::size_t pairs = 0;
        for (const simdjson::dom::element element : array) {
            simdjson::dom::object object;
            if (!element.get_object().get(object)) pairs += object.size();
        }
        result.listing.entries_.reserve(array.size());
        result.listing.pairs_.reserve(pairs);
    }

    result.listing.storage_ = std::move(storage);
    const std::string_view validated(result.listing.storage_->text.get(), text.size());
    ListingBuilder(result.listing, validated).Walk();
    return result;
}

ReadResult ReadListing(std::string_view text) {
    return ListingBuilder::Read(text);
}

std::optional<std::string_view> FindValue(const Entry& entry, std::string_view name) {
    for (const Pair& pair : entry.pairs) {
        if (pair.name == name) return pair.value;
    }
    return std::nullopt;
}

}  // namespace qv::listing
