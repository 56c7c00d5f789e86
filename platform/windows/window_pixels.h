#pragma once
// The splash window's pictures as 32-bit pixels, and the drawing it does by hand onto them.
// A pixel is premultiplied BGRA in memory (0xAARRGGBB as a number), the layout of a
// 32-bit top-down DIB, so a picture goes to GDI without conversion.

#include "platform/window.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace qv::win {

struct Pixels {
    int width = 0;
    int height = 0;
    bool opaque = true;               // not a single see-through pixel: drawn by plain copy
    std::vector<std::uint32_t> argb;  // rows top to bottom, premultiplied

    bool empty() const { return argb.empty(); }
};

/// Pixels that lie elsewhere (a DIB section's bits), in the same layout.
struct PixelSpan {
    std::uint32_t* data = nullptr;
    int width = 0;
    int height = 0;
};

/// The picture in the program's pixel form ("QVPX", width, height, format, rows; see
/// resources/picture_pixels.h); empty when the bytes are not a whole picture of that form.
Pixels PixelsFromResource(std::string_view bytes);

/// `source` resampled to `width` x `height` (bilinear, premultiplied, so edges do not darken);
/// `source` itself at its own size.
Pixels Resized(const Pixels& source, int width, int height);

/// The launcher's flat progress bar, filled to `fraction` (0..1). `box` is in `canvas` pixels;
/// `scale` is device pixels per logical pixel, for the border and the corners.
void PaintProgressBar(PixelSpan canvas, ui::Rect box, double fraction, double scale);

/// `picture` composed over `canvas` with its top-left corner at `at`, only inside `clip`
/// (both in canvas pixels).
void DrawPixels(PixelSpan canvas, const Pixels& picture, ui::Point at, ui::Rect clip);

/// The share of the bar a value fills, as a range minimum..maximum shows it: nothing below the
/// minimum (the bar's reset state), all of it at or above the maximum.
double FilledFraction(int minimum, int maximum, int value);

}  // namespace qv::win
