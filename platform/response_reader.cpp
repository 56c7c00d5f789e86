#include "platform/response_reader.h"

#include "platform/ascii_trim.h"
#include "platform/error.h"
#include "platform/https_rules.h"

#include <algorithm>
#include <charconv>

namespace qv::https {
namespace {

// A Content-Length as digits alone; nullopt for anything else, which then bounds nothing.
std::optional<std::int64_t> LengthOf(std::string_view value) {
    std::int64_t length = -1;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
    if (error != std::errc() || end != value.data() + value.size() || length < 0) {
        return std::nullopt;
    }
    return length;
}

}  // namespace

namespace {

ResponseRules RulesOf(const HttpsClientOptions& options) {
    ResponseRules rules;
    rules.stallLimit = options.stallLimit;
    rules.minimumRateBytesPerSecond = options.minimumRateBytesPerSecond;
    return rules;
}

}  // namespace

ResponseRules TextRules(const HttpsClientOptions& options) {
    ResponseRules rules = RulesOf(options);
    rules.bodyLimit = static_cast<std::int64_t>(options.textLimit);
    rules.text = true;
    return rules;
}

ResponseRules DownloadRules(const HttpsClientOptions& options, const DownloadAsk& ask) {
    ResponseRules rules = RulesOf(options);
    rules.bodyLimit = ask.lengthLimit;
    rules.gzipAsked = ask.gzip;
    rules.rangeFrom = ask.rangeFrom;
    return rules;
}

std::string HeadLimitMessage() {
    return "The server's answer headers are larger than " + std::to_string(kHeadLimit / 1024) +
           " KiB; the transfer was stopped.";
}

std::string ListedLengthMessage(std::int64_t length) {
    return "The server sent more than the " + std::to_string(length) +
           " bytes the listing gives for the file; the transfer was stopped.";
}

ResponseReader::ResponseReader(const ResponseRules& rules, const BodySink& sink,
                               const HeadSink& head)
    : rules_(rules),
      sink_(sink),
      headSink_(head),
      stall_(rules.stallLimit,
             LeastBytesPerWindow(rules.minimumRateBytesPerSecond, rules.stallLimit)) {}

void ResponseReader::Connected(Clock::time_point now) {
    connected_ = true;
    stall_.Start(now, received_);
}

void ResponseReader::Received(std::size_t size, Clock::time_point now) {
    received_ += static_cast<std::int64_t>(size);
    stall_.Received(now, received_);
}

void ResponseReader::HeadLine(std::string_view line, Clock::time_point now) {
    headBytes_ += line.size();
    if (headBytes_ > kHeadLimit) throw Exception(ErrorKind::Transfer, HeadLimitMessage());
    Received(line.size(), now);
    const std::string_view trimmed = ascii::Trimmed(line);
    // Lines after the final head are a chunked body's trailers: counted, not read.
    if (headComplete_) return;
    if (trimmed.empty()) {
        if (!inHead_) return;
        inHead_ = false;
        // An interim answer's head is followed by the next answer's.
        if (statusCode_ >= 100 && statusCode_ <= 199) return;
        HeadEnded();
        return;
    }
    std::optional<std::string_view> value;
    if (trimmed.starts_with("HTTP/")) {
        inHead_ = true;
        statusLine_ = trimmed;
        statusCode_ = StatusCodeOf(trimmed);
        contentType_.clear();
        announcedLength_.reset();
        head_ = AnswerHead();
        head_.status = statusCode_;
    } else if ((value = HeaderValue(trimmed, "content-type"))) {
        contentType_ = *value;
    } else if ((value = HeaderValue(trimmed, "content-length"))) {
        announcedLength_ = LengthOf(*value);
    } else if ((value = HeaderValue(trimmed, "content-range"))) {
        head_.contentRange = *value;
    } else if ((value = HeaderValue(trimmed, "etag"))) {
        head_.etag = *value;
    } else if ((value = HeaderValue(trimmed, "last-modified"))) {
        head_.lastModified = *value;
    } else if (rules_.gzipAsked && !head_.gzip &&
               (value = HeaderValue(trimmed, "content-encoding")) && IsGzipCoding(*value)) {
        head_.gzip = true;
    } else if (((value = HeaderValue(trimmed, "transfer-encoding")) &&
                !EncodingWasAskedFor(*value, true)) ||
               ((value = HeaderValue(trimmed, "content-encoding")) &&
                !EncodingWasAskedFor(*value, false))) {
        throw Exception(ErrorKind::Transfer, EncodingRefusalMessage(trimmed));
    }
}

void ResponseReader::HeadEnded() {
    headComplete_ = true;
    limit_ = rules_.bodyLimit;
    // The rest of a file is bound by what is left of it; a 200 brings the whole file again.
    if (limit_ && rules_.rangeFrom && statusCode_ == 206) {
        limit_ = std::max<std::int64_t>(*limit_ - *rules_.rangeFrom, 0);
    }
    if (Success() && head_.gzip) {
        decoder_.emplace();
    } else if (Success() && limit_ && announcedLength_ && *announcedLength_ > *limit_) {
        // A compressed body's length says nothing of what it decodes to, so only a plain
        // one is refused by its announced length.
        throw PastLimit();
    }
    if (headSink_) headSink_(head_);
}

Exception ResponseReader::PastLimit() const {
    const std::int64_t shown = rules_.bodyLimit.value_or(0);
    return Exception(ErrorKind::Transfer, rules_.text
                                              ? TextLimitMessage(static_cast<std::size_t>(shown))
                                              : ListedLengthMessage(shown));
}

void ResponseReader::Deliver(const char* data, std::size_t size) {
    deliveredCount_ += static_cast<std::int64_t>(size);
    if (limit_ && deliveredCount_ > *limit_) throw PastLimit();
    if (sink_) sink_(data, size);
}

void ResponseReader::Body(const char* data, std::size_t size, Clock::time_point now) {
    Received(size, now);
    bodyCount_ += static_cast<std::int64_t>(size);
    if (!Success()) {
        // An error answer is known by its status line; a server that sends its body without
        // end must not hold the player, so only a little of it is read.
        if (bodyCount_ > kErrorBodyLimit) {
            throw Exception(ErrorKind::HttpStatus, Latin1ToUtf8(statusLine_));
        }
    } else if (decoder_) {
        decoder_->Feed(data, size,
                       [this](const char* piece, std::size_t length) { Deliver(piece, length); });
    } else {
        Deliver(data, size);
    }
    Tick(now);
}

void ResponseReader::Tick(Clock::time_point now) const {
    // Every byte does not restart the limit: a server that trickles is cut off too.
    if (connected_ && stall_.Stalled(now)) throw StallError();
}

Exception ResponseReader::StallError() const {
    return Exception(ErrorKind::Transfer, StallMessage(stall_.leastBytes(), rules_.stallLimit));
}

void ResponseReader::Finish() const {
    if (!Success()) throw Exception(ErrorKind::HttpStatus, Latin1ToUtf8(statusLine_));
    // A library may end a body quietly when the connection breaks off early.
    if (announcedLength_ && *announcedLength_ > bodyCount_) {
        throw Exception(ErrorKind::Transfer, "transfer closed with " +
                                                 std::to_string(*announcedLength_ - bodyCount_) +
                                                 " bytes remaining to read");
    }
    if (decoder_) decoder_->Finish();
}

}  // namespace qv::https
