#pragma once
// The text of an answer's body: its bytes read by the charset that its Content-Type declares.

#include <string>
#include <string_view>

namespace qv {

/// The charset parameter of a Content-Type value (the first non-empty one, quotes removed);
/// empty when there is none.
std::string_view CharsetOf(std::string_view contentType);

/// Decodes an answer's body to UTF-8 by the charset its Content-Type declares: UTF-8, UTF-16,
/// UTF-32 (order by name, by byte-order mark, else little-endian), ISO-8859-1 and "Locale"
/// (UTF-8), in any case, with or without '-'/'_'; none or another gives Latin-1. A leading
/// byte-order mark is dropped; a bad sequence reads as U+FFFD, one cut off at the end goes.
std::string DecodeBody(std::string_view body, std::string_view contentType);

/// True when DecodeBody gives `body` unchanged (whole UTF-8 without a byte-order mark, or
/// all-ASCII Latin-1), so that a caller may take the bytes as they are.
bool ReadsAsItsBytes(std::string_view body, std::string_view contentType);

}  // namespace qv
