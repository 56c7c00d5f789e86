// The settings file is edited by players and by other tools: whatever it holds, reading it
// either gives a hive or a Format error, and a hive it gives is written out and read back
// unchanged (otherwise the next write would lose or alter a setting).

#include "platform/error.h"
#include "platform/registry_hive.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qv::registry;
    const QString root = QStringLiteral("HKEY_CURRENT_USER");
    Hive hive;
    try {
        hive = ParseHive(qv::fuzz::Bytes(data, size), root);
    } catch (const qv::Exception& e) {
        qv::fuzz::Require(e.kind() == qv::ErrorKind::Format, "a refusal is a Format error");
        return 0;
    }
    QByteArray written;
    try {
        written = FormatHive(hive);
    } catch (const qv::Exception&) {
        qv::fuzz::Require(false, "a hive that was read can be written");
    }
    Hive again;
    try {
        again = ParseHive(written, root);
    } catch (const qv::Exception&) {
        qv::fuzz::Require(false, "a written hive can be read");
    }
    qv::fuzz::Require(again == hive, "a written hive reads back the same");
    qv::fuzz::Require(FormatHive(again) == written, "writing is stable");
    return 0;
}
