#pragma once
// The decisions of a download that resumes: what a kept part is kept with, what to ask for,
// what an answer's head means for the bytes held, and when a failed attempt earns another.
// Why the rest is asked for plain: "Resuming a download" in the README.

#include "platform/error.h"
#include "platform/https_client.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

/// What a kept part of a download belongs to.
struct PartialRecord {
    std::string part;         ///< the bare name of the temporary file that holds the bytes
    std::int64_t length = 0;  ///< the listed Length of the file it is a part of
    std::string sha256;       ///< the listed Sha256, 64 lower-case hexadecimal digits
    std::string validator;    ///< what If-Range sends: a strong ETag or a Last-Modified date
    bool operator==(const PartialRecord&) const = default;
};

/// The bare name of the record kept beside `file`'s part: "." + file + ".resume".
std::string PartialRecordName(std::string_view file);
/// The file a record's bare name belongs to; nullopt for any other name.
std::optional<std::string> FileOfPartialRecord(std::string_view name);

/// The record as its file holds it.
std::string PartialRecordText(const PartialRecord& record);
/// The record of `file` read back; nullopt for a text that is not one, or whose part is no
/// temporary file of `file`.
std::optional<PartialRecord> ReadPartialRecord(std::string_view text, std::string_view file);

/// The validator the bytes of an answer may be resumed by; empty when it gives none that holds
/// for the file's plain bytes (then nothing is kept).
std::string ResumeValidator(const AnswerHead& head);

/// True when a failed download's part may be kept: digest and length listed, a validator came,
/// some but not all arrived, and the failure (`kind`, `message`) casts no doubt on the bytes (a
/// refusal or a broken connection; not a body past its bound, bad gzip or a refusing disk).
bool KeepsPart(std::int64_t held, std::optional<std::int64_t> length, bool digestListed,
               std::string_view validator, ErrorKind kind, std::string_view message);

/// True when the record belongs to the file as it is listed now (`sha256`: the listed digest
/// in lower-case hexadecimal, empty when none is listed).
bool RecordFits(const PartialRecord& record, std::optional<std::int64_t> length,
                std::string_view sha256);

/// What a download of at most `mostBytes` asks for, holding `held` bytes kept by `validator`
/// (0 and empty: nothing held): the whole file in gzip, or the rest in plain bytes.
DownloadAsk AskFor(std::optional<std::int64_t> mostBytes, std::int64_t held,
                   const std::string& validator);

/// What an answer's head means for the bytes held.
enum class AnswerVerdict {
    Whole,     ///< a 200: the body is the whole file; what was held is dropped
    Rest,      ///< a 206 for exactly the rest asked for: the body follows what is held
    Unusable,  ///< a 416, or a 206 that is not the rest asked for: drop what is held, ask again
    Failed,    ///< any other status: the transfer fails; what is held stays
};
AnswerVerdict JudgeAnswer(const DownloadAsk& ask, std::int64_t length, const AnswerHead& head);

/// True when an attempt that failed so is tried again in the same run: a connection that
/// broke off after it brought bytes, not a refusal, a stall or a body past its bound.
bool WorthAnotherAttempt(ErrorKind kind, std::string_view message, bool broughtBytes);

/// The names of the launcher's leftovers in a folder holding `names` to remove at start:
/// temporary files but the parts that a record in `records` (bare name and text) keeps, and
/// records that keep no part there.
std::vector<std::string> LeftoversToRemove(
    const std::vector<std::string>& names,
    const std::vector<std::pair<std::string, std::string>>& records);

}  // namespace qv
