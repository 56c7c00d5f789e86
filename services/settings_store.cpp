#include "services/settings_store.h"

#include "platform/registry.h"
#include "platform/registry_value.h"

#include <optional>
#include <string>

namespace qv::settings {

std::string TextOfValue(std::uint32_t kind, std::string_view data) {
    // A value of another kind would fail every run the same way, and no update would ever come:
    // it stands for none, and the next write replaces it with text.
    if (data.empty() || (kind != registry::RegSz && kind != registry::RegExpandSz)) return {};
    return registry::TextFromData(data);
}

void WriteSetting(const std::string& path, const std::string& value) {
    registry::SetValueCreatingKey(registry::Root::CurrentUser, kSettingsKeyPath, path,
                                  registry::RegSz, registry::TextToData(value));
}

std::string ReadSetting(const std::string& path) {
    const std::optional<registry::HiveValue> value =
        registry::QueryValueCreatingKey(registry::Root::CurrentUser, kSettingsKeyPath, path);
    return value ? TextOfValue(value->kind, value->data) : std::string();
}

void SetAsideDamagedSettings() {
    registry::SetAsideDamagedHive(registry::Root::CurrentUser);
}

}  // namespace qv::settings
