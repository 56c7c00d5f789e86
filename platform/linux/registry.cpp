#include "platform/registry.h"

#include "platform/error.h"
#include "platform/hive_file.h"

#include <QDateTime>
#include <QDir>

namespace qv::registry {

QString RootName(Root) {
    return QStringLiteral("HKEY_CURRENT_USER");
}

QString HiveFolder(const QString& xdgConfigHome, const QString& home) {
    const QString base =
        QDir::isAbsolutePath(xdgConfigHome) ? xdgConfigHome : home + QStringLiteral("/.config");
    return QDir::cleanPath(base + QStringLiteral("/qvlauncher"));
}

QString HiveFilePath(Root) {
    return HiveFolder(qEnvironmentVariable("XDG_CONFIG_HOME"), QDir::homePath()) +
           QStringLiteral("/hkcu.reg");
}

std::optional<QString> SetAsideDamagedHive(Root root) {
    return SetAsideDamagedHive(HiveFilePath(root), RootName(root), QDateTime::currentDateTimeUtc());
}

std::optional<std::pair<Root, QString>> ParseKeyName(const QString& name) {
    const qsizetype slash = name.indexOf(u'\\');
    const QString rootText = slash < 0 ? name : name.left(slash);
    if (!SameName(rootText, QStringLiteral("HKCU")) &&
        !SameName(rootText, RootName(Root::CurrentUser))) {
        return std::nullopt;
    }
    const auto path = NormalizeKeyPath(slash < 0 ? QString() : name.mid(slash + 1));
    if (!path) return std::nullopt;
    return std::pair{Root::CurrentUser, *path};
}

std::optional<HiveValue> QueryValueCreatingKey(Root root, const QString& path,
                                               const QString& name) {
    const QString file = HiveFilePath(root);
    const Hive hive = LoadHive(file, RootName(root));
    if (const HiveKey* key = hive.FindKey(path)) {
        const HiveValue* value = key->FindValue(name);
        if (!value) return std::nullopt;
        return *value;
    }
    UpdateHive(file, RootName(root), [&](Hive& current) {
        bool created = false;
        current.CreateKey(path, &created);
        return created;
    });
    return std::nullopt;
}

void SetValueCreatingKey(Root root, const QString& path, const QString& name, std::uint32_t kind,
                         const QByteArray& data) {
    UpdateHive(HiveFilePath(root), RootName(root), [&](Hive& hive) {
        hive.CreateKey(path).SetValue(HiveValue{name, kind, data});
        return true;
    });
}

std::optional<Key> Key::Open(Root root, const QString& path, bool create) {
    const QString file = HiveFilePath(root);
    if (LoadHive(file, RootName(root)).FindKey(path)) return Key(root, path);
    if (!create) return std::nullopt;
    UpdateHive(file, RootName(root), [&](Hive& hive) {
        bool created = false;
        hive.CreateKey(path, &created);
        return created;
    });
    return Key(root, path);
}

std::optional<HiveValue> Key::QueryValue(const QString& name) const {
    const Hive hive = LoadHive(HiveFilePath(root_), RootName(root_));
    const HiveKey* key = hive.FindKey(path_);
    const HiveValue* value = key ? key->FindValue(name) : nullptr;
    if (!value) return std::nullopt;
    return *value;
}

void Key::SetValue(const QString& name, std::uint32_t kind, const QByteArray& data) const {
    UpdateHive(HiveFilePath(root_), RootName(root_), [&](Hive& hive) {
        hive.CreateKey(path_).SetValue(HiveValue{name, kind, data});
        return true;
    });
}

bool Key::DeleteValue(const QString& name) const {
    bool deleted = false;
    UpdateHive(HiveFilePath(root_), RootName(root_), [&](Hive& hive) {
        HiveKey* key = hive.FindKey(path_);
        deleted = key && key->DeleteValue(name);
        return deleted;
    });
    return deleted;
}

}  // namespace qv::registry
