// Answers declare their charset in a header the server chooses. Input: the Content-Type value,
// a newline, then the body.

#include "tests/fuzz/fuzz_input.h"
#include "update/body_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = qv::fuzz::Bytes(data, size);
    const qsizetype newline = bytes.indexOf('\n');
    const QByteArray contentType = newline < 0 ? bytes : bytes.left(newline);
    const QByteArray body = newline < 0 ? QByteArray() : bytes.mid(newline + 1);
    const QString text = qv::DecodeBody(body, contentType);
    if (!contentType.toLower().contains("charset=")) {
        qv::fuzz::Require(text.size() == body.size(), "without a charset, a byte is a character");
    }
    return 0;
}
