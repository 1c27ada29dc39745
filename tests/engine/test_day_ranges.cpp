// TRUNC(column) compared with a day: the same rows as Oracle's, found through the index on the
// column, which a function of the column would hide from the planner.

#include "../../platform/engine/src/postgres/oracle_compat.h"
#include "../../platform/engine/src/sqlite/adapter_functions.h"
#include "../../platform/engine/src/sqlite/oracle_functions.h"
#include "backend_fixture.h"
#include "oracle_sqlite.h"

#include "engine/field.h"

#include <sqlite3.h>

using namespace engine;

namespace {

// The payables as the daily plan reads them, with their due-date index.
const char *const kPayables[] = {
    "CREATE TABLE titulo_pagar (sequencial INTEGER PRIMARY KEY, codigo_empresa INTEGER, "
    "data_vencimento TIMESTAMP, valor NUMERIC(15,2))",
    "CREATE INDEX titulo_pagar_vencimento_ix ON titulo_pagar (data_vencimento)",
    "INSERT INTO titulo_pagar VALUES (1, 1, TO_DATE('14/12/2026 23:59:59', 'DD/MM/YYYY "
    "HH24:MI:SS'), 1)",
    "INSERT INTO titulo_pagar VALUES (2, 1, TO_DATE('15/12/2026', 'DD/MM/YYYY'), 10)",
    "INSERT INTO titulo_pagar VALUES (3, 1, TO_DATE('15/12/2026 18:30:00', 'DD/MM/YYYY "
    "HH24:MI:SS'), 100)",
    "INSERT INTO titulo_pagar VALUES (4, 1, TO_DATE('16/12/2026', 'DD/MM/YYYY'), 1000)",
    "INSERT INTO titulo_pagar VALUES (5, 1, NULL, 10000)"};

// The daily plan's condition on the payables' due date.
const char kDueOnTheDay[] = "select nvl(sum(t.valor), 0) from titulo_pagar t "
                            "where t.codigo_empresa = :empresa "
                            "and trunc(t.data_vencimento) = trunc(:data_base)";

// Loads five payables around 15 December 2026 and asks two things: what a condition on TRUNC of
// the due date adds up to, and which plan the backend makes for it. sumOf goes through the
// engine's own query, while plan adapts the text itself and explains it on a separate connection.
// The amounts are distinct powers of ten, so a sum tells which rows were found: 110 is rows 2 and
// 3, and 1001 is rows 1 and 4.
class DayRanges : public BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be checked here before any table is created.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The order of the array counts: the table, then its index, then the rows.
        for (const char *s : kPayables)
            exec({s});
    }

    // Runs a statement and gives its first column as a number. Texts that carry their dates as
    // literals pass an empty QVariant, which is then never bound.
    double sumOf(const char *sql, const QVariant &day)
    {
        auto q = query(QString::fromUtf8(sql));
        // Only some of the texts name :empresa or :data_base, so each value is set only if the
        // statement has that parameter. The value 1 is the company of all five rows.
        if (q->params().find(QStringLiteral("empresa")))
            q->paramByName(QStringLiteral("empresa")).setValue(1);
        if (q->params().find(QStringLiteral("data_base")))
            q->paramByName(QStringLiteral("data_base")).setValue(day);
        q->open();
        return q->field(0).asFloat();
    }

    // The plan the backend makes for an Oracle text, as the engine's adapter writes it.
    std::string plan(const char *oracleSql)
    {
        sql::AdaptOptions options;
        if (!postgres()) {
            sqlite3 *raw = nullptr;
            // A second, read-only handle on the test's file: explaining needs the schema and the
            // index but writes nothing.
            EXPECT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY,
                                      nullptr),
                      SQLITE_OK);
            // SQLite resolves function names while preparing, and registered functions belong to
            // one connection, so this handle needs its own set before the adapted text is
            // prepared.
            EXPECT_EQ(sqlite::registerOracleFunctions(raw), SQLITE_OK);
            EXPECT_EQ(sqlite::registerAdapterFunctions(raw), SQLITE_OK);
            // Tells the adapter a table's columns by preparing a SELECT that is never stepped. The
            // lambda keeps the raw handle, so adapting must be finished before the handle is
            // closed. A table that cannot be prepared gives an empty list, and a column with no
            // declared type gives an empty text, because the declared type is then a null pointer.
            options.tables = [raw](const std::string &table) {
                std::vector<sql::TableColumn> cols;
                sqlite3_stmt *st = nullptr;
                const std::string text = "SELECT * FROM " + table;
                if (sqlite3_prepare_v2(raw, text.c_str(), -1, &st, nullptr) == SQLITE_OK)
                    for (int i = 0; i < sqlite3_column_count(st); ++i)
                        cols.push_back({sqlite3_column_name(st, i),
                                        sqlite3_column_decltype(st, i)
                                            ? sqlite3_column_decltype(st, i)
                                            : ""});
                sqlite3_finalize(st);
                return cols;
            };
            const auto adapted = sql::adaptOracleToSqlite(oracleSql, options);
            EXPECT_TRUE(adapted.error.empty()) << adapted.error;
            std::string detail;
            sqlite3_stmt *st = nullptr;
            // EXPLAIN QUERY PLAN describes the steps without running the statement, so its
            // parameters can stay unbound.
            const std::string text = "EXPLAIN QUERY PLAN " + adapted.statements.at(0);
            EXPECT_EQ(sqlite3_prepare_v2(raw, text.c_str(), -1, &st, nullptr), SQLITE_OK)
                << sqlite3_errmsg(raw);
            // Column 3 holds the readable detail of a step. A failed prepare leaves st null, and
            // the loop is then skipped.
            while (st && sqlite3_step(st) == SQLITE_ROW)
                detail += std::string(reinterpret_cast<const char *>(sqlite3_column_text(st, 3))) +
                          "\n";
            sqlite3_finalize(st);
            sqlite3_close_v2(raw);
            return detail;
        }
        PGconn *c = PQconnectdb(postgresServer().toUtf8().constData());
        EXPECT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
        PQsetNoticeProcessor(
            c, [](void *, const char *) {}, nullptr);
        // With five rows PostgreSQL would find a full read cheapest and leave the index out even
        // where the condition fits it. Turning sequential scans off makes the plan show whether
        // the index can be used, not whether it pays on so small a table.
        const std::string setup = "SET search_path = " + schema.toStdString() +
                                  "; SET enable_seqscan = off; " +
                                  postgres::oracleCompatibilityScript();
        PQclear(PQexec(c, setup.c_str()));
        options.schemas = {schema.toUpper().toStdString()};
        // These columns are written out by hand and must agree with the table that kPayables
        // creates.
        options.tables = [](const std::string &) {
            return std::vector<sql::TableColumn>{{"sequencial", "INTEGER"},
                                                 {"codigo_empresa", "INTEGER"},
                                                 {"data_vencimento", "TIMESTAMP"},
                                                 {"valor", "NUMERIC(15,2)"}};
        };
        const auto adapted = sql::adaptOracleToPostgres(oracleSql, options);
        EXPECT_TRUE(adapted.error.empty()) << adapted.error;
        const std::string text = "EXPLAIN " + adapted.statements.at(0);
        // $1 the company, $2 the day, as the engine binds them
        const Oid types[] = {20, 1114};
        const char *values[] = {"1", "2026-12-15 00:00:00"};
        // Null lengths and formats mean that the parameters are passed as text, and the final 0
        // asks for text results, so a plan line can be read as a string from column 0.
        PGresult *r = PQexecParams(c, text.c_str(), 2, types, values, nullptr, nullptr, 0);
        EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQerrorMessage(c) << text;
        std::string detail;
        for (int i = 0; i < PQntuples(r); ++i)
            detail += std::string(PQgetvalue(r, i, 0)) + "\n";
        PQclear(r);
        PQfinish(c);
        return detail;
    }
};

TEST_P(DayRanges, TruncatedDateConditionsKeepOraclesRows)
{
    const QDateTime day(QDate(2026, 12, 15), QTime(0, 0));
    const QDateTime afternoon(QDate(2026, 12, 15), QTime(14, 0));
    // Each sum shows where a boundary falls. With 14:00 on the 15th, ">= trunc(:data_base)" gives
    // 10 + 100 + 1000 = 1110, while ">" starts at the 16th and gives 1000. Row 1, one second
    // before midnight, must stay out of the 15th. Row 5 has no date and belongs to no result, not
    // even under NOT or <>: those give 1 + 1000 = 1001, and 11001 would mean that the NULL was let
    // in.
    const struct {
        const char *sql;
        QVariant day;
        double expected;
    } cases[] = {
        {kDueOnTheDay, day, 110},
        // a day with a time of day: TRUNC(column) never equals it
        {"select nvl(sum(valor), 0) from titulo_pagar where trunc(data_vencimento) = :data_base",
         afternoon, 0},
        {"select nvl(sum(valor), 0) from titulo_pagar where trunc(data_vencimento) = :data_base",
         day, 110},
        {"select nvl(sum(valor), 0) from titulo_pagar where trunc(:data_base) = "
         "trunc(data_vencimento)",
         afternoon, 110},
        {"select nvl(sum(valor), 0) from titulo_pagar where trunc(data_vencimento) >= "
         "trunc(:data_base)",
         afternoon, 1110},
        {"select nvl(sum(valor), 0) from titulo_pagar where trunc(data_vencimento) > "
         "trunc(:data_base)",
         afternoon, 1000},
        {"select nvl(sum(valor), 0) from titulo_pagar where trunc(data_vencimento) < "
         "trunc(:data_base)",
         afternoon, 1},
        {"select nvl(sum(valor), 0) from titulo_pagar where trunc(data_vencimento) <= "
         "trunc(:data_base)",
         afternoon, 111},
        {"select nvl(sum(valor), 0) from titulo_pagar where trunc(data_vencimento) between "
         "trunc(:data_base) and trunc(:data_base) + 1",
         afternoon, 1110},
        {"select nvl(sum(valor), 0) from titulo_pagar where trunc(data_vencimento) between "
         "date '2026-12-14' and date '2026-12-15'",
         QVariant(), 111},
        {"select nvl(sum(valor), 0) from titulo_pagar where not trunc(data_vencimento) = "
         "date '2026-12-15'",
         QVariant(), 1001},
        {"select nvl(sum(valor), 0) from titulo_pagar where trunc(data_vencimento) <> "
         "date '2026-12-15'",
         QVariant(), 1001},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql);
        // A database error is recorded against its own case, and the remaining cases still run.
        try {
            EXPECT_DOUBLE_EQ(sumOf(c.sql, c.day), c.expected);
        } catch (const DatabaseError &e) {
            ADD_FAILURE() << e.what();
        }
    }
}

TEST_P(DayRanges, TheDueDateIndexServesTheDailyPlansCondition)
{
    const std::string p = plan(kDueOnTheDay);
    SCOPED_TRACE(p);
    EXPECT_NE(p.find("titulo_pagar_vencimento_ix"), std::string::npos);
    // The index name alone is not enough, since an index can also be read from end to end. The
    // plan must show the column bounded in the index search: PostgreSQL prints the lower bound
    // first, and SQLite prints a range as > and < even where the condition has >= or <=.
    if (postgres())
        EXPECT_NE(p.find("Index Cond: ((data_vencimento >="), std::string::npos);
    else
        EXPECT_NE(p.find("(data_vencimento>? AND data_vencimento<?)"), std::string::npos);
}

VEXAL_ON_BOTH_BACKENDS(DayRanges);

}  // namespace
