#include "update/body_text.h"

#include <QByteArrayList>
#include <QStringDecoder>

namespace qv {
namespace {

QByteArray CharsetOf(const QByteArray& contentType) {
    for (const QByteArray& parameter : contentType.split(';')) {
        const QByteArray trimmed = parameter.trimmed();
        if (trimmed.size() > 8 && trimmed.left(8).toLower() == "charset=") {
            QByteArray value = trimmed.mid(8).trimmed();
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) {
                value = value.mid(1, value.size() - 2);
            }
            return value;
        }
    }
    return {};
}

}  // namespace

QString DecodeBody(const QByteArray& body, const QByteArray& contentType) {
    const QByteArray charset = CharsetOf(contentType);
    if (!charset.isEmpty()) {
        if (const auto encoding = QStringConverter::encodingForName(charset.constData())) {
            QStringDecoder decoder(*encoding);
            return decoder(body);
        }
    }
    return QString::fromLatin1(body);
}

}  // namespace qv
