#include "update/service_config.h"

#include "services/ascii_case.h"
#include "update/ini_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <map>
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
constexpr const SettingName* kSettingNames[] = {&kPrimary, &kFallback, &kDownload,  &kAccessKey,
                                                &kStall,   &kConnect,  &kListingKey};
constexpr std::string_view kServiceSection = "Service";
constexpr qsizetype kEd25519KeySize = 32;

constexpr int kLongestStallSeconds = 24 * 60 * 60;
// A value quoted whole could make the message box taller than any screen.
constexpr qsizetype kLongestQuote = 200;
// Left to the system, a connect to a host that drops packets waits about two minutes.
constexpr int kLongestConnectSeconds = 600;

// `value` as a message quotes it: cut to its first kLongestQuote characters, and saying so.
QString QuotedValue(const QString& value) {
    if (value.size() <= kLongestQuote) return value;
    qsizetype end = kLongestQuote;
    if (value.at(end - 1).isHighSurrogate()) --end;  // never half a character
    return value.left(end) + QStringLiteral("… (cut; %1 characters in all)").arg(value.size());
}

QString Named(const SettingName& name) {
    return QStringLiteral("%1 (environment variable %2)")
        .arg(QLatin1String(name.key), QLatin1String(name.environment));
}

// An absolute https:// address with a host and nothing QUrl would have to repair.
bool IsPlainHttpsAddress(const QString& text) {
    if (!text.startsWith(QStringLiteral("https://"))) return false;
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QStringLiteral("https") && !url.host().isEmpty() &&
           url.userInfo().isEmpty() && !url.hasFragment() &&
           !text.contains(QRegularExpression(QStringLiteral("\\s")));
}

// Relative paths are appended by plain concatenation, so the address's ending is its form.
void CheckAddress(const QString& value, const SettingName& name, const QString& ending,
                  bool queryAllowed, const QString& example, QStringList& problems) {
    const bool ok =
        IsPlainHttpsAddress(value) && value.endsWith(ending) &&
        (queryAllowed ? value.count(QLatin1Char('?')) == 1 : !value.contains(QLatin1Char('?')));
    if (ok) return;
    problems << QStringLiteral(
                    "%1 must be an absolute https:// address ending in \"%2\", "
                    "for example %3; it is \"%4\".")
                    .arg(Named(name), ending, example, QuotedValue(value));
}

bool IsAccessKey(const QString& value) {
    static const QRegularExpression form(QStringLiteral(
        "\\A[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}-[0-9a-f]{4}-[0-9a-f]{4}\\z"));
    return form.match(value).hasMatch();
}

// An empty value keeps `limit` as it is.
void CheckSeconds(const QString& value, const SettingName& name, int longest,
                  std::chrono::seconds& limit, QStringList& problems) {
    if (value.isEmpty()) return;
    bool ok = false;
    const int seconds = value.toInt(&ok);
    if (ok && seconds >= 1 && seconds <= longest) {
        limit = std::chrono::seconds(seconds);
        return;
    }
    problems << QStringLiteral("%1 must be a whole number of seconds from 1 to %2; it is \"%3\".")
                    .arg(Named(name))
                    .arg(longest)
                    .arg(QuotedValue(value));
}

void Overlay(QString& target, const QString& value) {
    if (!value.isEmpty()) target = value;
}

// The [Service] values of the file, by the setting's own spelling of its name.
using IniValues = std::map<std::string_view, QString>;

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

QString KnownNames() {
    QStringList names;
    for (const SettingName* known : kSettingNames) names << QLatin1String(known->key);
    return names.join(QStringLiteral(", "));
}

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A setting that is misspelt, in the wrong section or given twice must never pass unnoticed:
// the one that names the publisher's key switches signature checks on.
IniValues ValuesOf(const ini::Document& document, QStringList& problems) {
    int serviceHeaders = 0;
    for (const ini::Header& header : document.headers) {
        if (SameName(header.name, kServiceSection) && ++serviceHeaders == 2) {
            problems << QStringLiteral("QVLauncher.ini has a second [Service] section (line %1).")
                            .arg(header.number);
        }
    }
    IniValues values;
    for (const ini::Line& line : document.lines) {
        const bool inService = SameName(line.section, kServiceSection);
        if (!line.setting) {
            if (inService) {
                problems << QStringLiteral(
                                "QVLauncher.ini line %1 in [Service] is not a setting of the "
                                "form Name=value.")
                                .arg(line.number);
            }
            continue;
        }
        const SettingName* known = KnownSetting(line.name);
        if (!inService) {
            if (known != nullptr) {
                problems << QStringLiteral(
                                "QVLauncher.ini line %1 gives %2 outside the [Service] section, "
                                "where the launcher does not read it.")
                                .arg(line.number)
                                .arg(QLatin1String(known->key));
            }
            continue;
        }
        if (known == nullptr) {
            problems << QStringLiteral(
                            "QVLauncher.ini line %1: \"%2\" is not a setting of [Service]; the "
                            "settings are %3.")
                            .arg(line.number)
                            .arg(FromUtf8(line.name), KnownNames());
            continue;
        }
        if (!values.emplace(known->key, FromUtf8(line.value)).second) {
            problems << QStringLiteral("QVLauncher.ini line %1 gives %2 a second time.")
                            .arg(line.number)
                            .arg(QLatin1String(known->key));
        }
    }
    return values;
}

// The file read and taken apart, or the one problem that makes it unusable as a whole.
struct IniText {
    ini::Document document;
    QString problem;
};

IniText ReadIniText(const QString& iniPath) {
    IniText text;
    const QFileInfo info(iniPath);
    if (iniPath.isEmpty() || (!info.exists() && !info.isSymLink())) return text;
    const QString named =
        QStringLiteral("The settings file %1").arg(QDir::toNativeSeparators(iniPath));
    if (info.isDir()) {
        text.problem = named + QStringLiteral(" cannot be read: it is a folder.");
        return text;
    }
    QFile file(iniPath);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        text.problem = named + QStringLiteral(" cannot be read: %1.").arg(file.errorString());
        return text;
    }
    text.document = ini::Read(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    switch (text.document.problem) {
        case ini::TextProblem::None:
            break;
        case ini::TextProblem::Utf16:
            // Notepad and PowerShell save UTF-16 readily.
            text.problem =
                named + QStringLiteral(" is saved as UTF-16 text; save it as UTF-8 text.");
            break;
        case ini::TextProblem::NotText:
            text.problem =
                named + (bytes.contains('\0')
                             ? QStringLiteral(" is not a text file; it must be UTF-8 text with a "
                                              "[Service] section.")
                             : QStringLiteral(" is not UTF-8 text; save it as UTF-8 text."));
            break;
    }
    return text;
}

// Nothing of a file with a problem is used: half a configuration could pass every check and
// still not be the one the operator meant.
IniValues ValuesOfFile(const IniText& text, QStringList& problems) {
    if (!text.problem.isEmpty()) {
        problems << text.problem;
        return {};
    }
    const qsizetype before = problems.size();
    IniValues values = ValuesOf(text.document, problems);
    if (problems.size() != before) return {};
    return values;
}

// The settings of `base`, then of the file, then of the environment.
ServiceSettings SettingsFrom(const ServiceSettings& base, const IniText& text,
                             const QProcessEnvironment& environment) {
    ServiceSettings settings = base;
    const IniValues file = ValuesOfFile(text, settings.fileProblems);
    const auto read = [&](QString& target, const SettingName& name) {
        if (const auto found = file.find(name.key); found != file.end()) {
            Overlay(target, found->second);
        }
        Overlay(target, environment.value(QLatin1String(name.environment)).trimmed());
    };
    read(settings.primaryListingUrl, kPrimary);
    read(settings.fallbackListingUrl, kFallback);
    read(settings.downloadUrl, kDownload);
    read(settings.accessKey, kAccessKey);
    read(settings.stallTimeoutSeconds, kStall);
    read(settings.connectTimeoutSeconds, kConnect);
    read(settings.listingPublicKey, kListingKey);
    return settings;
}

}  // namespace

QString IniFileProblem(const QString& iniPath) {
    return ReadIniText(iniPath).problem;
}

ServiceSettings BuiltInServiceSettings() {
    return {QStringLiteral(QV_DEFAULT_PRIMARY_LISTING_URL),
            QStringLiteral(QV_DEFAULT_FALLBACK_LISTING_URL),
            QStringLiteral(QV_DEFAULT_DOWNLOAD_URL),
            QString(),
            QString(),
            QString(),
            QStringLiteral(QV_DEFAULT_LISTING_PUBLIC_KEY),
            {}};
}

ServiceSettings ReadServiceSettings(const ServiceSettings& base, const QString& iniPath,
                                    const QProcessEnvironment& environment) {
    return SettingsFrom(base, ReadIniText(iniPath), environment);
}

ServiceConfigResult CheckServiceSettings(const ServiceSettings& settings) {
    ServiceConfigResult result;
    QStringList& problems = result.problems;
    problems << settings.fileProblems;
    CheckAddress(settings.primaryListingUrl, kPrimary, QStringLiteral("/quorvane/"), false,
                 QStringLiteral("https://cdn.example.com/quorvane/"), problems);
    CheckAddress(settings.fallbackListingUrl, kFallback, QStringLiteral("/download/?file="), true,
                 QStringLiteral("https://www.example.com/download/?file="), problems);
    CheckAddress(settings.downloadUrl, kDownload, QStringLiteral("/"), false,
                 QStringLiteral("https://dl.example.com/"), problems);
    if (!IsAccessKey(settings.accessKey)) {
        // The value itself stays out of the message: it is a secret even when mistyped.
        problems << QStringLiteral(
                        "%1 must be set to the 41-character access key: groups of "
                        "8, 4, 4, 12, 4 and 4 lower-case hexadecimal digits joined "
                        "by hyphens.")
                        .arg(Named(kAccessKey));
    }
    const ServiceConfig defaults;
    std::chrono::seconds stallLimit = defaults.stallLimit;
    CheckSeconds(settings.stallTimeoutSeconds, kStall, kLongestStallSeconds, stallLimit, problems);
    std::chrono::seconds connectLimit = defaults.connectLimit;
    CheckSeconds(settings.connectTimeoutSeconds, kConnect, kLongestConnectSeconds, connectLimit,
                 problems);
    QByteArray listingKey;
    if (!settings.listingPublicKey.isEmpty()) {
        const auto decoded = QByteArray::fromBase64Encoding(
            settings.listingPublicKey.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        const bool ascii =
            settings.listingPublicKey.toLatin1() == settings.listingPublicKey.toUtf8();
        if (decoded && ascii && decoded.decoded.size() == kEd25519KeySize) {
            listingKey = decoded.decoded;
        } else {
            problems << QStringLiteral(
                            "%1 must be the listing's Ed25519 public key as \"qvpublish keygen\" "
                            "prints it: its 32 bytes in base64; it is \"%2\".")
                            .arg(Named(kListingKey), QuotedValue(settings.listingPublicKey));
        }
    }
    if (problems.isEmpty()) {
        result.config = {settings.primaryListingUrl,
                         settings.fallbackListingUrl,
                         settings.downloadUrl,
                         settings.accessKey,
                         stallLimit,
                         connectLimit,
                         listingKey};
    }
    return result;
}

ServiceConfigResult LoadServiceConfig(const QString& programFolder,
                                      const QProcessEnvironment& environment) {
    const QString iniPath = QDir(programFolder).filePath(QStringLiteral("QVLauncher.ini"));
    const IniText text = ReadIniText(iniPath);
    // Read anyway, every setting would look missing, and the message would blame the key.
    if (!text.problem.isEmpty()) {
        ServiceConfigResult result;
        result.problems << text.problem;
        return result;
    }
    return CheckServiceSettings(SettingsFrom(BuiltInServiceSettings(), text, environment));
}

QString ServiceConfigProblemText(const QStringList& problems) {
    return QStringLiteral(
               "QVLauncher cannot check for updates: its service settings (section "
               "[Service] of QVLauncher.ini beside the program, or the environment) are "
               "not valid. The main launcher starts without an update check.\n\n") +
           problems.join(QLatin1Char('\n'));
}

}  // namespace qv
