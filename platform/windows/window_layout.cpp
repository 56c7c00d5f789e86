#include "platform/windows/window_layout.h"

#include <cstdint>

namespace qv::win {

int ToDevice(int logical, unsigned dpi) {
    // Halves round up, on both sides of zero, so that a box moved by whole logical pixels keeps
    // its size on screen.
    const std::int64_t shifted = std::int64_t(logical) * dpi + kLogicalDpi / 2;
    std::int64_t quotient = shifted / kLogicalDpi;
    if (shifted % kLogicalDpi != 0 && shifted < 0) --quotient;
    return int(quotient);
}

int ToLogical(int device, unsigned dpi) {
    if (dpi == 0) return device;
    const std::int64_t scaled = std::int64_t(device) * kLogicalDpi;
    // Rounded towards minus infinity, also for points left of or above the window.
    std::int64_t quotient = scaled / dpi;
    if (scaled % dpi != 0 && scaled < 0) --quotient;
    return int(quotient);
}

ui::Rect ToDevice(ui::Rect logical, unsigned dpi) {
    const int left = ToDevice(logical.x, dpi);
    const int top = ToDevice(logical.y, dpi);
    return {left, top, ToDevice(logical.x + logical.width, dpi) - left,
            ToDevice(logical.y + logical.height, dpi) - top};
}

bool Contains(ui::Rect box, ui::Point point) {
    return point.x >= box.x && point.x < box.x + box.width && point.y >= box.y &&
           point.y < box.y + box.height;
}

std::optional<std::size_t> TopmostAt(const std::vector<HitTarget>& targets, ui::Point point) {
    for (std::size_t i = targets.size(); i-- > 0;) {
        if (targets[i].visible && Contains(targets[i].box, point)) return i;
    }
    return std::nullopt;
}

ui::Point CentredIn(ui::Rect area, int width, int height) {
    return {area.x + (area.width - width) / 2, area.y + (area.height - height) / 2};
}

}  // namespace qv::win
