// Oracle statements through the engine on a real SQLite file: the results Oracle gives, the
// names it gives the columns, and the statements it refuses or the adapter cannot translate.

#include "engine_fixture.h"
#include "oracle_sqlite.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <sqlite3.h>

#include <string>

using namespace engine;

namespace {

// Sends Oracle statements to an engine database kept in an SQLite file and checks what comes back
// as plain text. The fixture creates and fills three tables before each test. Helpers then flatten
// a result into one string, list its column names, or turn a thrown error into its message. Two
// tables of cases feed the parameterised tests: one compares whole results, the other the start of
// an error. The remaining tests cover column naming, limits on nesting and length, very long flat
// expressions, and row locks seen from a second connection.
const QString kSchemas = QStringLiteral("SCHEMAS=VEXAL_PEC,VEXAL_FIS");

// Orders of a plant: dates a few days around today, one without date, one with '' written.
class OracleDialect : public EngineTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because path and db are used straight after it.
        EngineTest::SetUp();
        // SCHEMAS lists the two prefixes that the statements put before table names. The user is
        // given in small letters and comes back as JOAO in the USER case.
        db->setParams({QStringLiteral("SERVER NAME=") + path,
                       QStringLiteral("SQLITE EXTENSION=none"), kSchemas,
                       QStringLiteral("USER NAME=joao")});
        // Order dates are relative to today, so a condition like sysdate - 30 picks orders 2 and 3
        // on whatever day the tests run. Order 2 is dated 06:00, a quarter of a day past midnight.
        // The gaps are needed too: company 3 has no order and orders 2 and 4 have no instalment,
        // which gives the outer joins rows without a match. Changing a row here changes the
        // expected strings below.
        exec({"create table vexal_pec.ordem (id integer primary key, empresa integer, data_ordem "
              "date,"
              " valor number(15,2), situacao varchar2(2))",
              "create table vexal_pec.parcela (id_ordem integer, vencimento date, valor "
              "number(15,2))",
              "create table vexal_fis.empresa (codigo integer primary key, nome varchar2(60))",
              "insert into vexal_pec.ordem values (1, 1, trunc(sysdate) - 40, 100, 'AP')",
              "insert into vexal_pec.ordem values (2, 1, trunc(sysdate) - 10 + 0.25, 250.5, 'PE')",
              "insert into vexal_pec.ordem values (3, 2, trunc(sysdate) - 1, 70, 'AP')",
              "insert into vexal_pec.ordem values (4, 2, null, null, '')",
              "insert into vexal_pec.parcela values (1, to_date('2024-03-15'), 60)",
              "insert into vexal_pec.parcela values (1, to_date('2024-04-15'), 40)",
              "insert into vexal_pec.parcela values (3, to_date('2024-02-28 12:00:00'), 70)",
              "insert into vexal_fis.empresa values (1, 'Frigorifico')",
              "insert into vexal_fis.empresa values (2, 'Matadouro')",
              "insert into vexal_fis.empresa values (3, 'Sem ordens')"});
    }

    // The rows of a query: columns joined by "|", rows by ";", NULL as "-".
    std::string rows(const std::string &sql)
    {
        auto q = query({QString::fromStdString(sql)});
        q->open();
        std::string out;
        while (!q->eof()) {
            // The separator goes before each row but the first, so an empty result is an empty
            // string and two rows read "2;3" with nothing trailing.
            if (!out.empty())
                out += ';';
            for (int i = 0; i < q->fieldCount(); ++i) {
                if (i)
                    out += '|';
                const Field &f = q->field(i);
                // NULL gets its own mark because asString alone would not tell it from an empty
                // text.
                out += f.isNull() ? std::string("-") : f.asString().toStdString();
            }
            q->next();
        }
        return out;
    }

    QStringList names(const std::string &sql)
    {
        auto q = query({QString::fromStdString(sql)});
        q->open();
        QStringList out;
        for (int i = 0; i < q->fieldCount(); ++i)
            out << q->field(i).fieldName();
        return out;
    }

    std::string errorOf(const std::string &sql)
    {
        try {
            auto q = query({QString::fromStdString(sql)});
            // execSQL is used even for selects, since a refusal is expected before there are rows
            // to read. An exception of another type is not caught and fails the test.
            q->execSQL();
        } catch (const DatabaseError &e) {
            return e.what();
        }
        // This text starts with no ORA- code, so a statement that was wrongly accepted fails the
        // prefix comparison and the output says why.
        return "no error";
    }
};

// One row of a case table. In kResults, expected is the complete string built by rows(); in
// kRefused it is only the beginning of the error message.
struct Case {
    const char *name;
    const char *sql;
    const char *expected;
};

// GoogleTest puts this name into the test's own name, so it must be unique within its table and
// hold only letters, digits or underscores.
std::string caseName(const ::testing::TestParamInfo<Case> &info) { return info.param.name; }

// GoogleTest finds this by argument lookup, so it must stay in the same namespace as Case. Without
// it a failing case would be printed as the raw bytes of its pointers.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name << ": " << c.sql; }

class OracleResults : public OracleDialect, public ::testing::WithParamInterface<Case> {};

TEST_P(OracleResults, AsOracleGivesThem)
{
    const Case &c = GetParam();
    // An error thrown by the engine is turned into a failure that shows the statement beside the
    // message.
    try {
        EXPECT_EQ(rows(c.sql), c.expected) << c.sql;
    } catch (const DatabaseError &e) {
        ADD_FAILURE() << c.sql << "\n  -> " << e.what();
    }
}

// Expected strings follow from the fixture's rows. Ordering by valor descending puts order 4
// first, as its value is NULL, then order 2 with 250.5, hence "4;2"; with nulls last it is "2;1".
// The condition rownum > 1 gives nothing, because the first candidate row gets number 1 and is
// rejected, and the next one gets number 1 again. With rownum <= 2 before grouping, the sum is 100
// + 250.5 = 350.5.
const Case kResults[] = {
    // dates: days and fractions of a day, differences in days
    {"DateMinusDaysInWhere",
     "select id from vexal_pec.ordem where data_ordem >= sysdate - 30 order by id", "2;3"},
    {"DateMinusDaysFlipped",
     "select id from vexal_pec.ordem where sysdate - 30 <= data_ordem order by id", "2;3"},
    {"DateDifferenceInDays",
     "select id, trunc(sysdate) - trunc(data_ordem) from vexal_pec.ordem order by id",
     "1|40;2|10;3|1;4|-"},
    {"FractionsOfADay",
     "select to_char(trunc(data_ordem) + 1.5, 'HH24:MI') from vexal_pec.ordem where id = 1",
     "12:00"},
    {"DateDifferenceWithHours",
     "select to_char(data_ordem - trunc(data_ordem), 'FM0.00') from vexal_pec.ordem where id = 2",
     "0.25"},
    {"NumberPlusDate",
     "select to_char(1 + vencimento, 'DD/MM/YYYY') from vexal_pec.parcela where valor = 70",
     "29/02/2024"},
    {"DateArithmeticInOrderBy",
     "select id from vexal_pec.ordem where data_ordem is not null order by data_ordem - 0",
     "1;2;3"},
    {"DateArithmeticInSubquery",
     "select codigo from vexal_fis.empresa e where exists (select 1 from vexal_pec.ordem o"
     " where o.empresa = e.codigo and o.data_ordem > sysdate - 5) order by 1",
     "2"},
    {"AddMonthsAndDateLiteral",
     "select to_char(add_months(date '2024-01-31', 1) + 1, 'DD/MM/YYYY') from dual", "01/03/2024"},
    {"SysdatePlusOneIsADate",
     "select count(*) from dual where to_char(sysdate + 1, 'YYYY') >= '2000'", "1"},
    {"DecimalDivision", "select to_char(7/2, 'FM0.0'), 5 - 2 * 2 from dual", "3.5|1"},
    // '' is NULL everywhere
    {"EmptyTextIsNull", "select count(*) from dual where '' is null", "1"},
    {"EmptyTextNeverEquals", "select count(*) from dual where '' = ''", "0"},
    {"CoalesceSkipsEmptyText", "select coalesce('', 'e') from dual", "e"},
    {"EmptyTextWrittenIsNull", "select count(*) from vexal_pec.ordem where situacao is null", "1"},
    {"ConcatKeepsTheOtherOperand", "select 'a' || '' || null || 'b' from dual", "ab"},
    // ROWNUM
    // descending order puts NULL first, as Oracle sorts
    {"RownumTopN",
     "select * from (select id from vexal_pec.ordem order by valor desc) where rownum <= 2", "4;2"},
    {"RownumTopNWithoutNulls",
     "select * from (select id from vexal_pec.ordem order by valor desc nulls last) where rownum "
     "<= 2",
     "2;1"},
    {"RownumGreaterThanIsEmpty", "select id from vexal_pec.ordem where rownum > 1", ""},
    {"RownumEqualsOne", "select count(*) from vexal_pec.ordem where rownum = 1", "1"},
    {"RownumEqualsTwoIsEmpty", "select id from vexal_pec.ordem where rownum = 2", ""},
    {"RownumLessThan", "select id from vexal_pec.ordem where empresa = 1 and rownum < 2", "1"},
    {"RownumBeforeOrderBy", "select id from vexal_pec.ordem where rownum <= 2 order by id desc",
     "2;1"},
    {"RownumInSelectList", "select rownum, id from vexal_pec.ordem where id > 1", "1|2;2|3;3|4"},
    {"RownumCountsRowsBeforeGrouping",
     "select count(*), to_char(sum(valor), 'FM999.0') from vexal_pec.ordem where rownum <= 2",
     "2|350.5"},
    // old-style outer joins
    {"OuterJoinKeepsRowsWithoutMatch",
     "select e.codigo, o.id from vexal_fis.empresa e, vexal_pec.ordem o where e.codigo = "
     "o.empresa(+)"
     " order by 1, 2",
     "1|1;1|2;2|3;2|4;3|-"},
    {"OuterJoinConditionOnTheOptionalTable",
     "select e.codigo, o.id from vexal_fis.empresa e, vexal_pec.ordem o where o.empresa(+) = "
     "e.codigo"
     " and o.situacao(+) = 'AP' order by 1",
     "1|1;2|3;3|-"},
    {"OuterJoinWithAnInnerOne",
     "select o.id, p.valor from vexal_pec.ordem o, vexal_pec.parcela p, vexal_fis.empresa e"
     " where e.codigo = o.empresa and p.id_ordem(+) = o.id and e.codigo = 2 order by 1",
     "3|70;4|-"},
    // USER, FOR UPDATE
    {"User", "select user from dual", "JOAO"},
    {"ForUpdate", "select id from vexal_pec.ordem where id = 3 for update", "3"},
    {"ForUpdateNowait", "select id from vexal_pec.ordem where id = 3 for update of valor nowait",
     "3"},
};

// Each case becomes a test of its own, such as
// Statements/OracleResults.AsOracleGivesThem/RownumTopN, and can be run alone with a filter.
INSTANTIATE_TEST_SUITE_P(Statements, OracleResults, ::testing::ValuesIn(kResults), caseName);

class Refused : public OracleDialect, public ::testing::WithParamInterface<Case> {};

TEST_P(Refused, WithOraclesMessageBeforeRunning)
{
    const Case &c = GetParam();
    const std::string error = errorOf(c.sql);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It lets the table leave out the end of a message.
    EXPECT_EQ(error.rfind(c.expected, 0), 0u) << c.sql << "\n  -> " << error;
    // The fixture writes four orders, so a lower count means that a delete ran, for example the
    // one after the semicolon in SecondStatement.
    EXPECT_EQ(rows("select count(*) from vexal_pec.ordem"), "4") << "nothing ran";
}

// Columns in the messages count from 1 and point at the offending token: in "select 1 x from dual;
// delete ..." the word delete starts at column 23. A literal matters for ROWNUM: rownum > 1 is
// accepted in kResults with an empty result, while rownum > :n is refused because its value is not
// in the text.
const Case kRefused[] = {
    {"ConnectBy", "select level from dual connect by level < 3",
     "ORA-03001: unimplemented feature: CONNECT BY"},
    {"StartWith", "select id from vexal_pec.ordem start with id = 1",
     "ORA-03001: unimplemented feature: START WITH"},
    {"Merge",
     "merge into vexal_pec.ordem o using dual on (1 = 1) when matched then update set valor = 0",
     "ORA-03001: unimplemented feature: MERGE"},
    {"AnalyticFunction", "select sum(valor) over (partition by empresa) from vexal_pec.ordem",
     "ORA-03001: unimplemented feature: analytic functions (OVER)"},
    {"Sequence", "select s.nextval from dual",
     "ORA-03001: unimplemented feature: sequences (NEXTVAL)"},
    {"Returning", "delete from vexal_pec.ordem where id = 1 returning id into :x",
     "ORA-03001: unimplemented feature: RETURNING"},
    {"RownumGreaterThanParameter", "select id from vexal_pec.ordem where rownum > :n",
     "ORA-03001: unimplemented feature: ROWNUM in this condition"},
    {"RownumInUpdate", "update vexal_pec.ordem set valor = 0 where rownum = 1",
     "ORA-03001: unimplemented feature: ROWNUM in this position"},
    {"OuterJoinInOr",
     "select 1 from vexal_pec.ordem o, vexal_pec.parcela p where o.id = p.id_ordem(+) or 1 = 1",
     "ORA-01719: outer join operator (+) not allowed in operand of OR or IN"},
    {"OuterJoinToTwoTables",
     "select 1 from vexal_pec.ordem o, vexal_pec.parcela p, vexal_fis.empresa e"
     " where o.id(+) = p.id_ordem and o.empresa(+) = e.codigo(+)",
     "ORA-01468: a predicate may reference only one outer-joined table"},
    {"DatePlusDate", "select data_ordem + data_ordem from vexal_pec.ordem",
     "ORA-00975: date + date not allowed"},
    {"DateTimesNumber", "select data_ordem * 2 from vexal_pec.ordem",
     "ORA-00932: inconsistent datatypes: expected NUMBER got DATE"},
    {"SecondStatement", "select 1 x from dual; delete from vexal_pec.ordem",
     "ORA-00933: SQL command not properly ended (line 1, column 23)"},
    {"SecondStatementAfterABlock", "begin null; end; delete from vexal_pec.ordem", "ORA-06550"},
    {"SqliteStatement", "pragma writable_schema = 1", "ORA-00900: invalid SQL statement"},
    {"Attach", "attach database 'x.db' as x", "ORA-00900: invalid SQL statement"},
    {"InvalidCharacter", "select [id] from vexal_pec.ordem",
     "ORA-00911: invalid character (line 1, column 8)"},
    {"SqliteBindMark", "delete from vexal_pec.ordem where id = ?", "ORA-00911: invalid character"},
    {"UnterminatedString", "select 'abc from dual",
     "ORA-01756: quoted string not properly terminated"},
    {"MissingDoubleQuote", "select \"abc from dual",
     "ORA-01740: missing double quote in identifier"},
    {"MissingRightParenthesis", "select nvl(1, 2 from dual",
     "ORA-00907: missing right parenthesis"},
    {"StrayParenthesis", "select 1 from dual)",
     "ORA-00933: SQL command not properly ended (line 1, column 19)"},
    {"MissingExpression", "select 1 + from dual", "ORA-00936: missing expression"},
    {"MissingEnd", "select case when 1 = 1 then 2 from dual", "ORA-00905: missing keyword"},
    {"EmptyBlobLiteral", "select rpad('x', 5, x'') from dual",
     "ORA-00933: SQL command not properly ended"},
};

INSTANTIATE_TEST_SUITE_P(Statements, Refused, ::testing::ValuesIn(kRefused), caseName);

TEST_F(OracleDialect, ColumnsAreNamedAsOracleNamesThem)
{
    // An expression without an alias is named by its own text, with the spaces taken out and
    // letters in capitals, even inside quotes: 'a' || 'b' becomes 'A'||'B'. A quoted alias keeps
    // its case and its spaces.
    EXPECT_EQ(
        names("select id, o.valor, id ident, id \"Mixed Case\", 7/2, nvl(situacao,'x'), 'a' || 'b',"
              " \"ID\", count (*) from vexal_pec.ordem o group by id, valor, situacao"),
        (QStringList{"ID", "VALOR", "IDENT", "Mixed Case", "7/2", "NVL(SITUACAO,'X')", "'A'||'B'",
                     "ID", "COUNT(*)"}));
    EXPECT_EQ(names("select * from vexal_fis.empresa"), (QStringList{"CODIGO", "NOME"}));
    // The quoted "n" has to stay small when it passes through t.*, while the plain alias c becomes
    // C.
    EXPECT_EQ(names("select t.* from (select codigo c, nome as \"n\" from vexal_fis.empresa) t"),
              (QStringList{"C", "n"}));
    EXPECT_EQ(names("select sysdate - data_ordem   dias, data_ordem + 1 from vexal_pec.ordem"),
              (QStringList{"DIAS", "DATA_ORDEM+1"}));
}

// The blow-ups and stack overflows of deep nesting: each refused at once, before anything
// recurses on it.
TEST_F(OracleDialect, DeepNestingIsRefusedAtOnce)
{
    // The brackets balance, so depth is the only thing left to refuse. The other three texts reach
    // their depth through subqueries, function calls and CASE.
    const std::string parens =
        "select " + std::string(20000, '(') + "1" + std::string(20000, ')') + " from dual";
    std::string subqueries = "select * from ";
    for (int i = 0; i < 20000; ++i)
        subqueries += "(select * from ";
    subqueries += "dual";
    for (int i = 0; i < 20000; ++i)
        subqueries += ")";
    std::string nvl = "select ";
    for (int i = 0; i < 10000; ++i)
        nvl += "nvl(";
    nvl += "1";
    for (int i = 0; i < 10000; ++i)
        nvl += ", 2)";
    nvl += " from dual";
    // CASE nests without a single parenthesis, so counting brackets would not be enough to catch
    // this one.
    std::string cases = "select ";
    for (int i = 0; i < 4000; ++i)
        cases += "case when 1 = 1 then ";
    cases += "1";
    for (int i = 0; i < 4000; ++i)
        cases += " end";
    cases += " from dual";
    for (const std::string *sql :
         std::initializer_list<const std::string *>{&parens, &subqueries, &nvl, &cases}) {
        const std::string error = errorOf(*sql);
        EXPECT_EQ(error.rfind("ORA-00900: invalid SQL statement: nested deeper than", 0), 0u)
            << error;
    }
    // 2 << 20 is 2,097,152 characters in one literal with no nesting, so here it is the length
    // limit that answers.
    const std::string huge = "select '" + std::string(2 << 20, 'x') + "' from dual";
    EXPECT_EQ(errorOf(huge).rfind("ORA-00900: invalid SQL statement: longer than", 0), 0u);
    // as deep as a statement of the module goes, and a little more
    std::string fine = "select ";
    for (int i = 0; i < 20; ++i)
        fine += "nvl(";
    fine += "1";
    for (int i = 0; i < 20; ++i)
        fine += ", 2)";
    // Every nvl returns its first argument, which is not NULL, so the 1 in the middle comes out
    // unchanged through all twenty calls.
    EXPECT_EQ(rows(fine + " from dual"), "1");
}

TEST_F(OracleDialect, LongFlatTextsTakeLinearTime)
{
    // a hundred thousand operands, as a generated statement may have
    std::string sum = "select 0";
    for (int i = 0; i < 100000; ++i)
        sum += "+1";
    std::string concat = "select 'a'";
    for (int i = 0; i < 50000; ++i)
        concat += "||'b'";
    // The adapter is called directly here, so these two checks cover the translation alone, before
    // any database sees the text.
    const engine::sql::SqliteText a = engine::sql::adaptOracleToSqlite(sum + " from dual");
    const engine::sql::SqliteText b = engine::sql::adaptOracleToSqlite(concat + " from dual");
    EXPECT_TRUE(a.error.empty()) << a.error;
    EXPECT_TRUE(b.error.empty()) << b.error;

    // and they run: the calls they become stay shallow and within SQLite's argument limit
    std::string mixed = "1000";
    // Of the 20,000 steps, 6,667 subtract 0.1 and 13,333 add 0.05: 1000 - 666.7 + 666.65 = 999.95.
    // The query below compares with = and therefore fails if rounding errors pile up along the
    // way.
    for (int i = 0; i < 20000; ++i)
        mixed += i % 3 == 0 ? "-0.1" : "+0.05";
    // substr(7) cuts off the leading "select " to reuse the bare expression, whose length is 1 +
    // 50,000 letters. In the last run, working from left to right gives 3, then '33', then 37;
    // with SQLite's own precedence, where || binds tighter than +, it would be 1 + 23 + 4 = 28.
    const struct {
        std::string text;
        QString value;
    } runs[] = {{sum + " as v from dual", QStringLiteral("100000")},
                {"select length(" + concat.substr(7) + ") as v from dual",
                 QStringLiteral("50001")},
                {"select count(*) as v from dual where " + mixed + " = 999.95",
                 QStringLiteral("1")},
                {"select 1 + 2 || 3 + 4 as v from dual", QStringLiteral("37")}};
    for (const auto &run : runs) {
        auto q = query({QString::fromStdString(run.text)});
        // A query that did not open has no field to read, so the test stops here. Only the first
        // 60 characters are shown, as the texts run to hundreds of thousands.
        ASSERT_NO_THROW(q->open()) << run.text.substr(0, 60);
        EXPECT_EQ(q->field(0).asString(), run.value) << run.text.substr(0, 60);
    }
}

// FOR UPDATE holds by SQLite's write transaction: begun at the select when none is open, kept
// until commit or rollback; another connection's writes wait, NOWAIT gives up at once.
TEST_F(OracleDialect, ForUpdateHoldsTheRowsUntilTheTransactionEnds)
{
    auto locking =
        query({QStringLiteral("select id from vexal_pec.ordem where id = 3 for update nowait")});
    locking->open();
    EXPECT_TRUE(db->inTransaction());

    // A separate session with the same parameters gives a second connection to the same file,
    // which is what makes the lock visible.
    Session other;
    Database second(other);
    second.setDatabaseName(QStringLiteral("Other"));
    second.setParams(db->params());
    second.open();
    Query q(other);
    q.setDatabaseName(QStringLiteral("Other"));
    q.sql().add(QStringLiteral("select id from vexal_pec.ordem where id = 3 for update nowait"));
    EXPECT_THROW(q.open(), DatabaseError) << "the rows are locked";
    locking->close();
    // The commit is what frees the rows; closing the query alone is not relied on. The same query
    // object that failed above must then open.
    db->commit();
    EXPECT_NO_THROW(q.open());
    EXPECT_TRUE(second.inTransaction());
    // The second select began a transaction of its own, which is ended here before the objects go
    // out of scope.
    second.rollback();
}

}  // namespace
