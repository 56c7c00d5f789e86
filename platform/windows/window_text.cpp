/*
 * Lays out one line of text in up to two fonts and draws it. LayOutLine asks the primary font
 * which characters it has, SplitByCoverage groups the answers into runs, and each run is measured
 * in its own font; DrawLine then places the pieces side by side by those widths. A TextLine holds
 * plain font handles, so the fonts must outlive its drawing.
 */
#include "platform/windows/window_text.h"

#include "platform/windows/window_fonts.h"
#include "platform/windows/window_gdi.h"

namespace qv::win {
namespace {

int WidthOf(HDC dc, std::wstring_view text) {
    SIZE extent = {};
    if (text.empty() || !GetTextExtentPoint32W(dc, text.data(), int(text.size()), &extent)) {
        return 0;
    }
    return int(extent.cx);
}

}  // namespace

// Neighbours with the same answer share a run: {true, true, false} gives [0, 2) in the main font
// and [2, 3) in the fallback.
std::vector<TextRun> SplitByCoverage(const std::vector<bool>& covered) {
    std::vector<TextRun> runs;
    for (std::size_t i = 0; i < covered.size(); ++i) {
        const bool fallback = !covered[i];
        if (!runs.empty() && runs.back().fallback == fallback) {
            ++runs.back().length;
        } else {
            runs.push_back({i, 1, fallback});
        }
    }
    return runs;
}

// Chosen at the first call and kept, so a font that becomes available later does not change the
// answer.
const std::wstring& ChineseFallbackFace() {
    // Windows' own faces for simplified Chinese first, then the ones Wine finds on the host.
    static const std::wstring face = [] {
        for (const wchar_t* candidate : {L"Microsoft YaHei UI", L"Microsoft YaHei", L"SimSun",
                                         L"WenQuanYi Micro Hei", L"Noto Sans CJK SC"}) {
            if (FaceAvailable(candidate)) return std::wstring(candidate);
        }
        return std::wstring();
    }();
    return face;
}

TextLine LayOutLine(HDC dc, HFONT primary, HFONT fallback, std::wstring_view text) {
    TextLine line;
    if (!primary) return line;
    // Everything counts as covered until the font says otherwise, so without a fallback, or when
    // the glyph query fails, the text stays one primary run and a null fallback is never selected.
    std::vector<bool> covered(text.size(), true);
    {
        const Selection selected(dc, primary);
        TEXTMETRICW metrics = {};
        if (GetTextMetricsW(dc, &metrics)) line.ascent = int(metrics.tmAscent);
        if (fallback && !text.empty()) {
            std::vector<WORD> glyphs(text.size());
            if (GetGlyphIndicesW(dc, text.data(), int(text.size()), glyphs.data(),
                                 GGI_MARK_NONEXISTING_GLYPHS) != GDI_ERROR) {
                // GDI marks a character the font lacks with glyph index 0xFFFF.
                for (std::size_t i = 0; i < text.size(); ++i) covered[i] = glyphs[i] != 0xFFFF;
            }
        }
    }
    for (const TextRun& run : SplitByCoverage(covered)) {
        const HFONT font = run.fallback ? fallback : primary;
        const std::wstring piece(text.substr(run.start, run.length));
        const Selection selected(dc, font);
        const int width = WidthOf(dc, piece);
        line.pieces.push_back({piece, font, width});
        line.width += width;
    }
    return line;
}

void DrawLine(HDC dc, const TextLine& line, const RECT& box, ui::HorizontalAlignment alignment,
              COLORREF colour) {
    const int room = int(box.right - box.left);
    int x = box.left;
    // A line of 60 in a box of 100 starts 20 in; a line wider than the box starts left of it and
    // is clipped on both sides.
    if (alignment == ui::HorizontalAlignment::Centre) x += (room - line.width) / 2;
    if (alignment == ui::HorizontalAlignment::Right) x += room - line.width;
    const int baseline = box.top + line.ascent;
    SetTextColor(dc, colour);
    SetBkMode(dc, TRANSPARENT);
    // Aligning on the baseline lets pieces from fonts of different heights stand on one line; x is
    // advanced by hand from the measured widths.
    const UINT previousAlign = SetTextAlign(dc, TA_BASELINE | TA_LEFT | TA_NOUPDATECP);
    for (const TextLine::Piece& piece : line.pieces) {
        const Selection selected(dc, piece.font);
        ExtTextOutW(dc, x, baseline, ETO_CLIPPED, &box, piece.text.c_str(), UINT(piece.text.size()),
                    nullptr);
        x += piece.width;
    }
    SetTextAlign(dc, previousAlign);
}

}  // namespace qv::win
