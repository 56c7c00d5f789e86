#pragma once
// The tool that marks a program to run with administrator rights, and who honours the mark.
// A mark is a value of the Layers key (see platform/elevation_rules.h); the tool is a separate
// program, so that a mark is written the same way whoever's rights this program runs with.

#include <string>
#include <string_view>
#include <vector>

namespace qv::marking {

/// The absolute path of the tool that writes a mark: one at a fixed place, never one that the
/// search path or the working folder offers.
std::string ToolPath();

/// The tool's arguments that mark `fileName`, a program in `folder`, to run elevated, each one
/// argument whatever it holds. The value name is elevation::EntryName(folder, fileName).
std::vector<std::string> ToolArguments(std::string_view folder, std::string_view fileName);

/// True when the system itself asks for administrator rights as a marked program starts, so a
/// plain start of it is the elevated start and no elevation helper is ever used.
bool SystemElevatesMarkedPrograms();

}  // namespace qv::marking
