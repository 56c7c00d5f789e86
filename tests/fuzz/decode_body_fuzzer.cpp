// Answers declare their charset in a header the server chooses. Input: the Content-Type value,
// a newline, then the body. The body is read by our own decoder; Qt's decoders, which read
// bodies before, must give the same text, and a body said to read as its bytes must do so.

#include "tests/fuzz/fuzz_input.h"
#include "update/answer_text.h"
#include "update/body_text.h"

#include <QByteArrayList>
#include <QStringDecoder>

#include <string>
#include <string_view>

namespace {

// The charset rule as Qt's converters apply it.
QString DecodeWithQt(const QByteArray& body, const QByteArray& contentType) {
    for (const QByteArray& parameter : contentType.split(';')) {
        const QByteArray trimmed = parameter.trimmed();
        if (trimmed.size() > 8 && trimmed.left(8).toLower() == "charset=") {
            QByteArray charset = trimmed.mid(8).trimmed();
            if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"')) {
                charset = charset.mid(1, charset.size() - 2);
            }
            if (charset.isEmpty()) break;
            if (const auto encoding = QStringConverter::encodingForName(charset.constData())) {
                QStringDecoder decoder(*encoding);
                return decoder(body);
            }
            break;
        }
    }
    return QString::fromLatin1(body);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = bytes.find('\n');
    const std::string_view contentType = bytes.substr(0, newline);
    const std::string_view body =
        newline == std::string_view::npos ? std::string_view() : bytes.substr(newline + 1);
    const std::string text = qv::DecodeBody(body, contentType);

    const QByteArray qtText =
        DecodeWithQt(
            qv::fuzz::Bytes(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()),
            qv::fuzz::Bytes(reinterpret_cast<const std::uint8_t*>(contentType.data()),
                            contentType.size()))
            .toUtf8();
    qv::fuzz::Require(text == std::string_view(qtText.constData(), qtText.size()),
                      "the text is the one Qt's decoders give");
    if (qv::ReadsAsItsBytes(body, contentType)) {
        qv::fuzz::Require(text == body, "a body that reads as its bytes is its own text");
    }
    // The transfers hand on the text that reading the body into a QString once gave.
    const std::string read = qv::ReadsAsItsBytes(body, contentType) ? std::string(body) : text;
    const QByteArray readByQt =
        QString::fromUtf8(read.data(), static_cast<qsizetype>(read.size())).toUtf8();
    qv::fuzz::Require(qv::AnswerText(body, contentType) ==
                          std::string_view(readByQt.constData(), readByQt.size()),
                      "the answer's text is the one reading it into Qt gave");
    if (qv::CharsetOf(contentType).empty()) {
        std::size_t characters = 0;
        for (const char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        qv::fuzz::Require(characters == body.size(), "without a charset, a byte is a character");
    }
    return 0;
}
