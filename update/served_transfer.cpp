#include "update/served_transfer.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace qv {

void RunServed(const std::function<void()>& transfer, const std::function<void()>& serve,
               std::chrono::milliseconds beat) {
    std::mutex mutex;
    std::condition_variable ended;
    bool over = false;
    std::exception_ptr transferError;
    std::thread worker;
    try {
        worker = std::thread([&] {
            // Nothing may leave a thread function: the error goes back to the caller's thread.
            try {
                transfer();
            } catch (...) {
                transferError = std::current_exception();
            }
            const std::lock_guard lock(mutex);
            over = true;
            ended.notify_one();
        });
    } catch (const std::system_error&) {
        // No thread to be had: the transfer blocks this thread as it always could.
        transfer();
        return;
    }
    std::exception_ptr serveError;
    for (;;) {
        {
            std::unique_lock lock(mutex);
            if (ended.wait_for(lock, beat, [&] { return over; })) break;
        }
        if (serveError) continue;
        try {
            serve();
        } catch (...) {
            // The transfer still holds the caller's data: it is waited for before anything
            // unwinds, and not served around any more.
            serveError = std::current_exception();
        }
    }
    worker.join();
    if (transferError) std::rethrow_exception(transferError);
    if (serveError) std::rethrow_exception(serveError);
}

}  // namespace qv
