#include "platform/file_mode.h"

namespace qv {

void SetNewProgramMode(std::intptr_t) {
    // Windows keeps no execute permission to grant: a downloaded program runs by its name's
    // ending, and the file keeps the folder's inherited access rights like any new file.
}

}  // namespace qv
