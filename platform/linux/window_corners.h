#pragma once

class QWidget;

namespace qv {

/// Asks the window manager for rounded corners; where it cannot, the corners stay square.
void RequestRoundCorners(QWidget* window);

}  // namespace qv
