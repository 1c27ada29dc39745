#pragma once
// What a program hands the database engine to reach the ERP database: on SQLite the
// extension that holds the packages, its entry point, the log-on call and the schemas the
// one file holds; on PostgreSQL the server, the log-on call and the schemas. The engine
// itself knows none of them.

#include <QString>
#include <QStringList>

namespace erpdb {

// The extension's file: VEXAL_SQLITE_EXTENSION when set, else libvexal_erpdb_sqlite.so in the
// library folder beside the executable's folder (bin/ and lib/ of a build or an install).
QString extensionPath(const QString &executableFolder);

// "SQLITE EXTENSION=...", "SQLITE EXTENSION ENTRY=...", "LOGON FUNCTION=...", "SCHEMAS=...".
QStringList sqliteConnectionParams(const QString &executableFolder);

// The same for the ERP database on a PostgreSQL server given by a libpq conninfo
// ("host=... port=... dbname=... user=..." or a postgresql:// URI): "DRIVER NAME=POSTGRESQL",
// "SERVER NAME=<conninfo>", "SCHEMAS=...", "LOGON FUNCTION=logon" (vexal.logon, found through
// the search path the schemas make). The schemas are real PostgreSQL schemas there, and a
// package function OWNER.PKG.FN is owner.pkg__fn. The password goes apart, never in the
// conninfo; the lines are never to be logged or shown all the same. Throws
// std::invalid_argument for a conninfo with a line break.
QStringList postgresConnectionParams(const QString &conninfo);

}  // namespace erpdb
