// The Oracle an ERP developer writes every day, on every backend, each case with the answer
// Oracle gives: where a backend's own rules differ (NULL ordering, comparing a text with a
// number, set operators, empty texts), the engine answers as Oracle does or refuses by name.

#include "backend_fixture.h"

#include "engine/field.h"

#include <cmath>

using namespace engine;

namespace {

// One statement and the answer it must give, built only from literals so that the tables of cases
// can be written as plain aggregates. The order of the fields is the order of the initialisers,
// and kind decides how check reads expected.
struct DialectCase {
    enum Kind { Text, Number, Error };
    // Shown in the failure trace, because the cases share the same few assertions and a line
    // number would not tell them apart.
    const char *name;
    const char *sql;
    Kind kind;
    const char *expected;  // Text: nullptr for NULL; Number: the value; Error: the ORA code
};

// t: id, codigo (a text holding numbers), valor (NULL on id 2), data
constexpr DialectCase kCases[] = {
    // NULLs sort last ascending and first descending, so the top-N pattern finds real values
    {"ascending order puts NULL last",
     "SELECT id X FROM (SELECT id FROM t ORDER BY valor) WHERE ROWNUM = 1", DialectCase::Number,
     "1"},
    {"descending order puts NULL first",
     "SELECT id X FROM (SELECT id FROM t ORDER BY valor DESC) WHERE ROWNUM = 1",
     DialectCase::Number, "2"},
    {"NULLS LAST as written", "SELECT id X FROM (SELECT id FROM t ORDER BY valor DESC NULLS LAST) "
                              "WHERE ROWNUM = 1",
     DialectCase::Number, "3"},
    {"order of several keys, one descending",
     "SELECT id X FROM (SELECT id FROM t ORDER BY codigo DESC, valor) WHERE ROWNUM = 1",
     DialectCase::Number, "3"},
    // a text meets a number: compared as numbers
    {"text column equal to a number", "SELECT COUNT(*) X FROM t WHERE codigo = 10",
     DialectCase::Number, "1"},
    {"text column greater than a number", "SELECT COUNT(*) X FROM t WHERE codigo > 9",
     DialectCase::Number, "2"},
    {"number equal to a text literal", "SELECT COUNT(*) X FROM t WHERE 10 = codigo",
     DialectCase::Number, "1"},
    {"text literal equal to a number", "SELECT COUNT(*) X FROM DUAL WHERE '10' = 10",
     DialectCase::Number, "1"},
    {"a text that is no number", "SELECT COUNT(*) X FROM DUAL WHERE 'dez' = 10",
     DialectCase::Error, "ORA-01722"},
    {"text times text", "SELECT '2' * '3' X FROM DUAL", DialectCase::Number, "6"},
    {"text column in arithmetic", "SELECT codigo * 2 + '1' X FROM t WHERE id = 1",
     DialectCase::Number, "21"},
    // two text literals compare with blank padding
    {"literals equal with trailing blanks", "SELECT COUNT(*) X FROM DUAL WHERE 'a' = 'a  '",
     DialectCase::Number, "1"},
    {"literals ordered with blank padding", "SELECT COUNT(*) X FROM DUAL WHERE 'a ' < 'a'",
     DialectCase::Number, "0"},
    // a function whose text comes out empty gives NULL
    {"TRIM to nothing is NULL", "SELECT NVL(TRIM('   '), 'nulo') X FROM DUAL", DialectCase::Text,
     "nulo"},
    {"LTRIM to nothing is NULL", "SELECT NVL(LTRIM('xx', 'x'), 'nulo') X FROM DUAL",
     DialectCase::Text, "nulo"},
    {"TRANSLATE to nothing is NULL", "SELECT NVL(TRANSLATE('bb', 'ab', 'a'), 'nulo') X FROM DUAL",
     DialectCase::Text, "nulo"},
    {"NVL2 of an empty text", "SELECT NVL2('', 'a', 'b') X FROM DUAL", DialectCase::Text, "b"},
    // masks
    {"RR prints two digits", "SELECT TO_CHAR(DATE '2026-03-05', 'DD/MM/RR') X FROM DUAL",
     DialectCase::Text, "05/03/26"},
    {"FM holds for the rest of the mask",
     "SELECT TO_CHAR(DATE '2026-03-05', 'FMDD/MM/YYYY') X FROM DUAL", DialectCase::Text,
     "5/3/2026"},
    {"FM twice switches padding back on",
     "SELECT TO_CHAR(DATE '2026-03-05', 'FMDD/FMMM/YYYY') X FROM DUAL", DialectCase::Text,
     "5/03/2026"},
    {"a number too wide for its mask", "SELECT TO_CHAR(12345, '999') X FROM DUAL",
     DialectCase::Text, "####"},
    {"G and D in TO_NUMBER", "SELECT TO_NUMBER('1,234.56', '9G999D99') X FROM DUAL",
     DialectCase::Number, "1234.56"},
    {"RR reads 49 into this century",
     "SELECT TO_CHAR(TO_DATE('05/03/49', 'DD/MM/RR'), 'YYYY') X FROM DUAL", DialectCase::Text,
     "2049"},
    {"RR reads 50 into the last century",
     "SELECT TO_CHAR(TO_DATE('05/03/50', 'DD/MM/RR'), 'YYYY') X FROM DUAL", DialectCase::Text,
     "1950"},
    {"WW counts weeks from the first of January",
     "SELECT TO_CHAR(DATE '2026-01-08', 'WW') X FROM DUAL", DialectCase::Text, "02"},
    {"IW is the ISO week", "SELECT TO_CHAR(DATE '2027-01-01', 'IW') X FROM DUAL",
     DialectCase::Text, "53"},
    {"month name in a mixed-case mask",
     "SELECT TO_CHAR(DATE '2026-03-05', 'FMMonth') X FROM DUAL", DialectCase::Text, "March"},
    // set operators from left to right
    {"UNION then INTERSECT",
     "SELECT COUNT(*) X FROM (SELECT 1 N FROM DUAL UNION SELECT 2 FROM DUAL INTERSECT SELECT 2 "
     "FROM DUAL)",
     DialectCase::Number, "1"},
    {"MINUS then INTERSECT",
     "SELECT COUNT(*) X FROM (SELECT 1 N FROM DUAL UNION SELECT 2 FROM DUAL MINUS SELECT 2 FROM "
     "DUAL INTERSECT SELECT 1 FROM DUAL)",
     DialectCase::Number, "1"},
    // a scalar subquery
    {"scalar subquery with one row", "SELECT (SELECT codigo FROM t WHERE id = 2) X FROM DUAL",
     DialectCase::Text, "20"},
    {"scalar subquery with no row", "SELECT (SELECT codigo FROM t WHERE id = 9) X FROM DUAL",
     DialectCase::Text, nullptr},
    {"scalar subquery with several rows", "SELECT (SELECT codigo FROM t) X FROM DUAL",
     DialectCase::Error, "ORA-01427"},
    {"correlated scalar subquery with several rows",
     "SELECT COUNT(*) X FROM t a WHERE a.valor > (SELECT b.valor FROM t b WHERE b.id <> a.id)",
     DialectCase::Error, "ORA-01427"},
    {"scalar subquery among a call's arguments",
     "SELECT NVL((SELECT valor FROM t WHERE id = 2), -1) X FROM DUAL", DialectCase::Number, "-1"},
    // functions
    {"MONTHS_BETWEEN of two month ends",
     "SELECT MONTHS_BETWEEN(DATE '2026-03-31', DATE '2026-02-28') X FROM DUAL",
     DialectCase::Number, "1"},
    {"MONTHS_BETWEEN in months of 31 days",
     "SELECT ROUND(MONTHS_BETWEEN(DATE '2026-03-15', DATE '2026-02-01'), 6) X FROM DUAL",
     DialectCase::Number, "1.451613"},
    {"TRANSLATE", "SELECT TRANSLATE('abc-123', 'abc-', 'xyz') X FROM DUAL", DialectCase::Text,
     "xyz123"},
    {"CHR", "SELECT CHR(65) || CHR(50089) X FROM DUAL", DialectCase::Text, "Aé"},
    {"ASCII of an accented letter", "SELECT ASCII('é') X FROM DUAL", DialectCase::Number,
     "50089"},
    {"INITCAP", "SELECT INITCAP('joão da SILVA-costa') X FROM DUAL", DialectCase::Text,
     "João Da Silva-Costa"},
    {"NEXT_DAY",
     "SELECT TO_CHAR(NEXT_DAY(DATE '2026-12-17', 'MONDAY'), 'DD/MM/YYYY') X FROM DUAL",
     DialectCase::Text, "21/12/2026"},
    {"NEXT_DAY of the same weekday is a week on",
     "SELECT TO_CHAR(NEXT_DAY(DATE '2026-12-17', 'THU'), 'DD/MM/YYYY') X FROM DUAL",
     DialectCase::Text, "24/12/2026"},
    {"ROUND of a date past noon",
     "SELECT TO_CHAR(ROUND(TO_DATE('17/12/2026 13:00', 'DD/MM/YYYY HH24:MI')), 'DD/MM/YYYY "
     "HH24:MI') X FROM DUAL",
     DialectCase::Text, "18/12/2026 00:00"},
    {"ROUND of a date to the month",
     "SELECT TO_CHAR(ROUND(DATE '2026-12-17', 'MM'), 'DD/MM/YYYY') X FROM DUAL",
     DialectCase::Text, "01/01/2027"},
    {"ROUND of a date to the year",
     "SELECT TO_CHAR(ROUND(DATE '2026-06-30', 'YYYY'), 'DD/MM/YYYY') X FROM DUAL",
     DialectCase::Text, "01/01/2026"},
    {"ROUND of a number half away from zero", "SELECT ROUND(-2.5) X FROM DUAL",
     DialectCase::Number, "-3"},
    {"TRIM of a character", "SELECT TRIM('x' FROM 'xxaxx') X FROM DUAL", DialectCase::Text, "a"},
    {"TRIM LEADING", "SELECT TRIM(LEADING '0' FROM '00120') X FROM DUAL", DialectCase::Text,
     "120"},
    {"TRIM of more than one character", "SELECT TRIM('xy' FROM 'xxaxx') X FROM DUAL",
     DialectCase::Error, "ORA-30001"},
    {"TO_NUMBER with a mask", "SELECT TO_NUMBER('$1,234.50', '$9,999.99') X FROM DUAL",
     DialectCase::Number, "1234.5"},
    {"TO_NUMBER with a mask too narrow", "SELECT TO_NUMBER('12345', '999') X FROM DUAL",
     DialectCase::Error, "ORA-01722"},
    {"MOD by zero is the dividend", "SELECT MOD(7, 0) X FROM DUAL", DialectCase::Number, "7"},
    {"the 31st of February", "SELECT TO_DATE('31/02/2026', 'DD/MM/YYYY') X FROM DUAL",
     DialectCase::Error, "ORA-01839"},
    {"the 13th month", "SELECT TO_DATE('01/13/2026', 'DD/MM/YYYY') X FROM DUAL",
     DialectCase::Error, "ORA-01843"},
    {"ROWNUM above 1 never holds", "SELECT COUNT(*) X FROM t WHERE ROWNUM > 1",
     DialectCase::Number, "0"},
    {"ROWNUM from 1 always holds", "SELECT COUNT(*) X FROM t WHERE ROWNUM >= 1",
     DialectCase::Number, "3"},
    {"ROWNUM from 2 never holds", "SELECT COUNT(*) X FROM t WHERE 2 <= ROWNUM",
     DialectCase::Number, "0"},
    // what stays unsupported is refused by name
    {"a linguistic sort", "ALTER SESSION SET NLS_SORT = 'BINARY_CI'", DialectCase::Error,
     "ORA-03001"},
    {"an unknown session setting", "ALTER SESSION SET NLS_NOTHING = 'X'", DialectCase::Error,
     "ORA-02248"},
    {"a session setting that is not a language's", "ALTER SESSION SET CURRENT_SCHEMA = vexal",
     DialectCase::Error, "ORA-03001"},
};

// Creates a table of three rows and runs each case through check, which opens the statement and
// compares either its error or the first column of its answer. The cases only read the table, so
// they can share one set of rows. Session settings are different: they last on the connection, and
// a test that changes them affects the checks that follow it.
class OracleEveryday : public BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        // The base SetUp may have skipped or failed, and its return does not end this function.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The rows are chosen so that a wrong rule gives a different answer. '010' equals 10 only
        // as a number, and codigo > 9 finds two rows as numbers but none as texts. Ordered as
        // text, descending, codigo runs '7', '20', '010', so id 3 comes first. The NULL valor on
        // id 2 separates the three orderings: ascending gives id 1, descending id 2, and
        // descending with NULLS LAST id 3.
        exec({"CREATE TABLE t (id INTEGER, codigo VARCHAR(10), valor NUMERIC(15,2), data "
              "TIMESTAMP)",
              "INSERT INTO t VALUES (1, '010', 10, TO_DATE('15/12/2026', 'DD/MM/YYYY'))",
              "INSERT INTO t VALUES (2, '20', NULL, TO_DATE('16/12/2026', 'DD/MM/YYYY'))",
              "INSERT INTO t VALUES (3, '7', 30, NULL)"});
    }

    // The case's answer, as the text a grid would show or the error.
    void check(const DialectCase &c)
    {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(c.sql);
        // The statements hold accented letters in UTF-8. Read in another encoding, 'é' would
        // become two characters, and ASCII('é') could not give 50089, which is its two bytes taken
        // as one number: 195 * 256 + 169.
        auto q = query(QString::fromUtf8(c.sql));
        try {
            q->open();
        } catch (const DatabaseError &e) {
            // Only the code is given in these cases, so the start of the message is compared and
            // the wording is left open.
            if (c.kind == DialectCase::Error)
                EXPECT_TRUE(e.message().startsWith(QLatin1String(c.expected))) << e.what();
            else
                ADD_FAILURE() << e.what();
            // After an error there is no row to look at, whether the error was expected or not.
            return;
        }
        if (c.kind == DialectCase::Error) {
            // A statement such as ALTER SESSION may succeed without returning columns, so the
            // field is read only if there is one.
            ADD_FAILURE() << "answered " << (q->fieldCount() ? q->field(0).asString() : QString())
                                                .toStdString()
                          << " where Oracle gives " << c.expected;
            return;
        }
        // Fatal, because the next line reads column 0. It leaves check only, and the loop goes on
        // with the next case.
        ASSERT_GE(q->fieldCount(), 1);
        const Field &f = q->field(0);
        if (c.kind == DialectCase::Number) {
            // A NULL is failed before the comparison, so that it cannot pass for a number such as
            // 0.
            ASSERT_FALSE(f.isNull());
            // Expected numbers are decimal texts, so a small tolerance takes up the conversion. It
            // is too tight for a shortened fraction, so a case has to round its own result: 15
            // March back to 1 February is 1 + 14/31 months, which the statement rounds to
            // 1.451613.
            EXPECT_NEAR(f.asFloat(), std::atof(c.expected), 1e-9) << f.asString().toStdString();
        } else if (c.expected) {
            // Compared byte for byte, blanks included. 12345 under the mask '999' must come back
            // as exactly four signs, three for the digits and one for the sign's place.
            EXPECT_EQ(f.asString().toStdString(), c.expected);
        } else {
            // A Text case whose expected is nullptr asks for NULL itself, and an empty text does
            // not count as one here.
            EXPECT_TRUE(f.isNull()) << f.asString().toStdString();
        }
    }
};

// Several dates sit right at the edge of a rule. 8 January is the first day of the second WW week,
// as that count starts on 1 January whatever the weekday. 1 January 2027 is a Friday, so its ISO
// week is still week 53 of 2026. 17 December rounds up to the next month because rounding turns on
// the 16th, and 30 June rounds down because the year turns on 1 July.
TEST_P(OracleEveryday, EverydayStatementsGiveOraclesAnswers)
{
    // The set operator cases depend on grouping. From left to right, {1} UNION {2} INTERSECT {2}
    // leaves {2}, one row; with INTERSECT binding tighter, as in standard SQL, it would be two. In
    // the MINUS case {1, 2} less {2} is {1}, and INTERSECT {1} keeps that one row, where the
    // tighter binding would again give two. The ALTER SESSION cases in this list all expect a
    // refusal, so none is meant to leave a setting behind for the next.
    for (const DialectCase &c : kCases)
        check(c);
}

// The plant's settings: Brazilian Portuguese, decimal comma, dates day first.
TEST_P(OracleEveryday, SessionLanguageSettingsApplyUntilChanged)
{
    // Runs a setting that must be accepted. FAIL needs a function returning void and leaves only
    // the lambda, so the test goes on after a refused setting and the later checks report what
    // follows from it.
    auto alter = [&](const char *sql) {
        try {
            db->execute(QString::fromUtf8(sql));
        } catch (const DatabaseError &e) {
            FAIL() << sql << " -> " << e.what();
        }
    };
    alter("ALTER SESSION SET NLS_LANGUAGE = 'BRAZILIAN PORTUGUESE' NLS_TERRITORY = 'BRAZIL'");
    // Set after the territory, because in Oracle a territory brings its own default date format
    // and would replace one given earlier.
    alter("ALTER SESSION SET NLS_DATE_FORMAT = 'DD/MM/YYYY'");
    // G and D follow the session while a comma and a point in a mask stand for themselves, so
    // 1234.5 prints as 1.234,50 under one mask and as 1,234.50 under the other. DAY is padded to
    // the longest weekday name, SEGUNDA-FEIRA with 13 letters, so DOMINGO gets six blanks, and the
    // bar added after it makes them visible.
    const DialectCase brazil[] = {
        {"G and D print the session's characters", "SELECT TO_CHAR(1234.5, 'FM9G999D00') X FROM DUAL",
         DialectCase::Text, "1.234,50"},
        {". and , print themselves", "SELECT TO_CHAR(1234.5, 'FM9,999.00') X FROM DUAL",
         DialectCase::Text, "1,234.50"},
        {"month names in Portuguese", "SELECT TO_CHAR(DATE '2026-03-05', 'FMDD \"de\" Month') X FROM DUAL",
         DialectCase::Text, "5 de Março"},
        {"day names in Portuguese", "SELECT TO_CHAR(DATE '2026-12-19', 'DY') X FROM DUAL",
         DialectCase::Text, "SÁB"},
        {"DAY padded to the longest name", "SELECT TO_CHAR(DATE '2026-12-20', 'DAY') || '|' X FROM DUAL",
         DialectCase::Text, "DOMINGO      |"},
        {"a date without a mask in the session's format", "SELECT TO_CHAR(DATE '2026-03-05') X FROM DUAL",
         DialectCase::Text, "05/03/2026"},
        {"TO_DATE without a mask reads the session's format",
         "SELECT TO_CHAR(TO_DATE('05/03/2026'), 'YYYY-MM-DD') X FROM DUAL", DialectCase::Text,
         "2026-03-05"},
        {"TO_DATE reads Portuguese month names",
         "SELECT TO_CHAR(TO_DATE('05-MAR-2026', 'DD-MON-YYYY'), 'MM') X FROM DUAL",
         DialectCase::Text, "03"},
        {"TO_NUMBER reads the decimal comma", "SELECT TO_NUMBER('1234,5') X FROM DUAL",
         DialectCase::Number, "1234.5"},
        {"TO_NUMBER refuses the decimal point", "SELECT TO_NUMBER('1234.5') X FROM DUAL",
         DialectCase::Error, "ORA-01722"},
        {"G and D in a TO_NUMBER mask", "SELECT TO_NUMBER('1.234,56', '9G999D99') X FROM DUAL",
         DialectCase::Number, "1234.56"},
        {"NEXT_DAY by a Portuguese name",
         "SELECT TO_CHAR(NEXT_DAY(DATE '2026-12-17', 'SEGUNDA-FEIRA'), 'DD/MM') X FROM DUAL",
         DialectCase::Text, "21/12"},
        {"a text compared with a number reads the decimal comma",
         "SELECT COUNT(*) X FROM DUAL WHERE '2,5' = 2.5", DialectCase::Number, "1"},
    };
    for (const DialectCase &c : brazil)
        check(c);

    // The first of the two characters is the decimal one and the second separates groups. The date
    // format is not reset here, so the check below gives its date a mask.
    alter("ALTER SESSION SET NLS_NUMERIC_CHARACTERS = '.,' NLS_LANGUAGE = AMERICAN");
    check({"back to the decimal point", "SELECT TO_CHAR(1234.5, 'FM9G999D00') || ' ' || "
                                        "TO_CHAR(DATE '2026-03-05', 'FMMonth') X FROM DUAL",
           DialectCase::Text, "1,234.50 March"});
    // A digit cannot serve as the decimal character, so the setting must be refused. It goes
    // through check instead of alter because here the error is the expected answer.
    check({"a bad decimal character", "ALTER SESSION SET NLS_NUMERIC_CHARACTERS = '1,'",
           DialectCase::Error, "ORA-12705"});
}

VEXAL_ON_BOTH_BACKENDS(OracleEveryday);

}  // namespace
