// Reads a shortcut (.lnk) the way the shell does when the player opens it, through IShellLinkW,
// and prints its target on the first line and its working folder on the second (UTF-8).
// Usage: qv_shortcut_info SHORTCUT   Exit code: 0, or 1 when the shortcut cannot be read.

#include "platform/windows/wide_text.h"

#include <windows.h>

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

struct ComRelease {
    void operator()(IUnknown* object) const { object->Release(); }
};
template <typename T>
using ComPtr = std::unique_ptr<T, ComRelease>;

struct ComApartment {
    ComApartment() : ok(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComApartment() {
        if (ok) ::CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    bool ok;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 1;
    const ComApartment apartment;
    if (!apartment.ok) return 1;
    IShellLinkW* rawLink = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  reinterpret_cast<void**>(&rawLink)))) {
        return 1;
    }
    const ComPtr<IShellLinkW> link(rawLink);
    IPersistFile* rawFile = nullptr;
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&rawFile)))) {
        return 1;
    }
    const ComPtr<IPersistFile> file(rawFile);
    if (FAILED(file->Load(argv[1], STGM_READ))) return 1;
    std::wstring target(32768, L'\0');
    if (FAILED(link->GetPath(target.data(), static_cast<int>(target.size()), nullptr, 0))) {
        return 1;
    }
    std::wstring folder(32768, L'\0');
    if (FAILED(link->GetWorkingDirectory(folder.data(), static_cast<int>(folder.size())))) {
        return 1;
    }
    target.resize(target.find(L'\0'));
    folder.resize(folder.find(L'\0'));
    std::printf("%s\n%s\n", qv::win::FromWide(target).c_str(), qv::win::FromWide(folder).c_str());
    return 0;
}
