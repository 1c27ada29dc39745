// The SQLite driver through the engine: the module's queries and their field types, binding,
// Oracle's transaction semantics, connection settings, and passwords kept out of every error.

#include "engine_fixture.h"
#include "oracle_stubs.h"

#include <sqlite3.h>

using namespace engine;
using namespace oracle_stubs;

namespace {

// Has the signature SQLite expects of an extension's entry point, and passes the registration's
// result code back, so a failure there makes opening the connection fail.
int initStubs(sqlite3 *db, char **, const sqlite3_api_routines *) { return registerStubs(db); }

int initLogon(sqlite3 *db, char **, const sqlite3_api_routines *)
{
    return sqlite3_create_function_v2(db, "logon", 2, SQLITE_UTF8, nullptr, oracle_stubs::logon,
                                      nullptr, nullptr, nullptr);
}

// A distinctive text, so a search for it in an error message cannot match by chance.
const char kSecret[] = "Sentinel-7f3a9";

const QString kNoExtension = QStringLiteral("SQLITE EXTENSION=none");
const QString kErpSchemas = QStringLiteral("SCHEMAS=") + QLatin1String(oracle_stubs::kSchemas);

// Every connection the engine opens during a test gets the package stand-ins instead of the
// ERP database extension.
class SqliteDriver : public EngineTest {
protected:
    void SetUp() override
    {
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&initStubs));
        EngineTest::SetUp();
        db->setParams({QStringLiteral("SERVER NAME=") + path, kNoExtension, kErpSchemas});
    }
    // SQLite's list of automatic extensions belongs to the whole process, so an entry left in it
    // would reach the connections of later tests. `initLogon` is cancelled here too because a test
    // may end before its own cancel; cancelling an entry that is not registered does nothing.
    void TearDown() override
    {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&initStubs));
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&initLogon));
    }

    void createErpSchema()
    {
        for (const char *ddl : kSchema)
            exec({ddl});
    }

    // Takes a whole statement as one string, where `query` takes a list of lines.
    std::unique_ptr<Query> queryText(const std::string &text)
    {
        auto q = query({});
        q->sql().setText(QString::fromStdString(text));
        return q;
    }

    // The message of the DatabaseError `f` throws; fails the test when it throws none.
    template <typename F>
    QString errorOf(F &&f)
    {
        try {
            f();
        } catch (const DatabaseError &e) {
            return e.message();
        }
        ADD_FAILURE() << "no DatabaseError";
        return {};
    }
};

// One expected result column. In the tables below `size` is the length in characters for text
// columns and 0 for the other types.
struct Column {
    const char *name;
    TFieldType type;
    int size;
};

// Compares the open query's fields with the expected ones by position. The count is an ASSERT
// because the loop indexes `expected` with the query's own field count; it leaves only this
// helper, not the calling test. Types are compared by name so that a mismatch is readable in the
// output.
void expectColumns(Query &q, const std::vector<Column> &expected)
{
    ASSERT_EQ(q.fieldCount(), int(expected.size()));
    for (int i = 0; i < q.fieldCount(); ++i) {
        SCOPED_TRACE(expected[std::size_t(i)].name);
        const Field &f = q.field(i);
        EXPECT_EQ(f.fieldName().toStdString(), expected[std::size_t(i)].name);
        EXPECT_STREQ(fieldTypeName(f.dataType()), fieldTypeName(expected[std::size_t(i)].type));
        EXPECT_EQ(f.size(), expected[std::size_t(i)].size);
    }
}

// No company, purchase or session row is inserted here, so the types have to come from the
// declarations and the expressions, not from values. For example, `substr(i.descricao_erro, 1,
// 250)` is expected as a text of 250 although its column has 4000. A name in double quotes keeps
// its case, as in "Data", while the unquoted ones come back in upper case.
TEST_F(SqliteDriver, TheModulesQueriesTypeTheirColumnsEvenWithoutRows)
{
    createErpSchema();
    const struct {
        std::string sql;
        std::vector<Column> columns;
    } cases[] = {
        {"SELECT SYSDATE \"Data\" FROM DUAL", {{"Data", ftDateTime, 0}}},
        {mainTable(),
         {{"ID_ALCADA_COMPRA_DIARIA", ftInteger, 0},
          {"CODIGO_EMPRESA", ftInteger, 0},
          {"DATA", ftDateTime, 0},
          {"CAIXA_PREVISTO", ftFloat, 0},
          {"VALOR_COMPRADO", ftFloat, 0},
          {"VALOR_FATURADO", ftFloat, 0},
          {"CAIXA_DISPONIVEL", ftFloat, 0},
          {"TOTAL_PAGAR", ftFloat, 0}}},
        {qryEmpresa(),
         {{"CODIGO_EMPRESA", ftInteger, 0},
          {"RAZAO_SOCIAL", ftString, 60},
          {"EMPRESA", ftString, 64}}},
        {criteriaTable(),
         {{"CONECTOR", ftString, 2},
          {"CAMPO", ftString, 30},
          {"OPERADOR", ftString, 15},
          {"VALOR1", ftString, 40},
          {"VALOR2", ftString, 40}}},
        {"SELECT NVL(vexal.pkg_vexal.get_NO_INSERT,0) NO_INSERT, "
         "NVL(vexal.pkg_vexal.get_NO_UPDATE,0) NO_UPDATE, "
         "NVL(vexal.pkg_vexal.get_NO_DELETE,0) NO_DELETE from DUAL",
         {{"NO_INSERT", ftInteger, 0}, {"NO_UPDATE", ftInteger, 0}, {"NO_DELETE", ftInteger, 0}}},
        {joinLines({"select i.*,", "       substr(i.descricao_erro, 1, 250) descricao",
                    "  from vexal_fis.inconsistencia_contabilizacao i", "order by i.data,",
                    "         i.especie"}),
         {{"CODIGO_EMPRESA", ftInteger, 0},
          {"DATA", ftDateTime, 0},
          {"CHAVE", ftString, 40},
          {"ESPECIE", ftString, 10},
          {"DOCUMENTO", ftString, 20},
          {"DESCRICAO_ERRO", ftString, 4000},
          {"DESCRICAO", ftString, 250}}},
        {calculaValores(), {{"VALOR_COMPRADO", ftFloat, 0}, {"VALOR_FATURADO", ftFloat, 0}}},
        {"select RAZAO_SOCIAL NOME from VEXAL_FIS.EMPRESA WHERE Codigo_Empresa=:empresa",
         {{"NOME", ftString, 60}}},
        {joinLines({"SELECT LOGOTIPO FROM VEXAL_FIS.EMPRESA",
                    " WHERE CODIGO_EMPRESA = VEXAL.PKG_VEXAL.GET_EMPRESA"}),
         {{"LOGOTIPO", ftBlob, 0}}},
        {"select * from vexal.vexal_session where name like '*BDE*%' order by n_value",
         {{"NAME", ftString, 60}, {"N_VALUE", ftFloat, 0}, {"C_VALUE", ftString, 400}}},
        {joinLines({"SELECT * FROM (",
                    "select codigo_empresa, razao_social nome from vexal_fis.empresa", ")",
                    "/* Clausula WHERE */", "WHERE Upper(\"NOME\") LIKE '%BOI%' ",
                    "/* Clausula ORDER BY */", "ORDER BY \"NOME\""}),
         {{"CODIGO_EMPRESA", ftInteger, 0}, {"NOME", ftString, 60}}},
        {joinLines({"SELECT T.*  FROM (",
                    "select 0 sel, razao_social nome, 1 ativo from vexal_fis.empresa", ") T ",
                    "/* Clausula WHERE */", "/* Clausula ORDER BY */"}),
         {{"SEL", ftInteger, 0}, {"NOME", ftString, 60}, {"ATIVO", ftInteger, 0}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql);
        auto q = queryText(c.sql);
        // Each parameter first gets the number 1, which is enough for the texts that have only a
        // company. A text with exactly two parameters is taken to have `data_base` as one of them,
        // and that one is then overwritten with a date. A new case with two other parameters would
        // need its own branch here.
        for (int i = 0; i < q->params().count(); ++i)
            q->params()[i].setAsFloat(1);
        if (q->params().count() == 2)
            q->paramByName("data_base").setAsDateTime(naiveDateTime(QDate(2024, 3, 15)));
        // The error is caught per case, so one statement that fails to open is reported under its
        // own trace and the remaining ones are still checked.
        try {
            q->open();
        } catch (const DatabaseError &e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        expectColumns(*q, c.columns);
    }
}

TEST_F(SqliteDriver, FunctionResultsTakeTheTypeOfTheirFirstRow)
{
    // A function call has no declared column type to go by, so here the value in the row decides.
    // The number is only required to be of some numeric type, while the message must be text. The
    // parameter written `:1` is addressed by the name "1".
    createErpSchema();
    auto q = query({"select VEXAL.PKG_VEXAL.Get_Empresa EMPRESA, vexal.pkg_erro.mensagem_erro(:1) "
                    "mensagem from dual"});
    q->paramByName("1").setAsString(QStringLiteral("ORA-00001: unique constraint violated"));
    q->open();
    EXPECT_TRUE(isNumericType(q->fieldByName("EMPRESA").dataType()));
    EXPECT_EQ(q->fieldByName("EMPRESA").asInteger(), state().empresa);
    EXPECT_EQ(q->fieldByName("mensagem").dataType(), ftString);
    EXPECT_EQ(q->fieldByName("mensagem").asString(), "ORA-00001: unique constraint violated");
}

TEST_F(SqliteDriver, NvlTakesAnEmptyTextForNullAndKeepsItsType)
{
    exec({"create table t (k integer, a varchar(10), n numeric(15,2))"});
    {
        // another program may have stored empty texts, which Oracle would hold as NULL
        sqlite3 *raw = nullptr;
        // The rows go in through a separate plain SQLite connection because the engine binds an
        // empty text as NULL, and this test needs real empty strings in the file. It is closed
        // before the engine's query opens.
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &raw), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw,
                               "insert into t values (1, '', ''), (2, 'b', 5), (3, null, null)",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(raw);
    }
    // The column `q` nests two calls around the unset `:p`. In row 1 `a` is '' and `:p` is NULL,
    // so the inner call gives nothing and the outer one '-'. In row 2 'b' passes through both. Row
    // 3 starts from NULL and ends at '-' like row 1.
    auto q = query({"select nvl(a, 'x') a, nvl(n, 0) n, nvl(:p, 'y') p, nvl(nvl(a, :p), '-') q",
                    "  from t order by k"});
    q->paramByName("p").setAsString(QString());
    q->open();
    EXPECT_EQ(q->fieldByName("a").dataType(), ftString);
    // The declared numeric(15,2) decides the type, although the fallback is the integer 0 and the
    // first row holds an empty text.
    EXPECT_EQ(q->fieldByName("n").dataType(), ftFloat);
    const char *texts[] = {"x", "b", "x"};
    const double numbers[] = {0, 5, 0};
    for (int row = 0; row < 3; ++row, q->next()) {
        SCOPED_TRACE(row);
        EXPECT_EQ(q->fieldByName("a").asString(), QLatin1String(texts[row]));
        EXPECT_EQ(q->fieldByName("n").asFloat(), numbers[row]);
        EXPECT_EQ(q->fieldByName("p").asString(), QStringLiteral("y"));
        EXPECT_EQ(q->fieldByName("q").asString(), row == 1 ? QStringLiteral("b") : QStringLiteral("-"));
    }
    // No row has k above 9, so the sum is NULL, `nvl` turns it into 0 and the result is 1. It
    // shows that the replaced value still works as a number inside an expression.
    EXPECT_EQ(scalar("select nvl(sum(n), 0) + 1 from t where k > 9"), 1);
}

// The same `Query` object is opened three times while its table grows from one column to three.
// Whatever is remembered for a text must be dropped once the table differs, or `select *` would
// keep the old columns and types.
TEST_F(SqliteDriver, AReopenedTextIsAdaptedForTheTablesItRunsOn)
{
    exec({"create table t (a integer)", "insert into t values (1)"});
    auto q = query({"select * from t where a = :a"});
    q->paramByName("a").setAsInteger(1);
    q->open();
    ASSERT_EQ(q->fieldCount(), 1);
    EXPECT_EQ(q->recordCount(), 1);
    q->close();
    // the table changes under the same text, through this connection and through another
    exec({"alter table t add column d date", "insert into t values (2, sysdate)"});
    q->paramByName("a").setAsInteger(2);
    q->open();
    ASSERT_EQ(q->fieldCount(), 2);
    EXPECT_EQ(q->field(1).dataType(), ftDateTime);
    EXPECT_EQ(q->field(0).asInteger(), 2);
    q->close();
    {
        // This change is made outside the engine, so no statement run through the engine can
        // announce it. The next open has to find it from the database itself.
        sqlite3 *raw = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &raw), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw, "alter table t add column s varchar(5)", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
        sqlite3_close(raw);
    }
    q->open();
    ASSERT_EQ(q->fieldCount(), 3);
    EXPECT_EQ(q->field(2).fieldName(), QStringLiteral("S"));
    EXPECT_EQ(q->field(2).dataType(), ftString);
}

// The statements of a text run again as prepared: each run has only its own values, and a run
// that failed leaves nothing behind for the next.
TEST_F(SqliteDriver, ATextRunAgainTakesOnlyItsOwnValues)
{
    exec({"create table t (a integer, b varchar(5))", "insert into t values (1, 'um')",
          "insert into t values (2, 'dois')"});
    // The order carries the test: 1 follows both a NULL run and a failed one, and is also repeated
    // directly. NULL matches no row, because `a = NULL` is not true, and "x" is refused by
    // `to_number`. A value or an error kept from the run before would show up as a wrong `b` in
    // the next.
    const struct {
        QVariant a;
        const char *expected;  // B of the row found, "" for none, "error"
    } runs[] = {{1, "um"}, {2, "dois"}, {QVariant(), ""}, {QStringLiteral("x"), "error"},
                {1, "um"},  {1, "um"}, {2, "dois"},       {1, "um"}};
    for (const auto &r : runs) {
        SCOPED_TRACE(r.a.toString().toStdString());
        // A new `Query` is made for each run and only the text stays the same, so a prepared
        // statement that is used again has passed from one object to another.
        auto q = query({"select b from t where a = to_number(:a)"});
        if (r.a.isValid())
            q->paramByName("a").setValue(r.a);
        else
            q->paramByName("a").clear();
        // A run expected to fail is caught both ways: an exception where none is expected fails
        // here, and a missing one fails below, where the value read is compared with "error".
        try {
            q->open();
        } catch (const DatabaseError &e) {
            EXPECT_STREQ(r.expected, "error") << e.what();
            continue;
        }
        EXPECT_EQ(q->eof() ? std::string() : q->field(0).asString().toStdString(), r.expected);
    }
    // two statements of one text open at once each have their own
    auto first = query({"select b from t where a = :a"}), second = query({"select b from t where a = :a"});
    first->paramByName("a").setAsInteger(1);
    second->paramByName("a").setAsInteger(2);
    first->open();
    second->open();
    EXPECT_EQ(first->field(0).asString(), QStringLiteral("um"));
    EXPECT_EQ(second->field(0).asString(), QStringLiteral("dois"));
}

TEST_F(SqliteDriver, SysdateIsTheLocalTime)
{
    auto q = query({"SELECT SYSDATE \"Data\" FROM DUAL"});
    q->open();
    const QDateTime now = naiveDateTime(QDateTime::currentDateTime());
    EXPECT_STREQ(q->field(0).className(), "TDateTimeField");
    // The row is read before the clock is, so the two differ by the time in between; five seconds
    // leave room for a slow machine. A UTC time would miss this by the zone's offset wherever that
    // is not zero.
    EXPECT_LE(std::abs(q->field(0).asDateTime().secsTo(now)), 5);
}

// Runs one insert twice with different kinds of values, then reads both the values and SQLite's
// `typeof`, which tells how each was really stored. Ordering by `d` puts the row of 15 March
// first, so the checks follow the order of the inserts.
TEST_F(SqliteDriver, ValuesBindAsOracleStoresThem)
{
    exec({"create table v (t varchar(20), d date, f number, b blob, n integer)"});
    auto ins = query({"insert into v values (:t, :d, :f, :b, :n)"});
    ins->paramByName("t").setAsString(QString());
    ins->paramByName("d").setAsDateTime(naiveDateTime(QDate(2024, 3, 15), QTime(10, 20, 30)));
    ins->paramByName("f").setAsFloat(12.5);
    // The length is passed explicitly because the bytes begin with a zero, at which a C string
    // would end.
    ins->paramByName("b").setAsBlob(QByteArray("\0\1\2ab", 5));
    ins->paramByName("n").setValue(true);
    EXPECT_EQ(ins->execSQL(), 1);
    // The second run sets new values on the same parameters. The blob is not set again and is not
    // checked for this row.
    ins->paramByName("t").setAsString(QStringLiteral("ação"));
    ins->paramByName("d").setAsDateTime(naiveDateTime(QDate(2024, 3, 16)));
    ins->paramByName("f").setAsString(QStringLiteral("7"));
    // The type is changed after the text was assigned, so the parameter holds "7" but counts as a
    // float. It must then be bound as a number, which the later check on `typeof(f)` confirms.
    ins->paramByName("f").setDataType(ftFloat);
    ins->paramByName("n").setAsString(QStringLiteral(""));
    EXPECT_EQ(ins->execSQL(), 1);

    auto q = query({"select t, typeof(t), d, typeof(d), typeof(f), b, n from v order by d"});
    q->open();
    EXPECT_TRUE(q->field(0).isNull()) << "an empty text binds as NULL";
    EXPECT_EQ(q->field(1).asString(), "null");
    EXPECT_EQ(q->field(2).asDateTime(), naiveDateTime(QDate(2024, 3, 15), QTime(10, 20, 30)));
    EXPECT_EQ(q->field(3).asString(), "text");
    EXPECT_EQ(q->field(4).asString(), "real");
    EXPECT_EQ(q->field(5).asBytes(), QByteArray("\0\1\2ab", 5));
    EXPECT_EQ(q->field(6).asInteger(), 1);
    q->next();
    EXPECT_EQ(q->field(0).asString(), QStringLiteral("ação"));
    EXPECT_NE(q->field(4).asString(), "text") << "a text bound to a float parameter is a number";
    EXPECT_TRUE(q->field(6).isNull());
    EXPECT_EQ(scalar("select count(*) from v where d = '2024-03-15 10:20:30'"), 1)
        << "dates compare as stored text";
    // Text comparison makes the time part matter. The second date was bound at midnight: stored as
    // '2024-03-16' alone it would sort before '2024-03-16 00:00:00' and not be counted, so the
    // result 1 shows that the full form is written.
    EXPECT_EQ(scalar("select count(*) from v where d >= '2024-03-16 00:00:00'"), 1);
}

// SQLite's defaults differ from Oracle on several of these points: LIKE ignores the case of ASCII
// letters, an unknown name in double quotes may be taken for a string, and foreign keys are not
// enforced unless a connection turns them on. Each check fails if its setting is missing from the
// engine's connection.
TEST_F(SqliteDriver, ConnectionSettingsGiveOracleSemantics)
{
    exec({"create table p (id integer primary key)",
          "create table c (p integer references p (id))"});
    EXPECT_EQ(scalar("select count(*) from dual where 'ABC' like 'a%'"), 0)
        << "LIKE is case-sensitive";
    EXPECT_EQ(scalar("select count(*) from dual where 'ABC' like 'A%'"), 1);
    EXPECT_THROW(scalar("select \"nope\" from dual"), DatabaseError)
        << "double quotes never make a string";
    EXPECT_THROW(db->execute(QStringLiteral("insert into c values (5)")), DatabaseError)
        << "foreign keys are on";
    EXPECT_THROW(scalar("pragma journal_mode"), DatabaseError)
        << "SQLite's own statements are no Oracle SQL";
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt *st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, "pragma journal_mode", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    // The text belongs to the statement and is gone after `sqlite3_finalize`, so it is compared
    // first.
    EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)), "delete")
        << "a plain file keeps its journal mode";
    sqlite3_finalize(st);
    sqlite3_close_v2(raw);
    // Integer division would give 2 * 2 = 4. Oracle's gives 2.5 * 2 = 5.
    EXPECT_EQ(scalar("select 5/2 * 2 from dual"), 5);
}

// A failed statement undoes only itself: company 2, inserted before it, and company 3, inserted
// after it, are both committed, which with the first row makes 3.
TEST_F(SqliteDriver, ATransactionSurvivesAFailedStatement)
{
    createErpSchema();
    // The table behind `vexal_fis.empresa` has a double underscore in place of the dot. The setup
    // writes to it by that name, the statements under test use the dotted one.
    exec({"insert into vexal_fis__empresa (codigo_empresa, razao_social) values (1, 'um')"});
    db->startTransaction();
    db->execute(QStringLiteral(
        "insert into vexal_fis.empresa (codigo_empresa, razao_social) values (2, 'dois')"));
    try {
        db->execute(QStringLiteral(
            "insert into vexal_fis.empresa (codigo_empresa, razao_social) values (1, 'x')"));
        ADD_FAILURE() << "duplicate accepted";
    } catch (const DatabaseError &e) {
        // The code is SQLite's extended one, which tells a primary key from other constraints,
        // while the message has Oracle's wording and names schema, table and column.
        EXPECT_EQ(e.code(), SQLITE_CONSTRAINT_PRIMARYKEY);
        EXPECT_EQ(e.message(),
                  QStringLiteral("ORA-00001: unique constraint "
                                 "(\"VEXAL_FIS\".\"EMPRESA\".\"CODIGO_EMPRESA\") violated"));
        EXPECT_FALSE(e.message().contains(QStringLiteral("insert"), Qt::CaseInsensitive))
            << "no statement text";
    }
    EXPECT_TRUE(db->inTransaction());
    db->execute(QStringLiteral(
        "insert into vexal_fis.empresa (codigo_empresa, razao_social) values (3, 'tres')"));
    db->commit();
    EXPECT_FALSE(db->inTransaction());
    EXPECT_EQ(scalar("select count(*) from vexal_fis.empresa"), 3);
}

TEST_F(SqliteDriver, ABlockIsAtomicAsOneStatement)
{
    createErpSchema();
    exec({"insert into vexal_fis__empresa (codigo_empresa, razao_social) values (1, 'um')",
          "insert into vexal_fis__inconsistencia_contabilizacao (codigo_empresa, chave) values (1, "
          "'k')"});
    // With `:empresa` = 5 the block inserts company 5 and then fails on company 1, which exists
    // already. One value serves both places where `:empresa` appears. The count must go back to 1,
    // so the first insert has to be undone although it succeeded.
    const char *failing =
        "BEGIN VEXAL.PKG_VEXAL.SET_EMPRESA(:empresa); VEXAL.SET_NLS_PARAMETERS; "
        "INSERT INTO VEXAL_FIS.EMPRESA (codigo_empresa, razao_social) VALUES (:empresa, 'nova'); "
        "INSERT INTO VEXAL_FIS.EMPRESA (codigo_empresa, razao_social) VALUES (1, 'repetida'); END;";
    for (const bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "inside a transaction" : "autocommit");
        if (inTransaction) {
            db->startTransaction();
            // This earlier delete is what tells undoing the block from undoing the transaction:
            // after the failure the table must still be empty, with the transaction open.
            db->execute(QStringLiteral("delete vexal_fis.inconsistencia_contabilizacao"));
        }
        auto q = query({failing});
        q->paramByName("empresa").setAsFloat(5);
        EXPECT_THROW(q->execSQL(), DatabaseError);
        EXPECT_EQ(scalar("select count(*) from vexal_fis.empresa"), 1)
            << "the first insert was undone";
        EXPECT_EQ(db->inTransaction(), inTransaction);
        if (inTransaction) {
            EXPECT_EQ(scalar("select count(*) from vexal_fis.inconsistencia_contabilizacao"), 0)
                << "the transaction's earlier work stays";
            // The rollback brings the deleted row back, and the block after the loop relies on it:
            // its DELETE has to find exactly one row to report 1.
            db->rollback();
            EXPECT_EQ(scalar("select count(*) from vexal_fis.inconsistencia_contabilizacao"), 1);
        }
    }
    auto ok = query({"BEGIN  VEXAL_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;  DELETE "
                     "VEXAL_FIS.INCONSISTENCIA_CONTABILIZACAO;END;"});
    EXPECT_EQ(ok->execSQL(), 1);
    EXPECT_EQ(scalar("select count(*) from vexal_fis.inconsistencia_contabilizacao"), 0);
    EXPECT_FALSE(db->inTransaction());
}

// Stores a day through the screen's own insert, then reads it back through the main query, so that
// the two statements are checked against each other.
TEST_F(SqliteDriver, TheScreensUpdateStatementsStoreTheDay)
{
    createErpSchema();
    auto ins = query({});
    ins->sql().assign({"insert into VEXAL_PEC.ALCADA_COMPRA_DIARIA", "  (ID_ALCADA_COMPRA_DIARIA,",
                       "   CODIGO_EMPRESA,", "   DATA,", "   CAIXA_PREVISTO,", "   VALOR_COMPRADO,",
                       "   VALOR_FATURADO,", "   CAIXA_DISPONIVEL)", "values",
                       "  (:ID_ALCADA_COMPRA_DIARIA,", "   :CODIGO_EMPRESA,", "   Trunc(:DATA),",
                       "   :CAIXA_PREVISTO,", "   :VALOR_COMPRADO,", "   :VALOR_FATURADO,",
                       "   :CAIXA_DISPONIVEL)", ""});
    // An empty text binds as NULL, which leaves the key to the database. The first row of the new
    // table then gets 1.
    ins->paramByName("ID_ALCADA_COMPRA_DIARIA").setAsString(QString());
    ins->paramByName("CODIGO_EMPRESA").setAsFloat(1);
    // The time of day is there to be cut off: `Trunc(:DATA)` must store 15 March at midnight, so
    // 17:45:03 may not come back.
    ins->paramByName("DATA").setAsDateTime(naiveDateTime(QDate(2024, 3, 15), QTime(17, 45, 3)));
    ins->paramByName("CAIXA_PREVISTO").setAsCurrency(1000.10);
    ins->paramByName("VALOR_COMPRADO").setAsCurrency(200.05);
    ins->paramByName("VALOR_FATURADO").setAsCurrency(0.05);
    ins->paramByName("CAIXA_DISPONIVEL").setAsCurrency(800);
    EXPECT_EQ(ins->execSQL(), 1);

    auto list = queryText(mainTable());
    list->paramByName("codigo_empresa").setAsFloat(1);
    list->open();
    ASSERT_EQ(list->recordCount(), 1);
    EXPECT_EQ(list->fieldByName("id_alcada_compra_diaria").asInteger(), 1)
        << "the database assigned the id";
    EXPECT_EQ(list->fieldByName("data").asDateTime(), naiveDateTime(QDate(2024, 3, 15)));
    // The expected 200.10 is the purchased 200.05 plus the invoiced 0.05. The comparison allows
    // for the last bits of a double, since neither amount is exact in binary.
    EXPECT_DOUBLE_EQ(list->fieldByName("total_pagar").asFloat(), 200.10);
}

// The rows are changed while the query is open and before it has been moved. It must still count
// 5000 and end at 5000, although the table by then holds only -1 to -10, whose sum is -55. Reading
// the remaining rows late from the live table would give other values.
TEST_F(SqliteDriver, AnOpenCursorKeepsTheRowsItWasOpenedOn)
{
    exec({"create table n (i integer)", "with recursive c(x) as (select 1 union all select x + 1 "
                                        "from c where x < 5000) insert into n select x from c"});
    auto q = query({"select i from n order by i"});
    q->open();
    exec({"delete from n where i > 10", "update n set i = -i"});
    EXPECT_EQ(q->recordCount(), 5000);
    q->last();
    EXPECT_EQ(q->field(0).asInteger(), 5000);
    EXPECT_EQ(scalar("select count(*) from n"), 10);
    EXPECT_EQ(scalar("select sum(i) from n"), -55);
}

// In write-ahead mode a connection still reading an old snapshot cannot start writing once another
// one has committed; SQLite answers busy. The open query must therefore hold no read on the file
// after `open`.
TEST_F(SqliteDriver, AnOpenCursorDoesNotBlockWritesAfterAnotherConnectionCommitted)
{
    useWriteAheadLog(path);
    exec({"create table n (i integer)", "with recursive c(x) as (select 1 union all select x + 1 "
                                        "from c where x < 5000) insert into n select x from c"});
    auto q = query({"select i from n"});
    q->open();
    Database other(session);
    other.setDatabaseName(QStringLiteral("Other"));
    // The second connection takes the same parameters and so opens the same file, under a database
    // name of its own.
    other.setParams(db->params());
    other.execute(QStringLiteral("insert into n values (-1)"));
    for (const bool transaction : {false, true}) {
        SCOPED_TRACE(transaction ? "in a transaction" : "autocommit");
        if (transaction)
            db->startTransaction();
        EXPECT_NO_THROW(db->execute(QStringLiteral("insert into n values (0)")));
        if (transaction)
            db->commit();
        // Commits once more from outside, so the second pass, inside a transaction, again writes
        // after a foreign commit.
        other.execute(QStringLiteral("insert into n values (-2)"));
    }
    EXPECT_EQ(q->recordCount(), 5000);
    // 5000 rows at first, one -1, and in each of the two passes one 0 and one -2: 5000 + 1 + 4 =
    // 5005.
    EXPECT_EQ(scalar("select count(*) from n"), 5005);
}

// Tries three places where a password could get into a message: a connection that cannot open its
// file, a log-on that is refused, and a role statement with the password written into its text.
TEST_F(SqliteDriver, PasswordsNeverReachAnError)
{
    // a file that does not exist is named, the password is not
    Database bad(session);
    bad.setDatabaseName(QStringLiteral("Bad"));
    bad.setParams({QStringLiteral("SERVER NAME=") + dir.filePath(QStringLiteral("no/such/x.db")),
                   QStringLiteral("USER NAME=joao"), QStringLiteral("PASSWORD=") + kSecret,
                   kNoExtension});
    QString msg = errorOf([&] { bad.open(); });
    EXPECT_TRUE(msg.startsWith(QStringLiteral("ORA-12154"))) << msg.toStdString();
    EXPECT_TRUE(msg.contains(dir.filePath(QStringLiteral("no/such/x.db")))) << msg.toStdString();
    EXPECT_FALSE(msg.contains(QLatin1String(kSecret))) << msg.toStdString();

    // a log-on the database refuses
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&initLogon));
    Database refused(session);
    refused.setDatabaseName(QStringLiteral("Refused"));
    refused.setParams({QStringLiteral("SERVER NAME=") + path, QStringLiteral("USER NAME=joao"),
                       QStringLiteral("PASSWORD=") + kSecret,
                       QStringLiteral("LOGON FUNCTION=logon"), kNoExtension});
    msg = errorOf([&] { refused.open(); });
    EXPECT_EQ(msg, QStringLiteral("ORA-01017: invalid username/password; logon denied"));
    // A refused log-on must not leave the connection half open.
    EXPECT_FALSE(refused.connected());

    // a role password the database refuses
    auto role = query({QStringLiteral("SET ROLE VEXAL_USER IDENTIFIED BY %1").arg(kSecret)});
    msg = errorOf([&] { role->execSQL(); });
    EXPECT_TRUE(msg.contains(QStringLiteral("ORA-01979"))) << msg.toStdString();
    EXPECT_FALSE(msg.contains(QLatin1String(kSecret))) << msg.toStdString();
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&initLogon));
}

// The role password is one bound value: separators, quotes, blanks and accents reach the
// database's function byte for byte, and nothing of it becomes SQL.
TEST_F(SqliteDriver, TheRolePasswordTravelsAsOneBoundValue)
{
    createErpSchema();
    // This single row is the witness: if any part of a password ran as a statement, such as the
    // delete in the first one, the count checked after each attempt would change.
    exec({"insert into vexal_fis__empresa (codigo_empresa, razao_social) values (1, 'um')"});
    const QString hostile[] = {
        QStringLiteral("x; delete from vexal_fis.empresa"),
        QStringLiteral("it's \"quoted\" -- and commented"),
        QStringLiteral("  blanks around  "),
        QStringLiteral("senha-ação-ñ-€"),
        QStringLiteral("'); select 1; --"),
    };
    for (const QString &password : hostile) {
        SCOPED_TRACE(password.toStdString());
        auto role = query({QStringLiteral("SET ROLE VEXAL_USER IDENTIFIED BY :password")});
        role->paramByName(QStringLiteral("password")).setAsString(password);
        const QString msg = errorOf([&] { role->execSQL(); });
        // The whole message is compared, so a piece of the password added to it would fail as
        // well.
        EXPECT_EQ(msg,
                  QStringLiteral("ORA-01979: missing or invalid password for role 'VEXAL_USER'"));
        EXPECT_EQ(scalar("select count(*) from vexal_fis.empresa"), 1)
            << "nothing of the password ran";
    }
    auto right = query({QStringLiteral("SET ROLE VEXAL_USER IDENTIFIED BY :password")});
    right->paramByName(QStringLiteral("password")).setAsString(QLatin1String(kRolePassword));
    // The record is emptied first, so the comparison at the end can only be met by what this run
    // passed on.
    lastRolePassword().clear();
    EXPECT_NO_THROW(right->execSQL());
    EXPECT_EQ(lastRolePassword(), kRolePassword);
}

// Nothing is masked by text search any more: a one-letter password leaves messages whole.
TEST_F(SqliteDriver, AShortPasswordDoesNotGarbleMessages)
{
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&initLogon));
    Database shortPassword(session);
    shortPassword.setDatabaseName(QStringLiteral("Short"));
    // The letter "o" occurs in "logon" and "password", so replacing each occurrence of the
    // password would change the expected message.
    shortPassword.setParams({QStringLiteral("SERVER NAME=") + path,
                             QStringLiteral("USER NAME=joao"), QStringLiteral("PASSWORD=o"),
                             QStringLiteral("LOGON FUNCTION=logon"), kNoExtension});
    EXPECT_EQ(errorOf([&] { shortPassword.open(); }),
              QStringLiteral("ORA-01017: invalid username/password; logon denied"));
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&initLogon));
}

TEST_F(SqliteDriver, ANamedExtensionMustLoad)
{
    Database ext(session);
    ext.setDatabaseName(QStringLiteral("Ext"));
    ext.setParams(
        {QStringLiteral("SERVER NAME=") + path,
         QStringLiteral("SQLITE EXTENSION=") + dir.filePath(QStringLiteral("missing.so"))});
    // The message has to name the library that could not be loaded, so the user can tell which
    // setting to correct.
    const QString msg = errorOf([&] { ext.open(); });
    EXPECT_TRUE(msg.contains(QStringLiteral("missing.so"))) << msg.toStdString();
}

// The engine loads no extension and calls no log-on of its own: only what the parameters name.
TEST_F(SqliteDriver, OnlyTheParametersNameAnExtensionOrALogOn)
{
    // Opens a connection with the given parameters and returns how many functions named `logon` it
    // has. The query finds its database by the name "Probe", and both objects end with the call,
    // so a further probe can use the name again.
    auto probe = [&](const QStringList &params) {
        Database d(session);
        d.setDatabaseName(QStringLiteral("Probe"));
        d.setParams(params);
        Query q(session);
        q.setDatabaseName(QStringLiteral("Probe"));
        q.sql().add(
            QStringLiteral("select count(*) from pragma_function_list where name = 'logon'"));
        q.open();
        return q.field(0).asInteger();
    };
    const QString plain = dir.filePath(QStringLiteral("plain.db"));
    createDatabaseFile(plain);
    // `initLogon` is not registered yet, so a function of that name could only come from something
    // the engine loaded by itself.
    EXPECT_EQ(probe({QStringLiteral("SERVER NAME=") + plain, QStringLiteral("USER NAME=joao")}), 0)
        << "a plain database opens without any extension, a user name asks for no log-on";

    // A log-on function that is named but does not exist must fail the open, not be skipped. The
    // error shows the name in upper case, as Oracle does for an unquoted identifier.
    Database missing(session);
    missing.setDatabaseName(QStringLiteral("Missing"));
    missing.setParams({QStringLiteral("SERVER NAME=") + plain, QStringLiteral("USER NAME=joao"),
                       QStringLiteral("LOGON FUNCTION=no_such_logon")});
    EXPECT_EQ(errorOf([&] { missing.open(); }),
              QStringLiteral("ORA-00904: \"NO_SUCH_LOGON\": invalid identifier"));

    // From here new connections have `logon`, so the last case differs from the one before in
    // naming a function that exists and in giving the password it accepts.
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&initLogon));
    Database accepted(session);
    accepted.setDatabaseName(QStringLiteral("Accepted"));
    accepted.setParams({QStringLiteral("SERVER NAME=") + plain, QStringLiteral("USER NAME=joao"),
                        QStringLiteral("PASSWORD=") + QLatin1String(kRolePassword),
                        QStringLiteral("LOGON FUNCTION=logon")});
    EXPECT_NO_THROW(accepted.open());
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&initLogon));
}

TEST_F(SqliteDriver, RowsComeInBatchesWithTheirValues)
{
    // The data is computed from the row number so that totals can check it. The `case` has no
    // `else`, so odd rows have a NULL note and even ones the two bytes 00 ff.
    exec({"create table r (id integer primary key, name varchar(30), amount number(15,2), note "
          "blob)",
          "with recursive c(x) as (select 1 union all select x + 1 from c where x < 20000)"
          " insert into r select x, 'linha ' || x, x * 0.25, case when mod(x, 2) = 0 then x'00ff' "
          "end from c"});
    auto q = query({"select id, name, amount, note from r order by id"});
    q->open();
    long long ids = 0;
    double amounts = 0;
    int blobs = 0;
    int rows = 0;
    for (; !q->eof(); q->next()) {
        ++rows;
        ids += q->field(0).asLargeInt();
        amounts += q->field(2).asFloat();
        if (!q->field(3).isNull()) {
            EXPECT_EQ(q->field(3).asBytes(), QByteArray("\x00\xff", 2));
            ++blobs;
        }
        // One row far from either end is checked by its text, since a row given twice or in the
        // wrong place could go unnoticed in a count.
        if (rows == 12345) {
            EXPECT_EQ(q->field(1).asString(), "linha 12345");
        }
    }
    EXPECT_EQ(rows, 20000);
    // The ids add up to 20000 * 20001 / 2 = 200010000, and the amounts to a quarter of that,
    // 50002500. Multiples of 0.25 are exact in a double, so adding them row by row loses nothing.
    // Half of the rows, 10000, have a blob.
    EXPECT_EQ(ids, 20000LL * 20001 / 2);
    EXPECT_DOUBLE_EQ(amounts, 0.25 * 20000 * 20001 / 2);
    EXPECT_EQ(blobs, 10000);
}

}  // namespace
