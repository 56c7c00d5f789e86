#include "services/command_line_args.h"

namespace qv::process {

namespace {

bool IsSeparator(QChar c) {
    return c == u' ' || c == u'\t';
}

}  // namespace

QStringList SplitParameters(const QString& parameters) {
    QStringList arguments;
    const qsizetype n = parameters.size();
    qsizetype i = 0;
    while (i < n && IsSeparator(parameters[i])) ++i;
    if (i == n) return arguments;

    QString current;
    // `quotes` counts the quotes of the group under way: odd while inside a group. A third
    // quote in a row stands for a literal quote and starts the count again.
    int quotes = 0;
    int backslashes = 0;
    while (i < n) {
        const QChar c = parameters[i];
        if (IsSeparator(c) && quotes == 0) {
            arguments.append(current);
            current.clear();
            backslashes = 0;
            while (i < n && IsSeparator(parameters[i])) ++i;
            if (i == n) return arguments;
        } else if (c == u'\\') {
            current.append(c);
            ++backslashes;
            ++i;
        } else if (c == u'"') {
            // The backslashes just copied halve; an odd one out escapes this quote.
            current.chop(backslashes / 2);
            if (backslashes % 2 == 0) {
                ++quotes;
            } else {
                current.chop(1);
                current.append(u'"');
            }
            backslashes = 0;
            ++i;
            while (i < n && parameters[i] == u'"') {
                if (++quotes == 3) {
                    current.append(u'"');
                    quotes = 0;
                }
                ++i;
            }
            if (quotes == 2) quotes = 0;
        } else {
            current.append(c);
            backslashes = 0;
            ++i;
        }
    }
    arguments.append(current);
    return arguments;
}

}  // namespace qv::process
