#include "launch/qvlauncherhelper.h"
#include "platform/file_entry.h"
#include "platform/system_time.h"
#include "services/clock.h"

std::int64_t Thelper::LocalFileSize(const std::string& local) {
    // Every caller has seen the file exist first; -1 marks the case that cannot match a size.
    return qv::file_entry::EntrySize(local).value_or(-1);
}

double Thelper::NowUTC() {
    return qv::clock::DateTimeFromFileTime(qv::system_time::SystemTimeAsFileTime());
}

std::uint32_t Thelper::UnixTimeNow() {
    return qv::clock::UnixTimeFromSeconds(qv::clock::UnixSecondsFromDateTime(NowUTC()));
}
