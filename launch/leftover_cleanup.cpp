#include "launch/leftover_cleanup.h"

#include "platform/file_entry.h"
#include "platform/file_paths.h"
#include "update/leftover_files.h"

#include <string>

namespace qv::launch {

void RemoveLeftoverTemporaryFiles() {
    for (const std::string& name : file_entry::NamesIn(".")) {
        // A folder of such a name is no file of ours; RemoveFile refuses it.
        if (IsLeftoverTemporaryName(name)) file_paths::RemoveFile(name);
    }
}

}  // namespace qv::launch
