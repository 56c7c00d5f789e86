/*
 * Registers the embedded FONT resources with Qt and names substitutes for two font families. A
 * QGuiApplication must exist first, as the font database requires.
 */
#include "platform/fonts.h"

#include "platform/linux/qt_resource_path.h"
#include "platform/linux/qt_text.h"
#include "platform/resources.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

namespace qv::fonts {

void RegisterEmbeddedFonts() {
    // The static's initializer does the work once, however often this is called.
    static const bool registered = [] {
        for (const std::string& name : resources::Names("FONT")) {
            if (const auto path = resources::Path(QStringLiteral("FONT"), ToQString(name))) {
                QFontDatabase::addApplicationFont(*path);
            }
        }
        const QStringList cjk = {QStringLiteral("WenQuanYi Micro Hei"),
                                 QStringLiteral("Noto Sans CJK SC")};
        // Substitutes are tried in order: Carlito comes first, the CJK families supply what it
        // lacks.
        QFont::insertSubstitutions(QStringLiteral("Calibri"),
                                   QStringList{QStringLiteral("Carlito")} + cjk);
        QFont::insertSubstitutions(QStringLiteral("Segoe UI"),
                                   QStringList{QStringLiteral("DejaVu Sans")} + cjk);
        return true;
    }();
    (void)registered;
}

}  // namespace qv::fonts
