#include "platform/file_query.h"

#include <sys/stat.h>
#include <unistd.h>

namespace qv::file_query {

bool IsFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool IsExecutableFile(const std::string& path) {
    // access alone would take a folder, which may be entered but not run.
    return IsFile(path) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace qv::file_query
