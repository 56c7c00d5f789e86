#include "platform/elevation_rules.h"

#include "platform/ascii_case.h"

#include <algorithm>

namespace qv::elevation {
namespace {

// env is named by its absolute path: pkexec runs only programs named that way.
constexpr std::string_view kEnvProgram = "/usr/bin/env";

// The folder part of `path`: what comes before its last '/'.
std::string_view FolderOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

std::string ConfigHomeOf(std::string_view hiveFile) {
    return std::string(FolderOf(FolderOf(hiveFile)));
}

std::string EntryName(std::string_view folder, std::string_view fileName) {
    std::string name(folder);
    name += '\\';
    name += fileName;
    return name;
}

std::optional<std::string> MarkEntryFor(std::string_view folder, std::string_view fileName) {
    if (fileName.empty() || fileName.find('/') != std::string_view::npos) return std::nullopt;
    return EntryName(folder, fileName);
}

std::vector<std::string> MarkingArguments(std::string_view folder, std::string_view fileName) {
    return {"Add", "HKEY_CURRENT_USER\\" + std::string(kLayersKeyPath),
            "/v",  EntryName(folder, fileName),
            "/d",  std::string(kRunAsAdminData)};
}

std::optional<std::string> ChooseElevationHelper(const std::optional<std::string>& configured,
                                                 const IsExecutable& isExecutable) {
    if (configured && configured->starts_with('/') && isExecutable(*configured)) {
        return configured;
    }
    const std::string pkexec(kPkexecPath);
    if (isExecutable(pkexec)) return pkexec;
    return std::nullopt;
}

bool AsksForAdministrator(std::string_view layerData) {
    std::size_t at = 0;
    while (at < layerData.size()) {
        const std::size_t end = std::min(layerData.find(' ', at), layerData.size());
        if (ascii::EqualIgnoringCase(layerData.substr(at, end - at),
                                     std::string_view("RUNASADMIN")))
            return true;
        at = end + 1;
    }
    return false;
}

std::vector<std::string> SessionEnvironment(const Lookup& lookup, std::string_view configHome) {
    std::vector<std::string> environment;
    const auto pass = [&](std::string_view name, const std::optional<std::string>& value) {
        if (value && !value->empty()) environment.push_back(std::string(name) + '=' + *value);
    };
    const std::optional<std::string> display = lookup("DISPLAY");
    pass("DISPLAY", display);
    std::optional<std::string> xauthority = lookup("XAUTHORITY");
    // Without XAUTHORITY the X library reads ~/.Xauthority, and the elevated user's home is
    // another one.
    if ((!xauthority || xauthority->empty()) && display && !display->empty()) {
        if (const auto home = lookup("HOME"); home && !home->empty()) {
            xauthority = *home + "/.Xauthority";
        }
    }
    pass("XAUTHORITY", xauthority);
    pass("WAYLAND_DISPLAY", lookup("WAYLAND_DISPLAY"));
    pass("XDG_RUNTIME_DIR", lookup("XDG_RUNTIME_DIR"));
    pass("XDG_CONFIG_HOME", std::string(configHome));
    return environment;
}

std::optional<std::vector<std::string>> ElevatedCommand(
    std::string_view helper, std::string_view folder, std::string_view fileName,
    const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
    // env reads every leading argument with a "=" as a variable, so the program goes as
    // "./name" from its folder, never as a path that might hold one.
    if (fileName.empty() || fileName.find('=') != std::string_view::npos ||
        fileName.find('/') != std::string_view::npos) {
        return std::nullopt;
    }
    std::vector<std::string> command{std::string(helper), std::string(kEnvProgram), "-C",
                                     std::string(folder)};
    command.insert(command.end(), environment.begin(), environment.end());
    command.push_back("./" + std::string(fileName));
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

}  // namespace qv::elevation
