// Parameter texts come from settings and from other programs. Two properties: an argument
// vector quoted by the program's own rules splits back into itself, and any text, once split,
// quoted and split again, gives the same arguments.

#include "platform/command_line_args.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qv::process;
    const QByteArray bytes = qv::fuzz::Bytes(data, size);

    const QStringList arguments = qv::fuzz::NulSeparated(bytes);
    qv::fuzz::Require(SplitParameters(JoinArguments(arguments)) == arguments,
                      "a quoted vector splits back into itself");

    const QStringList split = SplitParameters(QString::fromUtf8(bytes));
    qv::fuzz::Require(SplitParameters(JoinArguments(split)) == split,
                      "split, quoted and split again gives the same");
    return 0;
}
