#pragma once
// Oracle dialect -> SQLite dialect, on tokens. Pure text: the SQLite driver prepares what comes
// out and registers the functions the output calls (nvl, to_char, vx_concat, sysdate, ...).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine::sql {

enum class ValueKind : std::uint8_t {
    Unknown,
    Integer,
    Smallint,
    Largeint,
    Float,
    Currency,
    Boolean,
    Text,
    DateTime,
    Blob,
    Memo
};

struct ColumnType {
    ValueKind kind = ValueKind::Unknown;
    int size = 0;  // characters of a text; 0 when not known
};

// A declared SQLite column type ("VARCHAR2(30)", "NUMBER(15,2)", "DATE") as a value kind.
ColumnType columnTypeFromDecl(std::string_view declType);

struct TableColumn {
    std::string name;
    std::string declType;
};
// The columns of a table or view, in order; empty when there is no such table.
using TableColumns = std::function<std::vector<TableColumn>(const std::string &table)>;

struct ResultColumn {
    std::string name;
    ColumnType type;
};

struct SelectShape;  // what the select list says about its columns

struct SqliteText {
    // One or more statements; several come from a PL/SQL block and must run atomically.
    std::vector<std::string> statements;
    // Parameter names as first written, each once; `?N` in the statements is params[N-1].
    std::vector<std::string> params;
    // Values bound after the named parameters, at ?(params.size()+1+i): secrets that must not
    // appear in the statement text (SET ROLE ... IDENTIFIED BY).
    std::vector<std::string> hiddenValues;
    // Every secret the text carried; nothing reported may contain one.
    std::vector<std::string> secrets;
    // True when the text was a PL/SQL block (atomic even with a single statement).
    bool block = false;
    // PostgreSQL only: for each statement, the parameters it uses in the order of its own
    // $1, $2, ...: indexes into params followed by hiddenValues.
    std::vector<std::vector<int>> statementParams;
    // A text the adapter cannot turn into SQLite's: the reason, to report instead of running.
    std::string error;
    // Set for a single SELECT; used by inferColumns.
    std::shared_ptr<const SelectShape> shape;
    // SELECT ... FOR UPDATE: its rows stay locked until the transaction ends, which on SQLite
    // means running it inside a write transaction. NOWAIT: fail at once when that is taken.
    bool forUpdate = false;
    bool noWait = false;
};

enum class Dialect : std::uint8_t { Sqlite, Postgres };

struct AdaptOptions {
    // SQLite: one file, schema objects as schema__name, functions registered by the driver.
    // PostgreSQL: real schemas, package functions as owner.package__function, Oracle's
    // functions from the connection's temporary schema (pg_temp).
    Dialect dialect = Dialect::Sqlite;
    // Oracle schemas whose objects live in the one SQLite database as "schema__name".
    std::vector<std::string> schemas;
    // The declared columns of a table, for the types date arithmetic depends on; without it
    // an operand of unknown type is decided when the statement runs.
    TableColumns tables;
    // What USER returns.
    std::string user;
};

SqliteText adaptOracleToSqlite(std::string_view oracleSql, const AdaptOptions &options = {});

// The same text for PostgreSQL: options.dialect is taken as Postgres whatever it says.
using PostgresText = SqliteText;
PostgresText adaptOracleToPostgres(std::string_view oracleSql, AdaptOptions options);

// The columns a SELECT returns as its select list describes them, `*` expanded through the
// tables and subqueries of its FROM clause, named as Oracle names them; empty when the text
// was not a single SELECT.
std::vector<ResultColumn> inferColumns(const SqliteText &text, const TableColumns &tables);

}  // namespace engine::sql
