// Binary patches as qvpublish makes them and the launcher applies them: patches of related
// builds are small and apply to the very bytes; broken ones fail with the error they earn.

#include "tools/qvpublish/patch_writer.h"
#include "update/patch_apply.h"
#include "update/patch_format.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using qv::patch::PatchError;

Bytes Random(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    Bytes bytes(size);
    for (auto& b : bytes) b = std::uint8_t(generator());
    return bytes;
}

// Something like a program: repeated structures with small numbers that differ.
Bytes BuildLike(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    Bytes bytes;
    while (bytes.size() < size) {
        const std::uint32_t word = generator() % 64;
        for (int i = 0; i < 16; ++i) bytes.push_back(std::uint8_t((word * 7 + i) ^ (i * 13)));
    }
    bytes.resize(size);
    return bytes;
}

Bytes ThisProgram() {
    std::ifstream in("/proc/self/exe", std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The next build of `old`: a few bytes changed all over, a block inserted, one dropped.
Bytes NextBuild(Bytes old) {
    for (std::size_t i = 100; i < old.size(); i += 4099) old[i] = std::uint8_t(old[i] + 1);
    const Bytes inserted = Random(3000, 7);
    old.insert(old.begin() + std::ptrdiff_t(old.size() / 3), inserted.begin(), inserted.end());
    old.erase(old.begin() + std::ptrdiff_t(old.size() / 2),
              old.begin() + std::ptrdiff_t(old.size() / 2 + 2000));
    return old;
}

qv::patch::PatchResult Apply(const Bytes& old, const Bytes& patch) {
    qv::patch::PatchBytes input(patch);
    return qv::patch::ApplyPatch(old, qv::publish::DigestOf(old), input);
}

TEST(BinaryPatch, PatchesMadeByThePublisherGiveTheNewFile) {
    const Bytes program = ThisProgram();
    ASSERT_GT(program.size(), 100000u);
    const Bytes small = Random(5000, 1);
    Bytes edited = small;
    edited[0] ^= 1;
    edited[4999] ^= 1;
    struct Case {
        const char* what;
        Bytes old;
        Bytes newer;
        double maxShare;  // the patch's size as a share of the new file, at most
    };
    const Case cases[] = {
        {"both empty", {}, {}, 1e9},
        {"from nothing", {}, small, 1.1},
        {"to nothing", small, {}, 1e9},
        {"unchanged", small, small, 0.05},
        {"first and last byte", small, edited, 0.05},
        {"unrelated", small, Random(7000, 2), 1.1},
        {"a build-like file's next build", BuildLike(300000, 3), NextBuild(BuildLike(300000, 3)),
         0.05},
        {"this test program's next build", program, NextBuild(program), 0.05},
    };
    for (const Case& c : cases) {
        const Bytes patch = qv::publish::MakePatch(c.old, c.newer);
        const qv::patch::PatchResult result = Apply(c.old, patch);
        EXPECT_EQ(result.error, PatchError::None) << c.what;
        EXPECT_TRUE(result.bytes == c.newer) << c.what;
        EXPECT_EQ(result.header.newSha256, qv::publish::DigestOf(c.newer)) << c.what;
        if (!c.newer.empty()) {
            EXPECT_LE(double(patch.size()), c.maxShare * double(c.newer.size()))
                << c.what << ": " << patch.size() << " bytes";
        }
    }
}

// A patch with the streams given, for a new file of `newSize` bytes from `old`.
Bytes Crafted(const Bytes& old, std::uint64_t newSize, qv::publish::PatchStreams streams) {
    return qv::publish::EncodePatch(streams, old.size(), qv::publish::DigestOf(old), newSize,
                                    qv::Sha256Digest{});
}

Bytes Controls(std::initializer_list<std::array<std::int64_t, 3>> entries) {
    Bytes control;
    for (const auto& [add, copy, seek] : entries)
        qv::publish::AppendControl(control, std::uint64_t(add), std::uint64_t(copy), seek);
    return control;
}

// The patch with its header rewritten by `change`.
Bytes WithHeader(Bytes patch, void (*change)(qv::patch::PatchHeader&)) {
    qv::patch::PatchHeader header =
        qv::patch::DecodeHeader({patch.data(), qv::patch::kHeaderSize}, patch.size()).header;
    change(header);
    const auto head = qv::patch::EncodeHeader(header);
    std::copy(head.begin(), head.end(), patch.begin());
    return patch;
}

TEST(BinaryPatch, BrokenPatchesFailWithTheirError) {
    const Bytes old = BuildLike(20000, 4);
    const Bytes newer = NextBuild(old);
    const Bytes good = qv::publish::MakePatch(old, newer);
    ASSERT_EQ(Apply(old, good).error, PatchError::None);
    const auto cut = [&](std::size_t size) {
        return Bytes(good.begin(), good.begin() + std::ptrdiff_t(size));
    };
    Bytes wrongMagic = good;
    wrongMagic[0] = 'X';
    Bytes wrongVersion = good;
    wrongVersion[4] = 2;
    Bytes longer = good;
    longer.push_back(0);
    Bytes damaged = good;
    damaged.back() ^= 0x55;  // the extra stream's check sum
    const Bytes ten(10, 1);
    struct Case {
        const char* what;
        Bytes patch;
        PatchError expected;
    };
    const Case cases[] = {
        {"empty", {}, PatchError::Truncated},
        {"the magic alone", cut(4), PatchError::Truncated},
        {"the header less a byte", cut(qv::patch::kHeaderSize - 1), PatchError::Truncated},
        {"the header alone", cut(qv::patch::kHeaderSize), PatchError::Truncated},
        {"cut in the middle", cut(good.size() / 2), PatchError::Truncated},
        {"the last byte missing", cut(good.size() - 1), PatchError::Truncated},
        {"a byte too many", longer, PatchError::WrongSizes},
        {"another magic", wrongMagic, PatchError::NotAPatch},
        {"another version", wrongVersion, PatchError::NotAPatch},
        {"a damaged stream", damaged, PatchError::Damaged},
        {"another old size", WithHeader(good, [](auto& h) { h.oldSize += 1; }),
         PatchError::WrongOld},
        {"another old digest", WithHeader(good, [](auto& h) { h.oldSha256[5] ^= 1; }),
         PatchError::WrongOld},
        {"a new size the streams do not make", WithHeader(good, [](auto& h) { h.newSize += 1; }),
         PatchError::WrongSizes},
        {"a new file past the cap",
         WithHeader(good, [](auto& h) { h.newSize = qv::patch::kMaxFileSize + 1; }),
         PatchError::TooLarge},
        {"a control stream of part of an entry",
         WithHeader(good, [](auto& h) { h.control.unpacked -= 1; }), PatchError::WrongSizes},
        {"a control stream that inflates beyond its size",
         WithHeader(Crafted(ten, 4, {Controls({{4, 0, 0}, {0, 0, 0}}), Bytes(4, 0), {}}),
                    [](auto& h) { h.control.unpacked = qv::patch::kControlEntrySize; }),
         PatchError::Overrun},
        {"a diff stream that inflates beyond its size",
         WithHeader(Crafted(ten, 4, {Controls({{4, 0, 0}}), Bytes(5, 0), {}}),
                    [](auto& h) { h.diff.unpacked = 4; }),
         PatchError::Overrun},
        {"adding past the old file's end",
         Crafted(ten, 11, {Controls({{11, 0, 0}}), Bytes(11, 0), {}}), PatchError::OutsideFile},
        {"copying past the new file's end",
         Crafted(ten, 4, {Controls({{2, 3, 0}}), Bytes(1, 0), Bytes(3, 0)}),
         PatchError::OutsideFile},
        {"moving before the old file's start",
         Crafted(ten, 4, {Controls({{2, 0, -3}, {2, 0, 0}}), Bytes(4, 0), {}}),
         PatchError::OutsideFile},
        {"moving past the old file's end",
         Crafted(ten, 4, {Controls({{2, 0, 9}, {2, 0, 0}}), Bytes(4, 0), {}}),
         PatchError::OutsideFile},
        {"a move of the largest size",
         Crafted(ten, 4, {Controls({{2, 0, INT64_MIN}, {2, 0, 0}}), Bytes(4, 0), {}}),
         PatchError::OutsideFile},
        {"entries that make less than the new file",
         Crafted(ten, 4, {Controls({{2, 0, 0}}), Bytes(4, 0), {}}), PatchError::WrongSizes},
    };
    for (const Case& c : cases) {
        // The crafted patches are made for the ten-byte file, the others for `old`.
        const bool crafted =
            c.patch.size() >= qv::patch::kHeaderSize &&
            qv::patch::DecodeHeader(c.patch, c.patch.size()).header.oldSize == ten.size();
        const Bytes& base = crafted ? ten : old;
        const qv::patch::PatchResult result = Apply(base, c.patch);
        EXPECT_EQ(result.error, c.expected)
            << c.what << ": " << qv::patch::PatchErrorName(result.error);
        EXPECT_TRUE(result.bytes.empty()) << c.what;
    }
}

TEST(BinaryPatch, APatchForAnotherOldFileIsNotApplied) {
    const Bytes old = BuildLike(20000, 5);
    const Bytes patch = qv::publish::MakePatch(old, NextBuild(old));
    Bytes other = old;
    other[10] ^= 1;
    qv::patch::PatchBytes input(patch);
    // The digest the caller knows is that of the file it has, which is not the one patched.
    EXPECT_EQ(qv::patch::ApplyPatch(other, qv::publish::DigestOf(other), input).error,
              PatchError::WrongOld);
}

}  // namespace
