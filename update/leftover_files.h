#pragma once
// The temporary files a killed run leaves in the game folder share one name form, which no
// file of the player's or of the game takes, so that the next start can clear them safely.

#include <cstddef>
#include <string_view>

namespace qv {

/// Length of the random part of a temporary name: 13 base-36 digits hold 64 random bits.
inline constexpr std::size_t kTemporaryRandomLength = 13;

/// True when `name` (a bare file name) has exactly the form of a temporary file the launcher
/// makes beside one of the files it writes: "." + the file's name + "." + 13 characters of
/// 0-9 and a-z + ".part", as in ".qv.exe.0k3j5x9a2m1qz.part". Any other name is the player's.
bool IsLeftoverTemporaryName(std::string_view name);

}  // namespace qv
