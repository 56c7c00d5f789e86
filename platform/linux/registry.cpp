/*
 * Keeps per-user settings as registry-like keys and values in one hive text file, whose place
 * comes from XDG_CONFIG_HOME or HOME. Reads load the hive anew through LoadHive, while changes go
 * through UpdateHive with a callback that edits the hive it is handed and returns whether it
 * changed anything. A Key works from its root and path, not from loaded data, so its calls see the
 * file as it is at that moment.
 */
#include "platform/registry.h"

#include "platform/environment.h"
#include "platform/error.h"
#include "platform/hive_file.h"
#include "platform/linux/clean_path.h"

namespace qv::registry {

std::string RootName(Root) {
    return "HKEY_CURRENT_USER";
}

std::string HiveFolder(std::string_view xdgConfigHome, std::string_view home) {
    // A relative XDG_CONFIG_HOME counts as unset: an empty one with home "/home/u" gives
    // "/home/u/.config/qvlauncher".
    const std::string base = xdgConfigHome.starts_with('/') ? std::string(xdgConfigHome)
                                                            : std::string(home) + "/.config";
    return path::CleanPath(base + "/qvlauncher");
}

std::string HiveFilePath(Root) {
    // A home that is not set, or set empty, is the root folder, as for every program of the
    // desktop.
    const std::string home = environment::Variable("HOME").value_or("");
    return HiveFolder(environment::Variable("XDG_CONFIG_HOME").value_or(""),
                      home.empty() ? std::string("/") : path::CleanPath(home)) +
           "/hkcu.reg";
}

std::optional<std::string> SetAsideDamagedHive(Root root) {
    // Three arguments select another overload, so this does not call itself.
    return SetAsideDamagedHive(HiveFilePath(root), RootName(root),
                               std::chrono::system_clock::now());
}

std::optional<std::pair<Root, std::string>> ParseKeyName(std::string_view name) {
    const std::size_t slash = name.find('\\');
    // Without a backslash `slash` is npos and the whole name is the root; the path is then empty,
    // which means the root key itself. "HKCU\Software\App" gives "Software\App".
    const std::string_view rootText = name.substr(0, slash);
    if (!SameName(rootText, "HKCU") && !SameName(rootText, RootName(Root::CurrentUser))) {
        return std::nullopt;
    }
    const auto path = NormalizeKeyPath(slash == std::string_view::npos ? std::string_view()
                                                                       : name.substr(slash + 1));
    // An empty level inside the path, as in "HKCU\a\\b", is refused.
    if (!path) return std::nullopt;
    return std::pair{Root::CurrentUser, *path};
}

std::optional<HiveValue> QueryValueCreatingKey(Root root, std::string_view path,
                                               std::string_view name) {
    const std::string file = HiveFilePath(root);
    const Hive hive = LoadHive(file, RootName(root));
    if (const HiveKey* key = hive.FindKey(path)) {
        const HiveValue* value = key->FindValue(name);
        if (!value) return std::nullopt;
        // Returned as a copy, since `value` points into the local hive.
        return *value;
    }
    UpdateHive(file, RootName(root), [&](Hive& current) {
        bool created = false;
        // The key may have appeared since the load above; `created` then stays false.
        current.CreateKey(path, &created);
        return created;
    });
    return std::nullopt;
}

void SetValueCreatingKey(Root root, std::string_view path, std::string_view name,
                         std::uint32_t kind, std::string data) {
    UpdateHive(HiveFilePath(root), RootName(root), [&](Hive& hive) {
        hive.CreateKey(path).SetValue(HiveValue{std::string(name), kind, data});
        return true;
    });
}

std::optional<Key> Key::Open(Root root, std::string_view path, bool create) {
    const std::string file = HiveFilePath(root);
    // Letter case is ignored in the lookup, and the Key keeps the caller's spelling.
    if (LoadHive(file, RootName(root)).FindKey(path)) return Key(root, std::string(path));
    if (!create) return std::nullopt;
    UpdateHive(file, RootName(root), [&](Hive& hive) {
        bool created = false;
        hive.CreateKey(path, &created);
        return created;
    });
    return Key(root, std::string(path));
}

std::optional<HiveValue> Key::QueryValue(std::string_view name) const {
    const Hive hive = LoadHive(HiveFilePath(root_), RootName(root_));
    const HiveKey* key = hive.FindKey(path_);
    // A missing key and a missing value both end as nullopt.
    const HiveValue* value = key ? key->FindValue(name) : nullptr;
    if (!value) return std::nullopt;
    return *value;
}

void Key::SetValue(std::string_view name, std::uint32_t kind, std::string data) const {
    UpdateHive(HiveFilePath(root_), RootName(root_), [&](Hive& hive) {
        // Brings the key back, with its missing ancestors, if it was deleted after Open.
        hive.CreateKey(path_).SetValue(HiveValue{std::string(name), kind, data});
        return true;
    });
}

bool Key::DeleteValue(std::string_view name) const {
    bool deleted = false;
    UpdateHive(HiveFilePath(root_), RootName(root_), [&](Hive& hive) {
        // Looked up rather than created, so deleting from a missing key adds nothing.
        HiveKey* key = hive.FindKey(path_);
        deleted = key && key->DeleteValue(name);
        return deleted;
    });
    return deleted;
}

}  // namespace qv::registry
