// The patch apply on any bytes as the patch, against a small old file: it either gives a file
// of the size the header states or fails, and never reads or writes outside either file.
// Input: the old file's size byte, the old file, then the patch.

#include "tests/fuzz/fuzz_input.h"
#include "update/patch_apply.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t oldSize = std::min<std::size_t>(data[0], size - 1);
    const std::span<const std::uint8_t> old(data + 1, oldSize);
    const std::span<const std::uint8_t> patch(data + 1 + oldSize, size - 1 - oldSize);
    // The apply compares the digest it is given with the header's; take the header's, so the
    // streams are reached.
    qv::Sha256Digest digest{};
    if (patch.size() >= qv::patch::kHeaderSize)
        std::copy_n(patch.begin() + 24, digest.size(), digest.begin());
    // A header may state any size up to the cap; the memory it then takes says nothing new.
    if (qv::patch::DecodeHeader(patch, patch.size()).header.newSize > (1u << 20)) return 0;
    qv::patch::PatchBytes input(patch);
    const qv::patch::PatchResult result = qv::patch::ApplyPatch(old, digest, input);
    if (result.error == qv::patch::PatchError::None) {
        qv::fuzz::Require(result.bytes.size() == result.header.newSize,
                          "a patch that applies gives the stated size");
    } else {
        qv::fuzz::Require(result.bytes.empty(), "a failed patch gives no bytes");
    }
    return 0;
}
