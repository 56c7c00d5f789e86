/*
 * Turns an argument list into a Command and carries it out on a hive file. ParseArguments checks
 * the arguments alone and touches no file; Run then hands the Command to RunAdd, RunQuery or
 * RunDelete. Queries read a hive from Load, while changes are made in a callback given to Update,
 * on the hive passed to it and not on an earlier copy. An Exception thrown on the way is caught in
 * Run, which prints it and returns 1.
 */
#include "tools/reg/reg_command.h"

#include "platform/error.h"
#include "platform/hive_file.h"
#include "platform/linux/qt_text.h"

#include <QtEndian>

#include <string>
#include <string_view>
#include <vector>

namespace qv::regtool {
namespace {

using registry::Hive;
using registry::HiveKey;
using registry::HiveValue;

const QString kSuccess = QStringLiteral("The operation completed successfully.");
const QString kNotFound =
    QStringLiteral("ERROR: The system was unable to find the specified registry key or value.");

const QString kMainUsage = QStringLiteral(
    "REG Operation [Parameter List]\n"
    "\n"
    "  Operation  [ QUERY | ADD | DELETE ]\n"
    "\n"
    "Return Code:\n"
    "\n"
    "  0 - Successful\n"
    "  1 - Failed\n"
    "\n"
    "For help on a specific operation type:\n"
    "\n"
    "  REG Operation /?\n"
    "\n"
    "HKEY_CURRENT_USER lives in $XDG_CONFIG_HOME/qvlauncher/hkcu.reg\n"
    "(~/.config/qvlauncher/hkcu.reg when XDG_CONFIG_HOME is not set).\n");

// Part of the three usage texts below. It must stay above them, because objects at namespace scope
// are initialised in the order they are defined.
const QString kKeyHelp = QStringLiteral(
    "  KeyName  ROOTKEY\\SubKey\n"
    "    ROOTKEY  [ HKCU | HKEY_CURRENT_USER ]\n"
    "    SubKey   The full name of a registry key under the selected ROOTKEY.\n");

const QString kAddUsage =
    QStringLiteral(
        "REG ADD KeyName [/v ValueName | /ve] [/t Type] [/d Data] [/f]\n"
        "\n") +
    kKeyHelp +
    QStringLiteral(
        "\n"
        "  /v       The value name, under the selected Key, to add.\n"
        "  /ve      Adds an empty value name (Default) for the key.\n"
        "  /t       RegKey data types\n"
        "           [ REG_SZ | REG_EXPAND_SZ | REG_DWORD ]\n"
        "           If omitted, REG_SZ is assumed.\n"
        "  /d       The data to assign to the registry ValueName being added.\n"
        "           REG_DWORD data is decimal, or hexadecimal with a 0x prefix.\n"
        "  /f       Force overwriting the existing registry entry without prompt.\n"
        "\n"
        "Examples:\n"
        "\n"
        "  REG ADD HKCU\\SOFTWARE\\QVRealm /v GameLang /d cn /f\n");

const QString kQueryUsage =
    QStringLiteral(
        "REG QUERY KeyName [/v ValueName | /ve]\n"
        "\n") +
    kKeyHelp +
    QStringLiteral(
        "\n"
        "  /v       Queries for a specific registry key value.\n"
        "           If omitted, all values and subkeys of the key are shown.\n"
        "  /ve      Queries for the default value or empty value name (Default).\n"
        "\n"
        "Examples:\n"
        "\n"
        "  REG QUERY HKCU\\SOFTWARE\\QVRealm /v ServerApi\n");

const QString kDeleteUsage =
    QStringLiteral(
        "REG DELETE KeyName [/v ValueName | /ve] [/f]\n"
        "\n") +
    kKeyHelp +
    QStringLiteral(
        "\n"
        "  /v       The value name, under the selected Key, to delete.\n"
        "           If omitted, the key is deleted with all its subkeys and values.\n"
        "  /ve      Deletes the value of empty value name (Default).\n"
        "  /f       Forces the deletion without prompt.\n"
        "\n"
        "Examples:\n"
        "\n"
        "  REG DELETE HKCU\\SOFTWARE\\QVRealm /v ServerApi /f\n");

QString UsageOf(Operation operation) {
    switch (operation) {
        case Operation::Add:
            return kAddUsage;
        case Operation::Query:
            return kQueryUsage;
        case Operation::Delete:
            return kDeleteUsage;
    }
    return kMainUsage;
}

QString OperationWord(Operation operation) {
    switch (operation) {
        case Operation::Add:
            return QStringLiteral("ADD");
        case Operation::Query:
            return QStringLiteral("QUERY");
        case Operation::Delete:
            return QStringLiteral("DELETE");
    }
    return QString();
}

// usageHint is the command to ask for help on, such as "REG ADD". Both texts go into one arg call,
// so a %1 or %2 typed by the user and quoted in reason is not filled in.
SyntaxError Invalid(const QString& reason, const QString& usageHint) {
    return SyntaxError{
        QStringLiteral("ERROR: %1\nType \"%2 /?\" for usage.").arg(reason, usageHint)};
}

bool IsHelp(const QString& argument) {
    return argument == QStringLiteral("/?") || argument == QStringLiteral("-?");
}

/// The switch name of `argument` in lower case ("/V" and "-v" give "v"), or empty text.
QString SwitchName(const QString& argument) {
    if (argument.size() < 2 || (argument.at(0) != u'/' && argument.at(0) != u'-')) return QString();
    return argument.mid(1).toLower();
}

// Knows only the types that REG ADD can write; KindName covers more, since a query may meet types
// that this tool did not store.
std::optional<std::uint32_t> KindFromName(const QString& name) {
    if (name.compare(QStringLiteral("REG_SZ"), Qt::CaseInsensitive) == 0) return registry::RegSz;
    if (name.compare(QStringLiteral("REG_EXPAND_SZ"), Qt::CaseInsensitive) == 0) {
        return registry::RegExpandSz;
    }
    if (name.compare(QStringLiteral("REG_DWORD"), Qt::CaseInsensitive) == 0)
        return registry::RegDword;
    return std::nullopt;
}

std::optional<std::uint32_t> DwordFromText(const QString& text) {
    bool ok = false;
    // Only the prefix selects hexadecimal: "0x10" is 16, while "010" is decimal 10.
    const bool hex = text.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive);
    const QString digits = hex ? text.mid(2) : text;
    // toULongLong would also take a sign or spaces; a number here is digits only.
    for (QChar c : digits) {
        if (!(c.isDigit() || (hex && QStringLiteral("abcdefABCDEF").contains(c))))
            return std::nullopt;
    }
    const qulonglong number = digits.toULongLong(&ok, hex ? 16 : 10);
    // A bare "0x" leaves no digits and fails the conversion. 4294967295 is the largest number
    // taken; 4294967296 does not fit 32 bits and is refused, not cut down.
    if (!ok || number > 0xFFFFFFFFull) return std::nullopt;
    return std::uint32_t(number);
}

QString FullKeyName(const Command& command) {
    const QString root = ToQString(registry::RootName(command.root));
    return command.keyPath.isEmpty() ? root : root + u'\\' + command.keyPath;
}

std::string HivePath(const Command& command) {
    return registry::HiveFilePath(command.root);
}

Hive Load(const Command& command) {
    return registry::LoadHive(HivePath(command), registry::RootName(command.root));
}

void Update(const Command& command, const std::function<bool(Hive&)>& change) {
    registry::UpdateHive(HivePath(command), registry::RootName(command.root), change);
}

// A format error also comes from a name that cannot be stored; only one of the file is damage.
bool IsDamaged(const Command& command) {
    try {
        Load(command);
        return false;
    } catch (const Exception& e) {
        // Another kind of failure, such as a file that can no longer be read, does not count as
        // damage, and Run then prints the first error plainly.
        return e.kind() == ErrorKind::Format;
    }
}

QString ValueLine(const HiveValue& value) {
    const QString name = value.name.empty() ? QStringLiteral("(Default)") : ToQString(value.name);
    // One arg call fills all three places in a single pass, so a value whose name contains %2 or
    // %3 is shown as it is.
    return QStringLiteral("    %1    %2    %3").arg(name, KindName(value.kind), DisplayData(value));
}

// Builds the stored bytes first, so bad data is refused before the hive is read or a question
// asked. Without a value name it only makes sure that the key exists.
int RunAdd(const Command& command, QTextStream& out, QTextStream& err, const Confirm& confirm) {
    std::string data;
    if (command.kind == registry::RegDword) {
        // REG_DWORD without /d stores 0.
        const auto number =
            command.data.isEmpty() ? std::optional<std::uint32_t>(0) : DwordFromText(command.data);
        if (!number) {
            err << "ERROR: Invalid value for REG_DWORD data: \"" << command.data << "\".\n";
            return 1;
        }
        // Four bytes, lowest first: 258 is 0x102 and becomes 02 01 00 00.
        data.resize(4);
        qToLittleEndian(*number, data.data());
    } else {
        // The kind is REG_SZ or REG_EXPAND_SZ here, as ParseArguments lets no other through, and
        // both are stored as text.
        data = registry::TextToData(ToUtf8(command.data));
    }
    // Creating a key overwrites nothing, so the question is asked only when a value is named.
    if (command.valueName && !command.force) {
        const Hive hive = Load(command);
        const HiveKey* key = hive.FindKey(ToUtf8(command.keyPath));
        if (key && key->FindValue(ToUtf8(*command.valueName))) {
            const QString shown =
                command.valueName->isEmpty() ? QStringLiteral("(Default)") : *command.valueName;
            if (!confirm(QStringLiteral("Value %1 exists, overwrite(Yes/No)? ").arg(shown))) {
                out << "The operation was cancelled by the user.\n";
                return 1;
            }
        }
    }
    Update(command, [&](Hive& hive) {
        bool created = false;
        HiveKey& key = hive.CreateKey(ToUtf8(command.keyPath), &created);
        // Tells Update whether anything changed. A key that already exists is no error; the
        // command still reports success.
        if (!command.valueName) return created;
        key.SetValue(HiveValue{ToUtf8(*command.valueName), command.kind, data});
        return true;
    });
    out << kSuccess << '\n';
    return 0;
}

// key and value point into hive, so the hive must live until the output is done.
int RunQuery(const Command& command, QTextStream& out, QTextStream& err) {
    const Hive hive = Load(command);
    const HiveKey* key = hive.FindKey(ToUtf8(command.keyPath));
    if (!key) {
        err << kNotFound << '\n';
        return 1;
    }
    if (command.valueName) {
        const HiveValue* value = key->FindValue(ToUtf8(*command.valueName));
        if (!value) {
            err << kNotFound << '\n';
            return 1;
        }
        out << '\n'
            << ToQString(registry::RootName(command.root)) << (key->path.empty() ? "" : "\\")
            << ToQString(key->path) << '\n'
            << ValueLine(*value) << "\n\n";
        return 0;
    }
    out << '\n'
        << ToQString(registry::RootName(command.root)) << (key->path.empty() ? "" : "\\")
        << ToQString(key->path) << '\n';
    for (const HiveValue& value : key->values) out << ValueLine(value) << '\n';
    out << '\n';
    // Only the root name is put in front of these, so Subkeys has to give each path from the root
    // down, not just its last part.
    const std::vector<std::string> subkeys = hive.Subkeys(key->path);
    for (const std::string& subkey : subkeys) {
        out << ToQString(registry::RootName(command.root)) << '\\' << ToQString(subkey) << '\n';
    }
    if (!subkeys.empty()) out << '\n';
    return 0;
}

// Looks first, asks second and deletes last, so the user is not asked about something that was not
// there.
int RunDelete(const Command& command, QTextStream& out, QTextStream& err, const Confirm& confirm) {
    // The root key has to stay, but its values can be deleted: with /v or /ve an empty key path
    // passes.
    if (!command.valueName && command.keyPath.isEmpty()) {
        err << "ERROR: A root key cannot be deleted.\n";
        return 1;
    }
    const Hive hive = Load(command);
    const HiveKey* key = hive.FindKey(ToUtf8(command.keyPath));
    if (!key || (command.valueName && !key->FindValue(ToUtf8(*command.valueName)))) {
        err << kNotFound << '\n';
        return 1;
    }
    if (!command.force) {
        const QString question =
            command.valueName ? QStringLiteral("Delete the registry value %1 (Yes/No)? ")
                                    .arg(command.valueName->isEmpty() ? QStringLiteral("(Default)")
                                                                      : *command.valueName)
                              : QStringLiteral("Permanently delete the registry key %1 (Yes/No)? ")
                                    .arg(FullKeyName(command));
        if (!confirm(question)) {
            out << "The operation was cancelled by the user.\n";
            return 1;
        }
    }
    // Set inside the callback and read after Update, because Update itself returns nothing.
    bool deleted = false;
    // key above points into the copy loaded for the question, so the key is looked up again in the
    // hive that is being changed. If it has gone, deleted stays false.
    Update(command, [&](Hive& current) {
        if (!command.valueName) {
            deleted = current.DeleteKey(ToUtf8(command.keyPath));
        } else if (HiveKey* target = current.FindKey(ToUtf8(command.keyPath))) {
            deleted = target->DeleteValue(ToUtf8(*command.valueName));
        }
        return deleted;
    });
    // Someone else may have deleted it between the look and the change.
    if (!deleted) {
        err << kNotFound << '\n';
        return 1;
    }
    out << kSuccess << '\n';
    return 0;
}

}  // namespace

// Takes KeyName straight after the operation, then the switches in any order. Each switch is
// accepted once, and one that does not suit the operation is a syntax error.
Parsed ParseArguments(const QStringList& arguments) {
    if (arguments.isEmpty())
        return Invalid(QStringLiteral("Invalid syntax."), QStringLiteral("REG"));
    // Help is recognised only as the sole argument, here or after the operation; "REG ADD HKCU\X
    // /?" reaches the switch loop and is refused there.
    if (arguments.size() == 1 && IsHelp(arguments.at(0))) return Usage{kMainUsage};

    Command command;
    const QString word = arguments.at(0).toUpper();
    if (word == QStringLiteral("ADD")) {
        command.operation = Operation::Add;
    } else if (word == QStringLiteral("QUERY")) {
        command.operation = Operation::Query;
    } else if (word == QStringLiteral("DELETE")) {
        command.operation = Operation::Delete;
    } else {
        return Invalid(QStringLiteral("Invalid syntax."), QStringLiteral("REG"));
    }
    const QString hint = QStringLiteral("REG ") + OperationWord(command.operation);
    if (arguments.size() == 2 && IsHelp(arguments.at(1))) return Usage{UsageOf(command.operation)};
    if (arguments.size() < 2) return Invalid(QStringLiteral("Invalid syntax."), hint);

    const auto key = registry::ParseKeyName(ToUtf8(arguments.at(1)));
    if (!key) return Invalid(QStringLiteral("Invalid key name."), hint);
    command.root = key->first;
    command.keyPath = ToQString(key->second);

    bool seenKind = false, seenData = false;
    // i is moved on inside the branches that take a text, so that text is not read as a switch: in
    // "/d /f" the data is "/f".
    for (qsizetype i = 2; i < arguments.size(); ++i) {
        const QString name = SwitchName(arguments.at(i));
        const bool takesText = name == QStringLiteral("v") || name == QStringLiteral("t") ||
                               name == QStringLiteral("d");
        // Checked before the branches below read arguments.at(++i), which would otherwise run past
        // the end.
        if (takesText && i + 1 >= arguments.size()) {
            return Invalid(QStringLiteral("Missing text after %1.").arg(arguments.at(i)), hint);
        }
        const bool adds = command.operation == Operation::Add;
        // /v and /ve exclude each other and may not repeat: once valueName is set, a second one
        // falls through to the syntax error. /v with empty text names the default value, as /ve
        // does.
        if ((name == QStringLiteral("v") || name == QStringLiteral("ve")) && !command.valueName) {
            command.valueName = name == QStringLiteral("v") ? arguments.at(++i) : QString();
        } else if (name == QStringLiteral("t") && adds && !seenKind) {
            const auto kind = KindFromName(arguments.at(++i));
            if (!kind) {
                // i already stands on the type text here, so the message quotes that and not the
                // /t.
                return Invalid(QStringLiteral("Unsupported type \"%1\"; use REG_SZ, REG_EXPAND_SZ "
                                              "or REG_DWORD.")
                                   .arg(arguments.at(i)),
                               hint);
            }
            command.kind = *kind;
            seenKind = true;
        } else if (name == QStringLiteral("d") && adds && !seenData) {
            command.data = arguments.at(++i);
            seenData = true;
        } else if (name == QStringLiteral("f") && command.operation != Operation::Query &&
                   !command.force) {
            command.force = true;
        } else {
            // Unknown, repeated and unsuitable switches end here with i still on the switch
            // itself.
            return Invalid(QStringLiteral("Invalid syntax at \"%1\".").arg(arguments.at(i)), hint);
        }
    }
    // Data or a type without a value name is meant for the key's default value.
    if (command.operation == Operation::Add && !command.valueName && (seenKind || seenData)) {
        // Sets the optional to an empty name; it does not clear it. "REG ADD HKCU\X /d 1" thus
        // writes the default value instead of only creating the key.
        command.valueName = QString();
    }
    return command;
}

// The handlers return 1 for failures they find themselves; a caught Exception is printed and falls
// through to the final return 1.
int Run(const Command& command, QTextStream& out, QTextStream& err, const Confirm& confirm) {
    try {
        switch (command.operation) {
            case Operation::Add:
                return RunAdd(command, out, err, confirm);
            case Operation::Query:
                return RunQuery(command, out, err);
            case Operation::Delete:
                return RunDelete(command, out, err, confirm);
        }
    } catch (const Exception& e) {
        if (e.kind() == ErrorKind::Format && IsDamaged(command)) {
            // The launcher sets a damaged hive aside when it meets it; this tool only says so.
            err << "ERROR: The registry hive file is damaged and was left as it is: "
                << qv::ToQString(e.message()) << '\n';
        } else {
            err << "ERROR: " << qv::ToQString(e.message()) << '\n';
        }
    }
    return 1;
}

// Kinds without a named constant are listed by number. A kind not listed shows its number in
// hexadecimal: 4096 gives "0x1000".
QString KindName(std::uint32_t kind) {
    switch (kind) {
        case registry::RegNone:
            return QStringLiteral("REG_NONE");
        case registry::RegSz:
            return QStringLiteral("REG_SZ");
        case registry::RegExpandSz:
            return QStringLiteral("REG_EXPAND_SZ");
        case registry::RegBinary:
            return QStringLiteral("REG_BINARY");
        case registry::RegDword:
            return QStringLiteral("REG_DWORD");
        case 5:
            return QStringLiteral("REG_DWORD_BIG_ENDIAN");
        case 6:
            return QStringLiteral("REG_LINK");
        case registry::RegMultiSz:
            return QStringLiteral("REG_MULTI_SZ");
        case 8:
            return QStringLiteral("REG_RESOURCE_LIST");
        case 9:
            return QStringLiteral("REG_FULL_RESOURCE_DESCRIPTOR");
        case 10:
            return QStringLiteral("REG_RESOURCE_REQUIREMENTS_LIST");
        case registry::RegQword:
            return QStringLiteral("REG_QWORD");
        default:
            return QStringLiteral("0x%1").arg(kind, 0, 16);
    }
}

// Data whose length does not fit its number kind breaks out of the switch and is shown as plain
// hex digits, as are kinds with no case of their own: 01 AB gives "01AB".
QString DisplayData(const HiveValue& value) {
    switch (value.kind) {
        case registry::RegSz:
        case registry::RegExpandSz:
            return ToQString(registry::TextFromData(value.data));
        case registry::RegDword:
            // The length is checked first because qFromLittleEndian reads four bytes whatever the
            // size; 02 01 00 00 gives "0x102".
            if (value.data.size() == 4) {
                return QStringLiteral("0x%1").arg(qFromLittleEndian<quint32>(value.data.data()), 0,
                                                  16);
            }
            break;
        case registry::RegQword:
            if (value.data.size() == 8) {
                return QStringLiteral("0x%1").arg(qFromLittleEndian<quint64>(value.data.data()), 0,
                                                  16);
            }
            break;
        case registry::RegMultiSz: {
            // The list's texts, joined the way the system tool shows them.
            QStringList items;
            const std::string_view data = value.data;
            // Each round needs at least one whole two-byte unit. An empty item marks the end of
            // the list, so whatever follows it is not shown.
            for (std::size_t i = 0; i + 1 < data.size();) {
                const QString item = ToQString(registry::TextFromData(data.substr(i)));
                if (item.isEmpty()) break;
                items.append(item);
                // item.size() counts 16-bit units, and the + 1 steps over the terminator: "ab"
                // takes (2 + 1) * 2 = 6 bytes. This relies on TextFromData stopping at the first
                // terminator.
                i += std::size_t(item.size() + 1) * 2;
            }
            // The separator is a visible backslash and zero, not a NUL character.
            return items.join(QStringLiteral("\\0"));
        }
        default:
            break;
    }
    return QString::fromLatin1(QByteArray::fromStdString(value.data).toHex()).toUpper();
}

}  // namespace qv::regtool
