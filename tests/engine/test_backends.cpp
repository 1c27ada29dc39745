// Oracle's semantics through the engine on every backend: the same statements, the same
// answers, whether the database is an SQLite file or a PostgreSQL server.

#include "backend_fixture.h"
#include "oracle_sqlite.h"
#include "oracle_stubs.h"

#include "engine/field.h"

#include <cmath>
#include <cstring>

using namespace engine;

namespace {

// Runs Oracle statements through a connection chosen by the test parameter and reads the answers
// back through queries. The first group of tests runs on both backends; the second needs a
// PostgreSQL server and covers exact numbers, package calls, logon, column types and broken
// connections; the last test calls the adapter with no connection at all. Tables are made with
// exec in Oracle's dialect, or with pgExec where PostgreSQL's own syntax is needed. Several tests
// depend on order: they cause a failure between two writes and then count the rows that remain.
class Backends : public BackendTest {
protected:
    // Rows i = 1 .. rows in the table's column i, doubled in by one statement at a time.
    void numbersUpTo(const char *table, int rows)
    {
        const QString t = QString::fromLatin1(table);
        // The table may already hold rows from an earlier call, numbered from 1 without gaps, and
        // the loop goes on from there. A table that already has enough rows is left as it is, so
        // callers must ask for growing counts.
        int have = int(scalar(qPrintable(QStringLiteral("SELECT COUNT(*) FROM %1").arg(t))));
        if (rows > 0 && have == 0) {
            db->execute(QStringLiteral("INSERT INTO %1 (i) VALUES (1)").arg(t));
            have = 1;
        }
        while (have < rows) {
            // Each pass copies the rows shifted by the current count, and the WHERE cuts the last
            // pass short. For 65 rows the table grows 1, 2, 4 and so on to 64, then only i = 1
            // passes the condition and adds 65.
            db->execute(
                QStringLiteral("INSERT INTO %1 (i) SELECT i + %2 FROM %1 WHERE i + %2 <= %3")
                    .arg(t)
                    .arg(have)
                    .arg(rows));
            have = std::min(rows, 2 * have);
        }
    }
};

struct TextCase {
    const char *name;
    const char *sql;
    const char *expected;  // nullptr: NULL
};

TEST_P(Backends, OracleExpressionsGiveOraclesAnswers)
{
    const TextCase cases[] = {
        {"concatenation keeps the text beside a NULL", "SELECT 'a' || NULL || 'b' X FROM DUAL",
         "ab"},
        {"concatenation of NULLs is NULL", "SELECT NULL || '' X FROM DUAL", nullptr},
        {"an empty text is NULL", "SELECT NVL('', 'vazio') X FROM DUAL", "vazio"},
        {"DECODE matches NULL with NULL",
         "SELECT DECODE(NULL, 1, 'um', NULL, 'nulo', 'outro') X FROM DUAL", "nulo"},
        {"DECODE falls to its default", "SELECT DECODE(3, 1, 'um', 2, 'dois', 'outro') X FROM DUAL",
         "outro"},
        {"SUBSTR from 0 is from 1", "SELECT SUBSTR('abcdef', 0, 2) X FROM DUAL", "ab"},
        {"SUBSTR from the end", "SELECT SUBSTR('abcdef', -2) X FROM DUAL", "ef"},
        {"TO_CHAR with a zero mask keeps a sign place", "SELECT TO_CHAR(5, '00') X FROM DUAL",
         " 05"},
        {"LPAD of a number", "SELECT LPAD(7, 3, '0') X FROM DUAL", "007"},
        {"RPAD to nothing is NULL", "SELECT RPAD('ab', 0) X FROM DUAL", nullptr},
        {"a day after a truncated date",
         "SELECT TO_CHAR(TRUNC(TO_DATE('15/12/2026 10:30:00', 'DD/MM/YYYY HH24:MI:SS')) + 1, "
         "'DD/MM/YYYY HH24:MI:SS') X FROM DUAL",
         "16/12/2026 00:00:00"},
        {"a date minus days",
         "SELECT TO_CHAR(TO_DATE('01/03/2026', 'DD/MM/YYYY') - 1, 'DD/MM/YYYY') X FROM DUAL",
         "28/02/2026"},
        {"a subquery in FROM without a name",
         "SELECT MAX(X) X FROM (SELECT 'a' X FROM DUAL UNION ALL SELECT 'b' FROM DUAL)", "b"},
        {"UPPER of accented letters", "SELECT UPPER('ação') X FROM DUAL", "AÇÃO"},
        {"LIKE has no escape character of its own",
         "SELECT CASE WHEN 'a\\b' LIKE 'a\\%' THEN 'sim' ELSE 'nao' END X FROM DUAL", "sim"},
        {"a comment is never read as code", "SELECT 'sim' /* a /* b */ X FROM DUAL", "sim"},
        {"a text with a backslash is itself", "SELECT 'C:\\temp' X FROM DUAL", "C:\\temp"},
    };
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The statements hold accented letters, so they are read as UTF-8.
        auto q = query(QString::fromUtf8(c.sql));
        try {
            q->open();
        } catch (const DatabaseError &e) {
            ADD_FAILURE() << e.what();
            // A statement that fails is reported and skipped, so the remaining cases still run.
            continue;
        }
        ASSERT_EQ(q->fieldCount(), 1);
        EXPECT_EQ(q->field(0).fieldName(), QStringLiteral("X"));
        // A null expected pointer asks for a real NULL; comparing texts would let an empty string
        // pass for it.
        if (c.expected)
            EXPECT_EQ(q->field(0).asString().toStdString(), c.expected);
        else
            EXPECT_TRUE(q->field(0).isNull()) << q->field(0).asString().toStdString();
    }
}

TEST_P(Backends, NumbersAreDecimalAndDatesCountInDays)
{
    // Both backends divide two integers to an integer by themselves, so 5/2 would be 2. From noon
    // on the 15th to midnight at the start of the 20th is four and a half days, hence 4.5.
    const struct {
        const char *name;
        const char *sql;
        double expected;
    } cases[] = {
        {"division is not integer division", "SELECT 5/2 X FROM DUAL", 2.5},
        {"date minus date in days",
         "SELECT TO_DATE('20/12/2026', 'DD/MM/YYYY') - TO_DATE('15/12/2026 12:00:00', 'DD/MM/YYYY "
         "HH24:MI:SS') X "
         "FROM DUAL",
         4.5},
        {"NVL of a NULL number", "SELECT NVL(NULL, 3) X FROM DUAL", 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto q = query(QString::fromUtf8(c.sql));
        ASSERT_NO_THROW(q->open());
        EXPECT_DOUBLE_EQ(q->field(0).asFloat(), c.expected);
    }
}

TEST_P(Backends, OuterJoinsRownumAndParametersOverTables)
{
    // Company 1 has both orders and company 2 has none, so the outer join must still give a row
    // for company 2, whose sum over nothing is NULL until NVL makes it 0.
    exec({"CREATE TABLE empresa (codigo INTEGER PRIMARY KEY, nome VARCHAR(30))",
          "CREATE TABLE pedido (id INTEGER PRIMARY KEY, empresa INTEGER, valor NUMERIC(15,2), data "
          "TIMESTAMP)",
          "INSERT INTO empresa VALUES (1, 'Boi Gordo')",
          "INSERT INTO empresa VALUES (2, 'Sem Pedido')",
          "INSERT INTO pedido VALUES (10, 1, 100.25, TO_DATE('15/12/2026', 'DD/MM/YYYY'))",
          "INSERT INTO pedido VALUES (11, 1, 0.75, TO_DATE('16/12/2026', 'DD/MM/YYYY'))"});

    auto q = query(QStringLiteral(
        "SELECT e.codigo, e.nome, NVL(SUM(p.valor), 0) total FROM empresa e, pedido p "
        "WHERE e.codigo = p.empresa(+) GROUP BY e.codigo, e.nome ORDER BY e.codigo"));
    q->open();
    ASSERT_EQ(q->recordCount(), 2);
    // 100.25 and 0.75 have exact binary forms, so their sum can be compared for equality. ORDER BY
    // makes company 1 the first row.
    EXPECT_EQ(q->fieldByName(QStringLiteral("TOTAL")).asFloat(), 101.0);
    q->next();
    EXPECT_EQ(q->fieldByName(QStringLiteral("NOME")).asString(), QStringLiteral("Sem Pedido"));
    EXPECT_EQ(q->fieldByName(QStringLiteral("TOTAL")).asFloat(), 0.0);

    auto first = query(QStringLiteral("SELECT id FROM pedido WHERE ROWNUM <= 1"));
    first->open();
    EXPECT_EQ(first->recordCount(), 1);

    // a name used twice is one parameter; a date parameter compares with stored dates
    auto byDay = query(QStringLiteral(
        "SELECT id, data FROM pedido WHERE data = :dia OR (:dia IS NULL AND id = 0)"));
    // The value is set once and must reach both places where :dia stands. The second half of the
    // condition adds no row, since no order has id 0.
    byDay->paramByName(QStringLiteral("dia")).setAsDateTime(naiveDateTime(QDate(2026, 12, 16)));
    byDay->open();
    ASSERT_EQ(byDay->recordCount(), 1);
    EXPECT_EQ(byDay->field(0).asInteger(), 11);
    EXPECT_STREQ(fieldTypeName(byDay->field(1).dataType()), "ftDateTime");
    EXPECT_EQ(byDay->field(1).asDateTime(), naiveDateTime(QDate(2026, 12, 16)));

    // a fraction is compared as a number with an integer column, as Oracle does
    auto byCode = query(QStringLiteral("SELECT COUNT(*) n FROM empresa WHERE codigo = :codigo"));
    // If the parameter were rounded to the column's integer type, 1.0000001 would become 1 and
    // find a company. The second run, with exactly 1, shows that the same query can match.
    byCode->paramByName(QStringLiteral("codigo")).setAsFloat(1.0000001);
    byCode->open();
    EXPECT_EQ(byCode->field(0).asInteger(), 0);
    byCode->close();
    byCode->paramByName(QStringLiteral("codigo")).setAsFloat(1);
    byCode->open();
    EXPECT_EQ(byCode->field(0).asInteger(), 1);

    // a null date is still a date to the database's functions
    auto noDay = query(QStringLiteral("SELECT TRUNC(:dia) dia FROM dual"));
    // The type is set before the value is cleared, because TRUNC exists for numbers and for dates
    // and a bare NULL does not say which is meant.
    noDay->paramByName(QStringLiteral("dia")).setDataType(ftDateTime);
    noDay->paramByName(QStringLiteral("dia")).clear();
    noDay->open();
    EXPECT_TRUE(noDay->field(0).isNull());
}

TEST_P(Backends, AReopenedTextRunsOnTheTablesAsTheyAreNow)
{
    exec({"CREATE TABLE t (a INTEGER)", "INSERT INTO t VALUES (1)"});
    // One query object keeps its text across the change of the table. SELECT * makes the stale
    // case visible: columns remembered from the first run would still be one.
    auto q = query(QStringLiteral("SELECT * FROM t WHERE a >= :a"));
    q->paramByName(QStringLiteral("a")).setAsInteger(1);
    q->open();
    EXPECT_EQ(q->fieldCount(), 1);
    q->close();
    // The new column holds only NULL, so its type has to come from the table's definition and
    // cannot be guessed from a value.
    exec({"ALTER TABLE t ADD d TIMESTAMP", "INSERT INTO t VALUES (2, NULL)"});
    q->paramByName(QStringLiteral("a")).setAsInteger(2);
    q->open();
    ASSERT_EQ(q->fieldCount(), 2);
    EXPECT_EQ(q->field(1).dataType(), ftDateTime);
    EXPECT_EQ(q->field(0).asInteger(), 2);
    EXPECT_EQ(q->recordCount(), 1);
}

TEST_P(Backends, ATransactionSurvivesAFailedStatement)
{
    exec({"CREATE TABLE t (id INTEGER PRIMARY KEY)"});
    db->startTransaction();
    exec({"INSERT INTO t VALUES (1)"});
    // PostgreSQL refuses further statements in a transaction after an error unless the work goes
    // back to a savepoint. The insert of 2 and the final count of 2 show that only the failed
    // statement was undone.
    const QString error = errorOf([&] { db->execute(QStringLiteral("INSERT INTO t VALUES (1)")); });
    EXPECT_TRUE(error.startsWith(QStringLiteral("ORA-00001: unique constraint")))
        << error.toStdString();
    exec({"INSERT INTO t VALUES (2)"});
    db->commit();
    auto q = query(QStringLiteral("SELECT COUNT(*) N FROM t"));
    q->open();
    EXPECT_EQ(q->field(0).asInteger(), 2);
}

TEST_P(Backends, ABlockIsAllOrNothing)
{
    exec({"CREATE TABLE t (id INTEGER PRIMARY KEY)"});
    const QString error = errorOf([&] {
        // The second insert repeats the key. No transaction was opened by the test, so the count
        // of 0 shows that the block itself took back its first insert.
        db->execute(QStringLiteral(
            "BEGIN\n  INSERT INTO t VALUES (1);\n  INSERT INTO t VALUES (1);\nEND;"));
    });
    EXPECT_TRUE(error.startsWith(QStringLiteral("ORA-00001"))) << error.toStdString();
    auto q = query(QStringLiteral("SELECT COUNT(*) N FROM t"));
    q->open();
    EXPECT_EQ(q->field(0).asInteger(), 0);
    exec({"BEGIN INSERT INTO t VALUES (1); INSERT INTO t VALUES (2); END;"});
    // An open query keeps the result it has already read, so it is closed and opened again to
    // count the rows of the second block.
    q->close();
    q->open();
    EXPECT_EQ(q->field(0).asInteger(), 2);
}

TEST_P(Backends, AnOpenListKeepsItsRowsWhileTheConnectionWrites)
{
    exec({"CREATE TABLE n (i INTEGER)"});
    db->startTransaction();
    auto ins = query(QStringLiteral("INSERT INTO n VALUES (:i)"));
    // The list must be longer than the first batch of 64 rows, so that most of it is still unread
    // when the update runs.
    constexpr int rows = 1500;
    for (int i = 1; i <= rows; ++i) {
        // The statement is written once and run with a new value each time, inside one transaction
        // for all the inserts.
        ins->paramByName(QStringLiteral("i")).setAsInteger(i);
        ins->execSQL();
    }
    db->commit();

    auto list = query(QStringLiteral("SELECT i FROM n ORDER BY i"));
    list->open();
    EXPECT_EQ(list->field(0).asInteger(), 1);
    // This runs while the list stands on its first row. It changes the sign of every value, so a
    // row read after the change would lower the sum instead of raising it.
    exec({"UPDATE n SET i = -i"});
    long long sum = 0;
    int count = 0;
    for (; !list->eof(); list->next()) {
        sum += list->field(0).asInteger();
        ++count;
    }
    EXPECT_EQ(count, rows);
    // For 1500 rows the sum is 1500 * 1501 / 2 = 1,125,750. The cast comes first so that the
    // product is worked out in the wider type.
    EXPECT_EQ(sum, (long long)rows * (rows + 1) / 2);  // as the rows were when the list opened
    auto after = query(QStringLiteral("SELECT COUNT(*) FROM n WHERE i < 0"));
    after->open();
    EXPECT_EQ(after->field(0).asInteger(), rows);  // and the update is committed
}

// A list read to its end (Last, RecordCount) comes in batches that grow, and on the server
// in FETCHes that run ahead of the reading: every row once, in order, whatever the count
// against the batch sizes, and another list open on the connection reads on after it.
TEST_P(Backends, AListReadToItsEndGivesEveryRowOnceInOrder)
{
    exec({"CREATE TABLE n (i INTEGER, t VARCHAR(80))"});
    // The descending order gives this list known values, 200 down to 1, so its position can be
    // checked at each point.
    auto other = query(QStringLiteral("SELECT i FROM n WHERE i <= 200 ORDER BY i DESC"));
    // the first batch is 64 rows, the largest 4096; the last counts take several FETCHes
    for (const int rows : {0, 1, 64, 65, 64 + 4096, 64 + 2 * 4096 + 1, 20000}) {
        SCOPED_TRACE(rows);
        numbersUpTo("n", rows);
        // wide rows: on the server, a FETCH asks for fewer of them
        exec({"UPDATE n SET t = CASE WHEN MOD(i, 7) <> 0 THEN 'row ' || i || ' ' || RPAD('-', 60, "
              "'-') "
              "END"});
        // The second list needs 200 rows to start at 200. It is opened first and left on its
        // second row, with rows beyond its first batch still to come while the main list is read
        // to its end.
        if (rows >= 200) {
            other->open();
            other->next();
            ASSERT_EQ(other->field(0).asInteger(), 199);
        }
        auto list = query(QStringLiteral("SELECT i, t FROM n ORDER BY i"));
        list->open();
        list->last();
        EXPECT_EQ(list->recordCount(), rows);
        // An empty result has no current row after last(), so the field is read only when there is
        // one. Otherwise the last value equals the number of rows.
        EXPECT_EQ(list->isEmpty() ? 0 : list->field(0).asInteger(), rows);
        int expected = 0;
        for (list->first(); !list->eof(); list->next()) {
            ++expected;
            if (list->field(0).asInteger() != expected) {
                ADD_FAILURE() << "row " << expected << " reads " << list->field(0).asInteger();
                // One lost row would shift all that follow, so the loop stops at the first
                // difference rather than report thousands.
                break;
            }
            const QString text = list->field(1).asString();
            // Every seventh row had no ELSE in its CASE and is NULL, which reads as an empty text
            // here. This checks that NULLs keep their place between wide rows.
            if (text != (expected % 7 == 0 ? QString()
                                           : QStringLiteral("row %1 %2")
                                                 .arg(expected)
                                                 .arg(QString(60, QLatin1Char('-'))))) {
                ADD_FAILURE() << "row " << expected << " reads " << text.toStdString();
                break;
            }
        }
        EXPECT_EQ(expected, rows);
        if (rows >= 200) {
            // The list goes on from 198 and must give each number down to 1, which leaves next at
            // 0. A smaller number of rows would leave it higher.
            int next = 198;
            for (other->next(); !other->eof(); other->next())
                EXPECT_EQ(other->field(0).asInteger(), next--);
            EXPECT_EQ(next, 0);
            other->close();
        }
    }
}

// Rows narrow at first and then wide, read to the end and row by row: on the server each
// FETCH asks for fewer rows as they widen, and none is lost or read twice on the way.
TEST_P(Backends, RowsThatWidenPartWayComeWholeAndInOrder)
{
    exec({"CREATE TABLE w (i INTEGER, t VARCHAR(4000))"});
    numbersUpTo("w", 3000);
    // The first 100 rows are one character wide and the others 3000. As the first batch holds 64
    // rows, the change of width comes in a later one.
    exec({"UPDATE w SET t = CASE WHEN i <= 100 THEN 'x' ELSE RPAD('w', 3000, 'w') END"});
    // The first pass reads everything with last() and then goes back to the start; the second
    // moves only with next(). They ask for the rows in different ways and must give the same list.
    for (const bool toTheEnd : {true, false}) {
        SCOPED_TRACE(toTheEnd ? "read to the end" : "read row by row");
        auto list = query(QStringLiteral("SELECT i, t FROM w ORDER BY i"));
        list->open();
        if (toTheEnd) {
            list->last();
            EXPECT_EQ(list->recordCount(), 3000);
            list->first();
        }
        int expected = 0;
        for (; !list->eof(); list->next()) {
            ++expected;
            const int width = list->field(1).asString().size();
            if (list->field(0).asInteger() != expected || width != (expected <= 100 ? 1 : 3000)) {
                ADD_FAILURE() << "row " << expected << " reads " << list->field(0).asInteger()
                              << " with " << width << " characters";
                break;
            }
        }
        EXPECT_EQ(expected, 3000);
    }
}

VEXAL_ON_BOTH_BACKENDS(Backends);

// What only the server has: its connection, its exact numbers, its functions.
class PostgresOnly : public BackendTest {
protected:
    void SetUp() override { BackendTest::SetUp(); }
};

TEST_P(PostgresOnly, MoneyIsReadAndWrittenExactly)
{
    exec({"CREATE TABLE m (v NUMERIC(15,2))"});
    auto ins = query(QStringLiteral("INSERT INTO m VALUES (:v)"));
    // 0.1 has no exact binary form, so ten of them added as binary numbers need not make 1.
    // Written as currency, each is stored as 0.10.
    for (int i = 0; i < 10; ++i) {
        ins->paramByName(QStringLiteral("v")).setAsCurrency(0.1);
        ins->execSQL();
    }
    // a typed text parameter takes the decimal comma the screens type
    ins->paramByName(QStringLiteral("v")).setDataType(ftCurrency);
    // Thirteen digits before the comma and two after it fill NUMERIC(15,2) completely, so a digit
    // lost on the way would show.
    ins->paramByName(QStringLiteral("v")).setValue(QStringLiteral("1234567890123,45"));
    ins->execSQL();
    auto q = query(QStringLiteral("SELECT SUM(v) total, MAX(v) maior FROM m"));
    q->open();
    EXPECT_EQ(q->field(0).asFloat(), 1234567890124.45);
    EXPECT_EQ(q->field(1).asString(), QStringLiteral("1234567890123,45"));
    EXPECT_STREQ(fieldTypeName(q->field(0).dataType()), "ftFloat");
    // the server summed the exact decimals: no 0.1 drifted
    auto exact = query(QStringLiteral("SELECT COUNT(*) FROM m HAVING SUM(v) = 1234567890124.45"));
    exact->open();
    // HAVING lets the single group through only if the sum is exactly 1234567890123.45 + 10 *
    // 0.10; otherwise there is no row. The 11 is the ten small amounts and the large one.
    EXPECT_EQ(exact->field(0).asInteger(), 11);
}

TEST_P(PostgresOnly, PackageFunctionsAreCalledByTheirOracleNames)
{
    const std::string s = schema.toStdString();
    // A package function is stored as one plain function, with package and name joined by two
    // underscores. The statements below use Oracle's dotted form and must arrive at these names.
    pgExec("CREATE FUNCTION " + s +
           ".pkg_teste__dobro(x integer) RETURNS integer LANGUAGE sql AS $$ SELECT 2 * x $$;"
           "CREATE FUNCTION " +
           s +
           ".pkg_teste__agora() RETURNS integer LANGUAGE sql AS $$ SELECT 7 $$;"
           "CREATE TABLE " +
           s +
           ".log (v integer);"
           "CREATE FUNCTION " +
           s + ".pkg_teste__grava(x integer) RETURNS void LANGUAGE sql AS $$ INSERT INTO " + s +
           ".log VALUES (x) $$;");
    const QString owner = schema.toUpper();
    // Three forms of call are covered: with owner and arguments, with owner but without
    // parentheses for a function that takes none, and with the package alone, which has to be
    // found in the connection's schemas.
    auto q = query(
        QStringLiteral(
            "SELECT %1.PKG_TESTE.DOBRO(:x) DOBRO, %1.PKG_TESTE.AGORA SETE, PKG_TESTE.DOBRO(1) DOIS "
            "FROM DUAL")
            .arg(owner));
    q->paramByName(QStringLiteral("x")).setAsInteger(21);
    q->open();
    EXPECT_EQ(q->fieldByName(QStringLiteral("DOBRO")).asInteger(), 42);
    EXPECT_EQ(q->fieldByName(QStringLiteral("SETE")).asInteger(), 7);
    EXPECT_EQ(q->fieldByName(QStringLiteral("DOIS")).asInteger(), 2);

    // The block has two statements but one parameter name, so the single value 5 must reach both
    // calls. The log then adds up to 10.
    auto call = query(
        QStringLiteral("BEGIN %1.PKG_TESTE.GRAVA(:v); %1.PKG_TESTE.GRAVA(:v); END;").arg(owner));
    call->paramByName(QStringLiteral("v")).setAsInteger(5);
    call->execSQL();
    auto log = query(QStringLiteral("SELECT SUM(v) FROM log"));
    log->open();
    EXPECT_EQ(log->field(0).asInteger(), 10);
}

TEST_P(PostgresOnly, SetRoleSendsThePasswordAsAValue)
{
    const std::string s = schema.toStdString();
    // The function accepts one password, which holds a quote and a semicolon and would break the
    // statement if it were pasted in as text. IS DISTINCT FROM also treats a NULL password as
    // wrong, where <> would let it through the IF. The role name is stored so that the test can
    // see what arrived.
    pgExec("CREATE TABLE " + s +
           ".papel (nome text, senha text);"
           "CREATE FUNCTION " +
           s +
           ".set_role(r text, p text) RETURNS void LANGUAGE plpgsql AS $$ BEGIN "
           "IF p IS DISTINCT FROM 'O''Brien; DROP' THEN RAISE EXCEPTION 'ORA-01979: missing or "
           "invalid password for "
           "role ''%''',"
           " r; END IF; INSERT INTO " +
           s + ".papel VALUES (r, p); END $$;");
    auto ok = query(QStringLiteral("SET ROLE compras IDENTIFIED BY :senha"));
    ok->paramByName(QStringLiteral("senha")).setAsString(QStringLiteral("O'Brien; DROP"));
    ok->execSQL();
    auto seen = query(QStringLiteral("SELECT nome FROM papel"));
    seen->open();
    // The role was written without quotes, so it arrives in capitals, as Oracle reads unquoted
    // names.
    EXPECT_EQ(seen->field(0).asString(), QStringLiteral("COMPRAS"));

    // Here the password stands in the statement itself. It must be refused by the function and
    // still not appear in the message the user gets.
    const QString error = errorOf(
        [&] { db->execute(QStringLiteral("SET ROLE compras IDENTIFIED BY Sentinel7f3a")); });
    EXPECT_TRUE(error.startsWith(QStringLiteral("ORA-01979"))) << error.toStdString();
    EXPECT_FALSE(error.contains(QStringLiteral("Sentinel7f3a")));
}

TEST_P(PostgresOnly, ConnectionsThatCannotBeTrustedAreRefusedWithoutThePassword)
{
    // An unusual word, so that finding it anywhere in an error text can only mean that the
    // password was shown.
    const QString secret = QStringLiteral("Sentinel-7f3a9");
    // Each set of parameters must fail on open, with the code given in starts. The first two are
    // built on the real server's address, so the refusal comes from the added part and not from an
    // address that does not answer. The third uses a port where no server is expected and a short
    // timeout, to keep the test quick.
    const struct {
        const char *name;
        QStringList params;
        const char *starts;
    } cases[] = {
        {"a password inside SERVER NAME",
         {QStringLiteral("DRIVER NAME=POSTGRESQL"),
          QStringLiteral("SERVER NAME=") + postgresServer() + " password=" + secret},
         "ORA-12154"},
        {"backslashes read as escapes",
         {QStringLiteral("DRIVER NAME=POSTGRESQL"),
          QStringLiteral("SERVER NAME=") + postgresServer() +
              " options='-c standard_conforming_strings=off'",
          QStringLiteral("PASSWORD=") + secret},
         "ORA-12154"},
        {"no server listening",
         {QStringLiteral("DRIVER NAME=POSTGRESQL"),
          QStringLiteral("SERVER NAME=host=127.0.0.1 port=1 connect_timeout=2"),
          QStringLiteral("USER NAME=comprador"), QStringLiteral("PASSWORD=") + secret},
         "ORA-12154"},
        {"a schema name that is not a name",
         {QStringLiteral("DRIVER NAME=POSTGRESQL"),
          QStringLiteral("SERVER NAME=") + postgresServer(),
          QStringLiteral("SCHEMAS=vexal\"; DROP"), QStringLiteral("PASSWORD=") + secret},
         "ORA-00904"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new database object for each case keeps one failed attempt from affecting the next.
        Database other(session);
        other.setDatabaseName(QStringLiteral("Other"));
        other.setParams(c.params);
        const QString error = errorOf([&] { other.open(); });
        EXPECT_TRUE(error.startsWith(QLatin1String(c.starts))) << error.toStdString();
        EXPECT_FALSE(error.contains(secret)) << error.toStdString();
        EXPECT_FALSE(other.connected());
    }
}

TEST_P(PostgresOnly, ColumnsAreTypedFromTheServer)
{
    exec({"CREATE TABLE c (i INTEGER, g BIGINT, n NUMERIC(15,2), w NUMERIC(9), s VARCHAR(40), d "
          "TIMESTAMP, "
          "b BYTEA, f DOUBLE PRECISION)",
          "INSERT INTO c VALUES (1, 9000000000, 12.5, 3, 'ç', TO_DATE('15/12/2026 08:09:10', "
          "'DD/MM/YYYY HH24:MI:SS'), "
          "NULL, 0.5)"});
    auto q = query(QStringLiteral("SELECT c.*, n * 2 dobro FROM c"));
    q->open();
    // The order is that of the table's columns, then the computed one. NUMERIC(9) has no decimals
    // and becomes an integer, while NUMERIC(15,2) and the product n * 2 become floats. Only the
    // text column has a size, the 40 of its definition.
    const struct {
        const char *name;
        TFieldType type;
        int size;
    } expected[] = {{"I", ftInteger, 0}, {"G", ftLargeint, 0}, {"N", ftFloat, 0},
                    {"W", ftInteger, 0}, {"S", ftString, 40},  {"D", ftDateTime, 0},
                    {"B", ftBlob, 0},    {"F", ftFloat, 0},    {"DOBRO", ftFloat, 0}};
    // The loop indexes expected by the query's field number, so a different count must stop the
    // test here.
    ASSERT_EQ(q->fieldCount(), int(std::size(expected)));
    for (int i = 0; i < q->fieldCount(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(q->field(i).fieldName().toStdString(), expected[i].name);
        EXPECT_STREQ(fieldTypeName(q->field(i).dataType()), fieldTypeName(expected[i].type));
        EXPECT_EQ(q->field(i).size(), expected[i].size);
    }
    EXPECT_EQ(q->fieldByName(QStringLiteral("G")).asLargeInt(), 9000000000LL);
    EXPECT_EQ(q->fieldByName(QStringLiteral("D")).asDateTime(),
              naiveDateTime(QDate(2026, 12, 15), QTime(8, 9, 10)));
    EXPECT_EQ(q->fieldByName(QStringLiteral("S")).asString(), QStringLiteral("ç"));
    EXPECT_EQ(q->fieldByName(QStringLiteral("DOBRO")).asFloat(), 25.0);

    auto blob = query(QStringLiteral("UPDATE c SET b = :b"));
    // The length is given because the data begins with a zero byte, where a constructor reading a
    // C string would stop.
    blob->paramByName(QStringLiteral("b")).setValue(QByteArray("\x00\x01\xff", 3));
    blob->execSQL();
    auto back = query(QStringLiteral("SELECT b FROM c"));
    back->open();
    EXPECT_EQ(back->field(0).asBytes(), QByteArray("\x00\x01\xff", 3));
}

// On a server that holds the ERP database (VEXAL_TEST_PG naming it), every statement the
// module sends runs: a failure may only be about the values (none are bound), never about
// the text.
TEST_P(PostgresOnly, TheModulesStatementsRunOnTheErpDatabase)
{
    Database erp(session);
    erp.setDatabaseName(QStringLiteral("Erp"));
    erp.setParams({QStringLiteral("DRIVER NAME=POSTGRESQL"),
                   QStringLiteral("SERVER NAME=") + postgresServer(),
                   QStringLiteral("SCHEMAS=VEXAL,VEXAL_PEC,VEXAL_FIS,VEXAL_FIN")});
    {
        Query probe(session);
        probe.setDatabaseName(QStringLiteral("Erp"));
        probe.sql().add(
            QStringLiteral("SELECT COUNT(*) FROM pg_namespace WHERE nspname = 'vexal_pec'"));
        probe.open();
        if (probe.field(0).asInteger() == 0)
            GTEST_SKIP() << "the server holds no ERP database";
    }
    // Codes that count as a fault of the statement's text. An error with another code is accepted,
    // since the parameters have no values.
    static const char *const textFaults[] = {"ORA-00900", "ORA-00904", "ORA-00942", "ORA-00932",
                                             "ORA-00918", "ORA-00600", "ORA-03001", "ORA-00933",
                                             "ORA-00936", "ORA-00909"};
    for (const std::string &text : oracle_stubs::moduleStatements()) {
        SCOPED_TRACE(text);
        // Each statement gets its own transaction, which is rolled back whether it worked or
        // failed. The database's data stays as it was, and one failure does not carry over to the
        // next statement.
        erp.startTransaction();
        try {
            Query q(session);
            q.setDatabaseName(QStringLiteral("Erp"));
            q.sql().setText(QString::fromStdString(text));
            // A select has to be opened to give rows and the others are executed, so the first
            // word decides. Leading blanks are removed before the comparison.
            const bool rows =
                QString::fromStdString(text).trimmed().startsWith(QLatin1String("select"),
                                                                  Qt::CaseInsensitive) ||
                QString::fromStdString(text).trimmed().startsWith(QLatin1String("SELECT"));
            if (rows)
                q.open();
            else
                q.execSQL();
        } catch (const DatabaseError &e) {
            for (const char *fault : textFaults)
                EXPECT_FALSE(e.message().startsWith(QLatin1String(fault))) << e.what();
        }
        erp.rollback();
    }
}

TEST_P(PostgresOnly, TheLogonFunctionGetsUserAndPasswordAsValues)
{
    const std::string s = schema.toStdString();
    // The function raises Oracle's own message unless both values arrive exactly. The doubled
    // quote in its text stands for one quote, so the right password is it's; -- fine, which would
    // cut a statement short if it were pasted in.
    pgExec("CREATE FUNCTION " + s +
           ".logon(u text, p text) RETURNS void LANGUAGE plpgsql AS $$ BEGIN "
           "IF u IS DISTINCT FROM 'comprador' OR p IS DISTINCT FROM 'it''s; -- fine' THEN "
           "RAISE EXCEPTION 'ORA-01017: invalid username/password; logon denied'; END IF; END $$;");
    for (const QString &password :
         {QStringLiteral("it's; -- fine"), QStringLiteral("Sentinel'7f3a")}) {
        Database other(session);
        other.setDatabaseName(QStringLiteral("Other"));
        // The fixture's own parameters come first and the logon function, user and password are
        // added to them, so only the logon differs from the usual connection.
        other.setParams(params + QStringList{QStringLiteral("LOGON FUNCTION=logon"),
                                             QStringLiteral("USER NAME=comprador"),
                                             QStringLiteral("PASSWORD=") + password});
        const bool right = password.startsWith(QLatin1String("it"));
        if (right) {
            EXPECT_NO_THROW(other.open());
            EXPECT_TRUE(other.connected());
            continue;
        }
        const QString error = errorOf([&] { other.open(); });
        // The complete message is compared, not just its start, so nothing may be added to it, the
        // password included.
        EXPECT_EQ(error, QStringLiteral("ORA-01017: invalid username/password; logon denied"));
        EXPECT_FALSE(other.connected());
    }
}

// The server account from USER NAME and PASSWORD: a wrong password is refused in Oracle's
// words, and the password appears nowhere.
TEST_P(PostgresOnly, AWrongServerPasswordIsRefusedWithoutShowingIt)
{
    // Roles belong to the whole server and not to a schema, so the schema's name is made part of
    // the role's. A role left behind by an interrupted run is dropped before it is created again.
    const std::string role = "vx_role_" + schema.toStdString();
    pgExec("DROP ROLE IF EXISTS " + role + "; CREATE ROLE " + role +
           " LOGIN PASSWORD 'Right-7f3a'");
    // the test server's address without its own account
    QString server;
    char *err = nullptr;
    PQconninfoOption *opts = PQconninfoParse(postgresServer().toUtf8().constData(), &err);
    ASSERT_NE(opts, nullptr) << err;
    // The array ends with an entry whose keyword is null. Settings without a value are left out,
    // and so are user and password, so that the account can only come from USER NAME and PASSWORD.
    for (PQconninfoOption *o = opts; o->keyword; ++o)
        if (o->val && *o->val && std::strcmp(o->keyword, "user") != 0 &&
            std::strcmp(o->keyword, "password") != 0)
            server += QStringLiteral("%1='%2' ")
                          .arg(QLatin1String(o->keyword), QString::fromUtf8(o->val));
    PQconninfoFree(opts);
    const QStringList base{QStringLiteral("DRIVER NAME=POSTGRESQL"),
                           QStringLiteral("SERVER NAME=") + server,
                           QStringLiteral("USER NAME=") + QString::fromStdString(role)};
    Database right(session), wrong(session);
    right.setDatabaseName(QStringLiteral("Right"));
    right.setParams(base + QStringList{QStringLiteral("PASSWORD=Right-7f3a")});
    wrong.setDatabaseName(QStringLiteral("Wrong"));
    wrong.setParams(base + QStringList{QStringLiteral("PASSWORD=Sentinel-7f3a")});
    EXPECT_NO_THROW(right.open());
    QString error;
    // The error is kept in a variable and not checked at once, so that the role is dropped before
    // the test can end.
    try {
        wrong.open();
    } catch (const DatabaseError &e) {
        error = e.message();
    }
    // The connection that uses the role is closed first, and then the role is removed.
    right.close();
    pgExec("DROP ROLE IF EXISTS " + role);
    // A server set to accept local connections without a password lets the wrong one in too. There
    // is then nothing to compare, and the test is skipped.
    if (error.isEmpty())
        GTEST_SKIP() << "the server trusts every connection";
    EXPECT_EQ(error, QStringLiteral("ORA-01017: invalid username/password; logon denied"));
}

TEST_P(PostgresOnly, ARowThatFailsLateLeavesTheTransactionUsable)
{
    exec({"CREATE TABLE n (i INTEGER)", "CREATE TABLE t (id INTEGER PRIMARY KEY)"});
    // These rows are made with PostgreSQL's generate_series, so they go through pgExec with the
    // schema written out.
    pgExec("INSERT INTO " + schema.toStdString() + ".n SELECT generate_series(1, 300)");
    pgExec("CREATE TABLE " + schema.toStdString() + ".m AS SELECT generate_series(1, 20000) i");
    db->startTransaction();
    exec({"INSERT INTO t VALUES (1)"});
    // The division fails at i = 200. That is past the first batch of 64 rows, so open succeeds and
    // the error comes from a later next().
    auto q = query(QStringLiteral("SELECT 1 / (i - 200) r FROM n"));
    q->open();  // the first rows are fine (the rows come as inserted): the failure comes later
    const QString error = errorOf([&] {
        while (!q->eof())
            q->next();
    });
    EXPECT_TRUE(error.startsWith(QStringLiteral("ORA-01476"))) << error.toStdString();
    // This insert works only if the failed read did not leave the transaction aborted. The count
    // of 2 then shows that the insert made before the failure was kept as well.
    exec({"INSERT INTO t VALUES (2)"});
    db->commit();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM t"), 2);

    // outside a transaction too, and the connection reads on
    auto again = query(QStringLiteral("SELECT 1 / (i - 200) r FROM n"));
    again->open();
    // The message was checked above, so it is ignored here; what matters is that the next query on
    // the connection still answers.
    errorOf([&] {
        while (!again->eof())
            again->next();
    });
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM n"), 300);

    // read to the end, the failing row comes in a FETCH sent ahead of the reading
    for (const bool inTransaction : {true, false}) {
        SCOPED_TRACE(inTransaction ? "in a transaction" : "outside any");
        if (inTransaction) {
            db->startTransaction();
            exec({"INSERT INTO t VALUES (3)"});
        }
        // With 20,000 rows and the failure at i = 15000, many batches succeed before last() meets
        // the error.
        auto whole = query(QStringLiteral("SELECT i, 1 / (i - 15000) r FROM m"));
        whole->open();
        const QString failed = errorOf([&] { whole->last(); });
        EXPECT_TRUE(failed.startsWith(QStringLiteral("ORA-01476"))) << failed.toStdString();
        // what was read before the failing FETCH stays, in order
        const int read = whole->recordCount();
        // At least the first batch must be there, and nothing from the failing row on. The exact
        // number depends on the batch sizes, so only the limits are checked.
        EXPECT_GE(read, 64);
        EXPECT_LT(read, 15000);
        int expected = 0;
        // The rows that were kept must read 1, 2, 3 and so on. The loop stops at the first gap,
        // and the comparison after it shows whether it reached the end.
        for (whole->first(); !whole->eof() && whole->field(0).asInteger() == expected + 1;
             whole->next())
            ++expected;
        EXPECT_EQ(expected, read);
        if (inTransaction) {
            exec({"INSERT INTO t VALUES (4)"});
            db->commit();
        }
    }
    // The four rows are 1 and 2 from the first part, and 3 and 4 from the pass inside a
    // transaction. The pass outside inserts nothing.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM t"), 4);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM m"), 20000);
}

TEST_P(PostgresOnly, ALostConnectionFailsClearlyAndLeavesNothingHalfDone)
{
    exec({"CREATE TABLE t (id INTEGER PRIMARY KEY)"});
    auto pid = query(QStringLiteral("SELECT pg_backend_pid() FROM DUAL"));
    pid->open();
    // The number of the server process is read while the connection still works, as it cannot be
    // asked for once the process has ended.
    const std::string backend = std::to_string(pid->field(0).asInteger());
    pid->close();

    db->startTransaction();
    exec({"INSERT INTO t VALUES (1)"});
    pgExec("SELECT pg_terminate_backend(" + backend + ")");
    const QString error = errorOf([&] { db->execute(QStringLiteral("INSERT INTO t VALUES (2)")); });
    EXPECT_TRUE(error.startsWith(QStringLiteral("ORA-03113"))) << error.toStdString();
    // The server has already dropped the transaction with its process, but calling code will still
    // roll back after an error, so that must not throw a second one.
    EXPECT_NO_THROW(db->rollback());
    // The dead connection is closed, so that the count that follows has to run on a new one.
    db->close();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM t"), 0) << "the first insert went with its transaction";

    auto nul = query(QStringLiteral("INSERT INTO t VALUES (:id)"));
    // A text with a zero character in the middle would end after the 1 if it were handed over as a
    // C string, and the wrong row would be stored. It has to be refused, and the table stays
    // empty.
    nul->paramByName(QStringLiteral("id"))
        .setValue(QStringLiteral("1") + QChar(0) + QStringLiteral("2"));
    const QString refused = errorOf([&] { nul->execSQL(); });
    EXPECT_TRUE(refused.startsWith(QStringLiteral("ORA-00911"))) << refused.toStdString();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM t"), 0);
}

// What the driver relies on in the adapter's PostgreSQL output, without a server: each
// statement numbers its own markers, secrets are values, nothing of the text is lost.
TEST(PostgresAdapter, EachStatementNumbersItsOwnParameters)
{
    sql::AdaptOptions options;
    options.schemas = {"VEXAL", "VEXAL_PEC"};
    // Parameters are indexed in the order they first appear in the block: x is 0 and y is 1. The
    // second call uses y and then x, so its own $1 and $2 stand for {1, 0}, while the first call
    // needs only {0}.
    const auto block =
        sql::adaptOracleToPostgres("BEGIN VEXAL.PKG.A(:x); VEXAL.PKG.B(:y, :x); END;", options);
    ASSERT_TRUE(block.error.empty()) << block.error;
    EXPECT_TRUE(block.block);
    ASSERT_EQ(block.statements.size(), 2u);
    EXPECT_NE(block.statements[0].find("vexal.pkg__a($1)"), std::string::npos)
        << block.statements[0];
    EXPECT_NE(block.statements[1].find("vexal.pkg__b($1, $2)"), std::string::npos)
        << block.statements[1];
    EXPECT_EQ(block.statementParams, (std::vector<std::vector<int>>{{0}, {1, 0}}));

    const auto role =
        sql::adaptOracleToPostgres("SET ROLE compras IDENTIFIED BY \"s3cr'et\"", options);
    ASSERT_EQ(role.statements.size(), 1u);
    EXPECT_EQ(role.statements[0], "SELECT set_role('COMPRAS', $1)");
    // The password leaves the statement's text and is kept apart with its quote unchanged. As the
    // statement has no named parameter, the hidden value takes index 0.
    EXPECT_EQ(role.hiddenValues, (std::vector<std::string>{"s3cr'et"}));
    EXPECT_EQ(role.statementParams, (std::vector<std::vector<int>>{{0}}));

    // Each text is PostgreSQL syntax that is not Oracle's, or a second statement. A $1 written by
    // the caller would look just like one of the adapter's own markers. A refusal must leave no
    // statement behind that could be sent by mistake.
    for (const char *refused : {"select 1::int from dual", "select $1 from dual",
                                "select 1 from dual; drop table t", "select e'\\x' from dual"}) {
        SCOPED_TRACE(refused);
        const auto t = sql::adaptOracleToPostgres(refused, options);
        EXPECT_TRUE(t.statements.empty());
        EXPECT_EQ(t.error.rfind("ORA-", 0), 0u) << t.error;
    }
}

INSTANTIATE_TEST_SUITE_P(Server, PostgresOnly, ::testing::Values(Backend::PostgreSQL),
                         test_backend::backendName);

}  // namespace
