#include "platform/marking_tool.h"

#include "platform/elevation_rules.h"
#include "platform/program_folder.h"

namespace qv::marking {

std::string ToolPath() {
    // The reg tool shipped beside this program writes the hive file this program reads.
    return app::ProgramFolder() + "/reg";
}

std::vector<std::string> ToolArguments(std::string_view folder, std::string_view fileName) {
    return elevation::MarkingArguments(folder, fileName);
}

bool SystemElevatesMarkedPrograms() {
    // Nothing here reads the marks but this program: an elevation helper starts a marked one.
    return false;
}

}  // namespace qv::marking
