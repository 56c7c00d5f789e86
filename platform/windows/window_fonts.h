#pragma once
// The fonts the splash window draws with: embedded font files made available to this process
// alone, and the face a requested family is drawn in.

#include "platform/windows/window_gdi.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace qv::win {

/// The face to draw `family` in: the family itself where the system has it, otherwise its
/// metric-compatible stand-in where that is available ("Calibri" is drawn with Carlito), and
/// otherwise the family anyway, for the system's font mapper to choose.
std::wstring FaceFor(std::wstring_view family,
                     const std::function<bool(std::wstring_view face)>& available);

/// Whether the system (or this process) can draw with `face` under that very name.
bool FaceAvailable(std::wstring_view face);

struct FontResourceRemover {
    void operator()(HANDLE fonts) const { RemoveFontMemResourceEx(fonts); }
};
using FontResource = std::unique_ptr<std::remove_pointer_t<HANDLE>, FontResourceRemover>;

/// The fonts of a font file's bytes, available to this process until the holder ends;
/// empty when the bytes hold no font.
FontResource AddPrivateFonts(std::string_view fontFile);

using FontHandle = GdiObject<HFONT>;

/// `family` of normal weight, `pixelHeight` device pixels from the top of its accents to the
/// bottom of its descenders (the em, as a pixel size is meant everywhere else).
FontHandle CreateLabelFont(std::wstring_view family, int pixelHeight);

}  // namespace qv::win
