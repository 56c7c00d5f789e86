// The response reader fed whatever a server might send: the head's lines up to the first empty
// one, then the rest as body pieces, each a little later than the one before. Besides never
// crashing, it must never hand on more than the bound, nor anything of an error answer, and a
// gzip body (asked for when the rate byte is odd) is held to the same bound once decoded.

#include "platform/error.h"
#include "platform/response_reader.h"
#include "tests/fuzz/fuzz_input.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first byte picks the bound and whether it is a text's; the second the rate.
    qv::https::ResponseRules rules;
    rules.bodyLimit = data[0] & 0x7f;
    rules.text = (data[0] & 0x80) != 0;
    rules.minimumRateBytesPerSecond = data[1] * 64;
    rules.gzipAsked = (data[1] & 1) != 0;
    rules.stallLimit = std::chrono::milliseconds(1000);
    std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);

    std::size_t handed = 0;
    const qv::https::ResponseReader::BodySink sink = [&](const char*, std::size_t piece) {
        handed += piece;
    };
    qv::https::ResponseReader reader(rules, sink);
    auto now = qv::https::ResponseReader::Clock::time_point{};
    reader.Connected(now);
    try {
        while (!rest.empty() && !reader.headComplete()) {
            const std::size_t end = rest.find('\n');
            const std::size_t taken = end == std::string_view::npos ? rest.size() : end + 1;
            reader.HeadLine(rest.substr(0, taken), now);
            rest.remove_prefix(taken);
            now += std::chrono::milliseconds(7);
        }
        while (!rest.empty()) {
            const std::size_t piece = 1 + static_cast<unsigned char>(rest.front()) % 23;
            const std::size_t taken = piece < rest.size() ? piece : rest.size();
            reader.Body(rest.data(), taken, now);
            rest.remove_prefix(taken);
            now += std::chrono::milliseconds(
                static_cast<unsigned char>(rest.empty() ? 0 : rest.front()));
            reader.Tick(now);
        }
        reader.Finish();
    } catch (const qv::Exception&) {
    }
    const int status = reader.statusCode();
    qv::fuzz::Require(handed <= static_cast<std::size_t>(*rules.bodyLimit),
                      "no more than the bound is handed on");
    qv::fuzz::Require(handed == 0 || (status >= 200 && status <= 299),
                      "nothing of an error answer is handed on");
    return 0;
}
