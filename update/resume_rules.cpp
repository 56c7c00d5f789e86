/*
 * Holds the rules for continuing a broken download: what is recorded about a part, what is asked
 * of the server and how its answer is taken. KeepsPart and ResumeValidator settle whether a part
 * is worth keeping and what identifies its source; the record's text carries that to a later run,
 * where ReadPartialRecord and RecordFits test it. AskFor then builds the request and JudgeAnswer
 * sorts the answer. LeftoversToRemove clears whatever no valid record claims. The functions work
 * on their arguments alone and share no state.
 */
#include "update/resume_rules.h"

#include "platform/gzip_decoder.h"
#include "platform/hex_digit.h"
#include "platform/response_reader.h"
#include "update/leftover_files.h"
#include "update/whole_number.h"

#include <algorithm>
#include <set>

namespace qv {
namespace {

constexpr std::string_view kRecordPrefix = ".";
constexpr std::string_view kRecordSuffix = ".resume";
constexpr std::string_view kFormatLine = "qvlauncher-partial 1";

// The record's lines, each without its LF or CR LF; a break at the very end starts no line.
std::vector<std::string_view> LinesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // Without a further break, end is npos and substr takes all that is left.
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Digits alone, no sign: a count of bytes.
std::optional<std::int64_t> ReadCount(std::string_view text) {
    // The empty text needs its own test, since all_of is true of no characters.
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return ReadWholeNumber64(text);
}

// Capitals are refused because RecordFits compares digests as text, not as bytes.
bool IsLowerHexDigest(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return hex::DigitValue(c) >= 0 && !(c >= 'A' && c <= 'F');
           });
}

// A value a request header line carries as it stands.
bool IsHeaderValue(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

// The value after "Name " on a line of the record; nullopt for a line of another name.
std::optional<std::string_view> Field(std::string_view line, std::string_view name) {
    // The length test comes first so that the index after the name exists. The space must follow
    // directly: "Partial x" is no "Part" line.
    if (line.size() <= name.size() || !line.starts_with(name) || line[name.size()] != ' ') {
        return std::nullopt;
    }
    return line.substr(name.size() + 1);
}

// "bytes FIRST-LAST/TOTAL" naming exactly the bytes from `from` to the end of `length`.
bool IsRestOf(std::string_view range, std::int64_t from, std::int64_t length) {
    if (!range.starts_with("bytes ")) return false;
    range.remove_prefix(6);
    const std::size_t dash = range.find('-');
    const std::size_t slash = range.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) {
        return false;
    }
    // With 100 bytes held of 500, only first 100, last 499 and total 500 pass. A total given as
    // "*" is not digits and fails.
    const auto first = ReadCount(range.substr(0, dash));
    const auto last = ReadCount(range.substr(dash + 1, slash - dash - 1));
    const auto total = ReadCount(range.substr(slash + 1));
    return first && last && total && *first == from && *last == length - 1 && *total == length;
}

}  // namespace

std::string PartialRecordName(std::string_view file) {
    return std::string(kRecordPrefix) + std::string(file) + std::string(kRecordSuffix);
}

std::optional<std::string> FileOfPartialRecord(std::string_view name) {
    // A name of exactly both affixes, "..resume", has no file between them and is refused.
    if (name.size() <= kRecordPrefix.size() + kRecordSuffix.size() ||
        !name.starts_with(kRecordPrefix) || !name.ends_with(kRecordSuffix)) {
        return std::nullopt;
    }
    // What remains is put into a made-up temporary name below, so IsLeftoverTemporaryName alone
    // decides which files count.
    name.remove_prefix(kRecordPrefix.size());
    name.remove_suffix(kRecordSuffix.size());
    // Only the files the launcher downloads keep parts.
    if (!IsLeftoverTemporaryName("." + std::string(name) + ".0000000000000.part")) {
        return std::nullopt;
    }
    return std::string(name);
}

// ReadPartialRecord finds the fields by line number, so their order here is part of the format. A
// change to it needs another format line, or older records are misread.
std::string PartialRecordText(const PartialRecord& record) {
    return std::string(kFormatLine) + "\nPart " + record.part + "\nLength " +
           std::to_string(record.length) + "\nSha256 " + record.sha256 + "\nValidator " +
           record.validator + "\n";
}

std::optional<PartialRecord> ReadPartialRecord(std::string_view text, std::string_view file) {
    const std::vector<std::string_view> lines = LinesOf(text);
    // Exactly five lines: the break after the validator adds none, while a cut-off or longer
    // record is refused whole.
    if (lines.size() != 5 || lines[0] != kFormatLine) return std::nullopt;
    const auto part = Field(lines[1], "Part");
    const auto length = Field(lines[2], "Length");
    const auto sha256 = Field(lines[3], "Sha256");
    const auto validator = Field(lines[4], "Validator");
    if (!part || !length || !sha256 || !validator) return std::nullopt;
    const std::optional<std::int64_t> count = ReadCount(*length);
    // The part must be one of this file's own temporary names, beside it: a record never
    // makes the launcher read or remove anything else.
    const std::string prefix = "." + std::string(file) + ".";
    if (!count || *count <= 0 || !part->starts_with(prefix) || !IsLeftoverTemporaryName(*part) ||
        !IsLowerHexDigest(*sha256) || !IsHeaderValue(*validator)) {
        return std::nullopt;
    }
    return PartialRecord{std::string(*part), *count, std::string(*sha256), std::string(*validator)};
}

std::string ResumeValidator(const AnswerHead& head) {
    // A weak tag starts with W/ and so fails the quote test; If-Range needs a strong one. The size
    // test keeps a lone quote from serving as both ends.
    const bool strongTag = head.etag.size() >= 2 && head.etag.front() == '"' &&
                           head.etag.back() == '"' && IsHeaderValue(head.etag);
    // A gzip answer's tag belongs to the compressed form, while AskFor resumes without gzip, so
    // the date is used instead. An empty result means nothing can be resumed, and KeepsPart then
    // refuses the part.
    if (!head.gzip && strongTag) return head.etag;
    return IsHeaderValue(head.lastModified) ? head.lastModified : std::string();
}

bool KeepsPart(std::int64_t held, std::optional<std::int64_t> length, bool digestListed,
               std::string_view validator, ErrorKind kind, std::string_view message) {
    // The part must be a true beginning: with a length of 500, 1 to 499 bytes held will do, 0 or
    // 500 will not.
    if (!digestListed || !length || held <= 0 || held >= *length || validator.empty()) return false;
    if (kind == ErrorKind::HttpStatus) return true;
    // These two failures share the Transfer kind and are told apart only by their text, which must
    // therefore come from the same functions that word it.
    return kind == ErrorKind::Transfer && message != https::ListedLengthMessage(*length) &&
           message != https::DamagedGzipMessage();
}

bool RecordFits(const PartialRecord& record, std::optional<std::int64_t> length,
                std::string_view sha256) {
    return length && record.length == *length && !sha256.empty() && record.sha256 == sha256;
}

DownloadAsk AskFor(std::optional<std::int64_t> mostBytes, std::int64_t held,
                   const std::string& validator) {
    DownloadAsk ask;
    ask.lengthLimit = mostBytes;
    // A range and gzip are never asked for together, since the offset counts bytes of the plain
    // file. With 300 held of at most 1000, bytes from 300 on are asked for; with 1000 held, the
    // whole file is.
    if (held > 0 && mostBytes && held < *mostBytes && IsHeaderValue(validator)) {
        ask.rangeFrom = held;
        ask.ifRange = validator;
    } else {
        ask.gzip = true;
    }
    return ask;
}

AnswerVerdict JudgeAnswer(const DownloadAsk& ask, std::int64_t length, const AnswerHead& head) {
    // This holds for a ranged request too: a server whose file no longer matches If-Range sends
    // all of it, so the held bytes must not be put in front.
    if (head.status == 200) return AnswerVerdict::Whole;
    if (head.status == 206) {
        // A gzip range counts the copy's bytes, not the file's.
        const bool rest =
            ask.rangeFrom && !head.gzip && IsRestOf(head.contentRange, *ask.rangeFrom, length);
        return rest ? AnswerVerdict::Rest : AnswerVerdict::Unusable;
    }
    // Without a range in the request, 416 is an ordinary failure and falls through to Failed.
    if (head.status == 416 && ask.rangeFrom) return AnswerVerdict::Unusable;
    return AnswerVerdict::Failed;
}

bool WorthAnotherAttempt(ErrorKind kind, std::string_view message, bool broughtBytes) {
    // The phrases the transports' texts are made to carry for these two.
    const bool brokeOff = message.find("reset by peer") != std::string_view::npos ||
                          message.find("transfer closed with") != std::string_view::npos;
    // All three must hold; a connection that broke off before bringing any bytes does not qualify.
    return kind == ErrorKind::Transfer && broughtBytes && brokeOff;
}

std::vector<std::string> LeftoversToRemove(
    const std::vector<std::string>& names,
    const std::vector<std::pair<std::string, std::string>>& records) {
    const std::set<std::string> present(names.begin(), names.end());
    std::set<std::string> kept;
    std::vector<std::string> removed;
    // The records go first, because the pass over the names needs the full set of kept parts. A
    // record that is invalid or whose part is gone is removed itself; one whose name fits no
    // downloaded file is left alone.
    for (const auto& [name, text] : records) {
        const std::optional<std::string> file = FileOfPartialRecord(name);
        const std::optional<PartialRecord> record =
            file ? ReadPartialRecord(text, *file) : std::nullopt;
        if (record && present.contains(record->part)) {
            kept.insert(record->part);
        } else if (file) {
            removed.push_back(name);
        }
    }
    for (const std::string& name : names) {
        // A part loses its protection along with its record, so both go in the same call.
        if (IsLeftoverTemporaryName(name) && !kept.contains(name)) removed.push_back(name);
    }
    return removed;
}

}  // namespace qv
