#include "platform/windows/in_use_retry_windows.h"

#include "platform/application.h"

#include <chrono>

namespace qv::win {
namespace {

using Clock = std::chrono::steady_clock;

// Sleeps for `pause`, waking for every message that comes meanwhile to serve it.
void PauseServingWindows(std::chrono::milliseconds pause) {
    const Clock::time_point until = Clock::now() + pause;
    for (;;) {
        app::ProcessMessages();
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0) return;
        ::MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(left.count()), QS_ALLINPUT,
                                      MWMO_INPUTAVAILABLE);
    }
}

}  // namespace

in_use_retry::Refusal RefusalOf(DWORD code) {
    using in_use_retry::Refusal;
    switch (code) {
        case ERROR_SHARING_VIOLATION:
            return Refusal::SharingViolation;
        case ERROR_ACCESS_DENIED:
            return Refusal::AccessDenied;
        case ERROR_LOCK_VIOLATION:
            return Refusal::LockViolation;
        case ERROR_USER_MAPPED_FILE:
            return Refusal::MappedSection;
        default:
            return Refusal::Other;
    }
}

DWORD TryWhileInUse(const std::function<bool()>& attempt) {
    const Clock::time_point first = Clock::now();
    for (int tries = 1;; ++tries) {
        if (attempt()) return ERROR_SUCCESS;
        const DWORD error = ::GetLastError();
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - first);
        const auto pause = in_use_retry::PauseBeforeNextTry(RefusalOf(error), tries, elapsed);
        if (!pause) return error;
        PauseServingWindows(*pause);
    }
}

}  // namespace qv::win
