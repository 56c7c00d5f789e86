/*
 * Looks through the embedded style sheets for the one whose opening comment declares the wanted
 * name, whatever its case, and applies it to the whole application, which must already exist.
 */
#include "platform/style.h"

#include "platform/dialogs.h"
#include "platform/linux/qt_text.h"
#include "platform/resources.h"

#include <QApplication>
#include <QRegularExpression>

namespace qv::style {
namespace {

QString DeclaredNameOf(const QString& styleSheet) {
    static const QRegularExpression re(QStringLiteral(R"(^\s*/\*\s*Style:\s*(.*?)\s*\*/)"));
    const auto match = re.match(styleSheet);
    return match.hasMatch() ? match.captured(1) : QString();
}

}  // namespace

std::string DeclaredName(std::string_view styleSheet) {
    return ToUtf8(DeclaredNameOf(ToQString(styleSheet)));
}

bool TrySetStyle(std::string_view name, bool showErrorDialog) {
    const QString wanted = ToQString(name);
    for (const std::string& resource : resources::Names("VCLSTYLE")) {
        const auto bytes = resources::Find("VCLSTYLE", resource);
        if (!bytes) continue;
        const QString sheet = ToQString(*bytes);
        if (DeclaredNameOf(sheet).compare(wanted, Qt::CaseInsensitive) == 0) {
            qApp->setStyleSheet(sheet);
            return true;
        }
    }
    if (showErrorDialog) {
        dialogs::Show({dialogs::Kind::Error,
                       "Style '" + std::string(name) + "' not found",
                       {dialogs::Button::Close}});
    }
    // The style in use is left as it was.
    return false;
}

}  // namespace qv::style
