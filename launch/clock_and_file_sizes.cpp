#include "launch/qvlauncherhelper.h"
#include "platform/file_entry.h"

std::int64_t Thelper::LocalFileSize(const std::string& local) {
    // Every caller has seen the file exist first; -1 marks the case that cannot match a size.
    return qv::file_entry::EntrySize(local).value_or(-1);
}
