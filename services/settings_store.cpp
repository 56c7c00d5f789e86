#include "services/settings_store.h"

#include "launch/qvlauncherhelper.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/error.h"
#include "platform/registry.h"

namespace qv::settings {
namespace {

void ReportAccessFailure(const Exception& error) {
    if (error.kind() == ErrorKind::Format) {
        // A hive that does not parse would end every later run the same way: it goes aside,
        // kept whole for whoever wants to look at it, and the next run starts afresh.
        try {
            registry::SetAsideDamagedHive(registry::Root::CurrentUser);
        } catch (const Exception&) {
            // It stays where it is; the report below is the same either way.
        }
    }
    dialogs::ErrorBox(kAccessFailedText);
    app::Terminate();
}

std::optional<registry::Key> OpenSettingsKey() {
    return registry::Key::Open(registry::Root::CurrentUser, kSettingsKeyPath, true);
}

}  // namespace

std::optional<QString> TextOfValue(const std::optional<registry::HiveValue>& value) {
    if (!value || value->data.isEmpty()) return QString();
    if (value->kind != registry::RegSz && value->kind != registry::RegExpandSz) return std::nullopt;
    return registry::TextFromData(value->data);
}

}  // namespace qv::settings

void Thelper::SetRegistry(const QString& path, const QString& value) {
    try {
        // A key that cannot be opened or created stores nothing and says nothing.
        if (const auto key = qv::settings::OpenSettingsKey()) {
            key->SetValue(path, qv::registry::RegSz, qv::registry::TextToData(value));
        }
    } catch (const qv::Exception& error) {
        qv::settings::ReportAccessFailure(error);
    }
}

QString Thelper::GetRegistry(const QString& path) {
    QString result;
    try {
        if (const auto key = qv::settings::OpenSettingsKey()) {
            const auto text = qv::settings::TextOfValue(key->QueryValue(path));
            if (!text) {
                throw qv::Exception(qv::ErrorKind::Settings,
                                    QStringLiteral("the value %1 is not text").arg(path));
            }
            result = *text;
        }
    } catch (const qv::Exception& error) {
        result.clear();
        qv::settings::ReportAccessFailure(error);
    }
    return result;
}
