// Benchmark driver: one DownloadFileIndy through a real Thelper, as the update check makes it.
// Usage: download_bench SOURCE-URL DESTINATION [EXPECTED-SIZE]
// Prints the seconds the download took (the program's own start-up left out) and the bytes
// written; exits 1 when the download fails. The access key comes from
// QV_ACCESS_KEY (a placeholder when unset) and the trust store from SSL_CERT_FILE.

#include "launch/qvlauncherhelper.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    if (argc < 3) {
        std::fputs("usage: download_bench SOURCE-URL DESTINATION [EXPECTED-SIZE]\n", stderr);
        return 2;
    }
    Thelper helper;
    const QByteArray key = qgetenv("QV_ACCESS_KEY");
    helper.service.accessKey = key.isEmpty()
                                   ? std::string("00000000-0000-0000-000000000000-0000-0000")
                                   : key.toStdString();
    helper.ConfigureWorker();
    if (argc > 3) helper.downloadProgressBar->SetMaximum(std::atoi(argv[3]));

    const std::string destination = argv[2];
    const std::string source = argv[1];
    QElapsedTimer clock;
    clock.start();
    if (!helper.DownloadFileIndy(source, destination)) {
        std::fputs("download failed\n", stderr);
        return 1;
    }
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    std::printf("%.6f seconds %lld bytes\n", seconds,
                static_cast<long long>(QFileInfo(QString::fromLocal8Bit(argv[2])).size()));
    return 0;
}
