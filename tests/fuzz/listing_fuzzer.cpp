// The listing and its dates and numbers come from the network. Input: 8 bytes that choose an
// instant and 2 that choose a zone offset, then the listing text. Properties: any text is read
// or refused without a fault; a listing that is read gives the entries, names and values that
// simdjson's own document of the text holds; an instant printed in ISO 8601 (UTC or at an
// offset) reads back to itself; a whole number printed in decimal reads back to itself.

#include "tests/fuzz/fuzz_input.h"
#include "update/iso8601.h"
#include "update/listing_reader.h"
#include "update/whole_number.h"

#include <simdjson.h>

#include <cinttypes>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// 0001-01-01T00:00:00Z and 9999-12-31T23:59:59.999Z in milliseconds since 1970.
constexpr std::int64_t kFirstInstant = -62'135'596'800'000;
constexpr std::int64_t kLastInstant = 253'402'300'799'999;

struct Civil {
    std::int64_t year;
    unsigned month, day;
};

// The proleptic Gregorian date `days` after 1970-01-01.
Civil CivilFromDays(std::int64_t days) {
    // Moves the origin to 0000-03-01, so that a counted year runs from March to February and its
    // leap day comes last. Day -719162 becomes 306 and comes out as year 0 + 1, month 10 - 9 = 1,
    // day 1: 0001-01-01.
    days += 719468;
    // 146097 days make 400 years. Division truncates toward zero, so subtracting 146096 first
    // rounds a negative count down and keeps dayOfEra within 0 to 146096.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    // The extra terms take out leap days, so the last day of a leap year stays in its year: day
    // 1460 gives (1460 - 1) / 365 = 3, where 1460 / 365 would give 4.
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March as 0. Five of them from March, or from August, have 153 days (31,
    // 30, 31, 30, 31), which lets this line and the next find month and day without a table.
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the counted year that began the March before, so they add
    // one.
    return {static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2), month, day};
}

// Rounds down where plain division rounds toward zero: -1 / 86'400'000 is 0, but the remainder and
// the differing signs make it -1, so one millisecond before 1970 falls on 1969-12-31 at
// 23:59:59.999.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// "YYYY-MM-DDThh:mm:ss.mmm" for the local time `local` (milliseconds since 1970).
std::string Print(std::int64_t local) {
    const std::int64_t days = FloorDiv(local, 86'400'000);
    const std::int64_t inDay = local - days * 86'400'000;
    const Civil date = CivilFromDays(days);
    char text[64];
    std::snprintf(text, sizeof text, "%04" PRId64 "-%02u-%02uT%02d:%02d:%02d.%03d", date.year,
                  date.month, date.day, int(inDay / 3'600'000), int(inDay / 60'000 % 60),
                  int(inDay / 1000 % 60), int(inDay % 1000));
    return text;
}

void CheckInstant(std::uint64_t choice, std::uint16_t zoneChoice) {
    // The modulus is the number of instants with both ends included, so choice 0 gives the first
    // one and no result leaves the range.
    const std::int64_t instant =
        kFirstInstant +
        static_cast<std::int64_t>(choice % std::uint64_t(kLastInstant - kFirstInstant + 1));
    qv::fuzz::Require(qv::ReadIso8601Utc(Print(instant) + "Z") == instant,
                      "an instant printed in UTC reads back to itself");

    // Offsets from -23:59 to +23:59; the local time must stay within the years 1 to 9999.
    const int offsetMinutes = int(zoneChoice % (2 * 1439 + 1)) - 1439;
    // The printed clock time is ahead of UTC by the offset, which the reader must take off again:
    // instant 0 at +90 minutes prints as 1970-01-01T01:30:00.000+01:30.
    const std::int64_t local = instant + offsetMinutes * std::int64_t{60'000};
    if (local < kFirstInstant || local > kLastInstant) return;
    // The sign is printed apart from the digits, because -30 / 60 is 0 and would lose it; -30
    // prints as -00:30.
    const int magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char zone[16];
    std::snprintf(zone, sizeof zone, "%c%02d:%02d", offsetMinutes < 0 ? '-' : '+', magnitude / 60,
                  magnitude % 60);
    qv::fuzz::Require(qv::ReadIso8601Utc(Print(local) + zone) == instant,
                      "an instant printed at an offset reads back to itself");
}

void CheckNumber(std::uint64_t choice) {
    const auto number = static_cast<std::int64_t>(choice);
    qv::fuzz::Require(qv::ReadWholeNumber64(std::to_string(number)) == number,
                      "a whole number printed in decimal reads back to itself");
    const auto small = static_cast<std::int32_t>(choice);
    // small ^ 1 is never equal to small, so getting the second argument back fails the check.
    qv::fuzz::Require(qv::ReadWholeNumber32Or(std::to_string(small), small ^ 1) == small,
                      "a 32-bit number printed in decimal reads back to itself");
}

// A scalar's text as the reader gave it stands for the value the document holds.
bool SameScalar(std::string_view text, simdjson::dom::element value) {
    // This parser must not be the caller's: a simdjson element points into its parser's document,
    // and parsing again there would invalidate `value`.
    thread_local simdjson::dom::parser parser;
    simdjson::dom::element alone;
    if (parser.parse(text.data(), text.size()).get(alone)) return false;
    // The conversions below can throw on another type, so the types must agree first; 1 and 1.0
    // differ here, as integer and double.
    if (alone.type() != value.type()) return false;
    switch (value.type()) {
        case simdjson::dom::element_type::INT64:
            return std::int64_t(alone) == std::int64_t(value);
        case simdjson::dom::element_type::UINT64:
            return std::uint64_t(alone) == std::uint64_t(value);
        case simdjson::dom::element_type::DOUBLE:
            return double(alone) == double(value);
        case simdjson::dom::element_type::BOOL:
            return bool(alone) == bool(value);
        default:
            return value.is_null();
    }
}

void CheckAgainstDocument(std::string_view text, const qv::listing::Listing& listing) {
    thread_local simdjson::dom::parser parser;
    simdjson::dom::element root;
    simdjson::dom::array array;
    qv::fuzz::Require(
        !parser.parse(text.data(), text.size()).get(root) && !root.get_array().get(array),
        "a listing that is read is a JSON array");
    const auto& entries = listing.entries();
    // Equal counts keep `at` inside `entries` while both sides are walked in step.
    qv::fuzz::Require(array.size() == entries.size(), "one entry per element");
    std::size_t at = 0;
    for (const simdjson::dom::element element : array) {
        const qv::listing::Entry& entry = entries[at++];
        simdjson::dom::object object;
        const bool isObject = !element.get_object().get(object);
        qv::fuzz::Require(entry.isObject == isObject, "objects are told apart");
        if (!isObject) continue;
        // simdjson keeps repeated keys, so {"a":1,"a":2} must give two pairs; equal counts also
        // keep `pairAt` in bounds.
        qv::fuzz::Require(entry.pairs.size() == object.size(), "every pair, duplicates too");
        std::size_t pairAt = 0;
        for (const auto [key, value] : object) {
            const qv::listing::Pair& pair = entry.pairs[pairAt++];
            qv::fuzz::Require(pair.name == key, "names in text order, escapes resolved");
            if (value.is_string()) {
                qv::fuzz::Require(pair.value == std::string_view(value),
                                  "a string's content, escapes resolved");
            } else if (value.is_array() || value.is_object()) {
                qv::fuzz::Require(pair.value.empty(), "a container has no text");
            } else {
                qv::fuzz::Require(SameScalar(pair.value, value), "a scalar as written");
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Below 10 bytes there is no full instant and offset choice, and size - 10 would wrap around.
    if (size < 10) return 0;
    std::uint64_t choice = 0;
    std::uint16_t zoneChoice = 0;
    // Copied because `data` need not be aligned for a 64-bit read.
    std::memcpy(&choice, data, sizeof choice);
    std::memcpy(&zoneChoice, data + 8, sizeof zoneChoice);
    CheckInstant(choice, zoneChoice);
    CheckNumber(choice);

    const std::string_view text(reinterpret_cast<const char*>(data + 10), size - 10);
    // The readers of single values meet the raw text as well as the listing's values.
    (void)qv::ReadIso8601Utc(text);
    (void)qv::ReadWholeNumber64(text);
    (void)qv::ReadWholeNumber32Or(text);

    const qv::listing::ReadResult result = qv::listing::ReadListing(text);
    if (result.error != qv::listing::ReadError::None) {
        qv::fuzz::Require(result.listing.entries().empty(), "a refused listing has no entries");
        return 0;
    }
    CheckAgainstDocument(text, result.listing);
    for (const qv::listing::Entry& entry : result.listing.entries()) {
        // CheckAgainstDocument skips the pairs of entries that are not objects, so they are
        // checked here.
        qv::fuzz::Require(entry.isObject || entry.pairs.empty(), "only objects have pairs");
        for (const char* name : {"ObjectName", "LastChanged", "Length", "Sha256"}) {
            const auto value = qv::listing::FindValue(entry, name);
            if (!value) continue;
            (void)qv::ReadIso8601Utc(*value);
            (void)qv::ReadWholeNumber64(*value);
            (void)qv::ReadWholeNumber32Or(*value);
        }
        for (const qv::listing::Pair& pair : entry.pairs) {
            // Only presence is asked for: with a repeated name, the value found may belong to
            // another pair.
            const auto first = qv::listing::FindValue(entry, pair.name);
            qv::fuzz::Require(first.has_value(), "every pair's name is found");
        }
    }
    return 0;
}
