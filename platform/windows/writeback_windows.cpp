#include "platform/writeback.h"

namespace qv {

void StartWriteback(std::intptr_t, std::int64_t, std::int64_t) {
    // Windows cannot start writing a range without waiting; the cache manager writes behind on
    // its own, and the flush before the replacement does the rest.
}

}  // namespace qv
