#pragma once
// Building the ERP database on a PostgreSQL server through libpq: the schemas, their
// packages, and the rows of a plant built as an SQLite file (one plant definition for both
// backends). Used by the demo generator and the tests' fixtures; the module never sees this.

#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <string>

struct pg_conn;

namespace erpdb::pg {

// A failure of the server or of the connection. The message never holds a password.
class PgError : public std::runtime_error {
public:
    PgError(const std::string &message, std::string sqlState = {})
        : std::runtime_error(message), m_sqlState(std::move(sqlState)) {}
    const std::string &sqlState() const { return m_sqlState; }

private:
    std::string m_sqlState;
};

// One libpq connection, closed with the object.
class Connection {
public:
    // conninfo: "host=... port=... dbname=... user=..." or a postgresql:// URI; a password is
    // better left to PGPASSWORD or ~/.pgpass. Throws PgError when the server cannot be reached
    // or refuses the log-on, or when standard_conforming_strings is off.
    explicit Connection(const std::string &conninfo);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    pg_conn *handle() const { return m_conn; }
    // "database on host:port", for messages (no user, no password).
    std::string describe() const;

    // Runs one or more statements without parameters; throws PgError.
    void exec(const std::string &sql);
    // The first column of the first row as text (std::nullopt-free: "NULL" for null).
    std::string scalar(const std::string &sql);

private:
    pg_conn *m_conn = nullptr;
};

// The SQL texts of the PostgreSQL schema.
const char *tablesSql();
const char *indexesSql();
const char *packagesSql();

// Creates the four schemas with their tables, views, triggers and packages in a database
// that holds none of them yet (PgError otherwise); indexes unless withIndexes is false.
void createSchema(Connection &to, bool withIndexes = true);

// Creates the schema and copies every table of the ERP database file `from` into it, in one
// transaction: the server ends with all of the plant or none of it. Identifiers handed out
// by the database continue after the highest one the file handed out.
void copyPlant(sqlite3 *from, Connection &to);

}  // namespace erpdb::pg
