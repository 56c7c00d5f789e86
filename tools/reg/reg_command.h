#pragma once
// The `reg` tool's command line and its operations over the hive files. Arguments arrive as
// an argument vector: quotes inside a value are data, never syntax.

#include "platform/registry.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

namespace qv::regtool {

enum class Operation { Add, Query, Delete };

/// One parsed command.
struct Command {
    Operation operation = Operation::Query;
    registry::Root root = registry::Root::CurrentUser;
    QString keyPath;                   ///< below the root; empty for the root itself
    std::optional<QString> valueName;  ///< empty text names the default value
    QString data;
    std::uint32_t kind = registry::RegSz;
    bool force = false;

    friend bool operator==(const Command&, const Command&) = default;
};

/// A request for help: the text to print.
struct Usage {
    QString text;
};

/// Arguments that make no command: the message for stderr.
struct SyntaxError {
    QString message;
};

using Parsed = std::variant<Command, Usage, SyntaxError>;

/// Reads the arguments that follow the program name.
Parsed ParseArguments(const QStringList& arguments);

/// Asks a yes/no question; true for yes.
using Confirm = std::function<bool(const QString& question)>;

/// Carries out `command`; results go to `out`, errors to `err`. Gives the exit code.
int Run(const Command& command, QTextStream& out, QTextStream& err, const Confirm& confirm);

/// A value's data as `reg query` shows it.
QString DisplayData(const registry::HiveValue& value);

/// The name `reg query` shows for a value kind ("REG_SZ").
QString KindName(std::uint32_t kind);

}  // namespace qv::regtool
