#pragma once
// Turns a parameter text into separate arguments by the rules of Windows command lines, so a
// parameter text quoted for a Windows program splits into the same arguments here.

#include <QString>
#include <QStringList>

namespace qv::process {

/// Splits `parameters` into arguments as CommandLineToArgvW splits what follows the program
/// name: spaces and tabs separate; double quotes group and are dropped; 2n backslashes before a
/// quote give n backslashes and a grouping quote, 2n+1 give n backslashes and a literal quote;
/// backslashes elsewhere are kept; inside quotes, "" gives a literal quote and ends the group.
QStringList SplitParameters(const QString& parameters);

/// Quotes `argument` so that SplitParameters gives it back as exactly one argument, whatever
/// spaces, quotes or backslashes it holds. A text that needs no quoting is returned as it is.
QString QuoteArgument(const QString& argument);

/// The parameter text that SplitParameters turns back into `arguments`.
QString JoinArguments(const QStringList& arguments);

}  // namespace qv::process
