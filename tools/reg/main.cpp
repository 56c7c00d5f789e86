// `reg`: adds, queries and deletes registry values in this user's hive files, as the
// system's registry command does.

#include "tools/reg/reg_command.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

// The parse result decides the exit: help goes to stdout with 0, a syntax error to stderr with 1,
// and a command returns whatever Run gives.
int main(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));

    QTextStream out(stdout);
    QTextStream err(stderr);
    const qv::regtool::Parsed parsed = qv::regtool::ParseArguments(arguments);
    if (const auto* usage = std::get_if<qv::regtool::Usage>(&parsed)) {
        out << usage->text;
        return 0;
    }
    if (const auto* error = std::get_if<qv::regtool::SyntaxError>(&parsed)) {
        err << error->message << '\n';
        return 1;
    }
    QTextStream in(stdin);
    const auto confirm = [&](const QString& question) {
        out << question;
        // The question has no line end, so it is flushed before the program waits for input.
        out.flush();
        // At end of input readLine gives an empty string, which counts as no.
        const QString answer = in.readLine().trimmed().toLower();
        return answer == QStringLiteral("y") || answer == QStringLiteral("yes");
    };
    return qv::regtool::Run(std::get<qv::regtool::Command>(parsed), out, err, confirm);
}
