#include "update/listing_reader.h"

#include "platform/utf8_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace qv::listing {

// The names and values that the pairs' views point into, in blocks that never move: the views
// stay valid while the listing grows and when it moves.
struct Listing::Storage {
    std::vector<std::unique_ptr<char[]>> blocks;
    char* free = nullptr;
    std::size_t left = 0;
    std::size_t nextBlock = 4096;  // a small listing takes one small block

    std::string_view Keep(std::string_view text) {
        if (text.empty()) return {};
        if (text.size() > left) {
            const std::size_t size = std::max(text.size(), nextBlock);
            nextBlock = std::min<std::size_t>(nextBlock * 2, 1 << 20);
            blocks.push_back(std::make_unique_for_overwrite<char[]>(size));
            free = blocks.back().get();
            left = size;
        }
        char* const kept = free;
        std::memcpy(kept, text.data(), text.size());
        free += text.size();
        left -= text.size();
        return {kept, text.size()};
    }
};

Listing::Listing() = default;
Listing::~Listing() = default;
Listing::Listing(Listing&&) noexcept = default;
Listing& Listing::operator=(Listing&&) noexcept = default;

// Holds the events to the rules the parser leaves out: it reads integers beyond 64 bits as
// floating point and has no depth limit. Depth 1 is the array, 2 an entry's members, 3 and 4
// the objects of its "Patches" array; anything deeper is checked and let go.
class ListingBuilder {
  public:
    using json = nlohmann::json;

    explicit ListingBuilder(Listing& listing) : listing_(listing) {
        listing_.storage_ = std::make_unique<Listing::Storage>();
    }

    bool null() { return Scalar("null"); }
    bool boolean(bool value) { return Scalar(value ? "true" : "false"); }
    // The parser gives an integer written with a minus here and any other as unsigned, so a
    // zero here was written "-0".
    bool number_integer(json::number_integer_t value) {
        return value == 0 ? Scalar("-0") : Number(value);
    }
    bool number_unsigned(json::number_unsigned_t value) { return Number(value); }
    bool number_float(json::number_float_t, const json::string_t& text) {
        // The parser has refused a value that is not finite; one written without a fraction
        // or an exponent reaches here only when it did not fit 64 bits.
        if (text.find_first_of(".eE") == json::string_t::npos) {
            return Refuse("an integer that does not fit 64 bits");
        }
        return Scalar(text, Text::Passing);
    }
    bool string(json::string_t& text) { return Scalar(text, Text::Passing); }
    bool binary(json::binary_t&) { return Scalar(""); }  // JSON text holds none
    bool start_object(std::size_t) { return Open(true); }
    bool key(json::string_t& name) {
        if (InEntry() || InPatch()) name_ = Keep(name);
        return true;
    }
    bool end_object() { return Close(); }
    bool start_array(std::size_t) { return Open(false); }
    bool end_array() { return Close(); }
    bool parse_error(std::size_t, const std::string&, const json::exception& error) {
        if (detail_.empty()) detail_ = error.what();
        return false;
    }

    bool rootIsArray() const { return rootIsArray_; }
    std::string& detail() { return detail_; }

    // Points each entry at its pairs and patches, and each patch at its pairs, which no longer
    // move.
    void Finish() {
        std::size_t begin = 0;
        const std::span<const Pair> pairs(listing_.pairs_);
        for (std::size_t i = 0; i < listing_.entries_.size(); ++i) {
            listing_.entries_[i].pairs = pairs.subspan(begin, pairEnds_[i] - begin);
            begin = pairEnds_[i];
        }
        begin = 0;
        const std::span<const Pair> patchPairs(listing_.patchPairs_);
        for (std::size_t i = 0; i < listing_.patches_.size(); ++i) {
            listing_.patches_[i].pairs = patchPairs.subspan(begin, patchPairEnds_[i] - begin);
            begin = patchPairEnds_[i];
        }
        const std::span<const Object> patches(listing_.patches_);
        for (const auto& [entry, range] : patchRanges_)
            listing_.entries_[entry].patches = patches.subspan(range.first, range.second);
    }

  private:
    enum class Text { Lasting, Passing };  // a passing text is gone after the event

    bool InEntry() const { return depth_ == 2 && inObjectEntry_; }
    bool InPatches() const { return depth_ == 3 && inPatches_; }
    bool InPatch() const { return depth_ == 4 && inPatch_; }

    std::string_view Keep(std::string_view text) { return listing_.storage_->Keep(text); }

    bool Number(auto value) {
        char digits[24];
        const auto written = std::to_chars(digits, digits + sizeof digits, value);
        return Scalar({digits, written.ptr}, Text::Passing);
    }

    // A value that is not a container; its text is kept only when it is an entry's value.
    bool Scalar(std::string_view text, Text lasting = Text::Lasting) {
        if (!Admit(false)) return false;
        if (InEntry()) {
            AddPair(lasting == Text::Lasting ? text : Keep(text));
        } else if (InPatch()) {
            AddPatchPair(lasting == Text::Lasting ? text : Keep(text));
        } else if (depth_ == 1 && rootIsArray_) {
            AddEntry(false);
        }
        return true;
    }

    bool Open(bool object) {
        if (!Admit(!object)) return false;
        if (InEntry()) {
            AddPair({});  // a container has no text of its own
            // The entry's first "Patches" array: its objects are kept.
            if (!object && name_ == "Patches" && !patchesSeen_) {
                patchesSeen_ = inPatches_ = true;
                patchRanges_.push_back(
                    {listing_.entries_.size() - 1, {listing_.patches_.size(), 0}});
            }
        } else if (InPatches() && object) {
            listing_.patches_.push_back(Object{});
            patchPairEnds_.push_back(listing_.patchPairs_.size());
            ++patchRanges_.back().second.second;
            inPatch_ = true;
        } else if (InPatch()) {
            AddPatchPair({});
        } else if (depth_ == 1 && rootIsArray_) {
            AddEntry(object);
            inObjectEntry_ = object;
            patchesSeen_ = false;
        }
        ++depth_;
        return true;
    }

    bool Close() {
        --depth_;
        if (depth_ == 1) inObjectEntry_ = false;
        if (depth_ == 2) inPatches_ = false;
        if (depth_ == 3) inPatch_ = false;
        return true;
    }

    // A value inside `depth_` open containers: the innermost of them then holds one.
    bool Admit(bool isArray) {
        if (depth_ >= kListingDepthLimit) return Refuse("containers nested too deep");
        if (depth_ == 0) rootIsArray_ = isArray;
        return true;
    }

    void AddEntry(bool isObject) {
        listing_.entries_.push_back(Entry{isObject, {}});
        pairEnds_.push_back(listing_.pairs_.size());
    }

    void AddPair(std::string_view value) {
        listing_.pairs_.push_back(Pair{name_, value});
        pairEnds_.back() = listing_.pairs_.size();
    }

    void AddPatchPair(std::string_view value) {
        listing_.patchPairs_.push_back(Pair{name_, value});
        patchPairEnds_.back() = listing_.patchPairs_.size();
    }

    bool Refuse(const char* why) {
        detail_ = why;
        return false;
    }

    Listing& listing_;
    std::vector<std::size_t> pairEnds_;       // per entry, one past its last pair
    std::vector<std::size_t> patchPairEnds_;  // per patch, one past its last pair
    // For each entry with a "Patches" array: its index, its first patch and their count.
    std::vector<std::pair<std::size_t, std::pair<std::size_t, std::size_t>>> patchRanges_;
    bool patchesSeen_ = false;  // the entry being read has had its "Patches"
    bool inPatches_ = false;
    bool inPatch_ = false;
    std::string_view name_;  // of the entry's member being read
    std::size_t depth_ = 0;
    bool rootIsArray_ = false;
    bool inObjectEntry_ = false;
    std::string detail_;
};

namespace {

ReadResult Invalid(std::string detail) {
    ReadResult result;
    result.error = ReadError::InvalidJson;
    result.detail = std::move(detail);
    return result;
}

}  // namespace

ReadResult ReadListing(std::string_view text) {
    // The parser would skip a byte-order mark, and take a NUL byte for the end of the text.
    if (text.starts_with("\xEF\xBB\xBF")) return Invalid("a byte-order mark before the value");
    if (!text.empty() && std::memchr(text.data(), 0, text.size()) != nullptr) {
        return Invalid("a NUL byte");
    }
    Listing listing;
    ListingBuilder builder(listing);
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &builder,
                                   nlohmann::json::input_format_t::json, true, false)) {
        return Invalid(std::move(builder.detail()));
    }
    ReadResult result;
    if (!builder.rootIsArray()) {
        result.error = ReadError::NotAnArray;
        return result;
    }
    builder.Finish();
    result.listing = std::move(listing);
    return result;
}

}  // namespace qv::listing
