// The form's process operations: whether a program runs, ending it, starting one.

#include "launch/qvlauncherhelper.h"
#include "services/running_programs.h"

#include <string>

bool Thelper::ProcessExists(const std::string& exeFileName) {
    return qv::running_programs::ProgramRuns(exeFileName);
}

int Thelper::KillProcess(const std::string& exeFileName) {
    return qv::running_programs::EndProgram(exeFileName);
}

int Thelper::RunApplication(const std::string& AExecutableFile, const std::string& AParameters,
                            [[maybe_unused]] int AShowOption) {
    // The show option only means something to a window system that honours start-up hints.
    return qv::running_programs::StartProgram(AExecutableFile, AParameters);
}
