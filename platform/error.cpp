#include "platform/error.h"

#include <cerrno>
#include <cstring>

namespace qv {

Exception OsError(int err, const QString& context) {
    // strerror's buffer is static; copy it at once.
    const QString text = QString::fromLocal8Bit(std::strerror(err));
    return Exception(ErrorKind::Os,
                     context.isEmpty() ? text : context + QStringLiteral(": ") + text);
}

}  // namespace qv
