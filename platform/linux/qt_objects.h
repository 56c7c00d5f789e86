#pragma once
// Reaching the Qt objects behind the ports, for the Linux tests and tools that look at the real
// widgets (their fonts, palettes and pixels) or watch the real timers.

#include "platform/timer.h"
#include "platform/window.h"

class QTimer;
class QWidget;

namespace qv::ui {

/// The top-level widget of a window made by CreateSplashWindow; its elements are its children,
/// named as the window's callers named them.
QWidget& QtWidgetOf(SplashWindow& window);

}  // namespace qv::ui

namespace qv::app {

/// The QTimer of a timer made by CreateTimer.
QTimer& QtTimerOf(Timer& timer);

}  // namespace qv::app
