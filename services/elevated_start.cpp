#include "services/elevated_start.h"

#include "platform/environment.h"
#include "platform/error.h"
#include "platform/file_query.h"
#include "platform/process_start.h"
#include "platform/registry.h"
#include "platform/registry_hive.h"
#include "platform/working_folder.h"
#include "services/elevation_rules.h"

#include <QFile>

#include <string_view>
#include <vector>

namespace qv::elevation {
namespace {

QString FromView(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A mark's value name as the reg tool that wrote it read it from its command line.
QString MarkName(const std::string& entryName) {
    return QString::fromLocal8Bit(entryName.data(), qsizetype(entryName.size()));
}

}  // namespace

std::optional<std::string> WorkingFolder() {
    return platform::WorkingFolderPath();
}

std::optional<std::string> ReadMark(const std::string& entryName) {
    try {
        const auto key =
            registry::Key::Open(registry::Root::CurrentUser, FromView(kLayersKeyPath), false);
        if (!key) return std::nullopt;
        const auto value = key->QueryValue(MarkName(entryName));
        if (!value || (value->kind != registry::RegSz && value->kind != registry::RegExpandSz)) {
            return std::nullopt;
        }
        return registry::TextFromData(value->data).toStdString();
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
    return ChooseElevationHelper(environment::Variable("QV_ELEVATION_HELPER"),
                                 file_query::IsExecutableFile);
}

int StartElevated(const std::string& helper, std::string_view fileName,
                  const std::vector<std::string>& arguments) {
    const auto folder = WorkingFolder();
    if (!folder) return 0;
    // However this user's settings location is set.
    const std::string configHome = ConfigHomeOf(
        QFile::encodeName(registry::HiveFilePath(registry::Root::CurrentUser)).toStdString());
    const auto command = ElevatedCommand(helper, *folder, fileName, arguments,
                                         SessionEnvironment(environment::Variable, configHome));
    if (!command) return 0;
    return int(process::StartDetached(
        command->front(), std::vector<std::string>(command->begin() + 1, command->end())));
}

}  // namespace qv::elevation
