#include "services/settings_store.h"

#include "launch/qvlauncherhelper.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/error.h"
#include "platform/qt_text.h"
#include "platform/registry.h"
#include "platform/registry_hive.h"
#include "update/utf8_text.h"

namespace qv::settings {
namespace {

// The player is told once, then gets the game all the same: the run hands over to the main
// launcher, as it does for a broken setting, and later accesses of this run say nothing more.
void ReportAccessFailure(Thelper& helper, const Exception& error) {
    if (error.kind() == ErrorKind::Format) {
        // A hive that does not parse would end every later run the same way: it goes aside,
        // kept whole for whoever wants to look at it, and the next run starts afresh.
        try {
            registry::SetAsideDamagedHive(registry::Root::CurrentUser);
        } catch (const Exception&) {
            // It stays where it is; the report below is the same either way.
        }
    }
    if (app::TerminateRequested()) return;
    dialogs::ErrorBox(std::string(kAccessFailedText));
    helper.HandOver();
}

}  // namespace

std::optional<std::string> TextOfValue(std::uint32_t kind, std::string_view data) {
    if (data.empty()) return std::string();
    if (kind != registry::RegSz && kind != registry::RegExpandSz) return std::nullopt;
    std::string text;
    text.reserve(data.size() / 2);
    const auto unitAt = [&](std::size_t i) {
        return char32_t(static_cast<unsigned char>(data[2 * i]) |
                        (static_cast<unsigned char>(data[2 * i + 1]) << 8));
    };
    const std::size_t units = data.size() / 2;  // an odd last byte is no unit
    for (std::size_t i = 0; i < units; ++i) {
        char32_t point = unitAt(i);
        if (point == 0) break;
        if (point >= 0xd800 && point <= 0xdbff && i + 1 < units && unitAt(i + 1) >= 0xdc00 &&
            unitAt(i + 1) <= 0xdfff) {
            point = 0x10000 + ((point - 0xd800) << 10) + (unitAt(i + 1) - 0xdc00);
            ++i;
        } else if (point >= 0xd800 && point <= 0xdfff) {
            point = 0xfffd;
        }
        utf8::AppendCodePoint(text, point);
    }
    return text;
}

}  // namespace qv::settings

void Thelper::SetRegistry(const QString& path, const QString& value) {
    // A run that is ending touches the settings no more: after a failed access, another try
    // could only fail again, or wait out a held lock once more before the program can end.
    if (qv::app::TerminateRequested()) return;
    try {
        // The key is opened, created when missing, and written in one change of the file.
        qv::registry::SetValueCreatingKey(qv::registry::Root::CurrentUser,
                                          qv::ToQString(qv::settings::kSettingsKeyPath), path,
                                          qv::registry::RegSz, qv::registry::TextToData(value));
    } catch (const qv::Exception& error) {
        qv::settings::ReportAccessFailure(*this, error);
    }
}

QString Thelper::GetRegistry(const QString& path) {
    QString result;
    if (qv::app::TerminateRequested()) return result;
    try {
        const std::optional<qv::registry::HiveValue> value = qv::registry::QueryValueCreatingKey(
            qv::registry::Root::CurrentUser, qv::ToQString(qv::settings::kSettingsKeyPath), path);
        const auto text =
            value ? qv::settings::TextOfValue(
                        value->kind, std::string_view(value->data.constData(),
                                                      static_cast<std::size_t>(value->data.size())))
                  : std::optional<std::string>(std::string());
        if (!text) {
            throw qv::Exception(qv::ErrorKind::Settings,
                                "the value " + qv::ToUtf8(path) + " is not text");
        }
        result = qv::ToQString(*text);
    } catch (const qv::Exception& error) {
        result.clear();
        qv::settings::ReportAccessFailure(*this, error);
    }
    return result;
}
