#include "services/elevated_start.h"

#include "platform/elevation_rules.h"
#include "platform/environment.h"
#include "platform/error.h"
#include "platform/file_paths.h"
#include "platform/marking_tool.h"
#include "platform/process_start.h"
#include "platform/registry.h"
#include "platform/registry_value.h"
#include "platform/utf8_text.h"
#include "platform/working_folder.h"

#include <string_view>
#include <vector>

namespace qv::elevation {
namespace {

// The reg tool read the folder's bytes as UTF-8 with bad bytes as U+FFFD; only the same repair
// finds again the mark of a folder whose path is not UTF-8.
std::string MarkName(const std::string& entryName) {
    return utf8::Repaired(entryName);
}

}  // namespace

std::optional<std::string> WorkingFolder() {
    return platform::WorkingFolderPath();
}

std::optional<std::string> ReadMark(const std::string& entryName) {
    try {
        const auto key = registry::Key::Open(registry::Root::CurrentUser, kLayersKeyPath, false);
        if (!key) return std::nullopt;
        const auto value = key->QueryValue(MarkName(entryName));
        if (!value || (value->kind != registry::RegSz && value->kind != registry::RegExpandSz)) {
            return std::nullopt;
        }
        return registry::TextFromData(value->data);
    } catch (const Exception&) {
        return std::nullopt;
    }
}

bool MarkedForAdministrator(std::string_view fileName) {
    const auto folder = WorkingFolder();
    if (!folder) return false;
    const auto entry = MarkEntryFor(*folder, fileName);
    if (!entry) return false;
    const auto data = ReadMark(*entry);
    return data && AsksForAdministrator(*data);
}

std::optional<std::string> ElevationHelper() {
    // Where the system elevates a marked program itself, no helper is looked for at all: not
    // even a configured one, which would only run the program a second way.
    if (marking::SystemElevatesMarkedPrograms()) return std::nullopt;
    return ChooseElevationHelper(environment::Variable("QV_ELEVATION_HELPER"),
                                 file_paths::IsExecutableFile);
}

bool CanRequestAdministrator() {
    return marking::SystemElevatesMarkedPrograms() || ElevationHelper().has_value();
}

int StartElevated(const std::string& helper, std::string_view fileName,
                  const std::vector<std::string>& arguments) {
    const auto folder = WorkingFolder();
    if (!folder) return 0;
    // However this user's settings location is set.
    const std::string configHome =
        ConfigHomeOf(registry::HiveFilePath(registry::Root::CurrentUser));
    const auto command = ElevatedCommand(helper, *folder, fileName, arguments,
                                         SessionEnvironment(environment::Variable, configHome));
    if (!command) return 0;
    return int(process::StartDetached(
        command->front(), std::vector<std::string>(command->begin() + 1, command->end())));
}

}  // namespace qv::elevation
