// libFuzzer target over the Oracle adapter and the SQL functions its output calls.
//
// The judge, for every input: no crash and no sanitizer report; the adapter either refuses the
// text with an ORA message or gives statements that SQLite prepares each as exactly one
// statement; running them stays within a bounded number of steps and a bounded value size;
// what the adapter writes stays within a small multiple of what it read (a chain of signs
// once grew as its square); no accepted text holds an integer past 64 bits, which SQLite would
// change into another number. The fuzz script bounds each input's time and memory.

#include "../platform/engine/src/sqlite/adapter_functions.h"
#include "../platform/engine/src/sqlite/oracle_functions.h"
#include "oracle_sqlite.h"
#include "sqltokens.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void finding(const char *what, const std::string &detail)
{
    std::fprintf(stderr, "FINDING: %s\n%s\n", what, detail.c_str());
    std::abort();
}

// Answers the adapter's question about a table's columns from the live schema. The name is bound,
// so odd names from the input cannot alter the query; an unknown table gives no rows and so an
// empty list.
std::vector<engine::sql::TableColumn> tableColumns(sqlite3 *db, const std::string &table)
{
    std::vector<engine::sql::TableColumn> cols;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name, type FROM pragma_table_info(?1)", -1, &st, nullptr) !=
        SQLITE_OK)
        return cols;
    sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW) {
        const auto *name = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
        const auto *type = reinterpret_cast<const char *>(sqlite3_column_text(st, 1));
        cols.push_back({name ? name : "", type ? type : ""});
    }
    sqlite3_finalize(st);
    return cols;
}

// SQLite calls this after about every 100 virtual machine instructions, as registered below, and a
// nonzero result interrupts the statement. With 2000 calls let through, a run ends after roughly
// 200,000 instructions.
int stopLongRuns(void *steps) { return ++*static_cast<int *>(steps) > 2000 ? 1 : 0; }

// One in-memory database serves the whole run. It must come back to the same rows after each
// input, which the savepoint in the entry function sees to; otherwise a finding could depend on
// earlier inputs.
struct Database {
    sqlite3 *db = nullptr;
    int steps = 0;

    Database()
    {
        if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
            SQLITE_OK)
            std::abort();
        // With both switches off, a double-quoted name that matches no column is an error, where
        // SQLite would otherwise take it for a string literal and hide a wrong name.
        sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        // bounded values and texts: what the engine's connections allow as well
        sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1 << 20);
        sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, 1 << 21);
        sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
        if (engine::sqlite::registerOracleFunctions(db) != SQLITE_OK ||
            engine::sqlite::registerAdapterFunctions(db) != SQLITE_OK)
            std::abort();
        const char *schema =
            "create table vexal_pec__ordem (id integer primary key, codigo_empresa integer, "
            "data_ordem date,"
            " valor number(15,2), situacao varchar2(2));"
            "create table vexal_pec__parcela (id integer, data date, valor number(15,2));"
            "create table vexal_fis__empresa (codigo_empresa integer primary key, razao_social "
            "varchar2(60));"
            "insert into vexal_pec__ordem values (1, 1, '2024-03-15 10:30:00', 100.5, 'AP'),"
            " (2, 1, '2024-02-29 00:00:00', 7, 'PE'), (3, 2, null, null, '');"
            "insert into vexal_pec__parcela values (1, '2024-03-16 00:00:00', 50), (2, null, 1);"
            "insert into vexal_fis__empresa values (1, 'Frigorifico'), (2, null);";
        if (sqlite3_exec(db, schema, nullptr, nullptr, nullptr) != SQLITE_OK)
            std::abort();
        // Installed last, so that building the schema does not count against the step limit.
        sqlite3_progress_handler(db, 100, stopLongRuns, &steps);
    }
};

// Compares only the start of the text, so a longer word such as "ending" is caught as well. That
// errs toward not running a statement: a COMMIT or RELEASE that did run would end the savepoint
// the entry function rolls back to.
bool controlsTransactions(std::string_view s)
{
    while (!s.empty() &&
           (s.front() == ' ' || s.front() == '\n' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    for (std::string_view w :
         {"commit", "rollback", "savepoint", "release", "begin", "end", "vacuum"})
        if (s.size() >= w.size() && engine::sql::equalsNoCase(s.substr(0, w.size()), w))
            return true;
    return false;
}

// Parameter numbers start at 1 and each third one gets an integer: 1 gets "12.5", 2 the empty
// text, 3 the integer 21, 4 the last date, 5 the first. The texts are static, so SQLITE_STATIC may
// keep their pointers.
void bindSome(sqlite3_stmt *st)
{
    static const char *const texts[] = {"2024-03-15 00:00:00", "12.5", "", "abc",
                                        "2024-02-29 23:59:59"};
    for (int i = 1, n = sqlite3_bind_parameter_count(st); i <= n; ++i) {
        if (i % 3 == 0)
            sqlite3_bind_int64(st, i, i * 7);
        else
            sqlite3_bind_text(st, i, texts[i % 5], -1, SQLITE_STATIC);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static Database d;
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    engine::sql::AdaptOptions options;
    options.schemas = {"VEXAL", "VEXAL_PEC", "VEXAL_FIN", "VEXAL_FIS"};
    options.tables = [db = d.db](const std::string &table) { return tableColumns(db, table); };
    options.user = "COMPRADOR";
    const engine::sql::SqliteText out = engine::sql::adaptOracleToSqlite(text, options);
    (void)engine::sql::inferColumns(out, options.tables);
    if (!out.error.empty()) {
        if (out.error.rfind("ORA-", 0) != 0)
            finding("a refusal without an ORA code", out.error);
        if (!out.statements.empty())
            finding("a refused text with statements", out.error);
        return 0;
    }
    if (!out.block && out.statements.size() > 1)
        finding("several statements outside a block", std::string(text));
    std::size_t written = 0;
    for (const std::string &s : out.statements)
        written += s.size();
    // The constant keeps short inputs from failing on fixed additions: 10 bytes may become 4736,
    // while for long inputs the factor of 64 rules.
    if (written > 64 * size + 4096)
        finding("the adapted text grew far past the input", std::string(text));
    // Leading zeros do not count as digits: a 1 followed by 126 digits has its first nonzero digit
    // at 0, below 127 - 126, and is a finding; a 0 followed by 126 digits has it at 1 or later and
    // passes. The size test comes first because the subtraction is unsigned.
    for (const engine::sql::Token &t : engine::sql::tokenize(text))
        if (t.kind == engine::sql::TokenKind::Number && t.text.size() > 126 &&
            t.text.find_first_not_of("0123456789") == std::string_view::npos &&
            t.text.find_first_not_of('0') < t.text.size() - 126)
            finding("an integer past Oracle's 126 digits accepted", std::string(text));

    sqlite3_exec(d.db, "SAVEPOINT fuzz", nullptr, nullptr, nullptr);
    for (const std::string &s : out.statements) {
        sqlite3_stmt *st = nullptr;
        const char *tail = nullptr;
        const int rc = sqlite3_prepare_v3(d.db, s.data(), int(s.size()), 0, &st, &tail);
        if (rc == SQLITE_OK && tail && !engine::sql::isBlank(tail))
            finding("SQLite reads more than one statement", s);
        // SQLITE_OK with a null statement comes from text that holds only blanks or comments. A
        // failed prepare is passed over here, and finalizing null does nothing.
        if (rc != SQLITE_OK || !st) {
            sqlite3_finalize(st);
            continue;
        }
        if (!controlsTransactions(s)) {
            bindSome(st);
            for (int rows = 0; rows < 200 && sqlite3_step(st) == SQLITE_ROW; ++rows) {
                for (int c = 0, n = sqlite3_column_count(st); c < n; ++c)
                    (void)sqlite3_column_text(st, c);
            }
            d.steps = 0;
        }
        sqlite3_finalize(st);
    }
    // ROLLBACK TO undoes the changed rows but leaves the savepoint open; RELEASE then takes it
    // off, so savepoints do not pile up over the inputs.
    sqlite3_exec(d.db, "ROLLBACK TO fuzz", nullptr, nullptr, nullptr);
    sqlite3_exec(d.db, "RELEASE fuzz", nullptr, nullptr, nullptr);
    return 0;
}
