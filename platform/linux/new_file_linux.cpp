#include "platform/new_file.h"

#include "platform/linux/unique_fd.h"

#include <fcntl.h>

#include <cerrno>

namespace qv::new_file {

Outcome CreateExclusive(const std::string& path) {
    // O_EXCL makes the existence test and the creation one step, and refuses to follow a link.
    const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.get() >= 0) return Outcome::Created;
    return errno == EEXIST ? Outcome::Taken : Outcome::Failed;
}

}  // namespace qv::new_file
