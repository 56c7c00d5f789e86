#pragma once
// The launcher's own INI file, read alike on every system: UTF-8 with or without a byte-order
// mark, CR LF or LF, names in any ASCII case, ";"/"#" comment lines, " ;" inline comments.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::ini {

/// One "name=value" line, or a line of a section that is neither that nor a comment.
struct Line {
    std::string section;  ///< as written in its header; empty before the first header
    std::string name;     ///< trimmed; empty for a line without "="
    std::string value;    ///< trimmed, its comment and its surrounding quotes removed
    int number = 0;       ///< 1-based line number in the file
    bool setting = true;  ///< false for a line that has no "=" (its text is in `value`)
};

/// A section header and where it stands.
struct Header {
    std::string name;
    int number = 0;
};

/// Why a text cannot be read as an INI file at all.
enum class TextProblem { None, Utf16, NotText };

struct Document {
    TextProblem problem = TextProblem::None;
    std::vector<Header> headers;
    std::vector<Line> lines;
};

/// Reads `text`. A UTF-16 text (by its byte-order mark, or by the NUL bytes that ASCII
/// characters leave in it), one with other NUL bytes or one that is not UTF-8 gives only its
/// problem.
Document Read(std::string_view text);

}  // namespace qv::ini
