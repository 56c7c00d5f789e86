#pragma once
// The splash window's arithmetic, free of any window: logical pixels to the monitor's pixels,
// and which element a point falls on. The window asks these; the tests check them by table.

#include "platform/window.h"

#include <optional>
#include <vector>

namespace qv::win {

/// The DPI at which one logical pixel is one pixel on screen.
inline constexpr unsigned kLogicalDpi = 96;

/// `logical` pixels at `dpi`, rounded to the nearest pixel (halves up).
int ToDevice(int logical, unsigned dpi);
/// The device pixel `device` at `dpi` back in logical pixels, rounded down, so that every
/// device pixel of a scaled box maps back into that box.
int ToLogical(int device, unsigned dpi);
/// The box at `dpi`, its edges scaled rather than its size, so that boxes that touch in
/// logical pixels still touch on screen.
ui::Rect ToDevice(ui::Rect logical, unsigned dpi);

bool Contains(ui::Rect box, ui::Point point);

/// What the hit test needs of one element, in the order the elements were added.
struct HitTarget {
    ui::Rect box;
    bool visible = true;
};

/// The index of the topmost (latest added) visible element under `point`, if any.
std::optional<std::size_t> TopmostAt(const std::vector<HitTarget>& targets, ui::Point point);

/// The top-left corner that centres a `width` x `height` window in `area`.
ui::Point CentredIn(ui::Rect area, int width, int height);

}  // namespace qv::win
