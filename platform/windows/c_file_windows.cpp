#include "platform/c_file.h"

#include "platform/windows/files_support.h"
#include "platform/windows/wide_text.h"

namespace qv {

CFile OpenCFile(const std::string& path, const char* mode) {
    // The wide name reaches past MAX_PATH as the other file ports do; _wfopen sets errno.
    return CFile(::_wfopen(win::WidePath(path).c_str(), win::ToWide(mode).c_str()));
}

}  // namespace qv
