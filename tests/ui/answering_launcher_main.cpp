// The launcher's start and phases as the program runs them, with every message box answered
// from QV_TEST_ANSWER ("yes", "no"; anything else closes a question without an answer)
// instead of a person. It reports on stdout, one line each:
//   box <Error|Confirmation|Information> <text>   for each box, when it is shown
//   after-prepare status=<text>                   when the fade-in has run AppGo
//   after-prepare statusDownloading=<text>
//   after-prepare update=<armed|stopped>
//   end <exit code of the loop>
// Tests run it as another user, so that a folder can refuse files even when they run as root.

#include "launch/qvlauncherhelper.h"
#include "platform/dialogs.h"
#include "platform/environment.h"
#include "platform/linux/qt_objects.h"
#include "platform/linux/qt_text.h"
#include "platform/program_arguments.h"
#include "update/service_config.h"

#include <QApplication>
#include <QTextStream>
#include <QTimer>

#include <cstdlib>

namespace {

const char* KindName(qv::dialogs::Kind kind) {
    switch (kind) {
        case qv::dialogs::Kind::Error:
            return "Error";
        case qv::dialogs::Kind::Confirmation:
            return "Confirmation";
        case qv::dialogs::Kind::Information:
            return "Information";
    }
    return "?";
}

}  // namespace

int main(int argc, char* argv[]) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // As in the program itself: the first-argument rule reads the recorded command line.
    qv::app::SetProgramArguments(argc, argv);
    int toolkitArgc = 1;
    QApplication application(toolkitArgc, argv);
    QTextStream out(stdout);
    const QByteArray answer = qgetenv("QV_TEST_ANSWER");
    qv::dialogs::SetAnswerer([&](const qv::dialogs::Request& request) {
        out << "box " << KindName(request.kind) << ' ' << qv::ToQString(request.text) << '\n';
        out.flush();
        if (request.kind != qv::dialogs::Kind::Confirmation) return qv::dialogs::Button::Ok;
        if (answer == "yes") return qv::dialogs::Button::Yes;
        if (answer == "no") return qv::dialogs::Button::No;
        return qv::dialogs::Button::None;
    });
    qv::ServiceConfigResult service = qv::LoadServiceConfig(
        qv::ToUtf8(QCoreApplication::applicationDirPath()), qv::environment::All());
    if (!service.problems.empty()) {
        std::string problems;
        for (const std::string& problem : service.problems) {
            problems += (problems.empty() ? "" : " ") + problem;
        }
        out << "config " << qv::ToQString(problems) << '\n';
        return 2;
    }
    const std::unique_ptr<Thelper> helper = CreateForm(std::move(service.config));
    QObject::connect(&qv::app::QtTimerOf(*helper->fadeIn), &QTimer::timeout, [&] {
        if (helper->fadeIn->IsActive()) return;
        out << "after-prepare status=" << qv::ToQString(helper->status->Text()) << '\n'
            << "after-prepare statusDownloading="
            << qv::ToQString(helper->statusDownloading->Text()) << '\n'
            << "after-prepare update=" << (helper->update->IsActive() ? "armed" : "stopped")
            << '\n';
        out.flush();
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(3); });
    guard.start(20000);
    const int code = QApplication::exec();
    out << "end " << code << '\n';
    return 0;
}
