// Entry point of the loadable extension: the session tables and the package functions of
// one connection. The session state lives as long as the connection's functions do.

#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1

#include "ext.h"

#include "erpdb/schema.h"

#include <memory>
#include <new>
#include <string>

namespace {

void releaseSession(void *p) { delete static_cast<std::shared_ptr<vexal_ext::Session> *>(p); }

int registerFunctions(sqlite3 *db, const std::shared_ptr<vexal_ext::Session> &session,
                      const std::vector<vexal_ext::FunctionDef> &defs)
{
    for (const auto &def : defs) {
        // Each function holds a share of the session; SQLite releases it with the function,
        // also when the registration fails.
        auto *share = new std::shared_ptr<vexal_ext::Session>(session);
        const int rc = sqlite3_create_function_v2(db, def.name, def.args, SQLITE_UTF8 | def.flags,
                                                  share, def.fn, nullptr, nullptr, releaseSession);
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

const std::vector<vexal_ext::FunctionDef> *const packages[] = {
    &vexal_ext::pkgVexalFunctions(),       &vexal_ext::securityFunctions(),
    &vexal_ext::pkgErroFunctions(),        &vexal_ext::pkgInconsistenciaFunctions(),
    &vexal_ext::pkgTituloPagarFunctions(), &vexal_ext::pkgAlcadaFunctions()};

// A failed load unloads the library: the functions go first, while the code that releases
// their share of the session is still there (the connection would call it at close).
void unregisterFunctions(sqlite3 *db)
{
    for (const auto *defs : packages)
        for (const auto &def : *defs)
            sqlite3_create_function_v2(db, def.name, def.args, SQLITE_UTF8, nullptr, nullptr,
                                       nullptr, nullptr, nullptr);
}

// The module's tables and the column that names each row's company: a session where a user
// logged on writes them only as his rights allow, as on a server. Temporary triggers, so that
// they are the connection's that has the functions they call.
struct RightsTable {
    const char *table, *companyColumn;
};
constexpr RightsTable rightsTables[] = {
    {"vexal_pec__alcada_compra_diaria", "codigo_empresa"},
};

int createRightsTriggers(sqlite3 *db)
{
    for (const RightsTable &t : rightsTables) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(
                db, "SELECT 1 FROM main.sqlite_schema WHERE type = 'table' AND name = ?1", -1, &st,
                nullptr) != SQLITE_OK)
            return sqlite3_errcode(db);
        sqlite3_bind_text(st, 1, t.table, -1, SQLITE_STATIC);
        const bool present = sqlite3_step(st) == SQLITE_ROW;
        sqlite3_finalize(st);
        if (!present)
            continue;
        const struct {
            const char *op, *suffix, *oldValue, *newValue;
        } events[] = {{"INSERT", "bi", "NULL", "NEW"},
                      {"UPDATE", "bu", "OLD", "NEW"},
                      {"DELETE", "bd", "OLD", "NULL"}};
        for (const auto &e : events) {
            const auto value = [&](const char *row) {
                return std::string(row) == "NULL" ? std::string("NULL")
                                                  : std::string(row) + "." + t.companyColumn;
            };
            const std::string sql = std::string("CREATE TEMP TRIGGER IF NOT EXISTS ") + t.table +
                                    "_direitos_" + e.suffix + " BEFORE " + e.op + " ON main." +
                                    t.table + " WHEN vexal__direitos__negado('" + e.op + "', " +
                                    value(e.oldValue) + ", " + value(e.newValue) +
                                    ") BEGIN SELECT RAISE(ABORT, 'ORA-01031: insufficient "
                                    "privileges'); END";
            const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK)
                return rc;
        }
    }
    return SQLITE_OK;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int
sqlite3_vexal_erpdb_init(sqlite3 *db, char **errorOut, const sqlite3_api_routines *api)
{
    SQLITE_EXTENSION_INIT2(api);
    char *error = nullptr;
    if (sqlite3_exec(db, erpdb::sessionSql(), nullptr, nullptr, &error) != SQLITE_OK) {
        if (errorOut)
            *errorOut =
                sqlite3_mprintf("vexal erpdb: session tables: %s", error ? error : "unknown error");
        sqlite3_free(error);
        return SQLITE_ERROR;
    }
    try {
        const auto session = std::make_shared<vexal_ext::Session>();
        for (const auto *defs : packages) {
            const int rc = registerFunctions(db, session, *defs);
            if (rc != SQLITE_OK) {
                if (errorOut)
                    *errorOut = sqlite3_mprintf("vexal erpdb: cannot register functions: %s",
                                                sqlite3_errmsg(db));
                unregisterFunctions(db);
                return rc;
            }
        }
    } catch (const std::bad_alloc &) {
        unregisterFunctions(db);
        return SQLITE_NOMEM;
    }
    int rc = createRightsTriggers(db);
    if (rc == SQLITE_OK)
        rc = vexal_ext::createAlcadaTriggers(db);
    if (rc != SQLITE_OK) {
        if (errorOut)
            *errorOut = sqlite3_mprintf("vexal erpdb: triggers: %s", sqlite3_errmsg(db));
        unregisterFunctions(db);
        return rc;
    }
    return SQLITE_OK;
}

// The name SQLite derives from the file name, so that ".load libvexal_erpdb_sqlite" in the
// sqlite3 shell finds the entry point without being told.
extern "C" __attribute__((visibility("default"))) int
sqlite3_vexalerpdbsqlite_init(sqlite3 *db, char **errorOut, const sqlite3_api_routines *api)
{
    return sqlite3_vexal_erpdb_init(db, errorOut, api);
}
