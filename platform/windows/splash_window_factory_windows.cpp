// The program's splash window, drawing the pictures embedded in the program. Apart from the
// window itself, so that a test of the window links without the program's resources.

#include "platform/resources.h"
#include "platform/window.h"
#include "platform/windows/splash_window_windows.h"

namespace qv::ui {

std::unique_ptr<SplashWindow> CreateSplashWindow() {
    return win::CreateSplashWindow([](std::string_view pictureName) {
        const auto pixels = resources::View("PIXELS", std::string(pictureName));
        return pixels ? win::PixelsFromResource(*pixels) : win::Pixels{};
    });
}

}  // namespace qv::ui
