// The version record as the program's Qt resources carry it.

#include "platform/error.h"
#include "platform/resources.h"
#include "platform/version_record.h"

namespace qv::version {

std::string LoadVersionResource() {
    const auto bytes = resources::Find(QStringLiteral("VERSION"), QStringLiteral("1"));
    if (!bytes) {
        throw Exception(ErrorKind::Resource, "Resource 1 of type VERSION not found");
    }
    return std::string(bytes->constData(), static_cast<std::size_t>(bytes->size()));
}

}  // namespace qv::version
