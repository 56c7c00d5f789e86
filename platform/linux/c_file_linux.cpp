/*
 * Opens a file with fopen and wraps the result, null on failure.
 */
#include "platform/c_file.h"

namespace qv {

CFile OpenCFile(const std::string& path, const char* mode) {
    return CFile(std::fopen(path.c_str(), mode));
}

}  // namespace qv
