#include "platform/error.h"

#include <cstring>

namespace qv {

Exception OsError(int err, std::string_view context) {
    // strerror's buffer is static; copy it at once.
    std::string text = std::strerror(err);
    if (context.empty()) return Exception(ErrorKind::Os, std::move(text));
    std::string message(context);
    message += ": ";
    message += text;
    return Exception(ErrorKind::Os, std::move(message));
}

}  // namespace qv
