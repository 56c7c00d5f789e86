#pragma once
// The kept parts of downloads in the working folder and the records they are kept with: read,
// written and removed. What they mean is update/resume_rules.h's.

#include "update/resume_rules.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv::partial_files {

/// The record kept for `file` (a bare name in the working folder); nullopt when there is none
/// or it cannot be read as one.
std::optional<PartialRecord> ReadRecord(const std::string& file);
/// Writes the record for `file` in place of any other, synced; false when the folder refuses.
bool WriteRecord(const std::string& file, const PartialRecord& record);
/// Removes the record of `file`, and the part it names when `withPart`.
void RemoveRecord(const std::string& file, const std::optional<PartialRecord>& record,
                  bool withPart);
/// A file as the listing names it now.
struct ListedFile {
    std::string name;
    std::optional<std::int64_t> length;
    std::string sha256;  ///< lower-case hexadecimal; empty when none is listed
};
/// Removes the kept parts, and their records, that belong to no file in `listed` as it is
/// listed now: a part of a build the listing no longer names is of no use any more.
void RemoveUnlistedParts(const std::vector<ListedFile>& listed);

/// The text of the record file `name`; empty when it cannot be read (or is larger than any
/// record).
std::string RecordText(const std::string& name);

}  // namespace qv::partial_files
