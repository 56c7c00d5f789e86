#include "platform/application.h"

#include "platform/linux/qt_objects.h"
#include "platform/linux/qt_text.h"
#include "platform/style.h"

#include <QApplication>
#include <QMetaObject>
#include <QTimer>

#include <utility>

namespace qv::app {
namespace {

bool terminateRequested = false;

class QtTimer final : public Timer {
  public:
    QtTimer(std::string_view name, std::chrono::milliseconds interval) {
        timer_.setObjectName(ToQString(name));
        timer_.setInterval(interval);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
            // Nothing may unwind through Qt's event dispatch; the program's ticks handle their
            // own errors, this only keeps one that slipped through from ending the process.
            try {
                if (tick_) tick_();
            } catch (...) {
            }
        });
    }

    void Start() override { timer_.start(); }
    void Stop() override { timer_.stop(); }
    bool IsActive() const override { return timer_.isActive(); }
    std::chrono::milliseconds Interval() const override { return timer_.intervalAsDuration(); }
    void OnTick(std::function<void()> tick) override { tick_ = std::move(tick); }

    QTimer& Underlying() { return timer_; }

  private:
    QTimer timer_;
    std::function<void()> tick_;
};

}  // namespace

struct Application::State {
    // The toolkit keeps references to its argc and argv for as long as the application object
    // lives, so both live beside it.
    int argc = 1;
    char fallbackName[15] = "QVLauncher.exe";
    char* argv[2] = {nullptr, nullptr};
    std::unique_ptr<QApplication> application;
};

Application::Application(int argc, char* argv[]) : state_(std::make_unique<State>()) {
    // The toolkit would take options such as -platform, -reverse or -stylesheet from the
    // command line and act on them; it gets the program's name alone.
    state_->argv[0] = argc > 0 && argv[0] != nullptr ? argv[0] : state_->fallbackName;
    state_->application = std::make_unique<QApplication>(state_->argc, state_->argv);
    QApplication::setApplicationName(QStringLiteral("QVLauncher"));
    style::TrySetStyle("Quorvane", true);
}

Application::~Application() = default;

int Application::Exec() {
    return QApplication::exec();
}

std::unique_ptr<Timer> CreateTimer(std::string_view name, std::chrono::milliseconds interval) {
    return std::make_unique<QtTimer>(name, interval);
}

QTimer& QtTimerOf(Timer& timer) {
    return dynamic_cast<QtTimer&>(timer).Underlying();
}

void Terminate() {
    terminateRequested = true;
    // exit() leaves the running loops as soon as control is back in them; quit() would only
    // post an event, and a due timer tick could be served before it.
    QCoreApplication::exit(0);
}

bool TerminateRequested() {
    return terminateRequested;
}

void ProcessMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void ResetTerminateForTests() {
    terminateRequested = false;
    // exit() also leaves Qt's quit flag set, and while it is set every event loop returns at
    // once. The application's own loop clears the flag as it ends, so run it for one turn.
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) return;
    QMetaObject::invokeMethod(
        application, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    QCoreApplication::exec();
}

}  // namespace qv::app
