// Benchmark driver: one DownloadFileIndy through a real Thelper, as the update check makes it:
// the window served while the transfer runs on a thread of its own, the file synced and put in
// place. With --on-this-thread, the same client's transfer into the same kind of file on the
// calling thread instead, the window unserved: the baseline of what serving it costs.
// Usage: download_bench_windows SOURCE-URL DESTINATION SIZE [--on-this-thread]
// Prints the seconds the download took (the program's own start left out); exits 1 when the
// download fails. The access key comes from QV_ACCESS_KEY, as the launcher's own may.

#include "launch/qvlauncherhelper.h"
#include "platform/application.h"
#include "platform/error.h"
#include "platform/https_client.h"
#include "platform/windows/wide_text.h"
#include "update/download_target.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int wmain(int argc, wchar_t** argv) {
    const bool onThisThread = argc == 5 && std::wstring(argv[4]) == L"--on-this-thread";
    if (argc != 4 && !onThisThread) {
        std::fputs("usage: download_bench_windows SOURCE-URL DESTINATION SIZE [--on-this-thread]\n",
                   stderr);
        return 2;
    }
    char name[] = "QVLauncher.exe";
    char* arguments[] = {name, nullptr};
    qv::app::Application application(1, arguments);
    Thelper helper;
    const char* key = std::getenv("QV_ACCESS_KEY");
    helper.service.accessKey = key ? key : "00000000-0000-0000-000000000000-0000-0000";
    helper.ConfigureWorker();
    const long long size = std::wcstoll(argv[3], nullptr, 10);
    helper.downloadProgressBar->SetMaximum(static_cast<int>(size));
    qv::DownloadExpectation expected;
    expected.size = size;
    const std::string source = qv::win::FromWide(argv[1]);
    const std::string destination = qv::win::FromWide(argv[2]);
    const auto unserved = [&] {
        try {
            qv::DownloadTarget target(destination, expected);
            helper.worker->Get(
                source + "?q=1",
                [&target](const char* data, std::size_t piece) { target.Write(data, piece); },
                qv::MostBytes(expected));
            return target.Commit();
        } catch (const qv::Exception&) {
            return false;
        }
    };
    const auto start = std::chrono::steady_clock::now();
    if (!(onThisThread ? unserved() : helper.DownloadFileIndy(source, destination, expected))) {
        std::fputs("download failed\n", stderr);
        return 1;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%.6f\n", took.count());
    return 0;
}
