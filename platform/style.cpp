/*
 * Picks an embedded style sheet by the name in its opening comment and applies it to the whole
 * application. Resource names play no part in the match, and the first sheet that fits ends the
 * search.
 */
#include "platform/style.h"

#include "platform/dialogs.h"
#include "platform/qt_text.h"
#include "platform/resources.h"

#include <QApplication>
#include <QRegularExpression>

namespace qv::style {

QString DeclaredName(const QString& styleSheet) {
    static const QRegularExpression re(QStringLiteral(R"(^\s*/\*\s*Style:\s*(.*?)\s*\*/)"));
    const auto match = re.match(styleSheet);
    return match.hasMatch() ? match.captured(1) : QString();
}

bool TrySetStyle(const QString& name, bool showErrorDialog) {
    for (const std::string& resource : resources::Names("VCLSTYLE")) {
        const auto bytes = resources::Find("VCLSTYLE", resource);
        if (!bytes) continue;
        const QString sheet = ToQString(*bytes);
        if (DeclaredName(sheet).compare(name, Qt::CaseInsensitive) == 0) {
            qApp->setStyleSheet(sheet);
            return true;
        }
    }
    if (showErrorDialog) {
        dialogs::Show({dialogs::Kind::Error,
                       ToUtf8(QStringLiteral("Style '%1' not found").arg(name)),
                       {dialogs::Button::Close}});
    }
    return false;
}

}  // namespace qv::style
