#pragma once
// Embedded resources, looked up by type and name without regard to letter case, so "VCLSTYLE"
// and "vclstyle" name the same resource.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

namespace qv::resources {

/// Path of the resource in Qt's resource system, for APIs that take a file name.
std::optional<QString> Path(const QString& type, const QString& name);

/// All bytes of the resource, or nothing when no resource of that type and name exists.
std::optional<QByteArray> Find(const QString& type, const QString& name);

/// The resource's bytes where they lie in the program, valid to its end, without a copy;
/// nothing when no such resource exists or it is stored compressed.
std::optional<QByteArrayView> View(const QString& type, const QString& name);

/// The names of every resource of `type`, as they are stored.
QStringList Names(const QString& type);

/// Writes every byte of the resource to `fileName`, creating or replacing the entry of that
/// name (a link is replaced, never written through); a file
/// that a failed write left incomplete is removed. Throws qv::Exception with a message for the
/// user when the resource is missing or the file cannot be created or written.
void SaveToFile(const QString& type, const QString& name, const QString& fileName);

}  // namespace qv::resources
