#include "platform/windows/window_fonts.h"

#include <algorithm>
#include <cwchar>

namespace qv::win {
namespace {

struct StandIn {
    const wchar_t* family;
    const wchar_t* face;
};
// Metric-compatible faces that the program embeds for fonts a system may lack.
constexpr StandIn kStandIns[] = {{L"Calibri", L"Carlito"}};

bool SameFace(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), int(a.size()), b.data(), int(b.size()), TRUE) ==
           CSTR_EQUAL;
}

struct ScreenDc {
    HDC dc = GetDC(nullptr);
    ~ScreenDc() {
        if (dc) ReleaseDC(nullptr, dc);
    }
    ScreenDc() = default;
    ScreenDc(const ScreenDc&) = delete;
    ScreenDc& operator=(const ScreenDc&) = delete;
};

}  // namespace

std::wstring FaceFor(std::wstring_view family,
                     const std::function<bool(std::wstring_view face)>& available) {
    if (available(family)) return std::wstring(family);
    for (const StandIn& standIn : kStandIns) {
        if (SameFace(family, standIn.family) && available(standIn.face)) return standIn.face;
    }
    return std::wstring(family);
}

bool FaceAvailable(std::wstring_view face) {
    // Fonts added for this process alone are not enumerated; asking GDI for the face and
    // reading back which one it chose covers them as well as the installed ones.
    const FontHandle font = CreateLabelFont(face, 16);
    if (!font) return false;
    const ScreenDc screen;
    if (!screen.dc) return false;
    const HGDIOBJ previous = SelectObject(screen.dc, font.get());
    wchar_t chosen[LF_FACESIZE] = {};
    const int length = GetTextFaceW(screen.dc, LF_FACESIZE, chosen);
    SelectObject(screen.dc, previous);
    return length > 0 && SameFace(face, std::wstring_view(chosen));
}

FontResource AddPrivateFonts(std::string_view fontFile) {
    DWORD count = 0;
    // GDI copies the bytes; the caller's may go once this returns.
    return FontResource(AddFontMemResourceEx(const_cast<char*>(fontFile.data()),
                                             DWORD(fontFile.size()), nullptr, &count));
}

FontHandle CreateLabelFont(std::wstring_view family, int pixelHeight) {
    LOGFONTW look = {};
    look.lfHeight = -pixelHeight;  // negative: the em, not the cell
    look.lfWeight = FW_NORMAL;
    look.lfCharSet = DEFAULT_CHARSET;
    look.lfOutPrecision = OUT_TT_PRECIS;
    look.lfQuality = CLEARTYPE_QUALITY;
    look.lfPitchAndFamily = DEFAULT_PITCH | FF_SWISS;
    const std::size_t length = std::min<std::size_t>(family.size(), LF_FACESIZE - 1);
    std::wmemcpy(look.lfFaceName, family.data(), length);
    return FontHandle(CreateFontIndirectW(&look));
}

}  // namespace qv::win
