/*
 * Looks an entry up with stat, which follows links: a dangling link, like any other failure, gives
 * nullopt.
 */
#include "platform/file_entry.h"

#include <QFile>

#include <sys/stat.h>

namespace qv::file_entry {

std::optional<std::int64_t> EntrySize(const QString& name) {
    struct stat info {};
    if (::stat(QFile::encodeName(name).constData(), &info) != 0) return std::nullopt;
    if (S_ISDIR(info.st_mode)) return 0;
    return std::int64_t(info.st_size);
}

}  // namespace qv::file_entry
