#include "platform/linux/window_corners.h"

namespace qv {

// X11 and Wayland have no per-window corner preference; the corners stay square.
void RequestRoundCorners(QWidget*) {}

}  // namespace qv
