// The settings file is edited by players and by other tools: whatever it holds, reading it
// either gives a hive or a Format error, and a hive it gives is written out and read back
// unchanged (otherwise the next write would lose or alter a setting).

#include "platform/error.h"
#include "platform/registry_hive.h"
#include "tests/fuzz/fuzz_input.h"

#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qv::registry;
    const std::string root = "HKEY_CURRENT_USER";
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Hive hive;
    try {
        hive = ParseHive(text, root);
    } catch (const qv::Exception& e) {
        qv::fuzz::Require(e.kind() == qv::ErrorKind::Format, "a refusal is a Format error");
        return 0;
    }
    std::string written;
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
