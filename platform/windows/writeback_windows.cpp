#include "platform/writeback.h"

namespace qv {

void StartWriteback(std::intptr_t, std::int64_t, std::int64_t) {
    // Windows has no call that starts writing a range to disk without waiting for it; the cache
    // manager writes behind on its own, and FlushFileBuffers before the replacement does the
    // rest.
}

}  // namespace qv
