#pragma once
// Files opened through the C library's streams, by a path in the system's bytes (UTF-8 on
// Windows, whose C library would take narrow names in the ANSI code page).

#include <cstdio>
#include <memory>
#include <string>

namespace qv {

struct CFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using CFile = std::unique_ptr<std::FILE, CFileCloser>;

/// Opens `path` as std::fopen does with `mode` ("rb", "wb", ...); empty, with errno set, when
/// it cannot.
CFile OpenCFile(const std::string& path, const char* mode);

}  // namespace qv
