// Renders the splash window to a PNG, as it looks while a file downloads (or, with
// --starting, right after creation), for the README and for looking at the artwork.
// Usage: window_snapshot OUTPUT.png [--starting] [--cn]

#include "launch/qvlauncherhelper.h"
#include "platform/style.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: window_snapshot OUTPUT.png [--starting] [--cn]\n");
        return 2;
    }
    qv::style::TrySetStyle(QStringLiteral("Quorvane"), true);
    const std::unique_ptr<Thelper> helper = CreateForm();
    helper->fadeIn->stop();
    helper->SetAlphaBlendValue(255);
    helper->devModeLabel->hide();  // the output path is a first argument, not a mode
    if (args.contains(QStringLiteral("--cn"))) {
        helper->status->setText(QStringLiteral("启动中..."));
        helper->statusDownloading->setText(QStringLiteral("下载..."));
    }
    if (!args.contains(QStringLiteral("--starting"))) {
        helper->ShowStatusLine(helper->statusDownloading);
        helper->downloadProgressBar->setMaximum(1000);
        helper->downloadProgressBar->setValue(620);
        helper->downloadProgressBar->show();
    }
    QApplication::processEvents();
    return helper->grab().save(args[1]) ? 0 : 1;
}
