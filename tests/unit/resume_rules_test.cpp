// The decisions of a download that resumes, each on the cases that tell them apart.

#include "update/resume_rules.h"

#include "platform/gzip_decoder.h"
#include "platform/response_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qv::AnswerHead;
using qv::AnswerVerdict;
using qv::DownloadAsk;

const std::string kDigest(64, 'a');

AnswerHead Head(int status, bool gzip = false, std::string range = "", std::string etag = "",
                std::string date = "") {
    AnswerHead head;
    head.status = status;
    head.gzip = gzip;
    head.contentRange = std::move(range);
    head.etag = std::move(etag);
    head.lastModified = std::move(date);
    return head;
}
const std::string kPart = ".qv.exe.0k3j5x9a2m1qz.part";

TEST(ResumeRules, RecordReadsBackAndRefusesWhatIsNoRecordOfTheFile) {
    const qv::PartialRecord record{kPart, 1000, kDigest, "\"5f2b-3e8\""};
    const std::string text = qv::PartialRecordText(record);
    EXPECT_EQ(qv::ReadPartialRecord(text, "qv.exe"), record);
    // Read with CR LF as an editor may leave it.
    std::string crlf;
    for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(qv::ReadPartialRecord(crlf, "qv.exe"), record);

    struct Case {
        const char* name;
        std::string text;
        const char* file = "qv.exe";
    };
    const auto with = [&](const std::string& from, const std::string& to) {
        std::string changed = text;
        changed.replace(changed.find(from), from.size(), to);
        return changed;
    };
    const std::vector<Case> refused = {
        {"another file's record", text, "sk4d.dll"},
        {"a part that is not a temporary name", with(kPart, "qv.exe")},
        {"a part in another folder", with(kPart, "../" + kPart)},
        {"a part of another file", with(kPart, ".sk4d.dll.0k3j5x9a2m1qz.part")},
        {"another format", with("partial 1", "partial 2")},
        {"a length of 0", with("Length 1000", "Length 0")},
        {"a signed length", with("Length 1000", "Length +1000")},
        {"an upper-case digest", with(kDigest, std::string(64, 'A'))},
        {"a short digest", with(kDigest, std::string(63, 'a'))},
        {"an empty validator", with("Validator \"5f2b-3e8\"", "Validator ")},
        {"a validator with a control character", with("5f2b", "5f\t2b")},
        {"a line more", text + "More 1\n"},
        {"a line less", text.substr(0, text.rfind("Validator"))},
        {"nothing", ""},
    };
    for (const Case& c : refused) {
        EXPECT_FALSE(qv::ReadPartialRecord(c.text, c.file)) << c.name;
    }
}

TEST(ResumeRules, RecordNamesBelongToTheDownloadedFilesAlone) {
    EXPECT_EQ(qv::PartialRecordName("qv.exe"), ".qv.exe.resume");
    EXPECT_EQ(qv::FileOfPartialRecord(".qv.exe.resume"), "qv.exe");
    EXPECT_EQ(qv::FileOfPartialRecord(".sk4d.dll.resume"), "sk4d.dll");
    for (const char* name :
         {".game.dat.resume", ".resume", "qv.exe.resume", ".qv.exe.resume.bak"}) {
        EXPECT_FALSE(qv::FileOfPartialRecord(name)) << name;
    }
}

TEST(ResumeRules, TheValidatorNamesTheFilesPlainBytes) {
    struct Case {
        const char* name;
        AnswerHead head;
        std::string validator;
    };
    const std::string date = "Sun, 03 Jan 2027 09:00:00 GMT";
    const std::vector<Case> cases = {
        {"a plain answer's strong ETag", Head(200, false, "", "\"abc\"", date), "\"abc\""},
        {"a plain answer's weak ETag gives way to the date",
         Head(200, false, "", "W/\"abc\"", date), date},
        {"a gzip copy's ETag names other bytes", Head(200, true, "", "\"abc\"", date), date},
        {"a gzip copy without a date", Head(200, true, "", "\"abc\"", ""), ""},
        {"nothing to resume by", Head(200, false, "", "", ""), ""},
        {"an ETag without quotes", Head(200, false, "", "abc", ""), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(qv::ResumeValidator(c.head), c.validator) << c.name;
}

TEST(ResumeRules, WhatIsAskedForHoldingBytesOrNone) {
    const DownloadAsk fresh = qv::AskFor(1000, 0, "");
    EXPECT_TRUE(fresh.gzip);
    EXPECT_FALSE(fresh.rangeFrom);
    EXPECT_EQ(fresh.lengthLimit, 1000);

    const DownloadAsk rest = qv::AskFor(1000, 900, "\"abc\"");
    EXPECT_FALSE(rest.gzip) << "a range over a gzip copy counts its bytes, not the file's";
    EXPECT_EQ(rest.rangeFrom, 900);
    EXPECT_EQ(rest.ifRange, "\"abc\"");
    EXPECT_EQ(rest.lengthLimit, 1000);

    // Without a validator, or holding all there is, the whole file is asked for again.
    for (const DownloadAsk& ask : {qv::AskFor(1000, 900, ""), qv::AskFor(1000, 1000, "\"abc\""),
                                   qv::AskFor(std::nullopt, 900, "\"abc\"")}) {
        EXPECT_FALSE(ask.rangeFrom);
        EXPECT_TRUE(ask.gzip);
    }
}

TEST(ResumeRules, AnAnswersHeadDecidesWhatTheHeldBytesAreWorth) {
    const DownloadAsk rest = qv::AskFor(1000, 900, "\"abc\"");
    const DownloadAsk fresh = qv::AskFor(1000, 0, "");
    struct Case {
        const char* name;
        DownloadAsk ask;
        AnswerHead head;
        AnswerVerdict verdict;
    };
    const std::vector<Case> cases = {
        {"a 206 for the rest", rest, Head(206, false, "bytes 900-999/1000"), AnswerVerdict::Rest},
        {"a 200: the file changed", rest, Head(200), AnswerVerdict::Whole},
        {"a 200 to a fresh ask", fresh, Head(200, true), AnswerVerdict::Whole},
        {"a 206 from elsewhere", rest, Head(206, false, "bytes 800-999/1000"),
         AnswerVerdict::Unusable},
        {"a 206 that stops short", rest, Head(206, false, "bytes 900-998/1000"),
         AnswerVerdict::Unusable},
        {"a 206 of a longer file", rest, Head(206, false, "bytes 900-1999/2000"),
         AnswerVerdict::Unusable},
        {"a 206 of an unknown length", rest, Head(206, false, "bytes 900-999/*"),
         AnswerVerdict::Unusable},
        {"a 206 in other units", rest, Head(206, false, "items 900-999/1000"),
         AnswerVerdict::Unusable},
        {"a 206 without its range", rest, Head(206), AnswerVerdict::Unusable},
        {"a 206 of a gzip copy", rest, Head(206, true, "bytes 900-999/1000"),
         AnswerVerdict::Unusable},
        {"a 206 nobody asked for", fresh, Head(206, false, "bytes 0-999/1000"),
         AnswerVerdict::Unusable},
        {"a 416: the held bytes reach past the file", rest, Head(416), AnswerVerdict::Unusable},
        {"a 404 leaves the held bytes", rest, Head(404), AnswerVerdict::Failed},
        {"a 503 leaves the held bytes", rest, Head(503), AnswerVerdict::Failed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qv::JudgeAnswer(c.ask, 1000, c.head), c.verdict) << c.name;
}

TEST(ResumeRules, AFailureKeepsThePartOnlyWhenItCastsNoDoubtOnTheBytes) {
    using qv::ErrorKind;
    struct Case {
        const char* name;
        std::int64_t held;
        bool digestListed;
        std::string validator;
        ErrorKind kind;
        std::string message;
        bool keeps;
    };
    const std::string v = "\"abc\"";
    const std::string reset = "Recv failure: Connection reset by peer";
    const std::vector<Case> cases = {
        {"a reset", 500, true, v, ErrorKind::Transfer, reset, true},
        {"a stall", 500, true, v, ErrorKind::Transfer, "Operation timed out", true},
        {"an error status before the rest", 500, true, v, ErrorKind::HttpStatus, "HTTP/1.1 503",
         true},
        {"nothing held", 0, true, v, ErrorKind::Transfer, reset, false},
        {"all held", 1000, true, v, ErrorKind::Transfer, reset, false},
        {"no digest to check the whole by", 500, false, v, ErrorKind::Transfer, reset, false},
        {"no validator", 500, true, "", ErrorKind::Transfer, reset, false},
        {"a gzip bomb", 500, true, v, ErrorKind::Transfer, qv::https::ListedLengthMessage(1000),
         false},
        {"a damaged gzip stream", 500, true, v, ErrorKind::Transfer,
         qv::https::DamagedGzipMessage(), false},
        {"a disk that refuses", 500, true, v, ErrorKind::Os, "Cannot write file", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qv::KeepsPart(c.held, 1000, c.digestListed, c.validator, c.kind, c.message),
                  c.keeps)
            << c.name;
    }
}

TEST(ResumeRules, OnlyABrokenConnectionIsTriedAgainInTheSameRun) {
    using qv::ErrorKind;
    EXPECT_TRUE(qv::WorthAnotherAttempt(ErrorKind::Transfer, "Connection reset by peer", true));
    EXPECT_TRUE(qv::WorthAnotherAttempt(ErrorKind::Transfer,
                                        "transfer closed with 100 bytes remaining to read", true));
    EXPECT_FALSE(qv::WorthAnotherAttempt(ErrorKind::Transfer, "Connection reset by peer", false))
        << "a connection that brought nothing would as likely break again";
    EXPECT_FALSE(qv::WorthAnotherAttempt(ErrorKind::Transfer, "Operation timed out", true));
    EXPECT_FALSE(qv::WorthAnotherAttempt(ErrorKind::HttpStatus, "HTTP/1.1 503", true));
}

TEST(ResumeRules, RecordFitsTheEntryItWasKeptFor) {
    const qv::PartialRecord record{kPart, 1000, kDigest, "\"abc\""};
    EXPECT_TRUE(qv::RecordFits(record, 1000, kDigest));
    EXPECT_FALSE(qv::RecordFits(record, 1001, kDigest));
    EXPECT_FALSE(qv::RecordFits(record, 1000, std::string(64, 'b')));
    EXPECT_FALSE(qv::RecordFits(record, 1000, ""));
    EXPECT_FALSE(qv::RecordFits(record, std::nullopt, kDigest));
}

TEST(ResumeRules, LeftoversAtStartSpareThePartsThatRecordsKeep) {
    const qv::PartialRecord record{kPart, 1000, kDigest, "\"abc\""};
    const std::string kept = qv::PartialRecordText(record);
    const std::string other = ".sk4d.dll.aaaaaaaaaaaaa.part";
    struct Case {
        const char* name;
        std::vector<std::string> names;
        std::vector<std::pair<std::string, std::string>> records;
        std::vector<std::string> removed;
    };
    const std::vector<Case> cases = {
        {"a kept part and its record stay",
         {kPart, ".qv.exe.resume", "qv.exe"},
         {{".qv.exe.resume", kept}},
         {}},
        {"a part without a record goes", {kPart, other}, {{".qv.exe.resume", kept}}, {other}},
        {"a record whose part is gone goes",
         {".qv.exe.resume"},
         {{".qv.exe.resume", kept}},
         {".qv.exe.resume"}},
        {"a record that cannot be read goes with the part",
         {kPart, ".qv.exe.resume"},
         {{".qv.exe.resume", "junk"}},
         {".qv.exe.resume", kPart}},
        {"a record under another file's name keeps nothing",
         {kPart, ".sk4d.dll.resume"},
         {{".sk4d.dll.resume", kept}},
         {".sk4d.dll.resume", kPart}},
        {"the player's files stay", {"notes.txt", ".game.resume"}, {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qv::LeftoversToRemove(c.names, c.records), c.removed) << c.name;
    }
}

}  // namespace
