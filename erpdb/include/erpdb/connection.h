#pragma once
// What a program hands the database engine to reach the ERP database on SQLite: the
// extension that holds the packages, its entry point, the log-on call and the schemas the
// one file holds. The engine itself knows none of them.

#include <QString>
#include <QStringList>

namespace erpdb {

// The extension's file: VEXAL_SQLITE_EXTENSION when set, else libvexal_erpdb_sqlite.so in the
// library folder beside the executable's folder (bin/ and lib/ of a build or an install).
QString extensionPath(const QString &executableFolder);

// "SQLITE EXTENSION=...", "SQLITE EXTENSION ENTRY=...", "LOGON FUNCTION=...", "SCHEMAS=...".
QStringList sqliteConnectionParams(const QString &executableFolder);

}  // namespace erpdb
