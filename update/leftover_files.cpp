#include "update/leftover_files.h"

#include <array>

namespace qv {
namespace {

// Every file the launcher writes through a temporary file beside it.
constexpr std::array<std::string_view, 5> kWrittenFiles = {
    "qv.exe", "sk4d.dll", "internet_test.txt", "ssleay32.dll", "libeay32.dll"};

constexpr std::string_view kSuffix = ".part";

bool IsRandomPart(std::string_view text) {
    if (text.size() != kTemporaryRandomLength) return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
    }
    return true;
}

}  // namespace

bool IsLeftoverTemporaryName(std::string_view name) {
    if (!name.starts_with('.') || !name.ends_with(kSuffix)) return false;
    name.remove_prefix(1);
    name.remove_suffix(kSuffix.size());
    for (const std::string_view file : kWrittenFiles) {
        // The file's name, a dot, and the random part, which holds no dot of its own.
        if (name.size() == file.size() + 1 + kTemporaryRandomLength && name.starts_with(file) &&
            name[file.size()] == '.' && IsRandomPart(name.substr(file.size() + 1))) {
            return true;
        }
    }
    return false;
}

}  // namespace qv
