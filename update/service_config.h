#pragma once
// Where the launcher finds its service: the three base addresses, the access key and the
// stall, rate and connect limits, read from QVLauncher.ini beside the program and the environment.

#include "platform/environment.h"
#include "update/ini_text.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

/// The service settings as UTF-8 text, before any check.
struct ServiceSettings {
    std::string primaryListingUrl;
    std::string fallbackListingUrl;
    std::string downloadUrl;
    std::string accessKey;
    std::string stallTimeoutSeconds;
    std::string connectTimeoutSeconds;
    std::string listingPublicKey;
    /// What made QVLauncher.ini unusable, or a name in it wrong; each is a problem of the check.
    std::vector<std::string> fileProblems;
    std::string minimumRateBytesPerSecond;
};

/// Checked settings the program runs with.
struct ServiceConfig {
    std::string primaryListingUrl;
    std::string fallbackListingUrl;
    std::string downloadUrl;
    std::string accessKey;
    std::chrono::seconds stallLimit{60};
    /// About as long as a connect to a silent host waits on Windows.
    std::chrono::seconds connectLimit{21};
    /// The 32 raw bytes of the Ed25519 key that signs the listing; empty: nothing is checked.
    std::vector<std::uint8_t> listingPublicKey;
    /// The slowest a transfer may go over a whole stall window: a download that would take a
    /// week is no download. Each window must bring at least 1024 bytes, whatever is set here.
    std::int64_t minimumRateBytesPerSecond = 4096;
};

/// A check's outcome: the config, usable only when `problems` is empty.
struct ServiceConfigResult {
    ServiceConfig config;
    std::vector<std::string> problems;  ///< one message per broken setting, naming it and its form
};

/// The endpoints built into the program (empty access key, default limits).
ServiceSettings BuiltInServiceSettings();

/// The settings file read and taken apart, or the one problem that makes it unusable as a whole.
struct IniText {
    ini::Document document;
    std::string problem;  ///< empty when the file is absent or is plain text
};

/// Reads the INI file at `iniPath` (none when empty). Its problem says why it cannot be taken
/// as settings (it cannot be read, is a folder, is UTF-16 or is not text), naming the file.
IniText ReadIniText(const std::string& iniPath);

/// `[Service]` of `text` over `base`, then the QV_* variables over that; empty values leave the
/// earlier source. A doubled section or name, or an unknown or misplaced name, is kept as a
/// file problem, and the file then adds nothing rather than half of what it meant.
ServiceSettings SettingsFrom(const ServiceSettings& base, const IniText& text,
                             const environment::Variables& environment);

/// Checks every setting's form. Messages never quote the access key.
ServiceConfigResult CheckServiceSettings(const ServiceSettings& settings);

/// Built-in values, QVLauncher.ini in `programFolder` and the environment, checked; a file
/// that cannot be taken as settings is the one problem reported.
ServiceConfigResult LoadServiceConfig(const std::string& programFolder,
                                      const environment::Variables& environment);

/// The one text that tells the user the program cannot go online with these problems.
std::string ServiceConfigProblemText(const std::vector<std::string>& problems);

}  // namespace qv
