#include "platform/writeback.h"

#include <fcntl.h>

namespace qv {

void StartWriteback(int fd, std::int64_t offset, std::int64_t length) {
    // Only a hint: a failure here just leaves the work to the final fsync.
    (void)::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE);
}

}  // namespace qv
