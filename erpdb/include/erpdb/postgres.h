#pragma once
// Building the ERP database on a PostgreSQL server through libpq: the schemas, their
// packages, and the rows of a plant built as an SQLite file (one plant definition for both
// backends). Used by the demo generator and the tests' fixtures; the module never sees this.

#include <sqlite3.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct pg_conn;

namespace erpdb::pg {

// A failure of the server or of the connection. The message never holds a password.
class PgError : public std::runtime_error {
public:
    PgError(const std::string &message, std::string sqlState = {})
        : std::runtime_error(message), m_sqlState(std::move(sqlState))
    {}
    const std::string &sqlState() const { return m_sqlState; }

private:
    std::string m_sqlState;
};

using Rows = std::vector<std::vector<std::optional<std::string>>>;

// One libpq connection, closed with the object.
class Connection {
public:
    // conninfo: "host=... port=... dbname=... user=..." or a postgresql:// URI; a password is
    // better left to PGPASSWORD or ~/.pgpass. Throws PgError when the server cannot be reached
    // or refuses the log-on, or when standard_conforming_strings is off.
    // database, when given, replaces the conninfo's own.
    explicit Connection(const std::string &conninfo, const std::string &database = {});
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    pg_conn *handle() const { return m_conn; }
    // "database on host:port", for messages (no user, no password).
    std::string describe() const;

    // Runs one or more statements without parameters; throws PgError.
    void exec(const std::string &sql);
    // The first column of the first row as text ("NULL" for null).
    std::string scalar(const std::string &sql);
    // One statement with its parameters bound as text ($1, $2, ...; std::nullopt is null);
    // every row's values as text. Throws PgError with the server's message.
    Rows query(const std::string &sql, const std::vector<std::optional<std::string>> &params = {});

private:
    pg_conn *m_conn = nullptr;
};

// The SQL texts of the PostgreSQL schema.
const char *tablesSql();
const char *indexesSql();
const char *packagesSql();

// Throws PgError when the database holds any of the ERP's schemas already.
void requireEmpty(Connection &to);

// Creates the four schemas with their tables, views, triggers and packages in a database
// that holds none of them yet (PgError otherwise); indexes unless withIndexes is false.
void createSchema(Connection &to, bool withIndexes = true);

// Where the server finds libvexal_erpdb_pg.so, the log-on's password hash in native code, as
// the server sees the path: the setting VEXAL_PG_LIBRARY, else lib/ beside the folder of this
// program (a build or an install on the server's machine).
std::string serverLibraryPath();

// Brings a database an earlier version built up to this one, in one transaction: the native
// password hash in place of the PL/pgSQL one (stored hashes stay valid: same function, same
// iterations), Oracle's functions for the engine's connections (schema vexal_compat) and the
// indexes as this version has them. Needs a superuser; throws PgError.
void upgradeSchema(Connection &to);

// Creates the schema and copies every table of the ERP database file `from` into it, in one
// transaction: the server ends with all of the plant or none of it. Identifiers handed out
// by the database continue after the highest one the file handed out.
void copyPlant(sqlite3 *from, Connection &to);

// Makes every user of the ERP (vexal.usuario) a PostgreSQL login role of the same name with
// the given password, member of the role vexal_usuarios, which may read and write the ERP's
// tables: for a driver that logs on to the server as the ERP's user, as on Oracle. An
// existing role of that name gets the new password. The password travels only as a SCRAM
// verifier made on this side. Needs CREATEROLE; throws PgError.
void addLoginRoles(Connection &to, const std::string &password);

}  // namespace erpdb::pg
