// The rules every answer is read by, whichever client moves its bytes: each rule on both sides
// of its bound.

#include "platform/response_reader.h"
#include "platform/error.h"
#include "platform/gzip_decoder.h"
#include "platform/https_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using qv::https::ResponseReader;
using qv::https::ResponseRules;
using Clock = ResponseReader::Clock;

// One step of an answer: a head line, a body piece of `bytes` bytes, or a look at the clock,
// at `at` after the connection stood.
struct Step {
    // Says which of the fields below count: `line` for Head, `bytes` for Body, and `at` for all
    // three.
    enum Kind { Head, Body, Tick } kind;
    std::string line;       // Head
    std::size_t bytes = 0;  // Body
    Clock::duration at{};
};

// The reader is handed head lines with their line ending, so it is added here. `at` stays zero:
// the head comes at the moment of connecting.
Step H(std::string line) {
    return {Step::Head, std::move(line) + "\r\n"};
}
Step B(std::size_t bytes, Clock::duration at = {}) {
    return {Step::Body, {}, bytes, at};
}
Step T(Clock::duration at) {
    return {Step::Tick, {}, 0, at};
}

// A full head: status line, header lines and the empty line that ends it. With n header lines it
// takes n + 2 steps, which the expected step counts below build on.
std::vector<Step> Head(const std::string& status, std::vector<std::string> lines = {}) {
    std::vector<Step> head{H(status)};
    for (std::string& line : lines) head.push_back(H(std::move(line)));
    head.push_back(H(""));
    return head;
}

std::vector<Step> Join(std::vector<Step> first, const std::vector<Step>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// In an expected outcome a `stepsTaken` of 0 means that it is not checked, and `kind` matters only
// for a failure.
struct Outcome {
    bool ok = true;
    qv::ErrorKind kind = qv::ErrorKind::Transfer;
    std::string message;
    std::size_t stepsTaken = 0;  // steps that went through before the one that threw
    std::size_t handedOn = 0;    // body bytes the sink got
};

// Plays the steps to a reader and records how far it came. Time is handed in with each call, so
// windows of a minute are tested without waiting.
Outcome Read(const ResponseRules& rules, const std::vector<Step>& steps) {
    Outcome outcome;
    const ResponseReader::BodySink sink = [&](const char*, std::size_t size) {
        outcome.handedOn += size;
    };
    ResponseReader reader(rules, sink);
    const Clock::time_point start{};
    reader.Connected(start);
    const std::string piece(1 << 20, 'x');
    try {
        for (const Step& step : steps) {
            switch (step.kind) {
                case Step::Head:
                    reader.HeadLine(step.line, start + step.at);
                    break;
                case Step::Body:
                    for (std::size_t left = step.bytes; left > 0;) {
                        const std::size_t size = std::min(left, piece.size());
                        reader.Body(piece.data(), size, start + step.at);
                        left -= size;
                    }
                    break;
                case Step::Tick:
                    reader.Tick(start + step.at);
                    break;
            }
            ++outcome.stepsTaken;
        }
        // Some failures show only at the end. A 404 with a short body has that body read and
        // throws here, with all three steps counted; a body shorter than announced is noticed here
        // too.
        reader.Finish();
    } catch (const qv::Exception& error) {
        outcome.ok = false;
        outcome.kind = error.kind();
        outcome.message = error.message();
    }
    return outcome;
}

constexpr std::size_t k64KiB = 64 * 1024;

// Head lines of `total` bytes in all (each with its CR LF), the status line and the empty
// line included.
std::vector<Step> HeadOfSize(std::size_t total) {
    std::vector<Step> head{H("HTTP/1.1 200 OK")};
    std::size_t used = head.front().line.size() + 2;
    while (used < total) {
        const std::size_t line = std::min<std::size_t>(1000, total - used);
        // "X: " plus padding plus CR LF
        head.push_back(H("X: " + std::string(line - 5, 'p')));
        used += line;
    }
    head.push_back(H(""));
    return head;
}

TEST(ResponseReader, EachRuleOnBothSidesOfItsBound) {
    // Plain rules keep the default body limit, which lets 5000 bytes through. The other two share
    // a limit of 1000, and `text` chooses between the two wordings of the error.
    const ResponseRules plain{};
    ResponseRules text = plain;
    text.bodyLimit = 1000;
    text.text = true;
    ResponseRules listed = plain;
    listed.bodyLimit = 1000;
    const std::string textPast =
        "The server's answer is larger than 1000 bytes; the transfer was stopped.";
    const std::string listedPast =
        "The server sent more than the 1000 bytes the listing gives for the file; the transfer "
        "was stopped.";
    const std::string unavailable = "HTTP/1.1 503 Service Unavailable";
    struct Case {
        const char* name;
        ResponseRules rules;
        std::vector<Step> steps;
        Outcome expected;
    };
    // A Content-Length past the bound is refused at the empty line, after 2 steps; an unwanted
    // encoding at its own line, after 1. A piece that would cross the bound is refused whole: with
    // 999 bytes in and 2 more coming, the sink keeps 999. In the head just past 64 KiB, the status
    // line and 66 fillers make 65,535 bytes, and the empty line throws after 67 steps. The long
    // interim head is 65,526 bytes, so the next status line's 17 go past 65,536.
    const Case cases[] = {
        {"200 with a body",
         plain,
         Join(Head("HTTP/1.1 200 OK"), {B(5000)}),
         {true, qv::ErrorKind::Transfer, "", 0, 5000}},
        {"interim 100, then 200",
         plain,
         Join(Join(Head("HTTP/1.1 100 Continue"), Head("HTTP/1.1 200 OK")), {B(10)}),
         {true, qv::ErrorKind::Transfer, "", 0, 10}},
        {"404: its status line, nothing handed on",
         plain,
         Join(Head("HTTP/1.1 404 Not Found"), {B(100)}),
         {false, qv::ErrorKind::HttpStatus, "HTTP/1.1 404 Not Found", 3}},
        {"503 with 64 KiB of body: read, then its status line",
         plain,
         Join(Head(unavailable), {B(k64KiB)}),
         {false, qv::ErrorKind::HttpStatus, unavailable, 3}},
        {"503 with a byte more: dropped at that piece",
         plain,
         Join(Head(unavailable), {B(k64KiB), B(1)}),
         {false, qv::ErrorKind::HttpStatus, unavailable, 3}},
        {"a redirect is an error, not followed",
         plain,
         Join(Head("HTTP/1.1 302 Found", {"Location: https://elsewhere.example/"}), {}),
         {false, qv::ErrorKind::HttpStatus, "HTTP/1.1 302 Found", 3}},
        {"heads of 64 KiB",
         plain,
         Join(HeadOfSize(k64KiB), {B(1)}),
         {true, qv::ErrorKind::Transfer, "", 0, 1}},
        {"heads of 64 KiB and a byte",
         plain,
         HeadOfSize(k64KiB + 1),
         {false, qv::ErrorKind::Transfer,
          "The server's answer headers are larger than 64 KiB; the transfer was stopped.", 67}},
        {"interim heads count too",
         plain,
         Join(Head("HTTP/1.1 100 Continue", {"X: " + std::string(k64KiB - 40, 'p')}),
              Head("HTTP/1.1 200 OK")),
         {false, qv::ErrorKind::Transfer,
          "The server's answer headers are larger than 64 KiB; the transfer was stopped.", 3}},
        {"a text at its cap",
         text,
         Join(Head("HTTP/1.1 200 OK"), {B(1000)}),
         {true, qv::ErrorKind::Transfer, "", 0, 1000}},
        {"a text past its cap",
         text,
         Join(Head("HTTP/1.1 200 OK"), {B(1000), B(1)}),
         {false, qv::ErrorKind::Transfer, textPast, 3, 1000}},
        {"a text announced past its cap",
         text,
         Head("HTTP/1.1 200 OK", {"Content-Length: 1001"}),
         {false, qv::ErrorKind::Transfer, textPast, 2}},
        {"a download of its listed length",
         listed,
         Join(Head("HTTP/1.1 200 OK", {"Content-Length: 1000"}), {B(1000)}),
         {true, qv::ErrorKind::Transfer, "", 0, 1000}},
        {"a download past its listed length",
         listed,
         Join(Head("HTTP/1.1 200 OK"), {B(999), B(2)}),
         {false, qv::ErrorKind::Transfer, listedPast, 3, 999}},
        {"a download announced past its listed length",
         listed,
         Head("HTTP/1.1 200 OK", {"Content-Length: 1001"}),
         {false, qv::ErrorKind::Transfer, listedPast, 2}},
        {"an error answer past the listed length is still its status",
         listed,
         Join(Head("HTTP/1.1 404 Not Found", {"Content-Length: 5000"}), {B(5000)}),
         {false, qv::ErrorKind::HttpStatus, "HTTP/1.1 404 Not Found", 0}},
        {"a body shorter than announced",
         plain,
         Join(Head("HTTP/1.1 200 OK", {"Content-Length: 100"}), {B(60)}),
         {false, qv::ErrorKind::Transfer, "transfer closed with 40 bytes remaining to read", 4,
          60}},
        {"chunked framing",
         plain,
         Join(Head("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked"}), {B(10)}),
         {true, qv::ErrorKind::Transfer, "", 0, 10}},
        {"identity content",
         plain,
         Join(Head("HTTP/1.1 200 OK", {"Content-Encoding: identity"}), {B(10)}),
         {true, qv::ErrorKind::Transfer, "", 0, 10}},
        {"gzip content refused",
         plain,
         Head("HTTP/1.1 200 OK", {"content-encoding: gzip"}),
         {false, qv::ErrorKind::Transfer,
          "The server answered in an encoding the launcher did not ask for (content-encoding: "
          "gzip).",
          1}},
        {"gzip framing refused",
         plain,
         Head("HTTP/1.1 200 OK", {"Transfer-Encoding: gzip, chunked"}),
         {false, qv::ErrorKind::Transfer,
          "The server answered in an encoding the launcher did not ask for (Transfer-Encoding: "
          "gzip, chunked).",
          1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome got = Read(c.rules, c.steps);
        EXPECT_EQ(got.ok, c.expected.ok);
        EXPECT_EQ(got.message, c.expected.message);
        if (!c.expected.ok) {
            EXPECT_EQ(got.kind, c.expected.kind);
            if (c.expected.stepsTaken != 0) {
                EXPECT_EQ(got.stepsTaken, c.expected.stepsTaken);
            }
        }
        EXPECT_EQ(got.handedOn, c.expected.handedOn);
    }
}

// Each whole stall window must bring the minimum rate times its length, and never fewer than
// 1024 bytes; a server that keeps the connection but sends too little ends as a time-out.
TEST(ResponseReader, TooFewBytesOverAWholeStallWindowIsATimeOut) {
    const auto rules = [](std::chrono::milliseconds window, std::int64_t rate) {
        ResponseRules r;
        r.stallLimit = window;
        r.minimumRateBytesPerSecond = rate;
        return r;
    };
    const auto ok = Join(Head("HTTP/1.1 200 OK"), {});
    struct Case {
        const char* name;
        ResponseRules rules;
        std::vector<Step> steps;
        std::string timedOut;  // empty: no time-out
    };
    std::vector<Step> trickle = ok;  // 1,100 bytes every 0.9 s: about 1.2 KB/s
    // 140 pieces run for 126 s, past two windows. A window of 60 s holds at most 67 of them,
    // 73,700 bytes, far below the 245,760 needed.
    for (int i = 1; i <= 140; ++i) trickle.push_back(B(1100, i * 900ms));
    std::vector<Step> modem = ok;  // 56 kbit/s: 700 bytes every 0.1 s
    // A minute of this brings 420,000 bytes, above what is needed, and 1300 pieces last 130 s, so
    // the stream is judged over more than one window.
    for (int i = 1; i <= 1300; ++i) modem.push_back(B(700, i * 100ms));
    // At 4096 bytes a second, 2 s need 8192 bytes and 60 s need 245,760; a rate of 0 falls back to
    // the floor. A window is judged once its full length has passed: silence is still accepted at
    // 1999 ms, but too few bytes at 2 s are not.
    const Case cases[] = {
        {"8192 bytes in a two-second window", rules(2s, 4096),
         Join(ok, {B(8192, 1900ms), T(3s), B(8192, 3800ms), T(5700ms)}), ""},
        {"8191 bytes in a two-second window", rules(2s, 4096), Join(ok, {B(8191, 1s), T(3s)}),
         "Operation timed out: fewer than 8192 bytes received in 2 seconds"},
        {"silence before the window ends", rules(2s, 4096), Join(ok, {T(1999ms)}), ""},
        {"rate 0 keeps the floor of 1024", rules(2s, 0), Join(ok, {B(1023, 1s), T(2s)}),
         "Operation timed out: fewer than 1024 bytes received in 2 seconds"},
        {"rate 0 and 1024 bytes a window", rules(2s, 0),
         Join(ok, {B(1024, 1s), T(2900ms), B(1024, 2900ms), T(4800ms)}), ""},
        {"about 1.2 KB/s is over within two windows", rules(60s, 4096), trickle,
         "Operation timed out: fewer than 245760 bytes received in 60 seconds"},
        {"56 kbit/s goes on", rules(60s, 4096), modem, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome got = Read(c.rules, c.steps);
        EXPECT_EQ(got.ok, c.timedOut.empty()) << got.message;
        EXPECT_EQ(got.message, c.timedOut);
        // One side is made a string because two character pointers would compare addresses.
        if (c.name == std::string("about 1.2 KB/s is over within two windows")) {
            // The head's steps, then no more than two windows' worth of pieces.
            EXPECT_LE(got.stepsTaken, ok.size() + 2 * 60'000 / 900);
        }
    }
}

TEST(ResponseReader, NothingBeforeTheConnectionStandsCountsAsAStall) {
    ResponseRules rules;
    rules.stallLimit = 2s;
    const ResponseReader::BodySink sink;
    ResponseReader reader(rules, sink);
    const Clock::time_point start{};
    EXPECT_NO_THROW(reader.Tick(start + 1h));
    // The window starts here. One second later it is still open; after the full two seconds,
    // without a byte received, it ends as a time-out.
    reader.Connected(start + 1h);
    EXPECT_NO_THROW(reader.Tick(start + 1h + 1s));
    EXPECT_THROW(reader.Tick(start + 1h + 2s), qv::Exception);
}

// A gzip stream of `content` in stored deflate blocks: made here, byte by byte, so that each
// part of the stream can be spoiled on its own.
std::string Crc32Le(const std::string& content) {
    // The gzip check sum, worked out bit by bit: start with all ones, invert at the end, store the
    // low byte first.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : content) {
        crc ^= static_cast<unsigned char>(c);
        // `0u - (crc & 1u)` is all ones when the lowest bit is set and zero otherwise, so the
        // polynomial is mixed in only for a set bit.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc = ~crc;
    std::string out;
    for (int i = 0; i < 4; ++i) out += static_cast<char>((crc >> (8 * i)) & 0xFF);
    return out;
}

std::string Gzip(const std::string& content) {
    // The ten-byte header, with no optional fields. The length is given because the zero bytes
    // would otherwise cut the string short.
    std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
    std::size_t at = 0;
    // The loop runs at least once: empty content still needs one block, marked as the last. A
    // block holds up to 65,535 bytes, as its length field has 16 bits, so 300,000 bytes take five
    // blocks.
    do {
        const std::size_t size = std::min<std::size_t>(content.size() - at, 0xFFFF);
        const bool last = at + size == content.size();
        out += static_cast<char>(last ? 1 : 0);
        // A stored block gives its length and then the complement, low byte first: 1000 is 0x03E8,
        // so E8 03 is followed by 17 FC.
        for (const std::size_t value : {size, size ^ 0xFFFF}) {
            out += static_cast<char>(value & 0xFF);
            out += static_cast<char>((value >> 8) & 0xFF);
        }
        out += content.substr(at, size);
        at += size;
    } while (at < content.size());
    // The trailer is eight bytes, check sum then content length; the tests below spoil it by
    // counting back 8 and 4 from the end.
    out += Crc32Le(content);
    for (int i = 0; i < 4; ++i) out += static_cast<char>((content.size() >> (8 * i)) & 0xFF);
    return out;
}

struct Decoded {
    std::string body;
    std::string message;  // empty: it ended well
    qv::AnswerHead head;
};

// Reads `head` lines and then `body` in pieces of `piece` bytes.
Decoded ReadEncoded(const ResponseRules& rules, const std::vector<std::string>& head,
                    const std::string& body, std::size_t piece) {
    Decoded got;
    const ResponseReader::BodySink sink = [&](const char* data, std::size_t size) {
        got.body.append(data, size);
    };
    ResponseReader reader(rules, sink, [&](const qv::AnswerHead& h) { got.head = h; });
    const Clock::time_point start{};
    // All calls carry the same time, so the stall rule cannot end a read here.
    reader.Connected(start);
    try {
        for (const std::string& line : head) reader.HeadLine(line + "\r\n", start);
        reader.HeadLine("\r\n", start);
        // An empty body makes no call at all, so `Finish` alone has to notice that a gzip stream
        // is missing.
        for (std::size_t at = 0; at < body.size(); at += piece) {
            reader.Body(body.data() + at, std::min(piece, body.size() - at), start);
        }
        reader.Finish();
    } catch (const qv::Exception& error) {
        got.message = error.message();
    }
    return got;
}

TEST(ResponseReader, AGzipBodyAskedForIsDecodedWithinTheListedLength) {
    ResponseRules rules;
    // The limit is for the decoded bytes: the gzip form of 1000 bytes is 10 + 5 + 1000 + 8 = 1023
    // bytes long and must still pass.
    rules.bodyLimit = 1000;
    rules.gzipAsked = true;
    const std::string a1000(1000, 'a');
    const std::string gzip1000 = Gzip(a1000);
    const std::vector<std::string> gzipHead = {"HTTP/1.1 200 OK", "Content-Encoding: gzip"};
    const std::string damaged = qv::https::DamagedGzipMessage();
    const std::string past =
        "The server sent more than the 1000 bytes the listing gives for the file; the transfer "
        "was stopped.";
    // One flipped bit in the first byte of the check sum, and below in the first byte of the
    // length; everything before them stays valid.
    std::string badCrc = gzip1000;
    badCrc[badCrc.size() - 8] ^= 1;
    std::string badLength = gzip1000;
    badLength[badLength.size() - 4] ^= 1;
    struct Case {
        const char* name;
        std::string body;
        std::string message;
    };
    // When just the trailer is missing, all 1000 content bytes are there, yet the result is
    // damaged, which only the end of the body can show. A second stream, which the gzip format
    // permits, counts as damage here. Content past the limit is reported as too long, not as
    // damaged.
    const std::vector<Case> cases = {
        {"at its length", gzip1000, ""},
        {"one byte past it", Gzip(std::string(1001, 'a')), past},
        {"many blocks past it", Gzip(std::string(300000, 'a')), past},
        {"cut before its trailer", gzip1000.substr(0, gzip1000.size() - 8), damaged},
        {"cut within its header", gzip1000.substr(0, 5), damaged},
        {"a wrong check sum", badCrc, damaged},
        {"a wrong length in its trailer", badLength, damaged},
        {"something after its end", gzip1000 + "x", damaged},
        {"a second stream after it", gzip1000 + Gzip(""), damaged},
        {"no gzip at all", a1000, damaged},
        {"nothing", "", damaged},
    };
    for (const Case& c : cases) {
        // Every piece size: the decoder's state carries across the pieces.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            const Decoded got = ReadEncoded(rules, gzipHead, c.body, piece);
            EXPECT_EQ(got.message, c.message);
            // Holds for the failing cases too: even when the 300,000 bytes come in a single piece,
            // no more than the limit may be handed on.
            EXPECT_LE(got.body.size(), 1000u);
            if (c.message.empty()) {
                EXPECT_EQ(got.body, a1000);
            }
            // The head is complete before the first body byte, so this holds for damaged bodies as
            // well.
            EXPECT_TRUE(got.head.gzip);
        }
    }
    // A plain answer to a download that asked for gzip, and gzip to one that did not.
    EXPECT_EQ(ReadEncoded(rules, {"HTTP/1.1 200 OK"}, a1000, 100).body, a1000);
    rules.gzipAsked = false;
    EXPECT_EQ(ReadEncoded(rules, gzipHead, gzip1000, 100).message,
              "The server answered in an encoding the launcher did not ask for (Content-Encoding: "
              "gzip).");
}

TEST(ResponseReader, TheRestOfAFileIsBoundByWhatIsLeftAndItsHeadHandedOn) {
    ResponseRules rules;
    // The limit is the whole file's length and the range starts at 900, so 100 bytes are left. The
    // error still names the 1000 of the listing.
    rules.bodyLimit = 1000;
    rules.rangeFrom = 900;
    const std::string past =
        "The server sent more than the 1000 bytes the listing gives for the file; the transfer "
        "was stopped.";
    const std::vector<std::string> partial = {
        "HTTP/1.1 206 Partial Content", "Content-Range: bytes 900-999/1000", "ETag: \"5f2b-3e8\"",
        "Last-Modified: Sun, 03 Jan 2027 09:00:00 GMT"};
    const Decoded rest = ReadEncoded(rules, partial, std::string(100, 'r'), 64);
    EXPECT_EQ(rest.message, "");
    EXPECT_EQ(rest.body.size(), 100u);
    EXPECT_EQ(rest.head.status, 206);
    EXPECT_FALSE(rest.head.gzip);
    EXPECT_EQ(rest.head.contentRange, "bytes 900-999/1000");
    EXPECT_EQ(rest.head.etag, "\"5f2b-3e8\"");
    EXPECT_EQ(rest.head.lastModified, "Sun, 03 Jan 2027 09:00:00 GMT");

    // One byte more makes the second piece 37 bytes instead of 36, which reaches past what is
    // left.
    EXPECT_EQ(ReadEncoded(rules, partial, std::string(101, 'r'), 64).message, past);
    // A 206 that announces more than is left is refused by its head.
    std::vector<std::string> announced = partial;
    announced.push_back("Content-Length: 101");
    EXPECT_EQ(ReadEncoded(rules, announced, "", 64).message, past);
    // A 200 to the same ask brings the whole file again, bound by its whole length.
    EXPECT_EQ(ReadEncoded(rules, {"HTTP/1.1 200 OK"}, std::string(1000, 'w'), 64).message, "");
    EXPECT_EQ(ReadEncoded(rules, {"HTTP/1.1 200 OK"}, std::string(1001, 'w'), 64).message, past);
}

}  // namespace
