#include "platform/fonts.h"

#include "platform/resources.h"

#include <QFont>
#include <QFontDatabase>

namespace qv::fonts {

void RegisterEmbeddedFonts() {
    static const bool registered = [] {
        for (const QString& name : resources::Names(QStringLiteral("FONT"))) {
            if (const auto path = resources::Path(QStringLiteral("FONT"), name)) {
                QFontDatabase::addApplicationFont(*path);
            }
        }
        const QStringList cjk = {QStringLiteral("WenQuanYi Micro Hei"),
                                 QStringLiteral("Noto Sans CJK SC")};
        QFont::insertSubstitutions(QStringLiteral("Calibri"),
                                   QStringList{QStringLiteral("Carlito")} + cjk);
        QFont::insertSubstitutions(QStringLiteral("Segoe UI"),
                                   QStringList{QStringLiteral("DejaVu Sans")} + cjk);
        return true;
    }();
    (void)registered;
}

}  // namespace qv::fonts
