/*
 * Reads, scales and composes premultiplied 32-bit pixels in plain memory, without GDI.
 * PixelsFromResource checks and copies a stored picture, Resized fits it to a size, and DrawPixels
 * lays it over a canvas; PaintProgressBar computes its bar pixel by pixel instead, from a fraction
 * of the kind FilledFraction gives. Bad bytes or an empty size yield an empty Pixels, and both
 * drawing functions cut their work to the canvas. Colours stay premultiplied throughout, so they
 * can be mixed and added without dividing by alpha.
 */
#include "platform/windows/window_pixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv::win {
namespace {

constexpr char kMagic[4] = {'Q', 'V', 'P', 'X'};
constexpr std::size_t kHeaderSize = 16;
// The picture forms the build tool writes (its image library's format numbers).
constexpr std::uint32_t kFormatRgb32 = 4;
constexpr std::uint32_t kFormatPremultipliedArgb32 = 6;
// With both sides at most 16384, the pixels take at most 2^30 bytes, which fits even a 32-bit
// size_t.
constexpr std::uint32_t kLargestSide = 1U << 14;

// Built byte by byte, so the address needs no alignment; going through unsigned char keeps bytes
// from 0x80 up from sign-extending.
std::uint32_t LittleEndian32(const char* bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
           std::uint32_t(b[3]) << 24;
}

struct Channels {
    double a, r, g, b;
};

Channels Split(std::uint32_t pixel) {
    return {double(pixel >> 24), double((pixel >> 16) & 0xFF), double((pixel >> 8) & 0xFF),
            double(pixel & 0xFF)};
}

std::uint32_t Join(Channels c) {
    // Rounds to nearest, then clamps, so that a sum slightly outside 0..255 cannot spill into the
    // neighbouring channel.
    const auto clamp = [](double v) { return std::uint32_t(std::clamp(std::lround(v), 0L, 255L)); };
    return clamp(c.a) << 24 | clamp(c.r) << 16 | clamp(c.g) << 8 | clamp(c.b);
}

// `over` (premultiplied, of `coverage` 0..1) composed over the opaque-or-not `under`.
std::uint32_t Over(std::uint32_t under, Channels over, double coverage) {
    const Channels u = Split(under);
    const double a = over.a * coverage;
    // An opaque colour at coverage 0.5 has a = 127.5, so keep is 0.5 and half of what lies beneath
    // remains.
    const double keep = 1.0 - a / 255.0;
    return Join({a + u.a * keep, over.r * coverage + u.r * keep, over.g * coverage + u.g * keep,
                 over.b * coverage + u.b * keep});
}

// How much of the pixel at (px, py) lies inside a rectangle with round corners of `radius`
// (all in pixels, the rectangle from left/top to right/bottom), smoothed over one pixel.
double Coverage(double px, double py, double left, double top, double right, double bottom,
                double radius) {
    const double cx = px + 0.5;
    const double cy = py + 0.5;
    // Distance from the pixel's centre to the nearest straight edge, negative outside.
    const double inside = std::min({cx - left, right - cx, cy - top, bottom - cy});
    if (inside <= -0.5) return 0.0;
    double distance = -inside;  // negative inside
    const double nearX = std::clamp(cx, left + radius, right - radius);
    const double nearY = std::clamp(cy, top + radius, bottom - radius);
    // Only in a corner square do both coordinates differ from the clamped point, which is then the
    // centre of that corner's arc; elsewhere the straight edge decides.
    if (radius > 0 && (nearX != cx && nearY != cy)) {
        distance = std::hypot(cx - nearX, cy - nearY) - radius;
    }
    // A centre right on the edge counts as half covered, one 0.25 pixels inside as 0.75, and one
    // half a pixel or more inside as fully covered.
    return std::clamp(0.5 - distance, 0.0, 1.0);
}

// The trough's (10, 14, 24) at alpha 190 becomes about (7.5, 10.4, 17.9); the fractions are kept
// until Join rounds.
Channels Premultiplied(int r, int g, int b, int a) {
    const double f = a / 255.0;
    return {double(a), r * f, g * f, b * f};
}

}  // namespace

Pixels PixelsFromResource(std::string_view bytes) {
    // The size is tested first, so the magic and the three header fields after it can be read
    // without running past the end.
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        return {};
    }
    const std::uint32_t width = LittleEndian32(bytes.data() + 4);
    const std::uint32_t height = LittleEndian32(bytes.data() + 8);
    const std::uint32_t format = LittleEndian32(bytes.data() + 12);
    if (format != kFormatRgb32 && format != kFormatPremultipliedArgb32) return {};
    // Bounded before multiplying, so a damaged header cannot overflow the size check.
    if (width == 0 || height == 0 || width > kLargestSide || height > kLargestSide) return {};
    const std::size_t count = std::size_t(width) * height;
    // The size must match exactly, so both cut-off and overlong data are refused: a 2 x 3 picture
    // needs 16 + 24 = 40 bytes.
    if (bytes.size() != kHeaderSize + count * 4) return {};
    Pixels pixels{int(width), int(height), format == kFormatRgb32, {}};
    pixels.argb.resize(count);
    // Copied, not pointed at: a resource's bytes may start anywhere, the rows must be aligned.
    std::memcpy(pixels.argb.data(), bytes.data() + kHeaderSize, count * 4);
    if (pixels.opaque) {
        // The unused byte of an opaque form is not promised to be 0xFF; GDI's blending reads it.
        for (std::uint32_t& pixel : pixels.argb) pixel |= 0xFF000000U;
    }
    return pixels;
}

Pixels Resized(const Pixels& source, int width, int height) {
    if (source.empty() || width <= 0 || height <= 0) return {};
    if (width == source.width && height == source.height) return source;
    Pixels out{width, height, source.opaque,
               std::vector<std::uint32_t>(std::size_t(width) * height)};
    const double sx = double(source.width) / width;
    const double sy = double(source.height) / height;
    for (int y = 0; y < height; ++y) {
        // Maps pixel centre to pixel centre. Enlarging 2 rows to 4 gives sy = 0.5, so row 1
        // samples at 0.25: three quarters of source row 0 and one quarter of row 1. Row 0 would
        // sample at -0.25 and is clamped to 0.
        const double fy = std::clamp((y + 0.5) * sy - 0.5, 0.0, double(source.height - 1));
        const int y0 = int(fy);
        // On the last source row both neighbours are the same row, so nothing is read beyond the
        // picture.
        const int y1 = std::min(y0 + 1, source.height - 1);
        const double wy = fy - y0;
        for (int x = 0; x < width; ++x) {
            const double fx = std::clamp((x + 0.5) * sx - 0.5, 0.0, double(source.width - 1));
            const int x0 = int(fx);
            const int x1 = std::min(x0 + 1, source.width - 1);
            const double wx = fx - x0;
            const auto at = [&](int px, int py) {
                return Split(source.argb[std::size_t(py) * source.width + px]);
            };
            const Channels p00 = at(x0, y0), p10 = at(x1, y0), p01 = at(x0, y1), p11 = at(x1, y1);
            const auto mix = [&](double c00, double c10, double c01, double c11) {
                return (c00 * (1 - wx) + c10 * wx) * (1 - wy) + (c01 * (1 - wx) + c11 * wx) * wy;
            };
            // Four alphas of 255 mix to 255 again, so the opaque flag taken over from the source
            // still holds.
            out.argb[std::size_t(y) * width + x] =
                Join({mix(p00.a, p10.a, p01.a, p11.a), mix(p00.r, p10.r, p01.r, p11.r),
                      mix(p00.g, p10.g, p01.g, p11.g), mix(p00.b, p10.b, p01.b, p11.b)});
        }
    }
    return out;
}

void DrawPixels(PixelSpan canvas, const Pixels& picture, ui::Point at, ui::Rect clip) {
    // The half-open overlap of canvas, clip and picture; the loops below rely on it for staying
    // inside both buffers.
    const int x0 = std::max({0, clip.x, at.x});
    const int y0 = std::max({0, clip.y, at.y});
    const int x1 = std::min({canvas.width, clip.x + clip.width, at.x + picture.width});
    const int y1 = std::min({canvas.height, clip.y + clip.height, at.y + picture.height});
    if (x0 >= x1 || y0 >= y1) return;
    for (int y = y0; y < y1; ++y) {
        std::uint32_t* row = canvas.data + std::size_t(y) * canvas.width;
        // Skips the part of the picture cut off above and to the left: with at.x = -5 and x0 = 0,
        // reading starts at picture column 5.
        const std::uint32_t* source =
            picture.argb.data() + std::size_t(y - at.y) * picture.width + (x0 - at.x);
        if (picture.opaque) {
            std::memcpy(row + x0, source, std::size_t(x1 - x0) * 4);
            continue;
        }
        for (int x = x0; x < x1; ++x) {
            const std::uint32_t over = source[x - x0];
            const std::uint32_t alpha = over >> 24;
            if (alpha == 0) continue;
            if (alpha == 255) {
                row[x] = over;
                continue;
            }
            const std::uint32_t keep = 255 - alpha;
            const std::uint32_t under = row[x];
            std::uint32_t blended = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const std::uint32_t u = (under >> shift) & 0xFF;
                const std::uint32_t o = (over >> shift) & 0xFF;
                // The picture's channel already carries its alpha, so only the canvas value is
                // weighted; adding 127 rounds the division to nearest. With alpha 128, o = 100 and
                // u = 200 this gives 100 + 100 = 200. Alpha is blended by the same formula.
                blended |= std::min<std::uint32_t>(255, o + (u * keep + 127) / 255) << shift;
            }
            row[x] = blended;
        }
    }
}

double FilledFraction(int minimum, int maximum, int value) {
    // An empty or reversed range shows an empty bar and never reaches the division.
    if (maximum <= minimum || value < minimum) return 0.0;
    return std::min(1.0, double(value - minimum) / double(maximum - minimum));
}

void PaintProgressBar(PixelSpan canvas, ui::Rect box, double fraction, double scale) {
    // The style's colours: border #3a4a66, trough rgba(10, 14, 24, 190), chunk #7fd3ff to
    // #2f7fd0 from top to bottom.
    const Channels border = Premultiplied(0x3a, 0x4a, 0x66, 255);
    const Channels trough = Premultiplied(10, 14, 24, 190);
    // A whole number of pixels, at least one, so the inner edges fall on pixel boundaries and stay
    // sharp: a scale of 1.5 gives a border of 2.
    const double line = std::max(1.0, std::round(scale));
    const double outer = 3.0 * scale;
    const double inner = 2.0 * scale;
    const double left = box.x, top = box.y, right = box.x + box.width, bottom = box.y + box.height;
    // Also rounded to a whole pixel. A box 200 wide with a 1 pixel border at fraction 0.5 fills 99
    // of its 198 inner pixels.
    const double chunkRight =
        left + line + std::round((box.width - 2 * line) * std::clamp(fraction, 0.0, 1.0));
    // Only the loops are cut to the canvas; Coverage still gets the full box, so a bar partly
    // outside keeps its shape.
    const int x0 = std::max(0, box.x), x1 = std::min(canvas.width, box.x + box.width);
    const int y0 = std::max(0, box.y), y1 = std::min(canvas.height, box.y + box.height);
    for (int y = y0; y < y1; ++y) {
        // A bar one pixel high takes the top colour instead of dividing by zero.
        const double t = box.height > 1 ? double(y - box.y) / (box.height - 1) : 0.0;
        const Channels chunk = Premultiplied(int(std::lround(0x7f + (0x2f - 0x7f) * t)),
                                             int(std::lround(0xd3 + (0x7f - 0xd3) * t)),
                                             int(std::lround(0xff + (0xd0 - 0xff) * t)), 255);
        for (int x = x0; x < x1; ++x) {
            std::uint32_t& pixel = canvas.data[std::size_t(y) * canvas.width + x];
            const double whole = Coverage(x, y, left, top, right, bottom, outer);
            if (whole <= 0) continue;
            const double inside = Coverage(x, y, left + line, top + line, right - line,
                                           bottom - line, std::max(0.0, outer - line));
            // The border gets only the coverage the inner shape leaves over; painted across the
            // whole box, it would show through the half see-through trough.
            pixel = Over(pixel, border, whole - inside);
            pixel = Over(pixel, trough, inside);
            if (chunkRight > left + line) {
                const double filled =
                    Coverage(x, y, left + line, top + line, chunkRight, bottom - line, inner);
                pixel = Over(pixel, chunk, filled);
            }
        }
    }
}

}  // namespace qv::win
