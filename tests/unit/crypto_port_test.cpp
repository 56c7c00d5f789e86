// The platform's SHA-256 and Ed25519 against published answers: every implementation of the
// crypto port must give these, however the bytes are fed.

#include "platform/ed25519.h"
#include "platform/sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace {

// The high half of a byte comes first, so 0x0a gives "0a". Lower-case digits match the expected
// strings below.
std::string Hex(const qv::Sha256Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : digest) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

// Needs at least 2 * N hex digits: digits beyond that are ignored, and a shorter text ends in an
// exception from substr or stoi. The caller names N because the length of a string_view is not
// part of its type.
template <std::size_t N>
std::array<std::uint8_t, N> Bytes(std::string_view hex) {
    std::array<std::uint8_t, N> bytes{};
    for (std::size_t i = 0; i < N; ++i) {
        bytes[i] =
            static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(2 * i, 2)), nullptr, 16));
    }
    return bytes;
}

// Feeds `message` in pieces of the given sizes in turn, so that pieces end inside, at and
// across the digest's 64-byte blocks.
std::string DigestInPieces(std::string_view message, std::initializer_list<std::size_t> sizes) {
    qv::Sha256 sha;
    std::size_t at = 0;
    // The sizes repeat by turn number, and the last piece is cut to what is left. A size of 0
    // makes an empty Update and moves on, so the list needs at least one size above 0 or the loop
    // would not end. An empty message makes no Update at all.
    for (std::size_t turn = 0; at < message.size(); ++turn) {
        const std::size_t size =
            std::min(*(sizes.begin() + turn % sizes.size()), message.size() - at);
        sha.Update(message.data() + at, size);
        at += size;
    }
    return Hex(sha.Finish());
}

TEST(CryptoPort, Sha256GivesThePublishedDigestsHoweverTheBytesArrive) {
    struct Case {
        const char* name;
        std::string message;
        const char* digest;
    };
    // The 448-bit message is 56 bytes long. With the padding byte and the 8-byte length that makes
    // 65, one more than a block holds, so Finish has to run a second block.
    const Case cases[] = {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"a million a", std::string(1'000'000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One more than the length, so the cut to what is left puts the whole message into a
        // single piece.
        EXPECT_EQ(DigestInPieces(c.message, {c.message.size() + 1}), c.digest) << "whole";
        EXPECT_EQ(DigestInPieces(c.message, {1}), c.digest) << "byte by byte";
        // 63 and 1 fill a block in two steps, 64 is a whole block and 65 runs one byte into the
        // next. One round adds up to 131,265 bytes, which is 1 more than a multiple of 64, so in
        // the million-byte message each new round starts one byte further into a block.
        EXPECT_EQ(DigestInPieces(c.message, {63, 1, 64, 65, 0, 128 * 1024}), c.digest)
            << "uneven pieces";
    }
}

TEST(CryptoPort, AMovedSha256GoesOnWithTheBytesAlreadyAdded) {
    qv::Sha256 first;
    first.Update("a", 1);
    // Move construction and move assignment are both tried with a byte already taken in. A move
    // that lost the state would give the digest of "bc" or "c" instead of that of "abc".
    qv::Sha256 second(std::move(first));
    second.Update("b", 1);
    qv::Sha256 third;
    third = std::move(second);
    third.Update("c", 1);
    EXPECT_EQ(Hex(third.Finish()),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(CryptoPort, Ed25519TakesExactlyTheGoodSignatures) {
    // The first two test vectors of RFC 8032, section 7.1.
    const auto key1 = Bytes<32>("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    const auto signature1 = Bytes<64>(
        "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701c"
        "f9b46bd25bf5f0595bbe24655141438e7a100b");
    const auto key2 = Bytes<32>("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
    const auto signature2 = Bytes<64>(
        "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0"
        "f11d8c387b2eaeb4302aeeb00d291612bb0c00");
    const std::string message2 = "\x72";

    // Takes the array by value, so the caller's signature stays good for the other rows. Byte 0
    // lies in the R half and byte 63 in the S half, so the two uses damage one half each; the last
    // byte goes from 0x00 to 0x01.
    auto flipped = [](std::array<std::uint8_t, 64> signature, std::size_t at) {
        signature[at] ^= 0x01;
        return signature;
    };
    // The second signature with the group order added to its S half: the same point on the
    // curve, but a second spelling that a verifier must refuse, or signatures could be altered
    // without the key.
    const auto malleable = Bytes<64>(
        "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69daf52db7415978abc61b2c2eb6ae"
        "ebfca0387b2eaeb4302aeeb00d291612bb0c10");
    // Without its sign bit this reads as the y coordinate 2^255 - 1, which is above the field
    // prime 2^255 - 19, so decoding the key has to fail before any signature is checked.
    std::array<std::uint8_t, 32> noKey{};
    noKey.fill(0xff);

    struct Case {
        const char* name;
        std::array<std::uint8_t, 32> key;
        std::string message;
        std::array<std::uint8_t, 64> signature;
        bool good;
    };
    // The messages are std::string, so the zero byte added in "message longer" counts towards the
    // length. A verifier that stopped at a zero byte would wrongly accept that row.
    const Case cases[] = {
        {"empty message", key1, "", signature1, true},
        {"one byte", key2, message2, signature2, true},
        {"message changed", key2, "\x73", signature2, false},
        {"message longer", key2, message2 + '\0', signature2, false},
        {"empty message for a one-byte signature", key2, "", signature2, false},
        {"first byte of the signature changed", key2, message2, flipped(signature2, 0), false},
        {"last byte of the signature changed", key2, message2, flipped(signature2, 63), false},
        {"another key", key1, message2, signature2, false},
        {"S plus the group order", key2, message2, malleable, false},
        {"a key that is no point", noKey, message2, signature2, false},
        {"all zero", {}, "", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qv::VerifyEd25519(c.key, c.message, c.signature), c.good);
    }
}

}  // namespace
