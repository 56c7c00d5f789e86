/*
 * Reads what the publish being replaced left behind and fits the new entries to it.
 * ReadPreviousListing turns the old listing into a map by name, in which CarryDatesForward looks
 * up each new entry and compares digests to decide whether the old date stays or a later one is
 * needed. ReadPreviousSignatures works apart from these two and recovers the serial and records
 * for the next signature. Text that is not recognised gives nullopt, not an empty history, so a
 * caller can tell the two apart.
 */
#include "tools/qvpublish/listing_history.h"

#include "update/iso8601.h"
#include "update/listing_reader.h"
#include "update/whole_number.h"

#include <algorithm>

namespace qv::publish {

std::optional<PreviousListing> ReadPreviousListing(std::string_view json, std::string* problem) {
    const auto refuse = [&](std::string why) -> std::optional<PreviousListing> {
        if (problem) *problem = std::move(why);
        return std::nullopt;
    };
    const listing::ReadResult read = listing::ReadListing(json);
    if (read.error == listing::ReadError::InvalidJson) return refuse("it is not JSON");
    if (read.error == listing::ReadError::NotAnArray) return refuse("it is not a JSON array");
    PreviousListing previous;
    std::size_t index = 0;
    for (const listing::Entry& entry : read.listing.entries()) {
        // Anything else in the array would be some other file put in the listing's place, and
        // the dates carried from it would hold back or repeat every launcher's update.
        if (!entry.isObject)
            return refuse("element " + std::to_string(index) + " of the array is not an object");
        const auto name = listing::FindValue(entry, "ObjectName");
        if (!name) {
            return refuse("element " + std::to_string(index) +
                          " of the array carries no ObjectName");
        }
        // Counted before the skips below, so that an entry left out still counts towards the
        // position named in a later message. The first element is 0.
        ++index;
        const auto changed = listing::FindValue(entry, "LastChanged");
        const auto digest = listing::FindValue(entry, "Sha256");
        if (!changed || !digest) continue;
        const std::optional<std::int64_t> instant = ReadIso8601Utc(*changed);
        if (!instant) continue;
        std::optional<std::int64_t> length;
        // A missing or unreadable Length does not cost the entry its place: date and digest are
        // still carried, just without a size.
        if (const auto text = listing::FindValue(entry, "Length"))
            length = ReadWholeNumber64(*text);
        // emplace does not overwrite, so of two entries with one name the first readable one
        // stands.
        previous.emplace(std::string(*name), PreviousEntry{*instant, std::string(*digest), length});
    }
    return previous;
}

std::vector<std::string> CarryDatesForward(std::vector<ListingEntry>& entries,
                                           const PreviousListing& previous, std::int64_t nowMs) {
    std::vector<std::string> problems;
    for (ListingEntry& entry : entries) {
        // Tests the file's own time before the old date can replace it, so even an unchanged file
        // is reported. Exactly five minutes ahead still passes.
        if (entry.lastChangedMs > nowMs + kMaxFutureMs) {
            problems.push_back(entry.objectName +
                               ": its modification time lies more than five minutes in the "
                               "future; set the clock or the file's time right (touch it)");
            continue;
        }
        const auto before = previous.find(entry.objectName);
        if (before == previous.end()) continue;
        if (before->second.sha256 == entry.sha256) {
            entry.lastChangedMs = before->second.lastChangedMs;
        } else {
            // With a previous date of 10000, a file time of 4000 gives 11000, while a file time of
            // 20000 stays as it is.
            entry.lastChangedMs =
                std::max(entry.lastChangedMs, before->second.lastChangedMs + 1000);
        }
    }
    std::sort(problems.begin(), problems.end());
    return problems;
}

std::optional<PreviousSignatures> ReadPreviousSignatures(std::string_view text) {
    if (const auto records = ReadSignatureFile(text)) {
        PreviousSignatures previous;
        // The maximum is taken over all records, so their order in the file does not matter; with
        // no records it stays 0.
        for (const SignatureRecord& record : *records)
            previous.highestSerial = std::max(previous.highestSerial, record.serial);
        previous.records = *records;
        return previous;
    }
    // The older format: the listing's signature alone, 64 bytes in base64 on one line.
    if (text.ends_with('\n')) text.remove_suffix(1);
    // The line feed has to go first, or the carriage return of a CRLF ending would not be last.
    if (text.ends_with('\r')) text.remove_suffix(1);
    const bool base64 = std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '+' || c == '/' || c == '=';
    });
    // 64 bytes make 21 full groups of three and one byte over, hence 22 groups of four characters,
    // padding included: 88.
    if (text.size() == 88 && base64) return PreviousSignatures{};
    return std::nullopt;
}

}  // namespace qv::publish
