/*
 * Tests for and removes files by path.
 */
#include "platform/file_ops.h"

#include <sys/stat.h>
#include <unistd.h>

namespace qv {

// A link to a regular file counts.
bool IsFile(const std::string& path) {
    struct stat status {};
    return !path.empty() && ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Removes a link itself, not its target.
bool RemoveFile(const std::string& path) {
    return !path.empty() && ::unlink(path.c_str()) == 0;
}

}  // namespace qv
