#pragma once
// What every HTTPS client implementation reads from an answer's header lines and says when it
// stops a transfer, so that the platforms agree to the byte. Header texts are bytes, read as
// Latin-1; what is said is UTF-8.

#include "platform/https_client.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::https {

/// Latin-1 bytes as UTF-8 text.
std::string Latin1ToUtf8(std::string_view bytes);

/// The code of a status line ("HTTP/1.1 404 Not Found" -> 404); 0 when it has none.
int StatusCodeOf(std::string_view statusLine);

/// The value of the header line `line` when it is the header `name` (lower case, compared
/// without ASCII case), trimmed; nullopt for another header's line.
std::optional<std::string_view> HeaderValue(std::string_view line, std::string_view name);

/// False when a Transfer-Encoding (`chunkedAllowed`) or Content-Encoding names a coding beyond
/// "identity", chunked where allowed and the gzip that downloads ask for and the reader decodes
/// within the same bounds: any other could grow past the size checks.
bool EncodingWasAskedFor(std::string_view codings, bool chunkedAllowed);

/// True when a Content-Encoding value is gzip alone (any letter case): the one coding a
/// download asks for. Gzip stacked with another coding stays refused.
bool IsGzipCoding(std::string_view codings);

/// The request header lines a download adds to the common ones for what `ask` asks: gzip,
/// and the rest of a file. A range goes only with a validator that a header line can carry as
/// it is, so a changed file always comes whole.
std::vector<std::string> DownloadHeaderLines(const DownloadAsk& ask);

/// Why a transfer stopped on an encoding, naming the header line as it came.
std::string EncodingRefusalMessage(std::string_view headerLine);

/// Why a text answer longer than `limit` bytes was stopped.
std::string TextLimitMessage(std::size_t limit);

/// Why a transfer that brought fewer than `leastBytes` over a whole stall window was stopped;
/// it reads "timed out", which callers choose their texts by.
std::string StallMessage(std::int64_t leastBytes, std::chrono::milliseconds stallLimit);

}  // namespace qv::https
