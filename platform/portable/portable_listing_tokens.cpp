#include "platform/portable/portable_listing_tokens.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <limits>
#include <vector>

namespace qv::listing {

namespace {

// The parser's events, held to the rules that its own checks leave out: it takes an integer
// beyond 64 bits as a floating-point number, and it has no depth limit.
class RuleKeeper {
  public:
    using json = nlohmann::json;

    bool null() { return Value(); }
    bool boolean(bool) { return Value(); }
    bool number_integer(json::number_integer_t) { return Value(); }
    bool number_unsigned(json::number_unsigned_t) { return Value(); }
    bool number_float(json::number_float_t, const json::string_t& text) {
        // The parser checked that the value is finite; a number written without a fraction
        // or an exponent reaches here only when it did not fit 64 bits.
        if (text.find_first_of(".eE") == json::string_t::npos) {
            return Refuse("an integer that does not fit 64 bits");
        }
        return Value();
    }
    bool string(json::string_t&) { return Value(); }
    bool binary(json::binary_t&) { return Value(); }
    bool start_object(std::size_t) { return Open(false); }
    bool key(json::string_t&) { return true; }
    bool end_object() { return Close(); }
    bool start_array(std::size_t) { return Open(true); }
    bool end_array() { return Close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
        if (detail_.empty()) detail_ = error.what();
        return false;
    }

    bool rootIsArray() const { return rootIsArray_; }
    std::string& detail() { return detail_; }

  private:
    // A value inside `depth_` open containers: the innermost of them then holds one.
    bool Value(bool array = false) {
        if (depth_ >= kListingDepthLimit) return Refuse("containers nested too deep");
        if (!seenValue_) rootIsArray_ = array;
        seenValue_ = true;
        return true;
    }
    bool Open(bool array) {
        if (!Value(array)) return false;
        ++depth_;
        return true;
    }
    bool Close() {
        --depth_;
        return true;
    }
    bool Refuse(const char* why) {
        detail_ = why;
        return false;
    }

    std::size_t depth_ = 0;
    bool seenValue_ = false;
    bool rootIsArray_ = false;
    std::string detail_;
};

bool IsWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsStructural(char c) {
    return c == '{' || c == '}' || c == '[' || c == ']' || c == ',' || c == ':';
}

// The positions of a checked text's tokens, and the number of the outermost array's elements.
std::size_t ScanTokens(std::string_view text, std::vector<std::uint32_t>& positions) {
    std::size_t depth = 0;
    std::size_t outerCommas = 0;
    const std::size_t size = text.size();
    for (std::size_t at = 0; at < size;) {
        const char c = text[at];
        if (IsWhiteSpace(c)) {
            ++at;
            continue;
        }
        positions.push_back(static_cast<std::uint32_t>(at));
        if (c == '"') {
            // Every escape in a checked string is complete, so the byte after a backslash
            // never ends the string.
            for (++at; text[at] != '"'; ++at) {
                if (text[at] == '\\') ++at;
            }
            ++at;
        } else if (IsStructural(c)) {
            if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                --depth;
            } else if (c == ',' && depth == 1) {
                ++outerCommas;
            }
            ++at;
        } else {
            while (at < size && !IsWhiteSpace(text[at]) && !IsStructural(text[at])) ++at;
        }
    }
    const bool empty = positions.size() < 2 || text[positions[1]] == ']';
    return empty ? 0 : outerCommas + 1;
}

ListingTokens Invalid(std::string detail) {
    ListingTokens tokens;
    tokens.error = TokenError::InvalidJson;
    tokens.detail = std::move(detail);
    return tokens;
}

}  // namespace

ListingTokens FindTokensPortably(std::string_view text) {
    // The positions are 32 bits wide, as simdjson's are, which also bounds the text.
    if (text.size() > std::numeric_limits<std::uint32_t>::max()) {
        return Invalid("the text is too large");
    }
    // The parser skips a byte-order mark, and takes a NUL byte for the end of the text.
    if (text.starts_with("\xEF\xBB\xBF")) return Invalid("a byte-order mark before the value");
    if (std::memchr(text.data(), 0, text.size()) != nullptr) return Invalid("a NUL byte");

    RuleKeeper rules;
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &rules,
                                   nlohmann::json::input_format_t::json, true, false)) {
        return Invalid(std::move(rules.detail()));
    }
    ListingTokens tokens;
    if (!rules.rootIsArray()) {
        tokens.error = TokenError::NotAnArray;
        return tokens;
    }
    // Kept for the thread's life, so that the next listing finds room made.
    thread_local std::vector<std::uint32_t> positions;
    positions.clear();
    tokens.elements = ScanTokens(text, positions);
    tokens.positions = positions;
    return tokens;
}

}  // namespace qv::listing
