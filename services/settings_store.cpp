#include "services/settings_store.h"

#include "platform/registry.h"
#include "platform/registry_value.h"

namespace qv::settings {

std::string TextOfValue(std::uint32_t kind, std::string_view data) {
    // A value of another kind would fail every run the same way, and no update would ever come:
    // it stands for none, and the next write replaces it with text.
    if (data.empty() || (kind != registry::RegSz && kind != registry::RegExpandSz)) return {};
    return registry::TextFromData(data);
}

}  // namespace qv::settings
