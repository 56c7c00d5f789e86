#pragma once
// One table of answers that both HTTPS clients must read alike, run against the real TLS test
// service (tests/fixtures/tls_service.py) by each platform's test program: each rule of the
// response reader, on both sides of its bound, as the real client meets it over TLS.

#include "platform/error.h"
#include "platform/gzip_decoder.h"
#include "platform/https_client.h"
#include "platform/https_rules.h"
#include "platform/response_reader.h"
#include "platform/stall_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qv::test {

/// What a test program tells the table about its service.
struct RuleService {
    /// Replaces the service's answer rules (the JSON of rules.json).
    std::function<void(const std::string& json)> setRules;
    /// The address of `path` ("/launcher/x") on the trusted listener.
    std::function<std::string(const std::string& path)> url;
    /// The bytes the service sent of an endless answer on `path`, once it has ended; -1 when
    /// it has not said yet.
    std::function<std::int64_t(const std::string& path)> sentBytes;
    /// The platform's library reads a head line too long for it as nothing at all (Wine's
    /// WinHTTP drops it unseen): the bytes never reach the reader, and hold no memory either.
    bool overlongHeadLineVanishes = false;
};

namespace rule_cases {

inline std::string Repeated(char c, std::size_t count) {
    return std::string(count, c);
}

struct Case {
    const char* name;
    std::string rule;  // the RULE for the case's path, as JSON
    bool download = false;
    std::optional<std::int64_t> listedLength;  // a download's bound
    std::string expectedBody;                  // of a success
    std::optional<ErrorKind> kind;             // of a failure
    std::string message;                       // of a failure, exactly
    int stallSeconds = 2;
    std::int64_t rate = 4096;
    std::size_t textLimit = 1000;
    /// A failure must come within this many stall windows (0: no bound).
    int windows = 0;
    /// An endless answer: the service must have sent no more than this.
    std::int64_t mostSent = 0;
    /// A single head line longer than any library keeps.
    bool overlongHeadLine = false;
    /// A download that asks for gzip.
    bool gzip = false;
};

// A download of at most `listedLength` that asks for gzip; `message` empty: it must succeed
// with `body`.
inline Case AsksGzip(const char* name, std::string rule, std::int64_t listedLength,
                     std::string body, std::string message = "") {
    Case c;
    c.name = name;
    c.rule = std::move(rule);
    c.download = true;
    c.listedLength = listedLength;
    c.expectedBody = std::move(body);
    if (!message.empty()) c.kind = ErrorKind::Transfer;
    c.message = std::move(message);
    c.gzip = true;
    return c;
}

// A case that must succeed with `body`.
inline Case Succeeds(const char* name, std::string rule, bool download,
                     std::optional<std::int64_t> listedLength, std::string body,
                     std::int64_t rate = 4096) {
    Case c{name, std::move(rule), download, listedLength, std::move(body), {}, "", 2, rate, 1000, 0,
           0};
    return c;
}

inline std::vector<Case> Cases() {
    using namespace std::chrono_literals;
    const std::string a1000 = Repeated('a', 1000);
    const std::string a1001 = Repeated('a', 1001);
    const std::string heads =
        "The server's answer headers are larger than 64 KiB; the transfer was stopped.";
    const std::string textPast =
        "The server's answer is larger than 1000 bytes; the transfer was stopped.";
    const std::string listedPast =
        "The server sent more than the 1000 bytes the listing gives for the file; the transfer "
        "was stopped.";
    const std::string stalled = https::StallMessage(LeastBytesPerWindow(4096, 2s), 2s);
    return {
        Succeeds("a text", R"({"body": "hello"})", false, {}, "hello"),
        {"a 404",
         R"({"status": 404, "body": "gone"})",
         false,
         {},
         "",
         ErrorKind::HttpStatus,
         "HTTP/1.1 404 Not Found",
         2,
         4096,
         1000,
         0,
         0},
        {"a 503 with 64 KiB of body",
         R"({"status": 503, "body": ")" + Repeated('b', 65536) + "\"}",
         false,
         {},
         "",
         ErrorKind::HttpStatus,
         "HTTP/1.1 503 Service Unavailable"},
        {"a 503 whose chunked body never ends",
         R"({"status": 503, "endless": true})",
         false,
         {},
         "",
         ErrorKind::HttpStatus,
         "HTTP/1.1 503 Service Unavailable",
         2,
         4096,
         1000,
         1,
         std::int64_t{16} << 20},
        {"a file whose chunked body never ends", R"({"endless": true})", true, 1000, "",
         ErrorKind::Transfer, listedPast, 2, 4096, 1000, 1, std::int64_t{16} << 20},
        Succeeds("60 KiB of headers", R"({"body": "ok", "padHeaders": 61440})", false, {}, "ok"),
        {"70 KiB of headers",
         R"({"body": "ok", "padHeaders": 71680})",
         false,
         {},
         "",
         ErrorKind::Transfer,
         heads},
        {"one header line of 200 kB",
         R"({"body": "ok", "padHeaders": 200000, "padLine": 200000})",
         false,
         {},
         "ok",
         ErrorKind::Transfer,
         heads,
         2,
         4096,
         1000,
         0,
         0,
         true},
        Succeeds("a text at its cap", R"({"body": ")" + a1000 + "\"}", false, {}, a1000),
        {"a text past its cap",
         R"({"body": ")" + a1001 + "\"}",
         false,
         {},
         "",
         ErrorKind::Transfer,
         textPast},
        {"a chunked text past its cap",
         R"({"body": ")" + a1001 + R"(", "chunked": true})",
         false,
         {},
         "",
         ErrorKind::Transfer,
         textPast},
        Succeeds("a file of its listed length", R"({"body": ")" + a1000 + "\"}", true, 1000, a1000),
        {"a file past its listed length", R"({"body": ")" + a1001 + "\"}", true, 1000, "",
         ErrorKind::Transfer, listedPast},
        {"a chunked file past its listed length",
         R"({"body": ")" + a1001 + R"(", "chunked": true})", true, 1000, "", ErrorKind::Transfer,
         listedPast},
        {"an encoding not asked for",
         R"({"body": "zipped", "gzip": true, "headers": {"Content-Encoding": "gzip"}})",
         false,
         {},
         "",
         ErrorKind::Transfer,
         "The server answered in an encoding the launcher did not ask for (Content-Encoding: "
         "gzip)."},
        // Gzip is decoded for a download that asks for it, within the same bound once decoded.
        AsksGzip("a gzip download",
                 R"({"body": ")" + a1000 +
                     R"(", "gzip": true, "headers": {"Content-Encoding": "gzip"}})",
                 1000, a1000),
        AsksGzip(
            "a chunked gzip download",
            R"({"body": ")" + a1000 +
                R"(", "gzip": true, "chunked": true, "headers": {"Content-Encoding": "GZIP"}})",
            1000, a1000),
        AsksGzip("a plain answer to a download that asks for gzip", R"({"body": ")" + a1000 + "\"}",
                 1000, a1000),
        AsksGzip("a gzip bomb: 4 MiB that decode from 4 KiB",
                 R"({"body": ")" + Repeated('z', 4 << 20) +
                     R"(", "gzip": true, "headers": {"Content-Encoding": "gzip"}})",
                 1000, "", listedPast),
        AsksGzip("a damaged gzip stream",
                 R"({"body": "\u001f\u008b\u0008not gzip at all", "encoding": "latin-1", )"
                 R"("headers": {"Content-Encoding": "gzip"}})",
                 1000, "", https::DamagedGzipMessage()),
        AsksGzip("gzip upon gzip",
                 R"({"body": "zz", "gzip": true, "headers": {"Content-Encoding": "gzip, gzip"}})",
                 1000, "",
                 "The server answered in an encoding the launcher did not ask for "
                 "(Content-Encoding: gzip, gzip)."),
        AsksGzip("another coding than gzip",
                 R"({"body": "zz", "headers": {"Content-Encoding": "br"}})", 1000, "",
                 "The server answered in an encoding the launcher did not ask for "
                 "(Content-Encoding: br)."),
        {"silence after the head",
         R"({"body": "late", "fault": "stall", "after": 0, "seconds": 30})",
         false,
         {},
         "",
         ErrorKind::Transfer,
         stalled,
         2,
         4096,
         1000,
         2},
        {"a file at about 1.2 KB/s",
         R"({"body": ")" + Repeated('s', 30000) +
             R"(", "fault": "trickle", "bytes": 1100, "interval": 0.9})",
         true, 30000, "", ErrorKind::Transfer, stalled, 2, 4096, 1000, 2},
        {"the same with no rate asked for",
         R"({"body": ")" + Repeated('s', 5500) +
             R"(", "fault": "trickle", "bytes": 1100, "interval": 0.9})",
         true,
         5500,
         Repeated('s', 5500),
         {},
         "",
         2,
         0},
        {"a file at 56 kbit/s",
         R"({"body": ")" + Repeated('m', 21000) +
             R"(", "fault": "trickle", "bytes": 700, "interval": 0.1})",
         true,
         21000,
         Repeated('m', 21000),
         {},
         "",
         2,
         4096,
         1000,
         0,
         0},
    };
}

}  // namespace rule_cases

/// Runs every case of the table against this platform's client and `service`.
inline void RunResponseRuleCases(const RuleService& service) {
    int number = 0;
    for (const rule_cases::Case& c : rule_cases::Cases()) {
        SCOPED_TRACE(c.name);
        // A path of its own: what the service says of one case never passes for another's.
        const std::string path = "/launcher/rule-case-" + std::to_string(++number);
        service.setRules(R"({"paths": {")" + path + R"(": )" + c.rule + "}}");
        HttpsClientOptions options;
        options.accessKey = "test key";
        options.stallLimit = std::chrono::seconds(c.stallSeconds);
        options.minimumRateBytesPerSecond = c.rate;
        options.textLimit = c.textLimit;
        const std::unique_ptr<HttpsClient> client = MakeHttpsClient(options);
        std::string body;
        std::optional<Exception> failure;
        const auto started = std::chrono::steady_clock::now();
        try {
            if (c.gzip) {
                DownloadAsk ask;
                ask.lengthLimit = c.listedLength;
                ask.gzip = true;
                client->Download(
                    service.url(path), ask, {},
                    [&body](const char* data, std::size_t size) { body.append(data, size); });
            } else if (c.download) {
                client->Get(
                    service.url(path),
                    [&body](const char* data, std::size_t size) { body.append(data, size); },
                    c.listedLength);
            } else {
                body = client->GetText(service.url(path)).body;
            }
        } catch (const Exception& error) {
            failure = error;
        }
        const auto took = std::chrono::steady_clock::now() - started;
        if (!c.kind) {
            EXPECT_FALSE(failure) << failure->message();
            EXPECT_EQ(body, c.expectedBody);
            continue;
        }
        if (c.overlongHeadLine && service.overlongHeadLineVanishes && !failure) {
            EXPECT_EQ(body, c.expectedBody);
            continue;
        }
        ASSERT_TRUE(failure) << "the transfer succeeded with " << body.size() << " bytes";
        EXPECT_EQ(failure->kind(), *c.kind);
        EXPECT_EQ(failure->message(), c.message);
        // A failure is no reason to hand anything on beyond what was allowed.
        EXPECT_LE(body.size(), c.listedLength.value_or(0));
        if (c.windows > 0) {
            // Generous: the bound tells an ended transfer from one that runs on, no more.
            EXPECT_LT(took, (c.windows + 1) * std::chrono::seconds(c.stallSeconds) +
                                std::chrono::seconds(2));
        }
        if (c.mostSent > 0) {
            std::int64_t sent = -1;
            for (int i = 0; i < 100 && sent < 0; ++i) {
                sent = service.sentBytes(path);
                if (sent < 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            EXPECT_GE(sent, 0) << "the service never saw the client go";
            EXPECT_LE(sent, c.mostSent);
        }
    }
}

}  // namespace qv::test
