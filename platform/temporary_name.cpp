#include "platform/temporary_name.h"

#include <cstdint>
#include <random>

namespace qv::file_paths {
namespace {

std::uint64_t RandomNumber() {
    // One generator per thread: two threads replacing files never share its state.
    thread_local std::mt19937_64 generator{(std::uint64_t(std::random_device{}()) << 32) ^
                                           std::random_device{}()};
    return generator();
}

}  // namespace

std::string TemporaryNameFor(const std::string& path, std::string_view separators) {
    const std::size_t slash = path.find_last_of(separators);
    const std::string folder =
        slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::uint64_t number = RandomNumber();
    std::string suffix(13, '0');
    for (auto digit = suffix.rbegin(); digit != suffix.rend() && number != 0; ++digit) {
        *digit = "0123456789abcdefghijklmnopqrstuvwxyz"[number % 36];
        number /= 36;
    }
    return folder + "." + name + "." + suffix + ".part";
}

}  // namespace qv::file_paths
