// The version record is read from the program's own resources, but its reader must refuse any
// damaged record without reading past it.

#include "platform/version_record.h"
#include "tests/fuzz/fuzz_input.h"

#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly `size` bytes, so AddressSanitizer sees any read past the end.
    const std::vector<char> block(data, data + size);
    const auto fixed = qv::version::QueryFixedFileInfo(std::string_view(block.data(), size));
    if (fixed) qv::fuzz::Require(size >= 6 + 32 + 2 + 52, "a record holds its fixed part");
    return 0;
}
