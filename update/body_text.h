#pragma once
// The text of an answer's body: its bytes read by the charset that its Content-Type declares.

#include <string>
#include <string_view>

namespace qv {

/// The charset parameter of a Content-Type value (the first non-empty one, quotes removed);
/// empty when there is none.
std::string_view CharsetOf(std::string_view contentType);

/// Decodes an answer's body by the charset its Content-Type declares, giving UTF-8 text.
/// UTF-8, UTF-16 and UTF-32 (either byte order, or told by a byte-order mark, else
/// little-endian), ISO-8859-1 and "Locale" (UTF-8) are known by their names, in any letter case
/// and with or without '-' and '_' between their parts; none or an unknown one gives Latin-1,
/// one byte per character. A byte-order mark at the start is dropped. A sequence that is not
/// valid in the encoding reads as U+FFFD; an incomplete one at the very end is dropped.
std::string DecodeBody(std::string_view body, std::string_view contentType);

/// True when DecodeBody gives `body` unchanged, so that a caller may take the bytes as they
/// are: UTF-8 without a byte-order mark and with every sequence whole and good, or Latin-1 that
/// is all ASCII.
bool ReadsAsItsBytes(std::string_view body, std::string_view contentType);

}  // namespace qv
