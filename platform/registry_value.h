#pragma once
// A registry value as every platform's registry hands it over: its kind by the registry's
// numbers and its raw bytes, and the form text takes in those bytes.

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::registry {

/// Value kinds by their registry numbers; a value of any other number is kept as it is found.
enum ValueKind : std::uint32_t {
    RegNone = 0,
    RegSz = 1,
    RegExpandSz = 2,
    RegBinary = 3,
    RegDword = 4,
    RegMultiSz = 7,
    RegQword = 11,
};

/// One named value: its kind and its raw data bytes (texts are UTF-16LE with a final NUL).
struct HiveValue {
    std::string name;  ///< empty for the key's default value
    std::uint32_t kind = RegNone;
    std::string data;

    friend bool operator==(const HiveValue&, const HiveValue&) = default;
};

/// UTF-16LE bytes of the UTF-8 `text` with a terminating NUL, as a text value is stored; each
/// byte that is no part of a well-formed character stands for one U+FFFD.
std::string TextToData(std::string_view text);

/// The text in a text value's bytes as UTF-8, up to the first NUL (an odd last byte is
/// dropped, a half surrogate pair reads as U+FFFD).
std::string TextFromData(std::string_view data);

}  // namespace qv::registry
