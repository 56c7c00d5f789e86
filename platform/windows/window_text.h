#pragma once
// GDI has no font fallback, so a label's line is split into runs per font, and measured and
// drawn from the same runs so that its measured width is the drawn one.

#include "platform/window.h"

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace qv::win {

/// A stretch of text in one font: [start, start + length), in the fallback font or not.
struct TextRun {
    std::size_t start = 0;
    std::size_t length = 0;
    bool fallback = false;
    friend bool operator==(const TextRun&, const TextRun&) = default;
};

/// The runs of a text whose characters the main font has (`covered[i]`) or lacks.
std::vector<TextRun> SplitByCoverage(const std::vector<bool>& covered);

/// The first of the system's faces for Chinese text that is available; empty if none is.
const std::wstring& ChineseFallbackFace();

/// The line laid out in `primary`, with `fallback` (may be null) for what `primary` lacks.
struct TextLine {
    struct Piece {
        std::wstring text;
        HFONT font;
        int width;
    };
    std::vector<Piece> pieces;
    int width = 0;
    int ascent = 0;  // of the main font: the baseline's distance from the line's top
};

TextLine LayOutLine(HDC dc, HFONT primary, HFONT fallback, std::wstring_view text);

/// Draws `line` top-aligned in `box`, clipped to it, in `colour`, over what lies beneath.
void DrawLine(HDC dc, const TextLine& line, const RECT& box, ui::HorizontalAlignment alignment,
              COLORREF colour);

}  // namespace qv::win
