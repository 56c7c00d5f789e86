// Benchmark driver: one update check through a real Thelper against a listing endpoint, as the
// launcher makes it, and the memory it took.
// Usage: listing_memory_bench BASE-URL
// BASE-URL is the service's root ("https://127.0.0.1:PORT/"): the listing is fetched from
// BASE-URL quorvane/launcher/. Prints the process's peak resident memory before the check
// (Qt, libcurl and the window) and after it, in KiB. Run it in an empty folder; the access key
// comes from QV_ACCESS_KEY (a placeholder when unset), the trust store from SSL_CERT_FILE.

#include "launch/qvlauncherhelper.h"

#include <QApplication>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

long PeakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char* argv[]) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fputs("usage: listing_memory_bench BASE-URL\n", stderr);
        return 2;
    }
    const QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    Thelper helper;
    const QByteArray key = qgetenv("QV_ACCESS_KEY");
    helper.service.accessKey = key.isEmpty()
                                   ? std::string("00000000-0000-0000-000000000000-0000-0000")
                                   : key.toStdString();
    helper.gameLang = "en";
    helper.ConfigureWorker();
    const std::string base = argv[1];
    helper.API_SERVER = base + "quorvane/";
    helper.DOWNLOAD_SERVER = base;

    const long before = PeakKiB();
    try {
        helper.UpdateCheck();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "the check ended with an error: %s\n", error.what());
        return 1;
    }
    std::printf("%ld %ld\n", before, PeakKiB());
    return 0;
}
