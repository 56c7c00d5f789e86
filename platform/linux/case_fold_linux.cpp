/*
 * Folds one code point by Qt's Unicode tables, whatever the locale.
 */
#include "platform/case_fold.h"

#include <QChar>

namespace qv::text {

char32_t CaseFolded(char32_t point) {
    return QChar::toCaseFolded(point);
}

}  // namespace qv::text
