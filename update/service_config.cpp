#include "update/service_config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QUrl>

#include <optional>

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

// True when every byte at an odd place (little-endian) or at an even place (big-endian) is
// NUL: text of the ASCII range saved as UTF-16 without its byte order mark.
bool LooksLikeUtf16(const QByteArray& bytes) {
    if (bytes.size() < 2 || bytes.size() % 2 != 0) return false;
    bool little = true;
    bool big = true;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        big = big && bytes.at(i) == 0 && bytes.at(i + 1) != 0;
        little = little && bytes.at(i + 1) == 0 && bytes.at(i) != 0;
    }
    return little || big;
}

}  // namespace

QString IniFileProblem(const QString& iniPath) {
    const QFileInfo info(iniPath);
    if (iniPath.isEmpty() || (!info.exists() && !info.isSymLink())) return {};
    const QString named =
        QStringLiteral("The settings file %1").arg(QDir::toNativeSeparators(iniPath));
    if (info.isDir()) return named + QStringLiteral(" cannot be read: it is a folder.");
    QFile file(iniPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return named + QStringLiteral(" cannot be read: %1.").arg(file.errorString());
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return named + QStringLiteral(" cannot be read: %1.").arg(file.errorString());
    }
    // Notepad and PowerShell save UTF-16 readily; the settings reader takes UTF-8 only and
    // would find no setting in it at all.
    if (bytes.startsWith("\xff\xfe") || bytes.startsWith("\xfe\xff") || LooksLikeUtf16(bytes)) {
        return named + QStringLiteral(" is saved as UTF-16 text; save it as UTF-8 text.");
    }
    if (bytes.contains('\0')) {
        return named + QStringLiteral(
                           " is not a text file; it must be UTF-8 text with a [Service] "
                           "section.");
    }
    return {};
}

ServiceSettings BuiltInServiceSettings() {
    return {QStringLiteral(QV_DEFAULT_PRIMARY_LISTING_URL),
            QStringLiteral(QV_DEFAULT_FALLBACK_LISTING_URL),
            QStringLiteral(QV_DEFAULT_DOWNLOAD_URL),
            QString(),
            QString(),
            QString(),
            QString()};
}

ServiceSettings ReadServiceSettings(const ServiceSettings& base, const QString& iniPath,
                                    const QProcessEnvironment& environment) {
    ServiceSettings settings = base;
    std::optional<QSettings> file;
    if (!iniPath.isEmpty() && QFileInfo::exists(iniPath))
        file.emplace(iniPath, QSettings::IniFormat);
    const auto read = [&](QString& target, const SettingName& name) {
        if (file) {
            const QString key = QStringLiteral("Service/") + QLatin1String(name.key);
            Overlay(target, file->value(key).toString().trimmed());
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

ServiceConfigResult CheckServiceSettings(const ServiceSettings& settings) {
    ServiceConfigResult result;
    QStringList& problems = result.problems;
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
    // Read anyway, every setting would look missing, and the message would blame the key.
    if (QString problem = IniFileProblem(iniPath); !problem.isEmpty()) {
        ServiceConfigResult result;
        result.problems << problem;
        return result;
    }
    return CheckServiceSettings(
        ReadServiceSettings(BuiltInServiceSettings(), iniPath, environment));
}

QString ServiceConfigProblemText(const QStringList& problems) {
    return QStringLiteral(
               "QVLauncher cannot check for updates: its service settings (section "
               "[Service] of QVLauncher.ini beside the program, or the environment) are "
               "not valid. The main launcher starts without an update check.\n\n") +
           problems.join(QLatin1Char('\n'));
}

}  // namespace qv
