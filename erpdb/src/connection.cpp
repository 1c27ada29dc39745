/*
 * Builds the engine's connection parameters, a list of NAME=value texts, for the ERP database on
 * SQLite or on PostgreSQL.
 */
#include "erpdb/connection.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

namespace erpdb {

QString extensionPath(const QString &executableFolder)
{
    // A value of blanks alone counts as unset, because the text is trimmed before the test.
    const QString configured = qEnvironmentVariable("VEXAL_SQLITE_EXTENSION").trimmed();
    if (!configured.isEmpty())
        return configured;
    // cleanPath resolves the ".." in the text: for the folder /opt/erp/bin the result is
    // /opt/erp/lib/libvexal_erpdb_sqlite.so.
    return QDir::cleanPath(
        QDir(executableFolder).filePath(QStringLiteral("../lib/libvexal_erpdb_sqlite.so")));
}

QStringList sqliteConnectionParams(const QString &executableFolder)
{
    return {
        QStringLiteral("SQLITE EXTENSION=") + extensionPath(executableFolder),
        QStringLiteral("SQLITE EXTENSION ENTRY=sqlite3_vexal_erpdb_init"),
        QStringLiteral("LOGON FUNCTION=logon"),
        QStringLiteral("SCHEMAS=VEXAL,VEXAL_PEC,VEXAL_FIS,VEXAL_FIN"),
    };
}

// The conninfo is passed on as one SERVER NAME value; its syntax is not checked here.
QStringList postgresConnectionParams(const QString &conninfo)
{
    // A line break would end the parameter and start another one of the caller's choosing.
    if (conninfo.contains(QLatin1Char('\n')) || conninfo.contains(QLatin1Char('\r')))
        throw std::invalid_argument("PostgreSQL connection: the conninfo holds a line break");
    return {
        QStringLiteral("DRIVER NAME=POSTGRESQL"),
        QStringLiteral("SERVER NAME=") + conninfo,
        QStringLiteral("LOGON FUNCTION=logon"),
        QStringLiteral("SCHEMAS=VEXAL,VEXAL_PEC,VEXAL_FIS,VEXAL_FIN"),
    };
}

}  // namespace erpdb
