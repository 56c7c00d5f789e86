#pragma once
// A fresh folder of the test's own under the system's temporary folder, removed with all it
// holds when the test ends, and small helpers to put entries in it.

#include "platform/windows/wide_text.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace qv::test {

class FilesTempFolder {
  public:
    FilesTempFolder() {
        std::wstring base(MAX_PATH + 1, L'\0');
        base.resize(::GetTempPathW(static_cast<DWORD>(base.size()), base.data()));
        static int made = 0;
        path_ = std::filesystem::path(base) /
                (L"qv-files-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                 std::to_wstring(++made) + L"-" + std::to_wstring(::GetTickCount64()));
        std::filesystem::create_directories(path_);
    }
    ~FilesTempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(Long(path_), ignored);
    }
    FilesTempFolder(const FilesTempFolder&) = delete;
    FilesTempFolder& operator=(const FilesTempFolder&) = delete;

    /// The folder, UTF-8 with backslashes.
    std::string path() const { return win::FromWide(path_.wstring()); }
    /// `name` (UTF-8, may hold "/" or "\") in the folder.
    std::string file(const std::string& name) const { return path() + "\\" + name; }
    /// Writes `bytes` to `name` in the folder, folders on the way made.
    std::string write(const std::string& name, const std::string& bytes) const {
        const std::filesystem::path target = Long(path_ / win::ToWide(name));
        std::filesystem::create_directories(target.parent_path());
        std::ofstream(target, std::ios::binary) << bytes;
        return file(name);
    }
    /// Makes the folder `name` in the folder.
    std::string folder(const std::string& name) const {
        std::filesystem::create_directories(Long(path_ / win::ToWide(name)));
        return file(name);
    }

    /// `path` with the prefix that lifts MAX_PATH, for the fixture's own use.
    static std::filesystem::path Long(const std::filesystem::path& path) {
        std::wstring text = std::filesystem::absolute(path).wstring();
        for (wchar_t& c : text) {
            if (c == L'/') c = L'\\';
        }
        return text.starts_with(L"\\\\?\\") ? text : L"\\\\?\\" + text;
    }

    /// The bytes of `path` (UTF-8), or "(missing)".
    static std::string Read(const std::string& path) {
        std::ifstream in(Long(win::ToWide(path)), std::ios::binary);
        if (!in) return "(missing)";
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

  private:
    std::filesystem::path path_;
};

}  // namespace qv::test
