#include "platform/https_rules.h"

#include "platform/ascii_case.h"
#include "platform/ascii_trim.h"

#include <algorithm>
#include <charconv>

namespace qv::https {

std::string Latin1ToUtf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text += c;
        } else {
            // 0x80 to 0xFF take two bytes in UTF-8: 0xE9 becomes 0xC3 0xA9.
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

int StatusCodeOf(std::string_view statusLine) {
    // The second word of the line, as a decimal number that white space may surround.
    const std::size_t first = statusLine.find(' ');
    if (first == std::string_view::npos) return 0;
    std::string_view word = statusLine.substr(first + 1);
    word = ascii::Trimmed(word.substr(0, word.find(' ')));
    if (word.size() > 1 && word.front() == '+' && word[1] != '-') word.remove_prefix(1);
    int code = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), code);
    if (error != std::errc() || end != word.data() + word.size()) return 0;
    return code;
}

std::optional<std::string_view> HeaderValue(std::string_view line, std::string_view name) {
    if (line.size() <= name.size() || line[name.size()] != ':' ||
        !ascii::EqualIgnoringCase(line.substr(0, name.size()), name)) {
        return std::nullopt;
    }
    return ascii::Trimmed(line.substr(name.size() + 1));
}

bool EncodingWasAskedFor(std::string_view codings, bool chunkedAllowed) {
    while (true) {
        const std::size_t comma = codings.find(',');
        const std::string_view coding = ascii::Trimmed(codings.substr(0, comma));
        const bool asked =
            coding.empty() || ascii::EqualIgnoringCase(coding, std::string_view("identity")) ||
            (chunkedAllowed && ascii::EqualIgnoringCase(coding, std::string_view("chunked")));
        if (!asked) return false;
        if (comma == std::string_view::npos) return true;
        codings.remove_prefix(comma + 1);
    }
}

bool IsGzipCoding(std::string_view codings) {
    return ascii::EqualIgnoringCase(ascii::Trimmed(codings), std::string_view("gzip"));
}

std::vector<std::string> DownloadHeaderLines(const DownloadAsk& ask) {
    std::vector<std::string> lines;
    if (ask.gzip) lines.emplace_back("Accept-Encoding: gzip");
    const bool carried = !ask.ifRange.empty() &&
                         std::all_of(ask.ifRange.begin(), ask.ifRange.end(),
                                     [](char c) { return (c >= 0x20 && c < 0x7f) || c == '\t'; });
    if (ask.rangeFrom && *ask.rangeFrom > 0 && carried) {
        lines.push_back("Range: bytes=" + std::to_string(*ask.rangeFrom) + "-");
        lines.push_back("If-Range: " + ask.ifRange);
    }
    return lines;
}

std::string EncodingRefusalMessage(std::string_view headerLine) {
    return "The server answered in an encoding the launcher did not ask for (" +
           Latin1ToUtf8(headerLine) + ").";
}

std::string TextLimitMessage(std::size_t limit) {
    constexpr std::size_t kMiB = 1024 * 1024;
    // 2097152 reads "2 MiB" and 1500 reads "1500 bytes"; zero divides evenly too, so it is kept
    // out to read "0 bytes".
    const std::string size = limit % kMiB == 0 && limit > 0 ? std::to_string(limit / kMiB) + " MiB"
                                                            : std::to_string(limit) + " bytes";
    return "The server's answer is larger than " + size + "; the transfer was stopped.";
}

std::string StallMessage(std::int64_t leastBytes, std::chrono::milliseconds stallLimit) {
    // The cast drops fractions: 2500 ms reads as 2 seconds.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(stallLimit);
    return "Operation timed out: fewer than " + std::to_string(leastBytes) + " bytes received in " +
           std::to_string(seconds.count()) + " seconds";
}

}  // namespace qv::https
