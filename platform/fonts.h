#pragma once

namespace qv::fonts {

/// Loads the embedded fonts once and maps the font names the window asks for onto them:
/// "Calibri" is drawn with the metric-compatible Carlito, Chinese falls back to the system's
/// CJK font.
void RegisterEmbeddedFonts();

}  // namespace qv::fonts
