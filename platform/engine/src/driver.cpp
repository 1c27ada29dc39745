#include "driver.h"

namespace engine::driver {

std::unique_ptr<Connection> open(const QStringList &params)
{
    for (const QString &line : params) {
        const auto eq = line.indexOf(QLatin1Char('='));
        if (eq < 0 ||
            line.left(eq).trimmed().compare(QLatin1String("DRIVER NAME"), Qt::CaseInsensitive) != 0)
            continue;
        const QString name = line.mid(eq + 1).trimmed();
        if (name.compare(QLatin1String("POSTGRESQL"), Qt::CaseInsensitive) == 0)
            return openPostgres(params);
        if (!name.isEmpty() && name.compare(QLatin1String("SQLITE"), Qt::CaseInsensitive) != 0)
            throw DatabaseError(
                QStringLiteral("ORA-12154: TNS:could not resolve the connect identifier specified "
                               "(unknown DRIVER NAME %1)")
                    .arg(name));
    }
    return openSqlite(params);
}

}  // namespace engine::driver
