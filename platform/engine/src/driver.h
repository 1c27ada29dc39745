#pragma once
// What a database driver offers the engine. A driver runs Oracle-dialect text: its adapter
// turns it into the backend's own before preparing. Drivers throw engine::DatabaseError with
// the database's technical message; no message ever carries a password or a statement
// holding one.

#include "engine/types.h"
#include "rowmemory.h"

#include <QStringList>

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

namespace engine::driver {

class Statement {
public:
    virtual ~Statement() = default;
    // Parameter names in the order the driver binds them, each once, as written (no colon).
    virtual const std::vector<std::string> &paramNames() const = 0;
    // Binds the value of parameter `index`; `type` is the parameter's declared type (ftUnknown
    // lets the value decide). An empty text binds as NULL.
    virtual void bind(int index, const QVariant &value, TFieldType type) = 0;
    // Runs the statement. A row-returning statement is then ready for fetch().
    virtual void execute() = 0;
    virtual const std::vector<FieldDef> &columns() const = 0;  // valid after execute()
    // Appends up to maxRows rows to the batch; false once the rows are exhausted.
    virtual bool fetch(RowBatch &batch, int maxRows) = 0;
    // Every row will be read: the driver may ask for the next ones before they are wanted.
    virtual void readAhead() {}
    virtual long long rowsAffected() const = 0;
};

class Connection {
public:
    virtual ~Connection() = default;
    virtual std::unique_ptr<Statement> prepare(std::string_view oracleSql) = 0;
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual bool inTransaction() const = 0;
    // Nested atomic scopes, inside or outside a transaction.
    virtual void savepoint(const std::string &name) = 0;
    virtual void releaseSavepoint(const std::string &name) = 0;
    virtual void rollbackToSavepoint(const std::string &name) = 0;
};

// Parameters are the database component's name=value lines: "SERVER NAME" (for SQLite an
// existing database file; nothing is created), "USER NAME", "PASSWORD", "OPEN MODE" ("READ
// ONLY" opens for reading only), and what the database's own objects need, all optional:
// "SQLITE EXTENSION" (a file to load), "SQLITE EXTENSION ENTRY" (its entry point), "LOGON
// FUNCTION" (an SQL function called with the user and the password after connecting) and
// "SCHEMAS" (the schemas one file holds as schema__name, for naming objects in errors).
std::unique_ptr<Connection> openSqlite(const QStringList &params);

// "DRIVER NAME=POSTGRESQL": "SERVER NAME" is a libpq connection string or URI without a
// password; "USER NAME" and "PASSWORD" go to libpq apart from it as the server account, unless
// SERVER NAME names the account (user=...): then only the LOGON FUNCTION gets them. "SCHEMAS" becomes the
// search path (each Oracle schema a PostgreSQL schema of the same name in lower case) and
// "LOGON FUNCTION" is called as for SQLite.
std::unique_ptr<Connection> openPostgres(const QStringList &params);

// Picks the driver from the parameters.
std::unique_ptr<Connection> open(const QStringList &params);

// The value of the first "NAME=value" line for name (case-insensitive); null when absent.
QString paramValue(const QStringList &params, const char *name);

}  // namespace engine::driver
