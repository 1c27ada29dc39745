// Statements that once took the process's memory or time, or that the backends answered
// differently: on both, Oracle's answer or Oracle's error, and the connection usable after.

#include "backend_fixture.h"
#include "oracle_sqlite.h"

#include "engine/interrupt.h"

#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace engine;

namespace {

// The space after each minus matters: two minuses side by side would start an SQL comment, so
// signs(3) gives "- - - " and not "---".
QString signs(int n) { return QStringLiteral("- ").repeated(n); }

// Runs against each backend the suite is instantiated for. The helpers turn a statement's outcome,
// value or error, into one string, so a test can compare backends without caring which way a
// statement ended.
class Bounds : public BackendTest {
protected:
    // The first column of the last row, "NULL", or the error's message.
    QString answer(const QString &sql)
    {
        // Both open() and last() sit inside the try: a statement may fail when it starts or only
        // while its rows are being read, and last() forces the reading through to the end.
        // Exceptions other than DatabaseError still escape and fail the test.
        auto q = query(sql);
        try {
            q->open();
            q->last();
            return q->field(0).isNull() ? QStringLiteral("NULL") : q->field(0).asString();
        } catch (const DatabaseError &e) {
            return e.message();
        }
    }

    // The line is appended to the fixture's params, so it stays in force for the rest of the test.
    // Tables made before the call are still there afterwards.
    void reconnectWith(const QString &line)
    {
        db->close();
        params << line;
        db->setParams(params);
    }

    // n(i) with 1000 rows: four of them joined are more rows than anything reads in a day.
    void thousandRows()
    {
        // Each pass copies the rows shifted by the count so far, doubling the table: 1, 2, 4, up
        // to 512. The last pass keeps only i + 512 <= 1000, which adds 488 rows and stops at
        // exactly 1000, with no value repeated.
        exec({"CREATE TABLE n (i INTEGER)", "INSERT INTO n (i) VALUES (1)"});
        for (int have = 1; have < 1000; have *= 2)
            db->execute(
                QStringLiteral("INSERT INTO n (i) SELECT i + %1 FROM n WHERE i + %1 <= 1000")
                    .arg(have));
    }

    // Goes last in a test, to show that the errors before it did not leave the connection broken.
    void stillUsable()
    {
        EXPECT_EQ(answer(QStringLiteral("SELECT 'ok' X FROM DUAL")), QStringLiteral("ok"));
    }
};

// The SQL is a QString because one case needs a lone surrogate, which a plain literal could not
// carry.
struct Case {
    const char *name;
    QString sql;
    const char *expected;  // the answer, or the start of the error
};

TEST_P(Bounds, EachStatementGetsOraclesAnswerOnEveryBackend)
{
    // 30 parentheses and 25 signs are each under the limit of 50, but together they make 55, so
    // this is refused only if both draw on one count.
    const QString deep = QStringLiteral("(").repeated(30) + signs(25) + QStringLiteral("1") +
                         QStringLiteral(")").repeated(30);
    // 20 and 20 make 40, within the limit; the even number of signs leaves the 1 positive.
    const QString nested = QStringLiteral("(").repeated(20) + signs(20) + QStringLiteral("1") +
                           QStringLiteral(")").repeated(20);
    // The sign cases sit on the edge of the limit: 50 pass and 51 fail. An odd chain negates, so 3
    // minus 49 signs and 1 is 3 - (-1) = 4. In the decimal case, 5 / 2 * 4 is 10, where integer
    // division would give 8.
    const Case cases[] = {
        {"a chain of 50 signs", "SELECT " + signs(50) + "1 X FROM DUAL", "1"},
        {"a chain of 49 signs after a value", "SELECT 3 - " + signs(49) + "1 X FROM DUAL", "4"},
        {"a chain of 51 signs", "SELECT " + signs(51) + "1 X FROM DUAL",
         "ORA-00900: invalid SQL statement: nested deeper than 50 levels"},
        // 8,000 signs took 3.9 GB and aborted the process
        {"a chain of 8000 signs", "SELECT " + signs(8000) + "1 X FROM DUAL", "ORA-00900"},
        {"signs inside parentheses count with them", "SELECT " + deep + " X FROM DUAL",
         "ORA-00900"},
        {"signs inside fewer parentheses", "SELECT " + nested + " X FROM DUAL", "1"},
        {"signs before parentheses count with them",
         "SELECT " + QStringLiteral("-(").repeated(26) + "1" + QStringLiteral(")").repeated(26) +
             " X FROM DUAL",
         "ORA-00900"},
        {"division by zero", "SELECT 1/0 X FROM DUAL", "ORA-01476: divisor is equal to zero"},
        {"division by a zero that is computed", "SELECT 5 / (2 - 2) X FROM DUAL", "ORA-01476"},
        {"division by a NULL", "SELECT 5 / NULL X FROM DUAL", "NULL"},
        {"division still decimal", "SELECT 5 / 2 * 4 X FROM DUAL", "10"},
        {"MOD by zero gives the dividend", "SELECT MOD(7, 0) X FROM DUAL", "7"},
        {"POWER past the numbers", "SELECT POWER(10, 400) X FROM DUAL",
         "ORA-01426: numeric overflow"},
        {"POWER within them", "SELECT POWER(2, 10) X FROM DUAL", "1024"},
        // printed 0 on SQLite, then refused; Oracle's NUMBER holds it
        {"an integer past 64 bits", "SELECT TO_CHAR(9999999999999999999) X FROM DUAL",
         "9999999999999999999"},
        {"a literal past the doubles", "SELECT 1e400 X FROM DUAL", "ORA-01426"},
        {"a recursive WITH",
         "WITH r (k) AS (SELECT 1 FROM DUAL UNION ALL SELECT k + 1 FROM r) "
         "SELECT COUNT(*) X FROM r",
         "ORA-03001: unimplemented feature: recursive WITH"},
        {"a WITH that names an earlier one",
         "WITH a AS (SELECT 1 K FROM DUAL), b AS (SELECT K FROM a) SELECT K X FROM b", "1"},
        {"a WITH that names a later one",
         "WITH a AS (SELECT K FROM b), b AS (SELECT 1 K FROM DUAL) SELECT K X FROM a", "ORA-03001"},
        {"a statement that is not valid text",
         "SELECT '" + QString(QChar(0xD800)) + "' X FROM DUAL", "ORA-29275"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString got = answer(c.sql);
        const QString expected = QString::fromUtf8(c.expected);
        // Errors are matched by their start, so a case may give the code alone or the message too;
        // values must match whole.
        if (expected.startsWith(QLatin1String("ORA-")))
            EXPECT_TRUE(got.startsWith(expected)) << got.left(300).toStdString();
        else
            EXPECT_EQ(got, expected);
    }
    stillUsable();
}

TEST_P(Bounds, AStatementPastTheTimeLimitIsCancelled)
{
    if (IsSkipped())
        return;
    // The rows are made before the limit is set, so that filling the table does not run under it.
    thousandRows();
    reconnectWith(QStringLiteral("STATEMENT TIMEOUT=1"));
    const Case cases[] = {
        {"a cartesian join that never ends", "SELECT COUNT(*) X FROM n a, n b, n c, n d",
         "ORA-01013: user requested cancel of current operation"},
        {"a cartesian join read to the end", "SELECT a.i X FROM n a, n b, n c, n d", "ORA-01013"},
        {"a short statement after them", "SELECT COUNT(*) X FROM n", "1000"},
    };
    // The last case runs under the same limit, which shows that the time is counted per statement
    // and not over the connection.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString got = answer(c.sql);
        EXPECT_TRUE(got.startsWith(QString::fromUtf8(c.expected))) << got.left(300).toStdString();
    }
    stillUsable();

    // A write cut short in a transaction: PostgreSQL takes back the statement alone; SQLite
    // cannot stop a write without taking back the whole transaction, and says so.
    db->startTransaction();
    // This delete is the marker: a count of 999 later means the transaction survived the cancelled
    // insert, and 1000 means it was undone with it.
    exec({"DELETE FROM n WHERE i = 1000"});
    const QString cut = errorOf([&] {
        db->execute(QStringLiteral("INSERT INTO n (i) SELECT a.i FROM n a, n b, n c, n d"));
    });
    EXPECT_TRUE(cut.startsWith(QLatin1String("ORA-01013"))) << cut.toStdString();
    EXPECT_EQ(cut.contains(QLatin1String("the transaction was rolled back")), !postgres());
    EXPECT_EQ(db->inTransaction(), postgres());
    EXPECT_EQ(answer(QStringLiteral("SELECT COUNT(*) X FROM n")),
              postgres() ? QStringLiteral("999") : QStringLiteral("1000"));
    // On PostgreSQL this is what brings the deleted row back; on SQLite the transaction has
    // already ended, and the call must do no harm.
    db->rollback();
    EXPECT_EQ(answer(QStringLiteral("SELECT COUNT(*) X FROM n")), QStringLiteral("1000"));
}

TEST_P(Bounds, TheWaitingSideCancelsAStatement)
{
    if (IsSkipped())
        return;
    thousandRows();
    reconnectWith(QStringLiteral("STATEMENT TIMEOUT=0"));  // only the hook ends it
    // Running times passed to the hook, in milliseconds, one for each call.
    std::vector<long long> seen;
    {
        WaitHookScope hook([&](std::chrono::milliseconds running) {
            seen.push_back(running.count());
            // the connection is busy while it waits: nothing else runs on it
            EXPECT_TRUE(errorOf([&] {
                            db->execute(QStringLiteral("DELETE FROM n"));
                        }).startsWith(QLatin1String("ORA-24909")));
            // Returning true asks for the cancel, so the first two calls let the statement run on
            // and the third ends it.
            return seen.size() >= 3;
        });
        EXPECT_TRUE(answer(QStringLiteral("SELECT COUNT(*) X FROM n a, n b, n c, n d"))
                        .startsWith(QLatin1String("ORA-01013")));
    }
    // An assert, because front() and back() below need a vector that is not empty.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_LE(seen.front(), seen.back());
    // The full count also proves that the DELETE refused inside the hook removed nothing.
    EXPECT_EQ(answer(QStringLiteral("SELECT COUNT(*) X FROM n")), QStringLiteral("1000"));
    stillUsable();
}

VEXAL_ON_BOTH_BACKENDS(Bounds);

// A suite of its own, so that it can be instantiated for PostgreSQL alone; the tests of Bounds are
// not run again under it.
class ServerBounds : public Bounds {};

// A client killed in the middle of a statement leaves nothing running on the server.
TEST_P(ServerBounds, AKilledClientsStatementEndsOnTheServer)
{
    if (IsSkipped())
        return;
    thousandRows();
    // Closed before the fork, so that parent and child do not share one server socket; the child
    // then connects for itself.
    db->close();
    // The application name is how the query on pg_stat_activity below picks out the child's
    // connection.
    for (QString &line : params)
        if (line.startsWith(QLatin1String("SERVER NAME=")))
            line += QStringLiteral(" application_name=vx_killed_client");
    params << QStringLiteral("STATEMENT TIMEOUT=0");
    db->setParams(params);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child must never return into the test runner: every exception is swallowed, and _exit
    // leaves without running the exit handlers inherited from the parent.
    if (child == 0) {
        try {
            db->execute(QStringLiteral("SELECT COUNT(*) X FROM n a, n b, n c, n d, n e"));
        } catch (...) {
        }
        _exit(0);
    }
    // The first column counts connections now busy fetching, the second those that exist in
    // whatever state. One tells when to kill, the other when nothing is left.
    const std::string backends =
        "SELECT count(*) FILTER (WHERE state = 'active' AND query LIKE 'FETCH%'), count(*) "
        "FROM pg_stat_activity "
        "WHERE application_name = 'vx_killed_client'";
    PGconn *c = PQconnectdb(postgresServer().toUtf8().constData());
    ASSERT_EQ(PQstatus(c), CONNECTION_OK);
    // A failed query gives -1, which neither expectation below accepts, so it cannot pass for "no
    // connections".
    auto count = [&](int column) {
        PGresult *r = PQexec(c, backends.c_str());
        const int n =
            PQresultStatus(r) == PGRES_TUPLES_OK ? std::atoi(PQgetvalue(r, 0, column)) : -1;
        PQclear(r);
        return n;
    };
    int n = 0;
    // Waits up to 30 seconds (600 times 50 ms) for the statement to be running, since a kill
    // before that would prove nothing.
    for (int i = 0; i < 600 && (n = count(0)) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(n, 1) << "the statement never started";
    // SIGKILL cannot be caught, so the child has no chance to cancel its statement or close its
    // connection.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    for (int i = 0; i < 1200 && (n = count(1)) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(n, 0) << "its backend still there a minute after its client died";
    PQfinish(c);
}

INSTANTIATE_TEST_SUITE_P(Server, ServerBounds, ::testing::Values(Backend::PostgreSQL),
                         test_backend::backendName);

// The adapter takes the bytes as they come: what is not UTF-8 is refused, not replaced.
TEST(BoundsAdapter, TextThatIsNotUtf8IsRefused)
{
    // In order: a byte UTF-8 never uses, a two-byte sequence cut short by the quote, an encoded
    // surrogate, and an overlong form of the slash.
    for (const char *bad : {"select '\xff' x from dual", "select 'a\xc3' x from dual",
                            "select '\xed\xa0\x80' x from dual", "select '\xc0\xaf' x from dual"}) {
        SCOPED_TRACE(bad);
        const auto out = sql::adaptOracleToSqlite(bad, {});
        EXPECT_EQ(out.error.rfind("ORA-29275", 0), 0u) << out.error;
        EXPECT_TRUE(out.statements.empty());
    }
    // Valid sequences of two, three and four bytes must still pass.
    const auto ok = sql::adaptOracleToSqlite("select 'ação €𝄞' x from dual", {});
    EXPECT_TRUE(ok.error.empty()) << ok.error;
}

// Each column of a subquery named by the query around it typed every column of the subquery
// again, at each level: 45 s for a text the fuzzer wrote; here it would not end.
TEST(BoundsAdapter, NestedSubqueriesAreTypedInLinearTime)
{
    // With five columns and 16 levels, retyping them all for each name would take about 5^16, or
    // 150 billion, steps. No time is measured: a return to that would show as a test that hangs.
    std::string text = "select 1 a, 'x' b, 3 c, 4 d, 5 e from dual";
    for (int level = 0; level < 16; ++level)
        text = "select a, b, c, d, e from (" + text + ")";
    const auto out = sql::adaptOracleToSqlite(text, {});
    ASSERT_TRUE(out.error.empty()) << out.error;
    const auto columns = sql::inferColumns(out, {});
    ASSERT_EQ(columns.size(), 5u);
    // The second column is checked because it is the only text one: its type has to come up
    // through every level from the innermost 'x'.
    EXPECT_EQ(columns[1].name, "B");
    EXPECT_EQ(columns[1].type.kind, sql::ValueKind::Text);
}

}  // namespace
