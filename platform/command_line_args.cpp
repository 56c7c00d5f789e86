#include "platform/command_line_args.h"

#include <algorithm>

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

QString QuoteArgument(const QString& argument) {
    const bool plain =
        !argument.isEmpty() && std::none_of(argument.begin(), argument.end(), [](QChar c) {
            return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'"';
        });
    if (plain) return argument;
    QString quoted(u'"');
    qsizetype backslashes = 0;
    for (const QChar c : argument) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count only before a quote: there they are doubled, and one more escapes
        // the quote itself.
        const qsizetype copies = c == u'"' ? backslashes * 2 + 1 : backslashes;
        quoted.append(QString(copies, u'\\'));
        quoted.append(c);
        backslashes = 0;
    }
    // The closing quote must stay a quote, so trailing backslashes are doubled.
    quoted.append(QString(backslashes * 2, u'\\'));
    quoted.append(u'"');
    return quoted;
}

QString JoinArguments(const QStringList& arguments) {
    QStringList quoted;
    quoted.reserve(arguments.size());
    for (const QString& argument : arguments) quoted.append(QuoteArgument(argument));
    return quoted.join(u' ');
}

}  // namespace qv::process
