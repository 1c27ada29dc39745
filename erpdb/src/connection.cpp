#include "erpdb/connection.h"

#include <QDir>
#include <QFileInfo>

namespace erpdb {

QString extensionPath(const QString &executableFolder)
{
    const QString configured = qEnvironmentVariable("VEXAL_SQLITE_EXTENSION").trimmed();
    if (!configured.isEmpty())
        return configured;
    return QDir::cleanPath(QDir(executableFolder).filePath(QStringLiteral("../lib/libvexal_erpdb_sqlite.so")));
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

}  // namespace erpdb
