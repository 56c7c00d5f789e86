#include "platform/random.h"

#include <chrono>
#include <random>

namespace qv::random {
namespace {

std::mt19937& Generator() {
    static std::mt19937 generator(static_cast<std::mt19937::result_type>(
        std::chrono::system_clock::now().time_since_epoch().count()));
    return generator;
}

// Seeds at program start rather than at the first draw.
[[maybe_unused]] const bool seededAtStart = (Generator(), true);

}  // namespace

int Below(int count) {
    return std::uniform_int_distribution<int>(0, count - 1)(Generator());
}

}  // namespace qv::random
