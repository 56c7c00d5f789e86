#pragma once
// The program's pseudo-random numbers: one generator, seeded once from the clock at start.

namespace qv::random {

/// A uniform number from 0 to `count` - 1 (`count` > 0).
int Below(int count);

}  // namespace qv::random
