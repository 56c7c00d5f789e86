#pragma once
// The version label's text and the splitting it is made with, on UTF-8 text.

#include "platform/version_record.h"

#include <string>
#include <string_view>
#include <vector>

/// The dynamic array of texts that SplitText gives.
using TStringArray = std::vector<std::string>;

/// The program's file version as "a.b.c.d"; empty text when the version query fails.
std::string GetVersionInfoString();
/// Splits `text` at `delimiter` into at most `limit` pieces (0: no limit).
TStringArray SplitText(std::string_view delimiter, std::string_view text, int limit);
/// The first three parts of a four-part version text; any other text unchanged.
std::string ShortVersion(std::string_view version);

namespace qv::version {

/// The record's file version as "a.b.c.d", each part a 16-bit word in decimal.
std::string FileVersionText(const FixedFileInfo& fixed);

}  // namespace qv::version
