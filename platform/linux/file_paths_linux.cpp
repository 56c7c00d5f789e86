#include "platform/file_paths.h"

#include "platform/linux/qt_text.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace qv::file_paths {

std::string AbsolutePath(const std::string& path) {
    if (!path.empty() && path.front() == '/') return path;
    // The working folder's own bytes: a name that is not UTF-8 (an older system's Latin-1, say)
    // would not survive a trip through text, and the path built from it would name nothing.
    const std::unique_ptr<char, decltype(&std::free)> working(::getcwd(nullptr, 0), &std::free);
    std::string absolute = working ? std::string(working.get()) : std::string(".");
    if (path.empty()) return absolute;
    if (!absolute.empty() && absolute.back() != '/') absolute += '/';
    return absolute + path;
}

std::string NativeForm(const std::string& path) {
    return ToUtf8(QDir::toNativeSeparators(
        QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())))));
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsFile(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsExecutableFile(const std::string& path) {
    // access alone would take a folder, which may be entered but not run.
    return IsFile(path) && ::access(path.c_str(), X_OK) == 0;
}

bool IsWritable(const std::string& path) {
    return ::access(path.c_str(), W_OK) == 0;
}

bool RemoveFile(const std::string& path) {
    return !path.empty() && ::unlink(path.c_str()) == 0;
}

}  // namespace qv::file_paths
