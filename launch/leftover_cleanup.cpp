#include "launch/leftover_cleanup.h"

#include "platform/file_entry.h"
#include "platform/file_paths.h"
#include "update/partial_files.h"
#include "update/resume_rules.h"

#include <string>
#include <utility>
#include <vector>

namespace qv::launch {

void RemoveLeftoverTemporaryFiles() {
    const std::vector<std::string> names = file_entry::NamesIn(".");
    std::vector<std::pair<std::string, std::string>> records;
    for (const std::string& name : names) {
        if (FileOfPartialRecord(name)) records.emplace_back(name, partial_files::RecordText(name));
    }
    // A folder of such a name is no file of ours; RemoveFile refuses it.
    for (const std::string& name : LeftoversToRemove(names, records)) file_paths::RemoveFile(name);
}

}  // namespace qv::launch
