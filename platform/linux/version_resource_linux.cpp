// The version record as the program's Qt resources carry it.

#include "platform/error.h"
#include "platform/resources.h"
#include "platform/version_record.h"

namespace qv::version {

std::string LoadVersionResource() {
    auto bytes = resources::Find("VERSION", "1");
    if (!bytes) {
        throw Exception(ErrorKind::Resource, "Resource 1 of type VERSION not found");
    }
    return std::move(*bytes);
}

}  // namespace qv::version
