// The program's embedded fonts, made available to this process for the splash window's
// labels ("Calibri" falls back to the embedded Carlito where the system has no Calibri).

#include "platform/fonts.h"
#include "platform/resources.h"
#include "platform/windows/window_fonts.h"

#include <vector>

namespace qv::fonts {

void RegisterEmbeddedFonts() {
    // Kept to the process's end: the labels may draw with them until then.
    static const std::vector<win::FontResource> registered = [] {
        std::vector<win::FontResource> fonts;
        for (const std::string& name : resources::Names("FONT")) {
            if (const auto bytes = resources::Find("FONT", name)) {
                if (win::FontResource font = win::AddPrivateFonts(*bytes)) {
                    fonts.push_back(std::move(font));
                }
            }
        }
        return fonts;
    }();
    (void)registered;
}

}  // namespace qv::fonts
