#pragma once
// Every rule about an answer, once for both HTTPS clients (bounds, encodings, gzip decoding,
// stall, rate): they hand over the head's lines, the body's pieces and ticks; a broken rule
// throws qv::Exception and the client drops the connection.

#include "platform/error.h"
#include "platform/gzip_decoder.h"
#include "platform/https_client.h"
#include "platform/stall_window.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qv::https {

/// The most that all the heads of one answer may hold together, interim ones included.
inline constexpr std::size_t kHeadLimit = 64 * 1024;
/// The most of an error answer's body that is read; past it the connection is dropped.
inline constexpr std::int64_t kErrorBodyLimit = 64 * 1024;

/// What an answer must keep to.
struct ResponseRules {
    /// A window of this length that brings too few bytes ends the transfer as a time-out.
    std::chrono::milliseconds stallLimit{60'000};
    /// What each window must bring, as a rate over the whole window (at least 1024 bytes).
    std::int64_t minimumRateBytesPerSecond = 4096;
    /// The most a 2xx body may hold once decoded; nullopt: no bound.
    std::optional<std::int64_t> bodyLimit;
    /// A gzip Content-Encoding was asked for, and is decoded; any other stays refused.
    bool gzipAsked = false;
    /// The rest of a file from this byte was asked for: a 206's body is bound by what is left.
    std::optional<std::int64_t> rangeFrom;
    /// The body is a text held whole (the bound is then the text cap) rather than a file
    /// listed with its length; only the wording of a refusal depends on it.
    bool text = false;
};

/// What a text answer must keep to under `options`: held whole, bound by the text cap.
ResponseRules TextRules(const HttpsClientOptions& options);
/// What the answer to a download that asks `ask` must keep to under `options`.
ResponseRules DownloadRules(const HttpsClientOptions& options, const DownloadAsk& ask);

/// Why a transfer whose heads grew past kHeadLimit was stopped.
std::string HeadLimitMessage();
/// Why a download that brought more than its listed `length` was stopped.
std::string ListedLengthMessage(std::int64_t length);

class ResponseReader {
  public:
    using Clock = StallWindow::Clock;
    /// Receives each piece of a 2xx body; may throw to stop the transfer.
    using BodySink = std::function<void(const char* data, std::size_t size)>;
    using HeadSink = HttpsClient::HeadSink;

    ResponseReader(const ResponseRules& rules, const BodySink& sink, const HeadSink& head = {});

    /// The request is on its way over a connection that stands: from `now` on, a server that
    /// sends too little has stalled. Until then the connect limit is the client's.
    void Connected(Clock::time_point now);
    /// One line of a head as it came, with or without its line end; an empty line ends a head.
    /// A head of an interim (1xx) answer is followed by the next answer's.
    void HeadLine(std::string_view line, Clock::time_point now);
    /// A piece of the body; a 2xx body's piece goes on to the sink.
    void Body(const char* data, std::size_t size, Clock::time_point now);
    /// A look at the clock while nothing arrives.
    void Tick(Clock::time_point now) const;
    /// The transfer ended as the connection says it should: throws for an error status or a
    /// body shorter than its Content-Length said.
    void Finish() const;

    /// The time-out a client reports when its library gave up waiting for the next bytes: the
    /// same as the stall rule's own.
    Exception StallError() const;

    /// True once the final answer's head has ended.
    bool headComplete() const { return headComplete_; }
    /// The final answer's status code; 0 before its status line.
    int statusCode() const { return statusCode_; }
    /// The Content-Type of the final answer; empty when none was sent.
    const std::string& contentType() const { return contentType_; }
    /// Body bytes received so far, as they came over the connection.
    std::int64_t bodyCount() const { return bodyCount_; }
    /// Body bytes handed on so far, decoded: what a progress bar shows.
    std::int64_t deliveredCount() const { return deliveredCount_; }

  private:
    bool Success() const { return statusCode_ >= 200 && statusCode_ <= 299; }
    void Received(std::size_t size, Clock::time_point now);
    void HeadEnded();
    void Deliver(const char* data, std::size_t size);
    Exception PastLimit() const;

    ResponseRules rules_;
    BodySink sink_;
    HeadSink headSink_;
    StallWindow stall_;
    bool connected_ = false;
    bool headComplete_ = false;
    bool inHead_ = false;
    std::size_t headBytes_ = 0;
    int statusCode_ = 0;
    std::string statusLine_;
    std::string contentType_;
    std::optional<std::int64_t> announcedLength_;
    AnswerHead head_;
    std::optional<std::int64_t> limit_;  // of this answer's decoded body
    std::optional<GzipDecoder> decoder_;
    std::int64_t bodyCount_ = 0;
    std::int64_t deliveredCount_ = 0;
    std::int64_t received_ = 0;  // head and body bytes: every one shows the server is there
};

}  // namespace qv::https
