// Every failure reaches the caller as Oracle reports it: the ORA code, Oracle's wording and
// the object as the statement named it, never the name SQLite keeps it under.

#include "engine_fixture.h"
#include "oracle_stubs.h"

using namespace engine;

namespace {

// Builds two related tables in two schemas and compares the message of each failing statement with
// Oracle's text. The tables are created under the names SQLite stores, such as vexal_fis__empresa,
// and the tests then address them as vexal_fis.empresa, so a stored name that slips into a message
// makes the comparison fail.
class OracleErrors : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // The schema names are listed here so that the prefix in vexal_pec.plano is known as a
        // schema.
        db->setParams({QStringLiteral("SERVER NAME=") + path,
                       QStringLiteral("SCHEMAS=VEXAL,VEXAL_PEC,VEXAL_FIS")});
        // The parent table and its row come first, because plano refers to empresa. The two rows
        // are what later statements collide with: company 1 has a child, and the pair (1, 10) is
        // already taken in the unique index.
        exec({"create table vexal_fis__empresa (codigo_empresa integer primary key, razao_social "
              "varchar(60) not null)",
              "create table vexal_pec__plano (id integer primary key, codigo_empresa integer not "
              "null"
              " references vexal_fis__empresa (codigo_empresa), valor number(15,2)"
              " constraint ck_plano_valor_precisao check (abs(valor) < 1e13))",
              "create unique index vexal_pec__plano_uk on vexal_pec__plano (codigo_empresa, valor)",
              "insert into vexal_fis__empresa values (1, 'um')",
              "insert into vexal_pec__plano values (1, 1, 10)"});
    }

    // Gives the message of the failure, or a marker when the statement succeeds, so that a
    // statement wrongly accepted fails the comparison too.
    QString errorOf(const char *sql)
    {
        try {
            db->execute(QString::fromUtf8(sql));
        } catch (const DatabaseError &e) {
            return e.message();
        }
        return QStringLiteral("(no error)");
    }
};

struct ErrorCase {
    const char *label;
    const char *sql;
    const char *expected;
};

// One statement per failure the brief lists that SQLite itself raises; the text is exact.
TEST_F(OracleErrors, EachFailureHasItsCodeWordingAndObject)
{
    // Each statement breaks one rule only. Plan (2, 1, 10) has a new id, so the primary key lets
    // it through and the index on company and value refuses it. Plan (3, 99, 5) is new in both but
    // names a company that does not exist. The value 1e14 is over the limit of 1e13 in the check
    // constraint.
    const ErrorCase cases[] = {
        {"table or view does not exist", "select * from vexal_pec.nao_existe",
         "ORA-00942: table or view \"VEXAL_PEC\".\"NAO_EXISTE\" does not exist"},
        {"a table of no schema", "select * from nada",
         "ORA-00942: table or view \"NADA\" does not exist"},
        {"a quoted name keeps its case", "select * from \"Nada\"",
         "ORA-00942: table or view \"Nada\" does not exist"},
        {"invalid identifier", "select nope from vexal_fis.empresa",
         "ORA-00904: \"NOPE\": invalid identifier"},
        {"invalid qualified identifier", "select e.nope from vexal_fis.empresa e",
         "ORA-00904: \"E\".\"NOPE\": invalid identifier"},
        {"unknown function", "select vexal.pkg_vexal.nao_existe(1) from dual",
         "ORA-00904: \"VEXAL\".\"PKG_VEXAL\".\"NAO_EXISTE\": invalid identifier"},
        {"wrong number of arguments", "select nvl(1) from dual",
         "ORA-00909: invalid number of arguments"},
        {"unique constraint", "insert into vexal_pec.plano values (2, 1, 10)",
         "ORA-00001: unique constraint (\"VEXAL_PEC\".\"PLANO\".\"CODIGO_EMPRESA\", "
         "\"VEXAL_PEC\".\"PLANO\".\"VALOR\") violated"},
        {"primary key", "insert into vexal_fis.empresa values (1, 'outra')",
         "ORA-00001: unique constraint (\"VEXAL_FIS\".\"EMPRESA\".\"CODIGO_EMPRESA\") violated"},
        {"cannot insert NULL", "insert into vexal_fis.empresa (codigo_empresa) values (2)",
         "ORA-01400: cannot insert NULL into (\"VEXAL_FIS\".\"EMPRESA\".\"RAZAO_SOCIAL\")"},
        {"cannot update to NULL", "update vexal_fis.empresa set razao_social = null",
         "ORA-01407: cannot update (\"VEXAL_FIS\".\"EMPRESA\".\"RAZAO_SOCIAL\") to NULL"},
        {"parent key not found", "insert into vexal_pec.plano values (3, 99, 5)",
         "ORA-02291: integrity constraint violated - parent key not found"},
        {"child record found", "delete from vexal_fis.empresa where codigo_empresa = 1",
         "ORA-02292: integrity constraint violated - child record found"},
        {"check constraint", "update vexal_pec.plano set valor = 1e14",
         "ORA-02290: check constraint (CK_PLANO_VALOR_PRECISAO) violated"},
        {"invalid number", "select to_number('12a') from dual", "ORA-01722: invalid number"},
        {"date format", "select to_date('31/02/2024', 'DD/MM/YYYY') from dual",
         "ORA-01839: date not valid for month specified"},
        {"name already used", "create table vexal_fis__empresa (x integer)",
         "ORA-00955: name is already used by an existing object"},
        {"ambiguous column", "select codigo_empresa from vexal_fis.empresa a, vexal_pec.plano b",
         "ORA-00918: column ambiguously defined: \"CODIGO_EMPRESA\""},
        {"ORDER BY past the select list",
         "select codigo_empresa from vexal_fis.empresa order by 2",
         "ORA-01785: ORDER BY item must be the number of a SELECT-list expression"},
        {"ORDER BY 0", "select codigo_empresa from vexal_fis.empresa order by 0",
         "ORA-01785: ORDER BY item must be the number of a SELECT-list expression"},
    };
    for (const ErrorCase &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(errorOf(c.sql), QString::fromUtf8(c.expected));
    }
    // The cases share one database and rely on each other's refusals: had one insert or delete
    // gone through, later cases would meet different rows.
    EXPECT_EQ(scalar("select count(*) from vexal_pec.plano"), 1) << "nothing refused was written";
}

// Whatever SQLite's parser refuses still reads as an ORA error, never SQLite's own words.
TEST_F(OracleErrors, SyntaxErrorsSpeakOracle)
{
    // The texts break at different points. The last one simply ends too early, which SQLite
    // reports as incomplete input and not as a syntax error, so both phrases are looked for below.
    for (const char *sql : {"select from where", "select (1 from dual", "selec 1 from dual",
                            "select 1 from dual where"}) {
        SCOPED_TRACE(sql);
        const QString msg = errorOf(sql);
        EXPECT_TRUE(msg.startsWith(QStringLiteral("ORA-"))) << msg.toStdString();
        EXPECT_FALSE(msg.contains(QStringLiteral("syntax error"))) << msg.toStdString();
        EXPECT_FALSE(msg.contains(QStringLiteral("incomplete input"))) << msg.toStdString();
    }
}

TEST_F(OracleErrors, ABusyDatabaseIsResourceBusy)
{
    // The insert is left uncommitted on purpose: SQLite allows one writer at a time, and the open
    // transaction keeps that place taken.
    db->startTransaction();
    db->execute(QStringLiteral("insert into vexal_fis.empresa values (5, 'cinco')"));
    Database other(session);
    other.setDatabaseName(QStringLiteral("Other"));
    // The same parameters lead to the same file, so the two connections compete for one lock.
    other.setParams(db->params());
    other.open();
    // The other connection waits its busy timeout, then gives up as Oracle's NOWAIT does.
    try {
        other.execute(QStringLiteral("insert into vexal_fis.empresa values (6, 'seis')"));
        ADD_FAILURE() << "wrote past a writer's lock";
    } catch (const DatabaseError &e) {
        EXPECT_EQ(
            e.message(),
            QStringLiteral(
                "ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired"));
    }
    // Gives up the lock and drops company 5 before the fixture is taken down.
    db->rollback();
}

// Covers a connection that is closed while another Database still holds its handle.
TEST_F(OracleErrors, AClosedConnectionIsNotConnected)
{
    auto q = query({"select 1 from dual"});
    // Opening the query makes sure that db is connected, so the handle taken next belongs to a
    // live connection.
    q->open();
    auto handle = db->handle();
    Database adopter(session);
    adopter.setDatabaseName(QStringLiteral("Adopter"));
    // The adopter is given the existing handle and makes no connection of its own, so closing db
    // also ends the one it uses.
    adopter.setHandle(handle);
    db->close();
    // The query is created after the close and goes through the adopter, so it must report the
    // lost connection instead of returning a row.
    Query late(session);
    late.setDatabaseName(QStringLiteral("Adopter"));
    late.sql().add(QStringLiteral("select 1 from dual"));
    try {
        late.open();
        ADD_FAILURE() << "ran on a closed connection";
    } catch (const DatabaseError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("ORA-03114: not connected to ORACLE"));
    }
}

}  // namespace
