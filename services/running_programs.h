#pragma once
// The programs of this user's game in this folder: found in the process table, ended, started.

#include <string>

namespace qv::running_programs {

/// True when this user runs `exeFileName` from this folder. Throws qv::Exception when the
/// process table cannot be taken.
bool ProgramRuns(const std::string& exeFileName);

/// Ends every copy of `exeFileName` that ProgramRuns would count and waits, within one limit,
/// for them to be gone; 1 when the last one asked to end did, otherwise 0.
int EndProgram(const std::string& exeFileName);

/// Starts `program` with `parameters` split as a command line does, elevated when it is marked
/// to run so and an elevation helper is there; 0 when it could not be started.
int StartProgram(const std::string& program, const std::string& parameters);

}  // namespace qv::running_programs
