// The `reg` tool's arguments come from whoever runs it: any vector gives a command, a usage
// text or a syntax error, and a command names a root and a key path the hive can hold.

#include "platform/linux/qt_text.h"
#include "platform/registry.h"
#include "platform/registry_hive.h"
#include "tests/fuzz/fuzz_input.h"
#include "tools/reg/reg_command.h"

#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qv::regtool;
    const QStringList arguments = qv::fuzz::NulSeparated(qv::fuzz::Bytes(data, size));
    const Parsed parsed = ParseArguments(arguments);
    if (const auto* command = std::get_if<Command>(&parsed)) {
        const auto normal = qv::registry::NormalizeKeyPath(qv::ToUtf8(command->keyPath));
        qv::fuzz::Require(normal && qv::ToQString(*normal) == command->keyPath,
                          "the key path is normalised");
        qv::fuzz::Require(command->kind == qv::registry::RegSz ||
                              command->kind == qv::registry::RegExpandSz ||
                              command->kind == qv::registry::RegDword,
                          "only the kinds the tool offers");
        qv::fuzz::Require(command->operation == Operation::Add || !command->force ||
                              command->operation == Operation::Delete,
                          "/f only where it means something");
    } else if (const auto* usage = std::get_if<Usage>(&parsed)) {
        qv::fuzz::Require(!usage->text.isEmpty(), "a usage text");
    } else {
        const auto& error = std::get<SyntaxError>(parsed);
        qv::fuzz::Require(error.message.startsWith(QStringLiteral("ERROR: ")),
                          "errors read as the system tool's");
    }
    return 0;
}
