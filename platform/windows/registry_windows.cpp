// Every call opens its key and lets go of it before returning, so that another program's
// change (reg.exe writing a mark, say) is seen at the next call.

#include "platform/registry.h"

#include "platform/error.h"
#include "platform/windows/system_error_text.h"
#include "platform/windows/wide_text.h"

#include <windows.h>

#include <shlobj.h>

#include <iterator>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace qv::registry {
namespace {

struct KeyCloser {
    void operator()(HKEY key) const { RegCloseKey(key); }
};
// Only keys this program opened: the root keys are the system's and are never closed.
using OpenKey = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

struct TaskMemoryFree {
    void operator()(wchar_t* text) const { CoTaskMemFree(text); }
};

HKEY RootKey(Root) {
    return HKEY_CURRENT_USER;
}

std::string KeyName(Root root, std::string_view path) {
    return RootName(root) + "\\" + std::string(path);
}

// The one place where a registry status becomes the program's error: "context: system text".
Exception RegistryError(LSTATUS status, const std::string& context) {
    std::string message = win::SystemErrorText(DWORD(status), win::FullStop::Dropped);
    if (message.empty()) message = "system error " + std::to_string(status);
    return Exception(ErrorKind::Os, context + ": " + message);
}

// The key at `path`, or nullopt when there is none.
std::optional<OpenKey> OpenExisting(Root root, std::string_view path, REGSAM access) {
    HKEY key = nullptr;
    const LSTATUS status = RegOpenKeyExW(RootKey(root), win::ToWide(path).c_str(), 0, access, &key);
    if (status == ERROR_FILE_NOT_FOUND) return std::nullopt;
    if (status != ERROR_SUCCESS) throw RegistryError(status, KeyName(root, path));
    return OpenKey(key);
}

// The key at `path`, created with its missing ancestors when absent.
OpenKey OpenCreating(Root root, std::string_view path, REGSAM access) {
    HKEY key = nullptr;
    const LSTATUS status = RegCreateKeyExW(RootKey(root), win::ToWide(path).c_str(), 0, nullptr,
                                           REG_OPTION_NON_VOLATILE, access, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) throw RegistryError(status, KeyName(root, path));
    return OpenKey(key);
}

std::optional<HiveValue> Query(HKEY key, const std::string& keyName, std::string_view name) {
    const std::wstring wideName = win::ToWide(name);
    for (;;) {
        DWORD kind = 0;
        DWORD size = 0;
        LSTATUS status = RegQueryValueExW(key, wideName.c_str(), nullptr, &kind, nullptr, &size);
        if (status == ERROR_FILE_NOT_FOUND) return std::nullopt;
        if (status != ERROR_SUCCESS) {
            throw RegistryError(status, keyName + "\\" + std::string(name));
        }
        std::string data(size, '\0');
        status = RegQueryValueExW(key, wideName.c_str(), nullptr, &kind,
                                  reinterpret_cast<BYTE*>(data.data()), &size);
        // Another program made the value longer between the two reads: read it again.
        if (status == ERROR_MORE_DATA) continue;
        if (status == ERROR_FILE_NOT_FOUND) return std::nullopt;
        if (status != ERROR_SUCCESS) {
            throw RegistryError(status, keyName + "\\" + std::string(name));
        }
        data.resize(size);
        // The registry compares names regardless of case; the name asked for stands for the
        // stored one.
        return HiveValue{std::string(name), kind, std::move(data)};
    }
}

void Set(HKEY key, const std::string& keyName, std::string_view name, std::uint32_t kind,
         const std::string& data) {
    const LSTATUS status =
        RegSetValueExW(key, win::ToWide(name).c_str(), 0, kind,
                       reinterpret_cast<const BYTE*>(data.data()), DWORD(data.size()));
    if (status != ERROR_SUCCESS) throw RegistryError(status, keyName + "\\" + std::string(name));
}

}  // namespace

std::string RootName(Root) {
    return "HKEY_CURRENT_USER";
}

std::string HiveFilePath(Root) {
    // The file the system loads the current user's hive from. Nothing here reads or writes it:
    // the registry's functions do; it only names where this user's settings live.
    wchar_t* profile = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &profile);
    const std::unique_ptr<wchar_t, TaskMemoryFree> owner(profile);
    if (FAILED(result) || !profile) {
        throw Exception(ErrorKind::Os, "the user's profile folder cannot be named");
    }
    return win::FromWide(profile) + "\\NTUSER.DAT";
}

std::optional<std::string> SetAsideDamagedHive(Root) {
    // The system's registry is never a file this program parses, so it never fails to parse:
    // there is nothing to set aside, and no access failure here is ErrorKind::Format.
    return std::nullopt;
}

std::optional<HiveValue> QueryValueCreatingKey(Root root, std::string_view path,
                                               std::string_view name) {
    const OpenKey key = OpenCreating(root, path, KEY_QUERY_VALUE);
    return Query(key.get(), KeyName(root, path), name);
}

void SetValueCreatingKey(Root root, std::string_view path, std::string_view name,
                         std::uint32_t kind, std::string data) {
    const OpenKey key = OpenCreating(root, path, KEY_SET_VALUE);
    Set(key.get(), KeyName(root, path), name, kind, data);
}

std::optional<Key> Key::Open(Root root, std::string_view path, bool create) {
    if (create) {
        OpenCreating(root, path, KEY_QUERY_VALUE);
    } else if (!OpenExisting(root, path, KEY_QUERY_VALUE)) {
        return std::nullopt;
    }
    return Key(root, std::string(path));
}

std::optional<HiveValue> Key::QueryValue(std::string_view name) const {
    const std::optional<OpenKey> key = OpenExisting(root_, path_, KEY_QUERY_VALUE);
    if (!key) return std::nullopt;
    return Query(key->get(), KeyName(root_, path_), name);
}

void Key::SetValue(std::string_view name, std::uint32_t kind, std::string data) const {
    // As in the hive, a key deleted since it was opened comes back with the value.
    const OpenKey key = OpenCreating(root_, path_, KEY_SET_VALUE);
    Set(key.get(), KeyName(root_, path_), name, kind, data);
}

bool Key::DeleteValue(std::string_view name) const {
    const std::optional<OpenKey> key = OpenExisting(root_, path_, KEY_SET_VALUE);
    if (!key) return false;
    const LSTATUS status = RegDeleteValueW(key->get(), win::ToWide(name).c_str());
    if (status == ERROR_FILE_NOT_FOUND) return false;
    if (status != ERROR_SUCCESS) {
        throw RegistryError(status, KeyName(root_, path_) + "\\" + std::string(name));
    }
    return true;
}

}  // namespace qv::registry
