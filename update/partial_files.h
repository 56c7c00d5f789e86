#pragma once
// The kept parts of downloads in the working folder and the records they are kept with: read,
// written and removed. What they mean is update/resume_rules.h's.

#include "update/resume_rules.h"
#include "update/update_plan.h"

#include <optional>
#include <span>
#include <string>

namespace qv::partial_files {

/// The record kept for `file` (a bare name in the working folder); nullopt when there is none
/// or it cannot be read as one.
std::optional<PartialRecord> ReadRecord(const std::string& file);
/// Writes the record for `file` in place of any other, synced; false when the folder refuses.
bool WriteRecord(const std::string& file, const PartialRecord& record);
/// Removes the record of `file`, and the part it names when `withPart`.
void RemoveRecord(const std::string& file, const std::optional<PartialRecord>& record,
                  bool withPart);
/// Removes the kept parts, and their records, that belong to no file in `listed` as it is
/// listed now: a part of a build the listing no longer names is of no use any more.
void RemoveUnlistedParts(std::span<const ListedFile> listed);

/// The text of the record file `name`; empty when it cannot be read (or is larger than any
/// record).
std::string RecordText(const std::string& name);

}  // namespace qv::partial_files
