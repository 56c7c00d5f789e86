#pragma once
// The text of an answer's body, by the charset its Content-Type declares.

#include <QByteArray>
#include <QString>

namespace qv {

/// Decodes an answer's body by the charset its Content-Type declares: UTF-8 and the other
/// encodings Qt knows as named; none or an unknown one gives Latin-1, one byte per character.
QString DecodeBody(const QByteArray& body, const QByteArray& contentType);

}  // namespace qv
