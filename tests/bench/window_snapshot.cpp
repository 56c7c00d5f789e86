// Renders the splash window to a PNG, as it looks while a file downloads (or, with
// --starting, right after creation), for the README and for looking at the artwork.
// Usage: window_snapshot OUTPUT.png [--starting] [--cn]

#include "launch/qvlauncherhelper.h"
#include "platform/linux/qt_objects.h"
#include "platform/style.h"

#include <QApplication>
#include <QPixmap>
#include <QWidget>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: window_snapshot OUTPUT.png [--starting] [--cn]\n");
        return 2;
    }
    qv::style::TrySetStyle("Quorvane", true);
    const std::unique_ptr<Thelper> helper = CreateForm();
    helper->fadeIn->Stop();
    helper->SetAlphaBlendValue(255);
    helper->devModeLabel->SetVisible(false);  // the output path is a first argument, not a mode
    if (args.contains(QStringLiteral("--cn"))) {
        helper->status->SetText("启动中...");
        helper->statusDownloading->SetText("下载...");
    }
    if (!args.contains(QStringLiteral("--starting"))) {
        helper->ShowStatusLine(helper->statusDownloading);
        helper->downloadProgressBar->SetMaximum(1000);
        helper->downloadProgressBar->SetValue(620);
        helper->downloadProgressBar->Show();
    }
    QApplication::processEvents();
    return qv::ui::QtWidgetOf(*helper->window).grab().save(args[1]) ? 0 : 1;
}
