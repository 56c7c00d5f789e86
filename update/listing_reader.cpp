#include "update/listing_reader.h"

#include "platform/utf8_text.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <deque>

namespace qv::listing {

// The text, padded as the token pass needs it, and the strings whose escapes had to be
// resolved: the pairs' views point into these two.
struct Listing::Storage {
    std::unique_ptr<char[]> text;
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

// A string's content with its escapes resolved; `raw` lies between the quotes of a string
// that the token pass has accepted, so every escape in it is complete.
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
                // A surrogate without its partner is refused by the token pass; should one
                // ever come through, it stands as the replacement character.
                if (code >= 0xD800 && code < 0xE000) code = 0xFFFD;
                utf8::AppendCodePoint(out, code);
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

// Walks a text that the token pass has accepted whole, token by token, using the positions of
// the tokens that it found: every string is closed, every container balanced, every scalar
// well-formed, so the walk can take the form for granted. A token runs from its
// position up to the next token's; the quotes, brackets and punctuation of a string's content
// are never tokens.
struct ListingBuilder {
    ListingBuilder(Listing& listing, std::string_view text, std::span<const std::uint32_t> tokens)
        : listing_(listing), text_(text), tokens_(tokens) {}

    void Walk(std::size_t entries) {
        next_ = 1;  // past '['
        if (First() == ']') return;
        // Sized once, the pairs never move while they are filled, so each entry can point at
        // its own as soon as they are read. Each pair has four tokens of its own (name, ':',
        // the value's first, and the ',' or '}' after it), which bounds their number; room
        // reserved and never written costs no memory.
        listing_.pairs_.reserve(tokens_.size() / 4 + 1);
        listing_.entries_.reserve(entries);
        for (;;) {
            const std::size_t firstPair = listing_.pairs_.size();
            const bool isObject = First() == '{';
            if (isObject) {
                ReadObject();
            } else {
                SkipValue();
            }
            listing_.entries_.push_back(
                Entry{isObject, std::span<const Pair>(listing_.pairs_).subspan(firstPair)});
            if (Take() != ',') break;
        }
    }

    static ReadResult Read(PaddedText text, ListingTokenPass pass);

  private:
    // The first character of the next token.
    char First() const { return text_[tokens_[next_]]; }

    // Moves past the next token and gives its first character.
    char Take() { return text_[tokens_[next_++]]; }

    // The next token's text, white space after it left out; moves past it.
    std::string_view TakeToken() {
        const std::size_t start = tokens_[next_++];
        std::size_t end = next_ < tokens_.size() ? tokens_[next_] : text_.size();
        while (end > start && IsWhiteSpace(text_[end - 1])) --end;
        return text_.substr(start, end - start);
    }

    // A string token's content. Most strings hold no escape: their content is looked at eight
    // bytes at a time up to the first quote or backslash, and stays a view on the text. The
    // text is padded, so a read past a string's closing quote stays within the buffer.
    std::string_view String() {
        const char* const content = text_.data() + tokens_[next_] + 1;
        const char* at = content;
        for (;;) {
            const std::uint64_t hits = QuotesAndBackslashes(at);
            if (hits == 0) {
                at += 8;
                continue;
            }
            if constexpr (std::endian::native == std::endian::little) {
                // The lowest mark is the first quote or backslash; marks above it may be false.
                at += std::countr_zero(hits) / 8;
            } else {
                while (*at != '"' && *at != '\\') ++at;
            }
            break;
        }
        if (*at == '"') {
            ++next_;
            return {content, static_cast<std::size_t>(at - content)};
        }
        const std::string_view token = TakeToken();
        return listing_.storage_->resolved.emplace_back(
            Unescape(token.substr(1, token.size() - 2)));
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

    void SkipValue() {
        const char first = Take();
        if (first != '{' && first != '[') return;  // a string or a scalar is one token
        for (std::size_t depth = 1; depth > 0;) {
            const char c = Take();
            if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                --depth;
            }
        }
    }

    void ReadObject() {
        ++next_;  // '{'
        if (First() == '}') {
            ++next_;
            return;
        }
        for (;;) {
            Pair pair;
            pair.name = String();
            ++next_;  // ':'
            const char first = First();
            if (first == '"') {
                pair.value = String();
            } else if (first == '{' || first == '[') {
                SkipValue();  // a container has no text of its own
            } else {
                pair.value = TakeToken();
            }
            listing_.pairs_.push_back(pair);
            if (Take() != ',') return;  // '}'
        }
    }

    Listing& listing_;
    std::string_view text_;
    std::span<const std::uint32_t> tokens_;
    std::size_t next_ = 0;
};

PaddedText::PaddedText(std::size_t capacity)
    : bytes_(std::make_unique_for_overwrite<char[]>(capacity + kListingTextPadding)),
      capacity_(capacity) {
    Resize(0);
}

void PaddedText::Resize(std::size_t size) {
    size_ = size < capacity_ ? size : capacity_;
    std::memset(bytes_.get() + size_, 0, kListingTextPadding);
}

ReadResult ListingBuilder::Read(PaddedText padded, ListingTokenPass pass) {
    ReadResult result;
    auto storage = std::make_unique<Listing::Storage>();
    const std::string_view text = padded.view();
    storage->text = std::move(padded.bytes_);

    // The whole text is checked before a single entry is looked at.
    const std::string_view checked(storage->text.get(), text.size());
    ListingTokens tokens = pass(checked);
    switch (tokens.error) {
        case TokenError::None:
            break;
        case TokenError::InvalidJson:
            result.error = ReadError::InvalidJson;
            result.detail = std::move(tokens.detail);
            return result;
        case TokenError::NotAnArray:
            result.error = ReadError::NotAnArray;
            return result;
    }
    result.listing.storage_ = std::move(storage);
    ListingBuilder(result.listing, checked, tokens.positions).Walk(tokens.elements);
    return result;
}

ReadResult ReadListing(std::string_view text, ListingTokenPass pass) {
    PaddedText padded(text.size());
    std::memcpy(padded.data(), text.data(), text.size());
    padded.Resize(text.size());
    return ListingBuilder::Read(std::move(padded), pass);
}

ReadResult ReadListing(PaddedText text, ListingTokenPass pass) {
    return ListingBuilder::Read(std::move(text), pass);
}

ReadResult ReadListing(std::string_view text) {
    return ReadListing(text, FindListingTokens);
}

ReadResult ReadListing(PaddedText text) {
    return ReadListing(std::move(text), FindListingTokens);
}

}  // namespace qv::listing
