#include "platform/program_folder.h"

#include "platform/linux/qt_text.h"

#include <QCoreApplication>

namespace qv::app {

std::string ProgramFolder() {
    // Qt reads the link of /proc/self/exe once the application object exists, so a program
    // started through a link of another name still finds its own folder.
    return ToUtf8(QCoreApplication::applicationDirPath());
}

}  // namespace qv::app
