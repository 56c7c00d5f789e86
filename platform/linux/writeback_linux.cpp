#include "platform/writeback.h"

#include <fcntl.h>

namespace qv {

void StartWriteback(std::intptr_t file, std::int64_t offset, std::int64_t length) {
    // Only a hint: a failure here just leaves the work to the final fsync.
    (void)::sync_file_range(static_cast<int>(file), offset, length, SYNC_FILE_RANGE_WRITE);
}

}  // namespace qv
