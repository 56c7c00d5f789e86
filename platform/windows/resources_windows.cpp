// The resource compiler stores names and custom types in capitals and FindResourceW compares
// them so, which makes the lookup case-blind.

#include "platform/resources.h"

#include "platform/error.h"
#include "platform/windows/system_error_text.h"
#include "platform/windows/unique_handle.h"
#include "platform/windows/wide_text.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <memory>
#include <type_traits>

namespace qv::resources {
namespace {

// The types the resource compiler knows by number; any other type is stored by its name.
struct KnownType {
    std::wstring_view name;
    const wchar_t* id;
};
const KnownType kKnownTypes[] = {
    {L"RCDATA", RT_RCDATA},
    {L"VERSION", RT_VERSION},
    {L"FONT", RT_FONT},
};

// A type or name as FindResourceW takes it: "#<number>" for a number, the text otherwise.
struct ResourceId {
    std::wstring text;
    const wchar_t* id;
};

ResourceId TypeId(const std::string& type) {
    std::wstring wide = win::ToWide(type);
    for (wchar_t& c : wide) c = static_cast<wchar_t>(std::towupper(c));
    for (const KnownType& known : kKnownTypes) {
        if (wide == known.name) return {std::wstring(), known.id};
    }
    return {std::move(wide), nullptr};
}

ResourceId NameId(const std::string& name) {
    const bool number = !name.empty() && name.size() <= 5 &&
                        name.find_first_not_of("0123456789") == std::string::npos;
    return {(number ? L"#" : L"") + win::ToWide(name), nullptr};
}

const wchar_t* Pointer(const ResourceId& id) {
    return id.id != nullptr ? id.id : id.text.c_str();
}

std::optional<std::string_view> Lookup(const std::string& type, const std::string& name) {
    const ResourceId typeId = TypeId(type);
    const ResourceId nameId = NameId(name);
    const HMODULE module = ::GetModuleHandleW(nullptr);
    // Resources of the program's image are neither freed nor unloaded while it runs: the
    // pointer LockResource gives stays valid to its end.
    HRSRC found = ::FindResourceW(module, Pointer(nameId), Pointer(typeId));
    if (found == nullptr) return std::nullopt;
    HGLOBAL loaded = ::LoadResource(module, found);
    const void* data = loaded == nullptr ? nullptr : ::LockResource(loaded);
    if (data == nullptr) return std::nullopt;
    return std::string_view(static_cast<const char*>(data), ::SizeofResource(module, found));
}

BOOL CALLBACK CollectName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR names) {
    auto& list = *reinterpret_cast<std::vector<std::string>*>(names);
    if (IS_INTRESOURCE(name)) {
        list.push_back(std::to_string(reinterpret_cast<ULONG_PTR>(name)));
    } else {
        list.push_back(win::FromWide(name));
    }
    return TRUE;
}

// The wording the user is shown, as on Linux: "Cannot create file "PATH". System text".
Exception Failure(const char* what, const std::wstring& shownPath, DWORD error) {
    return Exception(ErrorKind::Os, std::string(what) + " \"" + win::FromWide(shownPath) + "\". " +
                                        win::SystemErrorText(error, win::FullStop::Kept));
}

std::wstring FullPath(const std::wstring& path) {
    std::wstring full(MAX_PATH, L'\0');
    DWORD length =
        ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length > full.size()) {
        full.resize(length);
        length = ::GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
    }
    if (length == 0) return path;
    full.resize(length);
    return full;
}

}  // namespace

std::optional<std::string> Find(const std::string& type, const std::string& name) {
    const auto bytes = Lookup(type, name);
    if (!bytes) return std::nullopt;
    return std::string(*bytes);
}

std::optional<std::string_view> View(const std::string& type, const std::string& name) {
    return Lookup(type, name);
}

std::vector<std::string> Names(const std::string& type) {
    std::vector<std::string> names;
    const ResourceId typeId = TypeId(type);
    ::EnumResourceNamesW(::GetModuleHandleW(nullptr), Pointer(typeId), CollectName,
                         reinterpret_cast<LONG_PTR>(&names));
    return names;
}

void SaveToFile(const std::string& type, const std::string& name, const std::string& fileName) {
    const std::optional<std::string_view> content = View(type, name);
    if (!content) throw Exception(ErrorKind::Resource, "Resource " + name + " not found");
    // A failed write must leave no stump: later runs judge the file by its presence alone.
    const std::wstring path = win::ToWide(fileName);
    const std::wstring shown = FullPath(path);
    const std::wstring temporary = path + L"." + std::to_wstring(::GetCurrentProcessId()) + L"." +
                                   std::to_wstring(::GetTickCount64()) + L".part";
    win::UniqueHandle file(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) throw Failure("Cannot create file", shown, ::GetLastError());
    const auto fail = [&](const char* what) {
        const DWORD error = ::GetLastError();
        file.reset();
        ::DeleteFileW(temporary.c_str());
        return Failure(what, shown, error);
    };
    std::string_view rest = *content;
    while (!rest.empty()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 1u << 20));
        if (!::WriteFile(file.get(), rest.data(), chunk, &written, nullptr) || written == 0) {
            throw fail("Cannot write file");
        }
        rest.remove_prefix(written);
    }
    if (!::FlushFileBuffers(file.get())) throw fail("Cannot write file");
    file.reset();
    if (!::MoveFileExW(temporary.c_str(), path.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        throw fail("Cannot create file");
    }
}

}  // namespace qv::resources
