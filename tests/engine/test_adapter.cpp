// The Oracle-dialect adapter: Oracle texts in, run on a real SQLite file with the Oracle
// functions registered, results compared with what Oracle gives.

#include "../../platform/engine/src/sqlite/adapter_functions.h"
#include "../../platform/engine/src/sqlite/oracle_functions.h"
#include "oracle_sqlite.h"
#include "oracle_stubs.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

using engine::sql::adaptOracleToSqlite;
using engine::sql::SqliteText;
using engine::sql::ValueKind;
using namespace oracle_stubs;

namespace {

using Value = std::variant<std::nullptr_t, long long, double, std::string>;

// Translates with the stubs' options, so the tests here share one set of schema names and
// settings. Tests that check the translated text call it directly, and run() and prepares() go
// through it too.
SqliteText adapt(std::string_view oracle)
{
    return engine::sql::adaptOracleToSqlite(oracle, oracle_stubs::options());
}

// Printable form of SQL NULL, so results can be compared as plain strings. run() also returns it
// when no statement gave a row, so this value alone does not tell a NULL from an empty result.
const char kNull[] = "<null>";

// Gives each test its own database file and connection, with the Oracle functions registered but
// no ERP tables. Tests that need the tables call createErpSchema() first. SQLite errors leave the
// helpers as std::runtime_error, except in prepares(), which hands the message back.
class Adapter : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT here leaves SetUp at once. GoogleTest then skips the test body but still
        // runs TearDown, which copes with a connection that was never opened.
        ASSERT_TRUE(dir.isValid());
        const QByteArray path = dir.filePath(QStringLiteral("adapter.db")).toUtf8();
        ASSERT_EQ(sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                  nullptr),
                  SQLITE_OK);
        // With both switches off, SQLite no longer reads an unknown double-quoted name as a string
        // literal. DoubleQuotesNeverMeanAString depends on this: "nope" has to be an error, as in
        // Oracle.
        sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
        // SQLite's LIKE ignores ASCII case by default while Oracle's does not. The setting belongs
        // to the connection, so it is made for each one opened. Synchronous is off because the
        // file need not survive a crash.
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA case_sensitive_like = ON; PRAGMA synchronous = OFF",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        // SQL functions are registered per connection, so both sets have to be in place before any
        // adapted text is prepared. Names such as vx_plus or vx_sum in the translated text would
        // otherwise be unknown functions.
        ASSERT_EQ(engine::sqlite::registerOracleFunctions(db), SQLITE_OK);
        ASSERT_EQ(engine::sqlite::registerAdapterFunctions(db), SQLITE_OK);
    }
    // Runs before the fixture's members are destroyed, so the file is closed by the time the
    // temporary directory is removed. Closing a null handle does nothing.
    void TearDown() override { sqlite3_close_v2(db); }

    // Sends SQLite text as it stands, without the adapter. Callers therefore write the mapped
    // table names, such as vexal_fis__empresa instead of VEXAL_FIS.EMPRESA.
    void exec(const std::string &sql)
    {
        char *err = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            // SQLite allocates this message and the caller has to free it, so it is copied before
            // the free and the throw.
            const std::string msg = err ? err : "?";
            sqlite3_free(err);
            throw std::runtime_error(msg);
        }
    }

    // Creates the ERP tables and then registers the stub package functions. Call it before running
    // or preparing a text that names either, because SQLite resolves both when it prepares a
    // statement.
    void createErpSchema()
    {
        for (const char *ddl : oracle_stubs::kSchema)
            exec(ddl);
        ASSERT_EQ(oracle_stubs::registerStubs(db), SQLITE_OK);
    }

    // Runs every statement of the adapted text with `values` bound by parameter index and
    // returns the first column of the last statement's first row.
    std::string run(const std::string &oracle, const std::vector<Value> &values = {})
    {
        const SqliteText t = adapt(oracle);
        // Stays <null> if the text yields no statements, as with a text made only of comments.
        std::string result = kNull;
        for (const std::string &s : t.statements) {
            sqlite3_stmt *st = nullptr;
            // Each statement is prepared only after the one before it has run, so a later
            // statement of a block sees what the earlier ones changed.
            if (sqlite3_prepare_v2(db, s.c_str(), -1, &st, nullptr) != SQLITE_OK)
                throw std::runtime_error(sqlite3_errmsg(db) + std::string(" in: ") + s);
            // The same values go to each statement, because ?1, ?2 and so on are numbered over the
            // whole text. In the block that calls p1(:x) and then updates with :x, both statements
            // use ?1.
            for (std::size_t i = 0; i < values.size(); ++i) {
                const int idx = int(i) + 1;
                // The count is the highest parameter number in this statement. A statement of a
                // block may use fewer parameters than the whole text has, and binding beyond its
                // highest number would be a range error.
                if (idx > sqlite3_bind_parameter_count(st))
                    continue;
                // A nullptr value matches none of these branches and is left unbound, which SQLite
                // treats as NULL.
                if (const auto *n = std::get_if<long long>(&values[i]))
                    sqlite3_bind_int64(st, idx, *n);
                else if (const auto *d = std::get_if<double>(&values[i]))
                    sqlite3_bind_double(st, idx, *d);
                else if (const auto *str = std::get_if<std::string>(&values[i]))
                    sqlite3_bind_text(st, idx, str->c_str(), -1, SQLITE_TRANSIENT);
            }
            // Hidden values are numbered after the named parameters. SET ROLE has no named ones,
            // so its password is bound at 0 + 1 + 0 = 1, the ?1 in the translated text.
            for (std::size_t h = 0; h < t.hiddenValues.size(); ++h)
                sqlite3_bind_text(st, int(t.params.size() + 1 + h), t.hiddenValues[h].c_str(), -1,
                                  SQLITE_TRANSIENT);
            // One step is enough: an INSERT, UPDATE or DELETE runs to its end in it, and of a
            // query only the first row is wanted.
            const int rc = sqlite3_step(st);
            if (rc == SQLITE_ROW) {
                // The text belongs to the statement and is gone after finalize, so it is copied
                // into result now. A NULL column comes back as a null pointer.
                const auto *txt = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
                // A later statement without a row does not reset this, so in a mixed block the
                // value of the last statement that did return a row remains.
                result = txt ? txt : kNull;
            } else if (rc != SQLITE_DONE) {
                // Copied before finalize, because the connection's message describes its most
                // recent failed call and can be replaced by later ones.
                const std::string msg = sqlite3_errmsg(db);
                sqlite3_finalize(st);
                throw std::runtime_error(msg);
            }
            sqlite3_finalize(st);
        }
        return result;
    }

    // Evaluates one Oracle expression over DUAL. It works without createErpSchema(), which lets
    // the expression tests run on an otherwise empty database.
    std::string value(const std::string &expr) { return run("select " + expr + " from dual"); }

    // Compiles each translated statement but executes none, so it checks syntax and names without
    // touching data. A text that yields no statement counts as a failure, with its own message.
    bool prepares(const std::string &oracle, std::string &error)
    {
        const SqliteText t = adapt(oracle);
        if (t.statements.empty()) {
            error = "no statement";
            return false;
        }
        for (const std::string &s : t.statements) {
            sqlite3_stmt *st = nullptr;
            const int rc = sqlite3_prepare_v2(db, s.c_str(), -1, &st, nullptr);
            // Finalizing before the check covers both outcomes. When preparing fails, st is null
            // and finalize does nothing, so sqlite3_errmsg below still reports the prepare error.
            sqlite3_finalize(st);
            if (rc != SQLITE_OK) {
                error = sqlite3_errmsg(db) + std::string("\n  in: ") + s;
                return false;
            }
        }
        return true;
    }

    // Owns the directory that holds the database file and deletes it when the fixture is
    // destroyed.
    QTemporaryDir dir;
    // Starts as null so that TearDown is valid even if SetUp stops before opening the file.
    sqlite3 *db = nullptr;
};

// An Oracle expression and what it should lead to. In the result test, expected is the whole text
// of the value. In the error test it is a part of the message, and an empty string there means
// that no error may occur.
struct Case {
    const char *oracle;
    const char *expected;
};

// Values are compared as text, so formatting counts too: .25 has no leading zero and dates show
// their time. Month arithmetic sticks to month ends: 31 January 2024 plus one month is 29
// February, and 29 February plus one month is 31 March.
TEST_F(Adapter, OracleExpressionsGiveOraclesResults)
{
    // In Oracle || ranks with + and -, left to right, and below *. So 1 + 2 || 'x' is 3x, whereas
    // SQLite's own tighter || would give 1 + '2x' = 3. Rounding is decimal and goes away from zero
    // at a half: 2.675 becomes 2.68 although its binary double lies just below, and -2.5 becomes
    // -3. Masks reserve a place for the sign: '99.99' makes six characters, so 0.5 is three blanks
    // and .50.
    const Case cases[] = {
        // || keeps the other operand when one is NULL or empty; Oracle's precedence of ||
        {"'a' || null || 'b'", "ab"},
        {"null || ''", kNull},
        {"'1' || 1 + 2", "13"},
        {"1 + 2 || 'x'", "3x"},
        {"'a' || 2 * 3", "a6"},
        {"-1 || 'x'", "-1x"},
        {"'n' || (1 + 1) || upper('k')", "n2K"},
        {"case when 1 = 1 then 'y' end || 'z'", "yz"},
        {"'v' || 0.5", "v.5"},
        // decimal arithmetic
        {"5/2", "2.5"},
        {"(7 + 1) / 4 * 3", "6"},
        {"10 - 6 / 4", "8.5"},
        // SUBSTR from 0 or 1, negative from the end, characters not bytes
        {"substr('abcdef', 0, 2)", "ab"},
        {"substr('abcdef', 1, 2)", "ab"},
        {"substr('abcdef', -2)", "ef"},
        {"substr('abcdef', 3)", "cdef"},
        {"substr('ação', 2, 2)", "çã"},
        {"substr('abc', 5)", kNull},
        {"substr('abc', 1, 0)", kNull},
        // accented letters
        {"upper('ação')", "AÇÃO"},
        {"lower('AÇÃO')", "ação"},
        {"upper('abc')", "ABC"},
        {"length('ação')", "4"},
        {"length('')", kNull},
        // number masks: a blank for the sign of a positive number
        {"to_char(1, '00')", " 01"},
        {"to_char(-1, '00')", "-01"},
        {"to_char(0, '00')", " 00"},
        {"to_char(123, '00')", "###"},
        {"to_char(1234.5, '9,999.99')", " 1,234.50"},
        {"to_char(0.5, '99.99')", "   .50"},
        {"to_char(0, '999')", "   0"},
        {"to_char(-5, '999')", "  -5"},
        {"to_char(7, 'FM999')", "7"},
        {"to_char(1.5, 'FM990.99')", "1.5"},
        {"to_char(12, '0999')", " 0012"},
        {"to_char(2.675, '0.00')", " 2.68"},
        {"to_char(42)", "42"},
        {"to_char(0.25)", ".25"},
        // dates
        {"to_char(to_date('15/03/2024', 'DD-MM-YYYY'), 'DD/MM/YYYY')", "15/03/2024"},
        {"to_date('15/03/2024', 'DD-MM-YYYY')", "2024-03-15 00:00:00"},
        {"to_date('2024-03-15 10:20:30')", "2024-03-15 10:20:30"},
        {"to_date('2024-03-15')", "2024-03-15 00:00:00"},
        {"to_date('31/12/2023 23:59:58', 'DD/MM/YYYY HH24:MI:SS')", "2023-12-31 23:59:58"},
        {"to_date('05-JAN-24', 'DD-MON-RR')", "2024-01-05 00:00:00"},
        {"to_char(to_date('2024-03-05 14:07:09'), 'DD/MM/YYYY HH24:MI:SS')", "05/03/2024 14:07:09"},
        {"to_char(to_date('2024-03-05 14:07:09'), 'Mon YYYY')", "Mar 2024"},
        {"to_char(to_date('2024-03-05 14:07:09'), 'HH:MI AM')", "02:07 PM"},
        {"trunc(to_date('2024-03-15 13:45:10'))", "2024-03-15 00:00:00"},
        {"trunc(to_date('2024-03-15 13:45:10'), 'MM')", "2024-03-01 00:00:00"},
        {"trunc(to_date('2024-08-15 13:45:10'), 'YYYY')", "2024-01-01 00:00:00"},
        {"trunc(to_date('2024-08-15 13:45:10'), 'Q')", "2024-07-01 00:00:00"},
        {"trunc('2024-03-15 13:45:10') = trunc(to_date('15/03/2024', 'DD/MM/YYYY'))", "1"},
        {"add_months(to_date('2024-01-31'), 1)", "2024-02-29 00:00:00"},
        {"add_months(to_date('2024-02-29 08:00:00'), 12)", "2025-02-28 08:00:00"},
        {"add_months(to_date('2024-02-29'), 1)", "2024-03-31 00:00:00"},
        {"last_day(to_date('2023-02-10 09:00:00'))", "2023-02-28 09:00:00"},
        {"length(sysdate)", "19"},
        {"sysdate = to_date(sysdate)", "1"},
        // numbers
        {"trunc(5.79)", "5"},
        {"trunc(-5.79, 1)", "-5.7"},
        {"trunc(1234, -2)", "1200"},
        {"round(2.675, 2)", "2.68"},
        {"round(2.5)", "3"},
        {"round(-2.5)", "-3"},
        {"round(1250, -2)", "1300"},
        {"round(1.005, 2)", "1.01"},
        {"mod(7, 3)", "1"},
        {"mod(-7, 3)", "-1"},
        {"mod(7, 0)", "7"},
        {"sign(-3)", "-1"},
        {"abs(-2.5)", "2.5"},
        {"ceil(2.1)", "3"},
        {"floor(-2.1)", "-3"},
        {"greatest(1, 5, 3)", "5"},
        {"least('b', 'a')", "a"},
        {"greatest(1, null)", kNull},
        {"to_number('12.5') + 1", "13.5"},
        // NULL handling
        {"nvl(null, 3)", "3"},
        {"nvl('', 'x')", "x"},
        {"nvl('a', 'x')", "a"},
        {"nvl2(null, 'a', 'b')", "b"},
        {"nvl2(1, 'a', 'b')", "a"},
        {"decode(2, 1, 'one', 2, 'two', 'other')", "two"},
        {"decode(3, 1, 'one', 2, 'two', 'other')", "other"},
        {"decode(3, 1, 'one')", kNull},
        {"decode(null, null, 'n', 'x')", "n"},
        {"decode('1', 1, 'numeric')", "numeric"},
        // padding and trimming
        {"rpad(' ', 3) || '|'", "   |"},
        {"rpad('ab', 5, '*')", "ab***"},
        {"rpad('abcdef', 3)", "abc"},
        {"lpad('7', 3, '0')", "007"},
        {"lpad('ação', 6, '-')", "--ação"},
        {"rpad('x', 0)", kNull},
        {"trim('  x  ')", "x"},
        {"trim('   ')", kNull},
        {"ltrim('xxa', 'x')", "a"},
        {"rtrim('a  ')", "a"},
        {"replace('banana', 'an')", "ba"},
        {"replace('banana', 'a', 'o')", "bonono"},
        {"instr('abcabc', 'c')", "3"},
        {"instr('abcabc', 'c', 1, 2)", "6"},
        {"instr('abcabc', 'c', -1)", "6"},
        {"instr('abcabc', 'c', -2)", "3"},
        {"instr('abc', 'z')", "0"},
        {"instr('ação', 'ã')", "3"},
    };
    for (const Case &c : cases) {
        // Adds the expression to any failure below, since the loop has one shared source line for
        // its cases.
        SCOPED_TRACE(c.oracle);
        // Caught inside the loop, so an expression that SQLite rejects is reported as a failure
        // and the remaining cases still run.
        try {
            EXPECT_EQ(value(c.oracle), c.expected);
        } catch (const std::exception &e) {
            ADD_FAILURE() << e.what();
        }
    }
}

// Errors may come from preparing or from stepping; run() turns both into std::runtime_error. Only
// the ORA code is looked for, so the wording around it is free to change.
TEST_F(Adapter, BadValuesFailWithOraclesMessages)
{
    // The codes separate two kinds of bad date: 31/02/2024 fits its mask but names a day that does
    // not exist, while 'abc' does not have the form of a date at all.
    const Case cases[] = {
        {"to_date('31/02/2024', 'DD/MM/YYYY')", "ORA-01839"},
        {"to_date('15/03/2024')", ""},  // the Brazilian default format is accepted
        {"to_date('abc')", "ORA-01861"},
        {"to_number('12a')", "ORA-01722"},
        {"to_char(5, 'XX')", "ORA-01481"},
        {"trunc(to_date('2024-01-01'), 'XX')", "ORA-01821"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.oracle);
        // An empty string would be found in any message, so the case without an error needs its
        // own branch.
        if (*c.expected == '\0') {
            EXPECT_NO_THROW(value(c.oracle));
            continue;
        }
        try {
            value(c.oracle);
            // Reached only if the expression gave a value. It records the failure without
            // throwing, so the catch below does not see it.
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error &e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
}

// Checks the shape of the translation, not its result. Oracle treats '' as NULL, so a plain
// coalesce is not enough. For a column, a <> '' is NULL when a is NULL and false when a is '', and
// both lead to ELSE. Other expressions go through nullif(x, ''), which names them once instead of
// twice. A sum or a parameter gets a bare coalesce, and a default written as '' becomes NULL.
TEST_F(Adapter, NvlRunsAsSqlitesOwnCoalesce)
{
    const struct {
        const char *oracle, *sqlite;
    } cases[] = {
        {"select nvl(a, 0) from t", "(CASE WHEN a <> '' THEN a ELSE 0 END)"},
        {"select NVL (t.a,'x') from t", "(CASE WHEN t.a <> '' THEN t.a ELSE 'x' END)"},
        {"select nvl(length(a), 0) from t", "coalesce(nullif(length(a), ''), 0)"},
        {"select nvl(sum(n), 0) from t", "coalesce(vx_sum(n), 0)"},
        {"select nvl(nvl(:p, 1), 2) from t", "coalesce(coalesce(?1, 1), 2)"},
        {"select nvl(nvl(a, 1), 2) from t",
         "coalesce(nullif((CASE WHEN a <> '' THEN a ELSE 1 END), ''), 2)"},
        {"select nvl((select max(a) from t), '') from t",
         "coalesce(nullif((select max(a) from t), ''), NULL)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.oracle);
        const SqliteText t = adapt(c.oracle);
        // Stops here if there is no single statement, since the next line indexes it. The
        // adapter's own error is printed as the reason.
        ASSERT_EQ(t.statements.size(), 1u) << t.error;
        // Only the fragment is searched for, which leaves the rest of the statement open.
        EXPECT_NE(t.statements[0].find(c.sqlite), std::string::npos) << t.statements[0];
    }
}

TEST_F(Adapter, StringsCommentsAndQuotedIdentifiersStayAsWritten)
{
    // One text holds a string, a block comment, a quoted identifier and a line comment, each
    // containing something the adapter would change elsewhere: a schema name, a parameter marker,
    // SYSDATE, nvl or ||.
    const SqliteText t = adapt("select 'vexal.x || :p / SYSDATE' a, /* SYSDATE vexal.y :q */ dummy "
                               "\"VEXAL.X\" -- nvl :r || 1\nfrom dual");
    ASSERT_EQ(t.statements.size(), 1u);
    EXPECT_TRUE(t.params.empty()) << "markers inside strings and comments are no parameters";
    const std::string &s = t.statements[0];
    EXPECT_NE(s.find("'vexal.x || :p / SYSDATE'"), std::string::npos) << s;
    EXPECT_NE(s.find("/* SYSDATE vexal.y :q */"), std::string::npos) << s;
    EXPECT_NE(s.find("\"VEXAL.X\""), std::string::npos) << s;
    // The line break is part of what is checked: without it the comment would swallow "from dual".
    EXPECT_NE(s.find("-- nvl :r || 1\n"), std::string::npos) << s;
    // The same kinds of text are also executed, to show that SQLite reads them as intended and not
    // only that the characters survived.
    EXPECT_EQ(run("select 'vexal.x || :p' from dual"), "vexal.x || :p");
    EXPECT_EQ(run("select dummy \"VEXAL.X\" from dual"), "X");
}

TEST_F(Adapter, DoubleQuotesNeverMeanAString)
{
    // Fails while being prepared, as DUAL has no such column and the string fallback is switched
    // off in SetUp. The quoted "DUMMY" below is a real column and gives X.
    EXPECT_THROW(run("select \"nope\" from dual"), std::runtime_error);
    EXPECT_EQ(run("select \"DUMMY\" from dual"), "X");
}

TEST_F(Adapter, LikeIsCaseSensitive)
{
    // Shows that DUAL has exactly one row, so the 0 and 1 below come from the LIKE filter alone.
    EXPECT_EQ(value("count(*)"), "1");
    EXPECT_EQ(run("select count(*) from dual where 'ABC' like 'a%'"), "0");
    EXPECT_EQ(run("select count(*) from dual where 'ABC' like 'A%'"), "1");
}

// A table of a known schema becomes one lower-case name joined by two underscores, because SQLite
// has no such schemas. Whole statements are compared, which also proves that aliases, column
// references and spacing are left alone.
TEST_F(Adapter, SchemaNamesMapToOneDatabase)
{
    EXPECT_EQ(adapt("select * from VEXAL_PEC.ALCADA_COMPRA_DIARIA a, vexal.x b where a.c = b.c")
                  .statements.at(0),
              "select * from vexal_pec__alcada_compra_diaria a, vexal__x b where a.c = b.c");
    EXPECT_EQ(adapt("select o.codigo_empresa, main.t.x from other.t o").statements.at(0),
              "select o.codigo_empresa, main.t.x from other.t o")
        << "names of other schemas and aliases stay";
    // Blanks around the dots and mixed case do not matter. The parentheses are added because
    // SQLite needs them to see a function call, while Oracle lets a call without arguments omit
    // them.
    EXPECT_EQ(adapt("select Vexal_Fin . Titulo_Pagar.valor from dual").statements.at(0),
              "select vexal_fin__titulo_pagar__valor() from dual")
        << "a three-part name is a package function";
    createErpSchema();
    // exec() does not translate, so the mapped name is written here. The query below finds the
    // same table through its Oracle name, with the 7 bound to :empresa.
    exec("insert into vexal_fis__empresa values (7, 'Frigorífico', null)");
    EXPECT_EQ(
        run("select RAZAO_SOCIAL NOME from VEXAL_FIS.EMPRESA WHERE Codigo_Empresa=:empresa", {7LL}),
        "Frigorífico");
}

TEST_F(Adapter, PackageFunctionsWithOrWithoutParentheses)
{
    createErpSchema();
    // The stub behind get_empresa answers from this state, so 12 has to come back whether the call
    // is written with parentheses or without.
    oracle_stubs::state().empresa = 12;
    EXPECT_EQ(run("select VEXAL.PKG_VEXAL.Get_Empresa EMPRESA from dual"), "12");
    EXPECT_EQ(run("select vexal.pkg_vexal.get_empresa() from dual"), "12");
    EXPECT_EQ(run("select nvl(vexal.pkg_vexal.get_NO_UPDATE,0) from dual"), "0");
    EXPECT_EQ(
        run("select vexal.pkg_erro.mensagem_erro(:1) mensagem from dual", {std::string("falhou")}),
        "falhou");
}

TEST_F(Adapter, ParametersAreNamedOnceWhateverTheirCase)
{
    // Numbers follow first appearance and ignore case: a is ?1, b is ?2. The marker :1 is a name
    // like the others, so it becomes ?3 and not ?1. Values for run() must be given in the order of
    // params.
    const SqliteText t = adapt("select :a + :A * :b, :1 from dual where :B = :b");
    EXPECT_EQ(t.params, (std::vector<std::string>{"a", "b", "1"}));
    // parameters have no type before they are bound: + is decided by their values
    EXPECT_EQ(t.statements.at(0), "select vx_plus(?1, vx_mul(?1, ?2)), ?3 from dual where ?2 = ?2");
    // The product comes first: 2 + 2 * 10 = 22. The first value serves both :a and :A.
    EXPECT_EQ(run("select :a + :A * :b from dual", {2LL, 10LL}), "22");
}

TEST_F(Adapter, DeleteWithoutFrom)
{
    createErpSchema();
    // In LIKE only % and _ are wildcards, so the asterisks match themselves. The pattern '*BDE*%'
    // hits the first row and leaves OTHER.
    exec("insert into vexal__vexal_session values ('*BDE*LANGUAGE', 1, '2'), ('OTHER', 2, 'x')");
    run("delete vexal.vexal_session where name like '*BDE*%'");
    EXPECT_EQ(run("select count(*) from vexal.vexal_session"), "1");
    EXPECT_EQ(run("select name from vexal.vexal_session"), "OTHER");
    // A DELETE that already has its FROM must not get a second one.
    EXPECT_EQ(adapt("DELETE FROM t").statements.at(0), "DELETE FROM t");
}

// BEGIN and END disappear, a procedure call becomes a SELECT of the function with the same mapped
// name, and other statements are translated as usual. A null statement produces nothing, so the
// last block has three inner statements but yields two.
TEST_F(Adapter, BlocksBecomeStatementsAndCalls)
{
    const struct {
        const char *oracle;
        std::vector<std::string> sqlite;
    } cases[] = {
        {"BEGIN VEXAL.SET_NLS_PARAMETERS; END;", {"SELECT vexal__set_nls_parameters()"}},
        {"BEGIN VEXAL.PKG_VEXAL.SET_EMPRESA(:empresa); END;",
         {"SELECT vexal__pkg_vexal__set_empresa(?1)"}},
        {"BEGIN  VEXAL_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;  DELETE "
         "VEXAL_FIS.INCONSISTENCIA_CONTABILIZACAO;END;",
         {"SELECT vexal_fis__pkg_inconsistencia_contabil__zera_inconsistencia()",
          "DELETE FROM vexal_fis__inconsistencia_contabilizacao"}},
        {"begin\n  null;\n  p1(:x);\n  update t set a = :x / 2;\nend;",
         {"SELECT p1(?1)", "update t set a = vx_real(vx_div(?1, 2))"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.oracle);
        const SqliteText t = adapt(c.oracle);
        EXPECT_TRUE(t.block);
        // Has to hold before the loop, which indexes both lists together.
        ASSERT_EQ(t.statements.size(), c.sqlite.size());
        for (std::size_t i = 0; i < c.sqlite.size(); ++i) {
            std::string s = t.statements[i];
            // Blanks and line breaks left from the block's layout are not part of what is checked.
            // A string of blanks only is emptied here, and the next line then erases from position
            // 0, which is valid.
            s.erase(0, s.find_first_not_of(" \n"));
            s.erase(s.find_last_not_of(" \n") + 1);
            EXPECT_EQ(s, c.sqlite[i]);
        }
    }
    createErpSchema();
    // Shows that the call really takes effect: the value set through the block is read back by a
    // separate query. Bound as the double 5.0, it returns as 5, without a decimal part.
    run("BEGIN VEXAL.PKG_VEXAL.SET_EMPRESA(:empresa); END;", {5.0});
    EXPECT_EQ(run("select VEXAL.PKG_VEXAL.GET_EMPRESA from dual"), "5");
}

TEST_F(Adapter, SetRoleKeepsTheSecretOutOfTheText)
{
    const std::string secret = "Sentinel7F3A9XYZ";
    // The password must leave the statement text and travel as a bound value. It is listed in
    // hiddenValues for binding and in secrets as well. params stays empty, so a caller is not
    // asked for a parameter that the Oracle text never had.
    const SqliteText t = adapt("SET ROLE VEXAL_USER IDENTIFIED BY " + secret);
    ASSERT_EQ(t.statements.size(), 1u);
    EXPECT_EQ(t.statements[0], "SELECT set_role('VEXAL_USER', ?1)");
    EXPECT_EQ(t.hiddenValues, std::vector<std::string>{secret});
    EXPECT_NE(std::find(t.secrets.begin(), t.secrets.end(), secret), t.secrets.end());
    EXPECT_TRUE(t.params.empty());

    // Quotes are removed but the case inside them is kept. The semicolon within the quoted
    // password must not end the statement, hence the check for a single one.
    const SqliteText quoted = adapt("set role \"Mixed\" identified by \"a;b\"");
    EXPECT_EQ(quoted.statements.at(0), "SELECT set_role('Mixed', ?1)");
    EXPECT_EQ(quoted.hiddenValues, std::vector<std::string>{"a;b"});
    EXPECT_EQ(quoted.statements.size(), 1u);

    // This is not a SET ROLE, yet the word after IDENTIFIED BY is still collected, so secrets does
    // not depend on how the statement is translated.
    const SqliteText other = adapt("alter user x identified by Hidden99");
    EXPECT_NE(std::find(other.secrets.begin(), other.secrets.end(), "Hidden99"),
              other.secrets.end());

    createErpSchema();
    // Runs the whole path, with run() binding the hidden value. A different password has to
    // surface as an error from SQLite.
    EXPECT_NO_THROW(
        run(std::string("SET ROLE VEXAL_USER IDENTIFIED BY ") + oracle_stubs::kRolePassword));
    EXPECT_THROW(run("SET ROLE VEXAL_USER IDENTIFIED BY WRONG"), std::runtime_error);
}

// Broken texts are no business of the adapter: they reach SQLite, whose message says what is
// wrong.
TEST_F(Adapter, BrokenTextsReachSqliteForItsMessage)
{
    // Each text stops or goes wrong at a different point: in a list, a bracket, a string, an
    // operator, a CASE, a schema name, a join or a parameter marker.
    const char *const broken[] = {
        "select",
        "select a,",
        "select (",
        "select * from (select 1 from dual",
        "select 'open",
        "select 1 from dual,",
        "select x || from dual",
        "select || 'x' from dual",
        "select case when 1 = 1 then 'a' || from dual",
        "select vexal. from dual",
        "select a from t join",
        "delete",
        "select 1 from dual union all",
        "select 1 from dual) x",
        "select :",
    };
    for (const char *text : broken) {
        SCOPED_TRACE(text);
        // Both the translation and the column typing have to return normally on unfinished input;
        // an exception from either would fail the test.
        const SqliteText t = adapt(text);
        (void)engine::sql::inferColumns(t, {});
        std::string error;
        // With nothing to prepare there is no SQLite message to look at, and prepares() would only
        // supply its own "no statement".
        if (t.statements.empty())
            continue;
        EXPECT_FALSE(prepares(text, error));
        EXPECT_FALSE(error.empty());
    }
    // Blocks are the exception: SQLite never sees BEGIN or END, so a missing END has to be
    // reported by the adapter itself. No statement may come out, not even the complete call in the
    // second text. rfind with position 0 tests that the message starts this way.
    for (const char *text : {"begin", "BEGIN vexal.pkg_vexal.set_empresa(:e);"}) {
        const SqliteText t = adapt(text);
        EXPECT_TRUE(t.statements.empty()) << text;
        EXPECT_EQ(t.error.rfind("ORA-06550: PL/SQL block without END", 0), 0u) << t.error;
    }
    EXPECT_TRUE(adapt("  /* inserido para permitir alterar */ ").statements.empty())
        << "a text of comments only runs nothing";
    // A valid block can also come to nothing, which is no error but simply an empty list.
    EXPECT_TRUE(adapt("BEGIN NULL; END;").statements.empty());
}

TEST_F(Adapter, SubqueryInFromNeedsNoAlias)
{
    // run() returns the first column, so the 1 is column a of the inner query.
    EXPECT_EQ(run("SELECT * FROM (select 1 a, 'x' b from dual) WHERE a = 1"), "1");
    // MINUS removes the row that both sides share, which leaves nothing to count.
    EXPECT_EQ(run("select count(*) from (select 1 from dual minus select 1 from dual)"), "0");
}

}  // namespace

// Every statement the module sends, word for word.
std::vector<std::string> oracle_stubs::moduleStatements()
{
    // Common start of the filter texts below. The comment markers are kept because the adapter has
    // to carry them through in the middle of a statement.
    const std::string listBase =
        joinLines({"select * from vexal_pec.alcada_compra_diaria", "/* Clausula WHERE */"});
    // Kept in a named string because its c_str() is passed to joinLines below and must stay valid
    // during those calls.
    const std::string callerSql = "select codigo_empresa, razao_social nome from vexal_fis.empresa";
    // The array takes its size from the entries, so adding a statement needs no other change. The
    // texts with gaps, odd spacing or a condition after the ORDER BY marker are inputs to be
    // accepted as they are; tidying them would weaken the test.
    const std::string texts[] = {
        // session and shared routines
        "BEGIN VEXAL.PKG_VEXAL.SET_EMPRESA(:empresa); END;",
        std::string("SET ROLE VEXAL_USER IDENTIFIED BY ") + oracle_stubs::kRolePassword,
        "BEGIN VEXAL.SET_NLS_PARAMETERS; END;",
        "select RAZAO_SOCIAL NOME from VEXAL_FIS.EMPRESA WHERE Codigo_Empresa=:empresa",
        joinLines({"SELECT LOGOTIPO FROM VEXAL_FIS.EMPRESA",
                   " WHERE CODIGO_EMPRESA = VEXAL.PKG_VEXAL.GET_EMPRESA"}),
        "select VEXAL.PKG_VEXAL.Get_Empresa EMPRESA from dual",
        "SELECT SYSDATE \"Data\" FROM DUAL",
        "select * from vexal.vexal_session where name like '*BDE*%' order by n_value",
        "delete vexal.vexal_session where name like '*BDE*%'",
        // list screen and detail editor: permissions, title sorts
        "SELECT NVL(vexal.pkg_vexal.get_NO_INSERT,0) NO_INSERT, "
        "NVL(vexal.pkg_vexal.get_NO_UPDATE,0) NO_UPDATE, "
        "NVL(vexal.pkg_vexal.get_NO_DELETE,0) NO_DELETE from DUAL",
        joinLines({"select * from vexal_pec.alcada_compra_diaria", "/* Clausula WHERE */",
                   "/* Clausula ORDER BY */", "ORDER BY \"caixa_previsto\""}),
        joinLines({"select * from vexal_pec.alcada_compra_diaria", "/* Clausula WHERE */",
                   "/* Clausula ORDER BY */", "ORDER BY \"DATA\" DESC"}),
        // filter builder: the criteria table, a filter and its test
        criteriaTable(),
        listBase + "\nWHERE " +
            joinLines({"  \"CODIGO_EMPRESA\" = 1 ",
                       "AND  \"DATA\" BETWEEN TO_DATE('01/03/2024', 'DD-MM-YYYY') AND "
                       "TO_DATE('31/03/2024', 'DD-MM-YYYY') ",
                       "OR  \"CAIXA_PREVISTO\" IS NULL ", "AND  \"CODIGO_EMPRESA\" IN (1, 2) ",
                       "AND  \"CAIXA_PREVISTO\" >= -10.5 ", "/* Clausula ORDER BY */",
                       "AND 1 = 0"}),
        listBase + "\n/* Clausula ORDER BY */\nWHERE 1 = 0",
        listBase +
            "\nWHERE   \"DATA\" = TO_DATE('15/03/2024', 'DD-MM-YYYY') \n/* Clausula ORDER BY */",
        // search dialogs
        joinLines({"SELECT * FROM (", callerSql.c_str(), ")", "/* Clausula WHERE */",
                   "WHERE Upper(\"NOME\") LIKE '%BOI%' ", "/* Clausula ORDER BY */",
                   "ORDER BY \"NOME\""}),
        joinLines({"SELECT * FROM (", callerSql.c_str(), ")", "/* Clausula WHERE */",
                   "WHERE \"CODIGO_EMPRESA\" >= '1' ", "/* Clausula ORDER BY */"}),
        "select codigo_empresa, razao_social from vexal_fis.empresa where upper(razao_social) like "
        ":WordSearch",
        "select codigo_empresa, razao_social from vexal_fis.empresa where upper(razao_social) like "
        ":WordSearch"
        "\r\n order by \"razao_social\" ASC /* ORDER ASC */",
        joinLines(
            {"SELECT T.*  FROM (",
             "select 0 sel, codigo_empresa, razao_social nome, 1 ativo from vexal_fis.empresa",
             ") T ", "/* Clausula WHERE */", "WHERE Lower(\"NOME\") LIKE 'boi%' ",
             "/* Clausula ORDER BY */", " AND ATIVO = 1 "}),
        // error dialog and inconsistency report
        "select vexal.pkg_erro.mensagem_erro(:1) mensagem from dual",
        "BEGIN  VEXAL_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;END;",
        "BEGIN  VEXAL_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;  DELETE "
        "VEXAL_FIS.INCONSISTENCIA_CONTABILIZACAO;END;",
        joinLines({"select i.*,", "       substr(i.descricao_erro, 1, 250) descricao",
                   "  from vexal_fis.inconsistencia_contabilizacao i", "order by i.data,",
                   "         i.especie"}),
        // daily purchase authority
        mainTable(),
        joinLines({"update VEXAL_PEC.ALCADA_COMPRA_DIARIA",
                   "   set ID_ALCADA_COMPRA_DIARIA =:ID_ALCADA_COMPRA_DIARIA",
                   "     , CODIGO_EMPRESA          =:CODIGO_EMPRESA",
                   "     , DATA                    =Trunc(:DATA)",
                   "     , CAIXA_PREVISTO          =:CAIXA_PREVISTO",
                   "     , VALOR_COMPRADO          =:VALOR_COMPRADO",
                   "     , VALOR_FATURADO          =:VALOR_FATURADO",
                   "     , CAIXA_DISPONIVEL        =:CAIXA_DISPONIVEL",
                   " where ID_ALCADA_COMPRA_DIARIA = :OLD_ID_ALCADA_COMPRA_DIARIA"}),
        joinLines({"insert into VEXAL_PEC.ALCADA_COMPRA_DIARIA", "  (ID_ALCADA_COMPRA_DIARIA,",
                   "   CODIGO_EMPRESA,", "   DATA,", "   CAIXA_PREVISTO,", "   VALOR_COMPRADO,",
                   "   VALOR_FATURADO,", "   CAIXA_DISPONIVEL)", "values",
                   "  (:ID_ALCADA_COMPRA_DIARIA,", "   :CODIGO_EMPRESA,", "   Trunc(:DATA),",
                   "   :CAIXA_PREVISTO,", "   :VALOR_COMPRADO,", "   :VALOR_FATURADO,",
                   "   :CAIXA_DISPONIVEL)", ""}),
        joinLines({"delete from VEXAL_PEC.ALCADA_COMPRA_DIARIA", "where",
                   " ID_ALCADA_COMPRA_DIARIA = :OLD_ID_ALCADA_COMPRA_DIARIA"}),
        qryEmpresa(),
        calculaValores(),
    };
    return std::vector<std::string>(std::begin(texts), std::end(texts));
}

namespace {

// They prepare on SQLite; the queries run.
TEST_F(Adapter, TheModulesStatementsPrepare)
{
    // Preparing resolves table, column and function names, so the schema and stubs must exist
    // first.
    createErpSchema();
    for (const std::string &text : moduleStatements()) {
        SCOPED_TRACE(text);
        std::string error;
        // A failure does not end the loop, so one run lists every statement that SQLite refuses,
        // each with its text.
        EXPECT_TRUE(prepares(text, error)) << error;
    }
}

TEST_F(Adapter, TheCompanyListShowsCodesWithASignBlank)
{
    createErpSchema();
    exec("insert into vexal_fis__empresa values (3, 'Frigorífico Boi Gordo', null), (12, "
         "'Matadouro', null)");
    // Both companies are entered as permitted as well, and both are expected in the list below.
    exec("insert into vexal__empresas_permitidas values (3), (12)");
    const std::string qry = qryEmpresa();
    const SqliteText t = adapt(qry);
    // Stepped by hand because run() returns only the first column of the first row, and this test
    // needs the third column of each row.
    sqlite3_stmt *st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, t.statements.at(0).c_str(), -1, &st, nullptr), SQLITE_OK);
    std::vector<std::string> rows;
    while (sqlite3_step(st) == SQLITE_ROW)
        rows.push_back(reinterpret_cast<const char *>(sqlite3_column_text(st, 2)));
    sqlite3_finalize(st);
    // The mask '00' leaves a blank where a minus would stand, so code 3 shows as blank, 03. The
    // first entry is not among the inserted companies; the query adds it itself. The order is part
    // of the check.
    EXPECT_EQ(rows, (std::vector<std::string>{" 00-<Todas>", " 03-Frigorífico Boi Gordo",
                                              " 12-Matadouro"}));
}

TEST_F(Adapter, DailyValuesAddInstalmentsAndOpenPayables)
{
    createErpSchema();
    // For the purchased value only 100.5 may remain: 999 falls on the next day, 50 belongs to a
    // pending order, 70 to a settled one and 80 to another company.
    exec("insert into vexal_pec__ordem_compra_gado values (1, 1, 'AP', 1000), (2, 1, 'PE', 500), "
         "(3, 1, 'AP', 300),"
         " (4, 2, 'AP', 800)");
    // order 1: an instalment by percentage, one by value on the day (at 10:30) and one the day after;
    // order 2 pending, order 3 settled, order 4 of another company
    exec("insert into vexal_pec__forma_pagamento_ordem_compra values (1, '2024-03-15 00:00:00', 0, "
         "25),"
         " (1, '2024-03-15 10:30:00', 100.5, 0), (1, '2024-03-16 00:00:00', 999, 0), (2, "
         "'2024-03-15 00:00:00', 50, 0),"
         " (3, '2024-03-15 00:00:00', 70, 0), (4, '2024-03-15 00:00:00', 80, 0)");
    // Ties settlement 1 to order 3, which takes that order's instalment of 70 out of the purchased
    // value.
    exec("insert into vexal_pec__acerto values (1, 3, 1)");
    exec("insert into vexal_pec__acerto_forma_pagamento values (1, 10, 'C'), (1, 11, 'C'), (1, 12, "
         "'X')");
    // Titles 11 and 20 must not count: 11 is due on another day, and 20 is due on the day but no
    // settlement or conversion refers to it. Title 12 is large, so counting it by mistake would be
    // obvious.
    exec("insert into vexal_fin__titulo_pagar values (10, '2024-03-15 00:00:00', 40.25), (11, "
         "'2024-03-20 00:00:00', 7),"
         " (12, '2024-03-15 00:00:00', 1000), (20, '2024-03-15 00:00:00', 3), (21, '2024-03-25 "
         "00:00:00', 5),"
         " (30, '2024-03-15 00:00:00', 9)");
    // automatic conversion of title 12 (due on the day) into 21, and a manual one into 30
    exec("insert into vexal_fin__conversao_titulo_pagar values (1, 1, 1), (2, null, 1)");
    exec("insert into vexal_fin__item_conversao_pagar values (1, 12, 21), (2, 30, 30)");
    // the automatic conversion's payment form must be 'C': title 12's form is 'X', so add one
    exec("insert into vexal_pec__acerto_forma_pagamento values (1, 99, 'C')");
    // Title 10 has form 'C' and is due on the day, so it leads to 21. Conversion 1 now names 21
    // twice, and its value of 5 must still be added once, not as 10.
    exec("insert into vexal_fin__item_conversao_pagar values (1, 10, 21)");
    const SqliteText t = adapt(calculaValores());
    // The values are bound by number below, so the order of the names has to be certain first.
    ASSERT_EQ(t.params, (std::vector<std::string>{"codigo_empresa", "data_base"}));
    sqlite3_stmt *st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, t.statements.at(0).c_str(), -1, &st, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    // A double matches the integer company code, since SQLite compares numbers by value.
    sqlite3_bind_double(st, 1, 1.0);
    // Dates are stored as text in this form. The instalment at 10:30 still counts for a base date
    // at midnight, so the query has to compare days. SQLITE_STATIC is enough for a literal, which
    // outlives the statement.
    sqlite3_bind_text(st, 2, "2024-03-15 00:00:00", -1, SQLITE_STATIC);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW) << sqlite3_errmsg(db);
    const double comprado = sqlite3_column_double(st, 0);
    const double faturado = sqlite3_column_double(st, 1);
    sqlite3_finalize(st);
    // the statement's own filter (valor_parcela > 0) leaves the percentage branch unused
    EXPECT_DOUBLE_EQ(comprado, 100.5);
    // settled titles due on the day: 10 (40.25); automatic: destination 21 once (5); manual: 30 (9)
    EXPECT_DOUBLE_EQ(faturado, 40.25 + 5 + 9);
}

// Types are worked out from the text and the declared columns alone, so this is a plain TEST
// without a database.
TEST(AdapterTyping, SelectListsTypeTheirColumns)
{
    // Answers for a table by its mapped lower-case name, which is what the adapted text contains.
    // Unknown tables get an empty list. The declared types drive the results: NUMBER(15,2) gives
    // Float, VARCHAR2(60) gives Text of size 60, DATE gives DateTime.
    const engine::sql::TableColumns tables = [](const std::string &table) {
        std::vector<engine::sql::TableColumn> cols;
        if (table == "vexal_pec__alcada_compra_diaria")
            cols = {{"id_alcada_compra_diaria", "INTEGER"},
                    {"codigo_empresa", "INTEGER"},
                    {"data", "DATE"},
                    {"caixa_previsto", "NUMBER(15,2)"}};
        else if (table == "vexal_fis__empresa")
            cols = {{"codigo_empresa", "INTEGER"},
                    {"razao_social", "VARCHAR2(60)"},
                    {"logotipo", "BLOB"}};
        else if (table == "dual")
            cols = {{"DUMMY", ""}};
        return cols;
    };
    // Reduces each column to its kind and size, in select-list order. Sizes matter for text; the
    // other kinds are expected with 0.
    auto kinds = [&](const std::string &oracle) {
        std::vector<std::pair<ValueKind, int>> out;
        for (const auto &c : engine::sql::inferColumns(adapt(oracle), tables))
            out.push_back({c.type.kind, c.type.size});
        return out;
    };
    using V = std::vector<std::pair<ValueKind, int>>;
    // The size of rpad comes from its length argument, 30, not from the one-blank string. A bare
    // null says nothing about its type and stays Unknown.
    EXPECT_EQ(kinds("select rpad(' ',30) campo, 'abc' x, 1 n, 1.5 f, null z from dual"),
              (V{{ValueKind::Text, 30},
                 {ValueKind::Text, 3},
                 {ValueKind::Integer, 0},
                 {ValueKind::Float, 0},
                 {ValueKind::Unknown, 0}}));
    // nvl skips an untyped null and takes the type of data. trunc follows its argument, DateTime
    // for a date and Float for a number. A sum is Float even over an INTEGER column, while count
    // is Integer.
    EXPECT_EQ(
        kinds(
            "select nvl(caixa_previsto, 0) a, nvl(null, data) b, count(*) c, sum(codigo_empresa) d,"
            " a.caixa_previsto * 2 e, trunc(data) f, trunc(caixa_previsto) g, sysdate h"
            " from vexal_pec.alcada_compra_diaria a"),
        (V{{ValueKind::Float, 0},
           {ValueKind::DateTime, 0},
           {ValueKind::Integer, 0},
           {ValueKind::Float, 0},
           {ValueKind::Float, 0},
           {ValueKind::DateTime, 0},
           {ValueKind::Float, 0},
           {ValueKind::DateTime, 0}}));
    // Concatenation adds the sizes: 3 for the mask '00' with its sign place, 1 for the dash and 60
    // for the name make 64. A date mask gives its own length, 10. The decode has size 2, that of
    // 'um', although 'outro' is longer.
    EXPECT_EQ(kinds("select to_char(e.codigo_empresa,'00') || '-' || e.razao_social empresa,"
                    " upper(razao_social) u, substr(razao_social, 1, 10) s, to_char(sysdate, "
                    "'DD/MM/YYYY') d,"
                    " decode(codigo_empresa, 1, 'um', 'outro') k, case when 1 = 1 then data end c"
                    " from vexal_fis.empresa e, vexal_pec.alcada_compra_diaria a"),
              (V{{ValueKind::Text, 64},
                 {ValueKind::Text, 60},
                 {ValueKind::Text, 10},
                 {ValueKind::Text, 10},
                 {ValueKind::Text, 2},
                 {ValueKind::DateTime, 0}}));
    // T.* has to be expanded through the subquery, and the scalar subquery's max keeps the
    // DateTime of its column.
    EXPECT_EQ(kinds("SELECT T.*  FROM (select 0 sel, razao_social nome, (select max(data) from"
                    " vexal_pec.alcada_compra_diaria) ultima from vexal_fis.empresa) T "),
              (V{{ValueKind::Integer, 0}, {ValueKind::Text, 60}, {ValueKind::DateTime, 0}}));
    // Both branches of the union count: an integer in the first and 2.5 in the second make the
    // column Float.
    EXPECT_EQ(kinds("select * from (select 1 a from dual union all select 2.5 from dual)"),
              (V{{ValueKind::Float, 0}}));
    // x.* brings only the columns of x, although e comes first in the join.
    EXPECT_EQ(kinds("select x.*, e.codigo_empresa from vexal_fis.empresa e join (select 'ab' y "
                    "from dual) x on 1 = 1"),
              (V{{ValueKind::Text, 2}, {ValueKind::Integer, 0}}));
    // Sizes count characters of the value: the doubled quote is one character, so it's has 4, and
    // ação has 4 although it takes 6 bytes in UTF-8.
    EXPECT_EQ(kinds("select 'it''s' q, 'ação' a from dual"),
              (V{{ValueKind::Text, 4}, {ValueKind::Text, 4}}));
    // A statement that returns no rows has no columns to type.
    EXPECT_TRUE(kinds("update t set a = 1").empty());
}

}  // namespace
