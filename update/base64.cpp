/*
 * Converts between bytes and standard base64 text. Decoding gathers 6 bits a character and gives
 * out a byte whenever 8 are there; encoding takes 3 bytes as 24 bits and cuts them into four
 * characters. Decoding refuses characters outside the alphabet, line breaks and spaces included,
 * by returning nullopt.
 */
#include "update/base64.h"

namespace qv {
namespace {

int SextetOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> DecodeBase64(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() * 3 / 4);
    std::uint32_t bits = 0;
    int bitCount = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int sextet = SextetOf(text[i]);
        if (sextet < 0) {
            // "=" or "==" may close a text whose length is a multiple of four; nothing else.
            if (text[i] != '=' || text.size() % 4 != 0) return std::nullopt;
            const bool last = i == text.size() - 1;
            const bool lastTwo = i == text.size() - 2 && text[i + 1] == '=';
            if (!last && !lastTwo) return std::nullopt;
            break;
        }
        bits = (bits << 6) | std::uint32_t(sextet);
        bitCount += 6;
        if (bitCount >= 8) {
            // At most 12 bits are held here. "TW" is 19 and 22, so bits is 1238, and 1238 >> 4
            // gives 77, 'M'; the low 4 bits wait for the next character.
            bitCount -= 8;
            bytes.push_back(std::uint8_t(bits >> bitCount));
            bits &= (1u << bitCount) - 1;
        }
    }
    // Bits that do not fill a byte are dropped, so "TQ" and "TQ==" both give "M".
    return bytes;
}

std::string EncodeBase64(std::string_view bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // char may be signed; without the step through uint8_t a byte from 0x80 up would set all the
    // higher bits too.
    const auto byte = [&](std::size_t at) { return std::uint32_t(std::uint8_t(bytes[at])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t n = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        for (const int shift : {18, 12, 6, 0}) text += kAlphabet[(n >> shift) & 63];
    }
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        // One byte left gives two characters and "==", two give three and "=": "M" becomes "TQ==".
        const std::uint32_t n = byte(i) << 16 | (rest == 2 ? byte(i + 1) << 8 : 0);
        text += kAlphabet[(n >> 18) & 63];
        text += kAlphabet[(n >> 12) & 63];
        text += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

}  // namespace qv
