// Numbers as Oracle computes them, on every backend: NUMBER is decimal (0.1 + 0.2 is 0.3, money
// that cancels sums to exactly 0, ROUND takes halves away from zero), and Oracle's typing rules
// for GREATEST, LEAST, DECODE, scalar subqueries and a text key met by a NUMBER. Each case holds
// the answer Oracle gives.

#include "backend_fixture.h"

#include "engine/field.h"
#include "engine/money.h"

using namespace engine;

namespace {

// One query and the answer its first field must hold; OracleNumbers::check runs it. Rows after the
// first are not looked at, so a case about many rows has to fold them into one value, as the
// COUNT, MIN and ROWNUM = 1 cases do.
struct NumberCase {
    // The kind picks which outcome of opening the query passes: Text needs an open that succeeds,
    // Error one that throws. The other outcome is reported as a failure of the case.
    enum Kind { Text, Error };
    const char *name;
    // Run as it stands, without parameters, against DUAL or the tables that SetUp fills.
    const char *sql;
    Kind kind;
    // Text is compared whole, so the form counts as well as the value: .3 passes where 0.3 would
    // not. An ORA code is only a prefix of the message. An Error case must name one, since an
    // empty prefix would match any message.
    const char *expected;  // Text: the value as TO_CHAR gives it, nullptr for NULL; Error: ORA code
};

// m: id, grupo, valor NUMERIC(15,2). Group 1 and 2 cancel to zero, group 3 does not.
// k: codigo, a text key holding the ids of m.
constexpr NumberCase kCases[] = {
    // decimal literals and arithmetic
    {"0.1 + 0.2 equals 0.3", "SELECT COUNT(*) FROM DUAL WHERE 0.1 + 0.2 = 0.3", NumberCase::Text,
     "1"},
    {"0.1 + 0.2 shown", "SELECT TO_CHAR(0.1 + 0.2) FROM DUAL", NumberCase::Text, ".3"},
    {"0.3 - 0.1 - 0.2 is zero", "SELECT TO_CHAR(0.3 - 0.1 - 0.2) FROM DUAL", NumberCase::Text, "0"},
    {"4.35 * 100 is 435", "SELECT COUNT(*) FROM DUAL WHERE 4.35 * 100 = 435", NumberCase::Text,
     "1"},
    {"1.1 * 1.1 is 1.21", "SELECT TO_CHAR(1.1 * 1.1) FROM DUAL", NumberCase::Text, "1.21"},
    {"5 / 2 is 2.5", "SELECT TO_CHAR(5 / 2) FROM DUAL", NumberCase::Text, "2.5"},
    {"division by zero", "SELECT 1 / (2 - 2) FROM DUAL", NumberCase::Error, "ORA-01476"},
    {"1/3*3 is not 1", "SELECT COUNT(*) FROM DUAL WHERE 1 / 3 * 3 = 1", NumberCase::Text, "0"},
    {"1/3*3 is below 1", "SELECT COUNT(*) FROM DUAL WHERE 1 / 3 * 3 < 1", NumberCase::Text, "1"},
    {"1/3*3 rounded to 20 places is 1", "SELECT TO_CHAR(ROUND(1 / 3 * 3, 20)) FROM DUAL",
     NumberCase::Text, "1"},
    {"28 significant digits add exactly",
     "SELECT COUNT(*) FROM DUAL WHERE 12345678901234567890.12345678 + 0.00000001 = "
     "12345678901234567890.12345679",
     NumberCase::Text, "1"},
    {"a literal past a double's digits is not its neighbour",
     "SELECT COUNT(*) FROM DUAL WHERE 0.1000000000000000055511151231257827 = 0.1", NumberCase::Text,
     "0"},
    // sums of money rows
    {"money that cancels sums to 0", "SELECT TO_CHAR(SUM(valor)) FROM m WHERE grupo = 1",
     NumberCase::Text, "0"},
    {"large amounts that cancel sum to 0", "SELECT TO_CHAR(SUM(valor)) FROM m WHERE grupo = 2",
     NumberCase::Text, "0"},
    {"HAVING SUM = 0 finds the groups that cancel",
     "SELECT COUNT(*) FROM (SELECT grupo FROM m GROUP BY grupo HAVING SUM(valor) = 0)",
     NumberCase::Text, "2"},
    {"HAVING SUM > 0 finds only the open group",
     "SELECT MIN(grupo) FROM (SELECT grupo FROM m GROUP BY grupo HAVING SUM(valor) > 0)",
     NumberCase::Text, "3"},
    {"a sum compared in WHERE through a derived table",
     "SELECT COUNT(*) FROM (SELECT grupo, SUM(valor) s FROM m GROUP BY grupo) WHERE s <> 0",
     NumberCase::Text, "1"},
    {"AVG of cents", "SELECT TO_CHAR(AVG(valor)) FROM m WHERE id IN (1, 2)", NumberCase::Text,
     ".15"},
    {"SUM of no rows is NULL", "SELECT TO_CHAR(SUM(valor)) FROM m WHERE grupo = 9",
     NumberCase::Text, nullptr},
    {"equality after arithmetic on a column", "SELECT COUNT(*) FROM m WHERE valor * 3 = 0.3",
     NumberCase::Text, "1"},
    {"an open amount after payments is exactly zero",
     "SELECT COUNT(*) FROM m WHERE grupo = 1 AND valor - 0.1 = 0", NumberCase::Text, "1"},
    {"an open amount compared with zero", "SELECT COUNT(*) FROM m WHERE valor - 0.1 > 0",
     NumberCase::Text, "3"},
    {"zero compared with an open amount", "SELECT COUNT(*) FROM m WHERE 0 >= valor - 0.1",
     NumberCase::Text, "4"},
    {"a quotient past 15 digits ordered with a literal",
     "SELECT COUNT(*) FROM DUAL WHERE 1 / 3 > 0.333333333333333", NumberCase::Text, "1"},
    {"a negated quotient", "SELECT COUNT(*) FROM DUAL WHERE -(1 / 3) < -0.333333333333333",
     NumberCase::Text, "1"},
    {"the smallest integer keeps its digits",
     "SELECT TO_CHAR(ROUND(-9223372036854775808, -2)) FROM DUAL", NumberCase::Text,
     "-9223372036854775800"},
    {"thirty-six digits rounded to five places",
     "SELECT TO_CHAR(ROUND(123456789012345678901234567890.123456789, 5)) FROM DUAL",
     NumberCase::Text, "123456789012345678901234567890.12346"},
    {"a sum of thirty digits", "SELECT TO_CHAR(999999999999999999999999999999 + 1) FROM DUAL",
     NumberCase::Text, "1000000000000000000000000000000"},
    // a quotient past a double's digits still orders and compares as a number afterwards
    {"quotients through a derived table compare as numbers",
     "SELECT COUNT(*) FROM (SELECT valor / 3 q FROM m) WHERE q > 1000", NumberCase::Text, "1"},
    {"quotients order as numbers",
     "SELECT TO_CHAR(id) FROM (SELECT id, valor / 3 q FROM m WHERE valor > 0 ORDER BY q DESC) "
     "WHERE ROWNUM = 1",
     NumberCase::Text, "4"},
    {"the greatest quotient is the greatest number",
     "SELECT TO_CHAR(id) FROM m WHERE valor / 3 = (SELECT MAX(valor / 3) FROM m)", NumberCase::Text,
     "4"},
    // ROUND takes halves away from zero, TRUNC cuts
    {"ROUND 2.5", "SELECT TO_CHAR(ROUND(2.5)) FROM DUAL", NumberCase::Text, "3"},
    {"ROUND -2.5", "SELECT TO_CHAR(ROUND(-2.5)) FROM DUAL", NumberCase::Text, "-3"},
    {"ROUND 1.005 to cents", "SELECT TO_CHAR(ROUND(1.005, 2)) FROM DUAL", NumberCase::Text, "1.01"},
    {"ROUND -1.005 to cents", "SELECT TO_CHAR(ROUND(-1.005, 2)) FROM DUAL", NumberCase::Text,
     "-1.01"},
    {"ROUND 2.675 to cents", "SELECT TO_CHAR(ROUND(2.675, 2)) FROM DUAL", NumberCase::Text, "2.68"},
    {"ROUND to tens", "SELECT TO_CHAR(ROUND(-1235, -1)) FROM DUAL", NumberCase::Text, "-1240"},
    {"TRUNC -1.999 to cents", "SELECT TO_CHAR(TRUNC(-1.999, 2)) FROM DUAL", NumberCase::Text,
     "-1.99"},
    {"ROUND of a product of money", "SELECT TO_CHAR(ROUND(valor * 1.5, 2)) FROM m WHERE id = 1",
     NumberCase::Text, ".15"},
    // Oracle's typing rules
    {"GREATEST with a NULL is NULL", "SELECT GREATEST(1, NULL, 3) FROM DUAL", NumberCase::Text,
     nullptr},
    {"LEAST with a NULL is NULL", "SELECT LEAST('b', NULL) FROM DUAL", NumberCase::Text, nullptr},
    {"GREATEST of numbers", "SELECT TO_CHAR(GREATEST(2, 10, 3)) FROM DUAL", NumberCase::Text, "10"},
    {"LEAST of texts compares texts", "SELECT LEAST('2', '10') FROM DUAL", NumberCase::Text, "10"},
    {"DECODE takes the first result's type", "SELECT DECODE(2, 1, 'a', 2) FROM DUAL",
     NumberCase::Text, "2"},
    {"a text DECODE in arithmetic", "SELECT TO_CHAR(DECODE(2, 1, 'a', '5') + 1) FROM DUAL",
     NumberCase::Text, "6"},
    {"a number DECODE converts a text result",
     "SELECT TO_CHAR(DECODE(2, 1, 10, '20') + 1) FROM DUAL", NumberCase::Text, "21"},
    {"CASE takes the first result's type", "SELECT CASE WHEN 1 = 2 THEN 'a' ELSE 2 END FROM DUAL",
     NumberCase::Text, "2"},
    {"a text CASE in arithmetic",
     "SELECT TO_CHAR(CASE WHEN 1 = 2 THEN 'a' ELSE '5' END * 2) FROM DUAL", NumberCase::Text, "10"},
    {"a number CASE converts a text result",
     "SELECT TO_CHAR(CASE WHEN 1 = 2 THEN 1 ELSE '7' END + 1) FROM DUAL", NumberCase::Text, "8"},
    {"a scalar subquery of several rows", "SELECT (SELECT valor FROM m) FROM DUAL",
     NumberCase::Error, "ORA-01427"},
    {"a text key joined to a NUMBER", "SELECT COUNT(*) FROM k, m WHERE k.codigo = m.id",
     NumberCase::Text, "2"},
    {"a text key through a derived table",
     "SELECT COUNT(*) FROM (SELECT codigo FROM k) d, m WHERE d.codigo = m.id", NumberCase::Text,
     "2"},
    {"a NUMBER met by a text key in JOIN ... ON",
     "SELECT COUNT(*) FROM m JOIN k ON m.id = k.codigo", NumberCase::Text, "2"},
};

// Gives each test the tables m and k, filled the same way on either backend, and the check that
// turns one NumberCase into expectations.
class OracleNumbers : public BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns only from that function, so control
        // still arrives here. Without this test the statements below would run without a usable
        // database.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The expected counts depend on exactly these rows. Group 1 is 0.10 + 0.20 - 0.30, which
        // leaves a tiny remainder in binary doubles; group 2 is 1234567.89 - 1234567.88 - 0.01.
        // For valor - 0.1 > 0, ids 2, 4 and 7 qualify and the other four do not. In k, '01' equals
        // id 1 only when compared as a number, '7' matches either way and '99' matches nothing, so
        // the joins give 2 where a comparison of texts would give 1.
        exec({"CREATE TABLE m (id INTEGER, grupo INTEGER, valor NUMERIC(15,2))",
              "INSERT INTO m VALUES (1, 1, 0.10)", "INSERT INTO m VALUES (2, 1, 0.20)",
              "INSERT INTO m VALUES (3, 1, -0.30)", "INSERT INTO m VALUES (4, 2, 1234567.89)",
              "INSERT INTO m VALUES (5, 2, -1234567.88)", "INSERT INTO m VALUES (6, 2, -0.01)",
              "INSERT INTO m VALUES (7, 3, 10.05)", "CREATE TABLE k (codigo VARCHAR(10))",
              "INSERT INTO k VALUES ('01')", "INSERT INTO k VALUES ('7')",
              "INSERT INTO k VALUES ('99')"});
    }

    // Judges one case without stopping the others: a failed expectation is recorded, and even the
    // ASSERT below leaves only this function, so the caller's loop goes on to the next case.
    void check(const NumberCase &c)
    {
        // All cases share one test, so these traces are what tells which case and which SQL a
        // failure belongs to.
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(c.sql);
        auto q = query(QString::fromUtf8(c.sql));
        try {
            // Only the open is guarded, so an Error case must fail here, while its first row is
            // being computed: 1 / (2 - 2) has to raise ORA-01476 now and not when the field is
            // read.
            q->open();
        } catch (const DatabaseError &e) {
            if (c.kind == NumberCase::Error)
                EXPECT_TRUE(e.message().startsWith(QLatin1String(c.expected))) << e.what();
            else
                ADD_FAILURE() << e.what();
            // Whether the error was wanted or not, there is no row to read after it.
            return;
        }
        // Reached only when the open succeeded, which for an Error case is itself the failure,
        // whatever value came back.
        if (c.kind == NumberCase::Error) {
            ADD_FAILURE() << "answered where Oracle gives " << c.expected;
            return;
        }
        ASSERT_GE(q->fieldCount(), 1);
        const Field &f = q->field(0);
        // A null pointer stands for SQL NULL and so cannot go to the text comparison; that branch
        // prints the text found instead when the field is not NULL.
        if (c.expected)
            EXPECT_EQ(f.asString().toStdString(), c.expected);
        else
            EXPECT_TRUE(f.isNull()) << f.asString().toStdString();
    }
};

// The cases only read m and k, so their order does not matter and one SetUp serves them all. They
// also share the connection, which must stay usable after the cases that end in an error.
TEST_P(OracleNumbers, EachCaseGivesOraclesValue)
{
    for (const NumberCase &c : kCases)
        check(c);
}

// The sums the daily plan compares with its plan: many cents that add up to whole amounts.
TEST_P(OracleNumbers, ManySmallAmountsAddUpExactly)
{
    exec({"CREATE TABLE cents (valor NUMERIC(15,2))"});
    // One transaction spans the thousand inserts, and the sums are read after its commit.
    db->startTransaction();
    auto ins = query("INSERT INTO cents VALUES (:v)");
    // Even i gives 20 cents and odd i gives 10, so the total is 500 * 0.20 + 500 * 0.10 = 150.
    for (int i = 0; i < 1000; ++i) {
        // The amounts are bound as doubles, which hold neither 0.1 nor 0.2 exactly. The exact
        // total therefore also depends on the column keeping them as decimals.
        ins->paramByName(QStringLiteral("v"))
            .setValue(Money::fromCents(i % 2 ? 10 : 20).toDouble());
        ins->execSQL();
    }
    db->commit();
    // The comparison is left to SQL, so a remainder too small to show in a printed sum still turns
    // the count into 0.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM DUAL WHERE (SELECT SUM(valor) FROM cents) = 150"), 1);
    // HAVING without GROUP BY treats the whole table as one group: the inner query gives one row
    // if the difference is exactly zero and none otherwise.
    EXPECT_EQ(
        scalar("SELECT COUNT(*) FROM (SELECT COUNT(*) n FROM cents HAVING SUM(valor) - 150 = 0)"),
        1);
}

// On SQLite two amounts of at most two decimals add and subtract in whole cents, past that in
// decimals: both ways must give the same value, of the same type, for any pair.
TEST_P(OracleNumbers, AmountsAddInCentsAsInDecimals)
{
    // The skip returns from the test, so the vx_ functions are called by name on SQLite only.
    if (postgres())
        GTEST_SKIP() << "PostgreSQL adds NUMERIC itself";
    // NUMBER without a scale, unlike the NUMERIC(15,2) of m, keeps values such as 0.001 and 1.005
    // unrounded.
    exec({"CREATE TABLE v (x NUMBER)"});
    // The list mixes amounts of up to two decimals with values of three, so pairs fall on both
    // sides of the choice and across it. It also holds 9999999999999.99 next to 10000000000000,
    // 2^53 + 1, which no double can hold, the smallest 64-bit integer, and 1e20, which is past 64
    // bits.
    const char *const values[] = {"0",
                                  "0.1",
                                  "0.2",
                                  "-0.3",
                                  "0.05",
                                  "1.005",
                                  "-1234567.89",
                                  "99999.99",
                                  "9999999999999.99",
                                  "-9999999999999.99",
                                  "10000000000000",
                                  "0.001",
                                  "123.456",
                                  "9007199254740993",
                                  "-9223372036854775808",
                                  "1e20",
                                  "2.5",
                                  "-0.01",
                                  "33.33",
                                  "0.07"};
    for (const char *a : values) {
        // Each value enters as a literal in the SQL and not as a bound double, which would already
        // have turned 9007199254740993 into 9007199254740992.
        const QByteArray insert = QByteArray("INSERT INTO v VALUES (") + a + ")";
        exec({insert.constData()});
    }
    // Adds a computed value to the literals: 1.005 / 3 is 0.335. One row matches, so v ends with
    // 21 rows and the self-join below tries 441 ordered pairs, each value with itself included.
    exec({"INSERT INTO v SELECT x / 3 FROM v WHERE x = 1.005"});
    // the three-argument call goes the general way
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM v a, v b"
                     " WHERE vx_add(a.x, b.x) IS NOT vx_add(a.x, b.x, 0)"
                     "    OR typeof(vx_add(a.x, b.x)) <> typeof(vx_add(a.x, b.x, 0))"
                     "    OR vx_sub(a.x, b.x) IS NOT vx_add(a.x, vx_neg(b.x), 0)"
                     "    OR typeof(vx_sub(a.x, b.x)) <> typeof(vx_add(a.x, vx_neg(b.x), 0))"),
              0);
    // IS NOT counts two NULLs as equal, so the query above would also give 0 if both ways returned
    // NULL; this one rules that out for vx_add. The typeof tests above are there for a like
    // reason: SQLite finds 3 and 3.0 equal, so the values alone would not show a difference of
    // type.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM v a, v b WHERE vx_add(a.x, b.x) IS NULL"), 0);
}

// TEST_P only defines the tests; this line gives them their backends, so each test above runs once
// on SQLite and once on PostgreSQL.
VEXAL_ON_BOTH_BACKENDS(OracleNumbers);

}  // namespace
