// Parameter texts come from settings and from other programs. Two properties: an argument
// vector quoted by the program's own rules splits back into itself, and any text, once split,
// quoted and split again, gives the same arguments.

#include "platform/command_line_args.h"
#include "tests/fuzz/fuzz_input.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

// Pieces of `bytes` separated by NUL; an empty input gives no piece.
std::vector<std::string> NulSeparated(std::string_view bytes) {
    std::vector<std::string> pieces;
    if (bytes.empty()) return pieces;
    for (std::size_t from = 0;;) {
        const std::size_t nul = bytes.find('\0', from);
        pieces.emplace_back(bytes.substr(from, nul - from));
        if (nul == std::string_view::npos) return pieces;
        from = nul + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qv::process;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::vector<std::string> arguments = NulSeparated(bytes);
    qv::fuzz::Require(SplitParameters(JoinArguments(arguments)) == arguments,
                      "a quoted vector splits back into itself");

    const std::vector<std::string> split = SplitParameters(bytes);
    qv::fuzz::Require(SplitParameters(JoinArguments(split)) == split,
                      "split, quoted and split again gives the same");
    return 0;
}
