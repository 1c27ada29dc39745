#include "driver.h"

namespace engine::driver {

std::unique_ptr<Connection> open(const QStringList &params)
{
    // Only SQLite so far; a PostgreSQL connection will be recognised by its SERVER NAME.
    return openSqlite(params);
}

}  // namespace engine::driver
