#include "update/service_config.h"

#include "platform/ascii_case.h"
#include "platform/ascii_trim.h"
#include "platform/c_file.h"
#include "platform/file_paths.h"
#include "platform/replacing_file.h"
#include "platform/utf8_text.h"
#include "update/base64.h"
#include "update/https_address.h"
#include "update/ini_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

namespace qv {
namespace {

struct SettingName {
    const char* key;          // in the [Service] section
    const char* environment;  // overriding variable
};

constexpr SettingName kPrimary{"PrimaryListingUrl", "QV_PRIMARY_LISTING_URL"};
constexpr SettingName kFallback{"FallbackListingUrl", "QV_FALLBACK_LISTING_URL"};
constexpr SettingName kDownload{"DownloadUrl", "QV_DOWNLOAD_URL"};
constexpr SettingName kAccessKey{"AccessKey", "QV_ACCESS_KEY"};
constexpr SettingName kStall{"StallTimeoutSeconds", "QV_STALL_TIMEOUT_SECONDS"};
constexpr SettingName kConnect{"ConnectTimeoutSeconds", "QV_CONNECT_TIMEOUT_SECONDS"};
constexpr SettingName kListingKey{"ListingPublicKey", "QV_LISTING_PUBLIC_KEY"};
constexpr SettingName kMinimumRate{"MinimumRateBytesPerSecond", "QV_MINIMUM_RATE_BYTES_PER_SECOND"};
constexpr const SettingName* kSettingNames[] = {&kPrimary, &kFallback, &kDownload,   &kAccessKey,
                                                &kStall,   &kConnect,  &kListingKey, &kMinimumRate};
constexpr std::string_view kServiceSection = "Service";
constexpr std::size_t kEd25519KeySize = 32;

constexpr int kLongestStallSeconds = 24 * 60 * 60;
// A value quoted whole could make the message box taller than any screen.
constexpr std::size_t kLongestQuote = 200;
// Left to the system, a connect to a host that drops packets waits about two minutes.
constexpr int kLongestConnectSeconds = 600;
// A gigabyte a second: more than any player's line, so a rate beyond it could only be a slip.
constexpr int kHighestMinimumRate = 1 << 30;

// `value` as a message quotes it: cut to its first kLongestQuote characters (UTF-16 code
// units, as the message box counts them), and saying so.
std::string QuotedValue(const std::string& value) {
    const std::size_t units = utf8::Utf16Length(value);
    if (units <= kLongestQuote) return value;
    return utf8::Utf16Prefix(value, kLongestQuote) + "… (cut; " + std::to_string(units) +
           " characters in all)";
}

std::string Named(const SettingName& name) {
    return std::string(name.key) + " (environment variable " + name.environment + ")";
}

// Relative paths are appended by plain concatenation, so the address's ending is its form.
void CheckAddress(const std::string& value, const SettingName& name, std::string_view ending,
                  bool queryAllowed, std::string_view example, std::vector<std::string>& problems) {
    const auto queries = std::count(value.begin(), value.end(), '?');
    const bool ok = IsPlainHttpsAddress(value) && value.ends_with(ending) &&
                    (queryAllowed ? queries == 1 : queries == 0);
    if (ok) return;
    problems.push_back(Named(name) + " must be an absolute https:// address ending in \"" +
                       std::string(ending) + "\", for example " + std::string(example) +
                       "; it is \"" + QuotedValue(value) + "\".");
}

// Eight, four, four, twelve, four and four lower-case hexadecimal digits joined by hyphens.
bool IsAccessKey(std::string_view value) {
    constexpr std::string_view kForm = "xxxxxxxx-xxxx-xxxx-xxxxxxxxxxxx-xxxx-xxxx";
    if (value.size() != kForm.size()) return false;
    for (std::size_t i = 0; i < kForm.size(); ++i) {
        const char c = value[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        if (kForm[i] == '-' ? c != '-' : !hex) return false;
    }
    return true;
}

// A whole number as the settings have always been read: ASCII white space around it, an
// optional sign, decimal digits; nullopt otherwise or beyond `longest`.
std::optional<int> WholeNumberUpTo(std::string_view text, int longest) {
    text = ascii::Trimmed(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    long long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = std::min<long long>(value * 10 + (c - '0'), 1LL << 40);
    }
    if (negative) value = -value;
    if (value > longest) return std::nullopt;
    return int(value);
}

// An empty value keeps `rate` as it is. Zero asks for no rate: the 1024 bytes each stall window
// must bring still hold.
void CheckRate(const std::string& value, const SettingName& name, std::int64_t& rate,
               std::vector<std::string>& problems) {
    if (value.empty()) return;
    const std::optional<int> bytes = WholeNumberUpTo(value, kHighestMinimumRate);
    if (bytes && *bytes >= 0) {
        rate = *bytes;
        return;
    }
    problems.push_back(Named(name) + " must be a whole number of bytes per second from 0 to " +
                       std::to_string(kHighestMinimumRate) + "; it is \"" + QuotedValue(value) +
                       "\".");
}

// An empty value keeps `limit` as it is.
void CheckSeconds(const std::string& value, const SettingName& name, int longest,
                  std::chrono::seconds& limit, std::vector<std::string>& problems) {
    if (value.empty()) return;
    const std::optional<int> seconds = WholeNumberUpTo(value, longest);
    if (seconds && *seconds >= 1) {
        limit = std::chrono::seconds(*seconds);
        return;
    }
    problems.push_back(Named(name) + " must be a whole number of seconds from 1 to " +
                       std::to_string(longest) + "; it is \"" + QuotedValue(value) + "\".");
}

void Overlay(std::string& target, const std::string& value) {
    if (!value.empty()) target = value;
}

// The [Service] values of the file, by the setting's own spelling of its name.
using IniValues = std::map<std::string_view, std::string>;

// Names in the file are read as the program's home platform reads INI files: case-blind.
bool SameName(std::string_view a, std::string_view b) {
    return ascii::EqualIgnoringCase(a, b);
}

const SettingName* KnownSetting(std::string_view name) {
    for (const SettingName* known : kSettingNames) {
        if (SameName(name, known->key)) return known;
    }
    return nullptr;
}

std::string KnownNames() {
    std::string names;
    for (const SettingName* known : kSettingNames) {
        if (!names.empty()) names += ", ";
        names += known->key;
    }
    return names;
}

// A setting that is misspelt, in the wrong section or given twice must never pass unnoticed:
// the one that names the publisher's key switches signature checks on.
IniValues ValuesOf(const ini::Document& document, std::vector<std::string>& problems) {
    int serviceHeaders = 0;
    for (const ini::Header& header : document.headers) {
        if (SameName(header.name, kServiceSection) && ++serviceHeaders == 2) {
            problems.push_back("QVLauncher.ini has a second [Service] section (line " +
                               std::to_string(header.number) + ").");
        }
    }
    IniValues values;
    for (const ini::Line& line : document.lines) {
        const std::string number = std::to_string(line.number);
        const bool inService = SameName(line.section, kServiceSection);
        if (!line.setting) {
            if (inService) {
                problems.push_back("QVLauncher.ini line " + number +
                                   " in [Service] is not a setting of the form Name=value.");
            }
            continue;
        }
        const SettingName* known = KnownSetting(line.name);
        if (!inService) {
            if (known != nullptr) {
                problems.push_back("QVLauncher.ini line " + number + " gives " + known->key +
                                   " outside the [Service] section, where the launcher does "
                                   "not read it.");
            }
            continue;
        }
        if (known == nullptr) {
            problems.push_back("QVLauncher.ini line " + number + ": \"" + line.name +
                               "\" is not a setting of [Service]; the settings are " +
                               KnownNames() + ".");
            continue;
        }
        if (!values.emplace(known->key, line.value).second) {
            problems.push_back("QVLauncher.ini line " + number + " gives " + known->key +
                               " a second time.");
        }
    }
    return values;
}

}  // namespace

IniText ReadIniText(const std::string& iniPath) {
    IniText text;
    if (iniPath.empty()) return text;
    // A link that leads nowhere is there, and fails to open below.
    if (KindOfEntry(iniPath) == EntryKind::None) return text;
    const std::string named = "The settings file " + iniPath;
    if (file_paths::IsFolder(iniPath)) {
        text.problem = named + " cannot be read: it is a folder.";
        return text;
    }
    std::string bytes;
    const CFile file = OpenCFile(iniPath, "rb");
    int failure = file ? 0 : errno;
    if (file) {
        char buffer[16384];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
            bytes.append(buffer, got);
        if (std::ferror(file.get())) failure = errno != 0 ? errno : EIO;
    }
    if (failure != 0) {
        text.problem = named + " cannot be read: " + std::strerror(failure) + ".";
        return text;
    }
    text.document = ini::Read(bytes);
    switch (text.document.problem) {
        case ini::TextProblem::None:
            break;
        case ini::TextProblem::Utf16:
            // Notepad and PowerShell save UTF-16 readily.
            text.problem = named + " is saved as UTF-16 text; save it as UTF-8 text.";
            break;
        case ini::TextProblem::NotText:
            text.problem =
                named + (bytes.find('\0') != std::string::npos
                             ? " is not a text file; it must be UTF-8 text with a [Service] "
                               "section."
                             : " is not UTF-8 text; save it as UTF-8 text.");
            break;
    }
    return text;
}

namespace {

// Nothing of a file with a problem is used: half a configuration could pass every check and
// still not be the one the operator meant.
IniValues ValuesOfFile(const IniText& text, std::vector<std::string>& problems) {
    if (!text.problem.empty()) {
        problems.push_back(text.problem);
        return {};
    }
    const std::size_t before = problems.size();
    IniValues values = ValuesOf(text.document, problems);
    if (problems.size() != before) return {};
    return values;
}

// A variable's value as a setting takes it: broken UTF-8 stands as replacement characters, and
// white space around it is dropped.
std::string VariableValue(const environment::Variables& environment, std::string_view name) {
    const auto found = environment.find(name);
    if (found == environment.end()) return {};
    return std::string(utf8::TrimmedOfSpace(utf8::Repaired(found->second)));
}

}  // namespace

ServiceSettings SettingsFrom(const ServiceSettings& base, const IniText& text,
                             const environment::Variables& environment) {
    ServiceSettings settings = base;
    const IniValues file = ValuesOfFile(text, settings.fileProblems);
    const auto read = [&](std::string& target, const SettingName& name) {
        if (const auto found = file.find(name.key); found != file.end()) {
            Overlay(target, found->second);
        }
        Overlay(target, VariableValue(environment, name.environment));
    };
    read(settings.primaryListingUrl, kPrimary);
    read(settings.fallbackListingUrl, kFallback);
    read(settings.downloadUrl, kDownload);
    read(settings.accessKey, kAccessKey);
    read(settings.stallTimeoutSeconds, kStall);
    read(settings.connectTimeoutSeconds, kConnect);
    read(settings.listingPublicKey, kListingKey);
    read(settings.minimumRateBytesPerSecond, kMinimumRate);
    return settings;
}

ServiceSettings BuiltInServiceSettings() {
    return {QV_DEFAULT_PRIMARY_LISTING_URL,
            QV_DEFAULT_FALLBACK_LISTING_URL,
            QV_DEFAULT_DOWNLOAD_URL,
            std::string(),
            std::string(),
            std::string(),
            QV_DEFAULT_LISTING_PUBLIC_KEY,
            {},
            std::string()};
}

ServiceConfigResult CheckServiceSettings(const ServiceSettings& settings) {
    ServiceConfigResult result;
    std::vector<std::string>& problems = result.problems;
    problems = settings.fileProblems;
    CheckAddress(settings.primaryListingUrl, kPrimary, "/quorvane/", false,
                 "https://cdn.example.com/quorvane/", problems);
    CheckAddress(settings.fallbackListingUrl, kFallback, "/download/?file=", true,
                 "https://www.example.com/download/?file=", problems);
    CheckAddress(settings.downloadUrl, kDownload, "/", false, "https://dl.example.com/", problems);
    if (!IsAccessKey(settings.accessKey)) {
        // The value itself stays out of the message: it is a secret even when mistyped.
        problems.push_back(Named(kAccessKey) +
                           " must be set to the 41-character access key: groups of 8, 4, 4, 12, "
                           "4 and 4 lower-case hexadecimal digits joined by hyphens.");
    }
    const ServiceConfig defaults;
    std::chrono::seconds stallLimit = defaults.stallLimit;
    CheckSeconds(settings.stallTimeoutSeconds, kStall, kLongestStallSeconds, stallLimit, problems);
    std::chrono::seconds connectLimit = defaults.connectLimit;
    CheckSeconds(settings.connectTimeoutSeconds, kConnect, kLongestConnectSeconds, connectLimit,
                 problems);
    std::int64_t minimumRate = defaults.minimumRateBytesPerSecond;
    CheckRate(settings.minimumRateBytesPerSecond, kMinimumRate, minimumRate, problems);
    std::vector<std::uint8_t> listingKey;
    if (!settings.listingPublicKey.empty()) {
        auto decoded = DecodeBase64(settings.listingPublicKey);
        if (decoded && decoded->size() == kEd25519KeySize) {
            listingKey = std::move(*decoded);
        } else {
            problems.push_back(Named(kListingKey) +
                               " must be the listing's Ed25519 public key as \"qvpublish "
                               "keygen\" prints it: its 32 bytes in base64; it is \"" +
                               QuotedValue(settings.listingPublicKey) + "\".");
        }
    }
    if (problems.empty()) {
        result.config = {settings.primaryListingUrl,
                         settings.fallbackListingUrl,
                         settings.downloadUrl,
                         settings.accessKey,
                         stallLimit,
                         connectLimit,
                         listingKey,
                         minimumRate};
    }
    return result;
}

ServiceConfigResult LoadServiceConfig(const std::string& programFolder,
                                      const environment::Variables& environment) {
    std::string iniPath = programFolder;
    if (iniPath.size() > 1 && iniPath.back() == '/') iniPath.pop_back();
    if (!iniPath.empty() && iniPath.back() != '/') iniPath += '/';
    iniPath += "QVLauncher.ini";
    const IniText text = ReadIniText(iniPath);
    // Read anyway, every setting would look missing, and the message would blame the key.
    if (!text.problem.empty()) {
        ServiceConfigResult result;
        result.problems.push_back(text.problem);
        return result;
    }
    return CheckServiceSettings(SettingsFrom(BuiltInServiceSettings(), text, environment));
}

std::string ServiceConfigProblemText(const std::vector<std::string>& problems) {
    std::string text =
        "QVLauncher cannot check for updates: its service settings (section [Service] of "
        "QVLauncher.ini beside the program, or the environment) are not valid. The main "
        "launcher starts without an update check.\n\n";
    for (std::size_t i = 0; i < problems.size(); ++i) {
        if (i > 0) text += '\n';
        text += problems[i];
    }
    return text;
}

}  // namespace qv
