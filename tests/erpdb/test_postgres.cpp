// The ERP database on a PostgreSQL server: what only a server has (connections refused or
// lost, other roles, a copy that fails half-way), each with a clear message and no password.

#include "backend_fixture.h"

#include <engine/postgres_compat.h>
#include <engine/query.h>
#include <engine/session.h>
#include <erpdb/connection.h>
#include <erpdb/password.h>
#include <erpdb/postgres.h>

using namespace erpdb_test;

namespace {

// Runs against a live PostgreSQL server over several connections at once. m_admin creates and
// drops roles and databases, m_builderPg works inside the test's own database, and further
// Connection objects play the refused, cut-off or foreign client. Errors arrive as PgError, so a
// test typically puts the statement in a try block and looks for a fixed piece of text in the
// message. Roles and the extra database belong to the server, so the test that creates them drops
// them at its end.
std::string password() { return userPassword().toStdString(); }

// role() goes unquoted into CREATE ROLE, where PostgreSQL folds it to lower case, but as written
// into the connection text's user=. Both mean the same role only while m_database and the suffix
// are lower-case identifiers.
class Server : public BackendTest {
protected:
    // Roles belong to the whole server: each test's own, named after its database.
    std::string role(const char *what) const { return m_database + "_" + what; }
};

// A refusal says what went wrong and never the password it was given.
TEST_P(Server, RefusedConnectionsSayWhyWithoutThePassword)
{
    const std::string user = role("senha");
    m_admin->exec("CREATE ROLE " + user + " LOGIN PASSWORD '" + password() + "'");
    // Each text carries the password, so a message that echoed its input would show it. The last
    // two cannot even be parsed: one opens a quote and does not close it, the other has %zz where
    // a URI needs two hexadecimal digits.
    const struct {
        const char *name;
        std::string conninfo;
        const char *expected;
    } cases[] = {
        {"no server there",
         "host=" + file().toStdString() + ".nothing port=5999 password=" + password(),
         "cannot connect to PostgreSQL"},
        {"wrong password", testServer() + " user=" + user + " password=" + password() + "x",
         "password authentication failed"},
        {"no such database", testServer() + " dbname=vexal_no_such_database password=" + password(),
         "does not exist"},
        {"unparsable text", "host=x password='" + password(),
         "the PostgreSQL connection text is not valid"},
        {"bad URI", "postgresql://u:%zz" + password() + "@x/db",
         "the PostgreSQL connection text is not valid"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            erpdb::pg::Connection conn(c.conninfo);
            ADD_FAILURE() << "connected";
        } catch (const erpdb::pg::PgError &e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
            expectNoPassword(QString::fromUtf8(e.what()));
        }
    }
    {
        // The counter-check: the same role gets in with the exact password, which leaves the added
        // x as the reason for the refusal above.
        erpdb::pg::Connection right(testServer() + " user=" + user + " password=" + password());
        EXPECT_EQ(right.scalar("SELECT current_user"), user);
    }
    m_admin->exec("DROP ROLE " + user);
}

TEST_P(Server, ALostConnectionIsNamedAsSuch)
{
    erpdb::pg::Connection conn(testServer(), m_database);
    const std::string pid = conn.scalar("SELECT pg_backend_pid()");
    // With the second argument the call waits up to 5000 ms for the process to end. Without it the
    // call returns once the signal is sent, and the next statement might still be answered.
    m_admin->exec("SELECT pg_terminate_backend(" + pid + ", 5000)");
    try {
        conn.scalar("SELECT 1");
        ADD_FAILURE() << "the terminated connection still answered";
    } catch (const erpdb::pg::PgError &e) {
        EXPECT_NE(std::string(e.what()).find("the connection to the PostgreSQL server was lost"),
                  std::string::npos)
            << e.what();
    }
}

// The copy is one transaction: a row the server refuses leaves no schema behind, and a
// database that holds the ERP already is never written to.
TEST_P(Server, ACopyIsAllOrNothing)
{
    erpdb::pg::Connection again(testServer(), m_database);
    try {
        erpdb::pg::copyPlant(builder(), again);
        ADD_FAILURE() << "copied over an existing plant";
    } catch (const erpdb::pg::PgError &e) {
        EXPECT_NE(std::string(e.what()).find("already holds the ERP's schemas"), std::string::npos)
            << e.what();
    }
    // The count runs on the refused connection, so it also shows that no aborted transaction was
    // left open there: PostgreSQL would reject the SELECT inside one.
    EXPECT_EQ(again.scalar("SELECT count(*) FROM vexal.usuario"), "5");

    m_admin->exec("CREATE DATABASE " + m_database + "_b TEMPLATE template0 ENCODING 'UTF8'");
    // The source is SQLite. With its CHECK constraints off it takes the bad row below, so the copy
    // is what meets the error.
    build("PRAGMA ignore_check_constraints = ON");
    build("INSERT INTO vexal_fin__titulo_pagar (sequencial_titulo_pagar, codigo_empresa, "
          "numero_documento, nome_credor,"
          " origem, data_emissao, data_vencimento, valor) VALUES"
          " (1, 1, 'D1', 'Credor', 'PEC', '2025-06-01 00:00:00', 'no date', 10)");
    {
        erpdb::pg::Connection empty(testServer(), m_database + "_b");
        try {
            erpdb::pg::copyPlant(builder(), empty);
            ADD_FAILURE() << "a row that is no date was copied";
        } catch (const erpdb::pg::PgError &e) {
            EXPECT_NE(std::string(e.what()).find("vexal_fin__titulo_pagar"), std::string::npos)
                << e.what();
        }
        // CREATE SCHEMA is transactional in PostgreSQL, so the rollback takes the schemas away
        // together with the rows already copied.
        EXPECT_EQ(empty.scalar("SELECT count(*) FROM pg_namespace WHERE nspname LIKE 'vexal%'"),
                  "0");
    }
    m_admin->exec("DROP DATABASE " + m_database + "_b WITH (FORCE)");
}

// Only the packages set who is logged on: another role can neither write the session's
// memory nor make itself a user of the ERP without the password.
TEST_P(Server, AnotherRoleCannotForgeTheSession)
{
    const std::string user = role("outro");
    m_admin->exec("CREATE ROLE " + user + " LOGIN PASSWORD '" + password() + "'");
    // USAGE is granted so that the attempts below get as far as the functions they call. Without
    // it "permission denied" would already come from the schema, and say nothing about the
    // function.
    m_builderPg->exec(
        "GRANT USAGE ON SCHEMA vexal, vexal_pec, vexal_fin, vexal_fis TO " + user +
        "; GRANT SELECT ON ALL TABLES IN SCHEMA vexal, vexal_pec, vexal_fin, vexal_fis TO " + user);
    {
        erpdb::pg::Connection other(testServer() + " user=" + user + " password=" + password(),
                                    m_database);
        for (const char *forge : {"SELECT vexal.sessao__grava('usuario', 'COMPLETO')",
                                  "SELECT vexal.sessao__anexa('inconsistencias', '{}')",
                                  "SELECT set_config('vexal.usuario', 'COMPLETO', false)"}) {
            SCOPED_TRACE(forge);
            try {
                // No failure is reported when a statement passes, because set_config may be
                // accepted. What must hold either way is checked next: there is still no user, and
                // adding is still barred.
                other.exec(forge);
            } catch (const erpdb::pg::PgError &e) {
                EXPECT_NE(std::string(e.what()).find("permission denied"), std::string::npos)
                    << e.what();
            }
            EXPECT_EQ(other.scalar("SELECT vexal.pkg_vexal__get_usuario()"), "NULL");
            EXPECT_EQ(other.scalar("SELECT vexal.pkg_vexal__get_no_insert()"), "1");
        }
        other.query("SELECT vexal.logon($1, $2)", {"COMPLETO", password()});
        EXPECT_EQ(other.scalar("SELECT vexal.pkg_vexal__get_usuario()"), "COMPLETO");
        EXPECT_EQ(other.scalar("SELECT vexal.pkg_vexal__get_no_insert()"), "0");
    }
    // The grants must go first, since DROP ROLE fails while a privilege refers to the role. DROP
    // OWNED covers the database it runs in, hence the connection to the test's own.
    m_builderPg->exec("DROP OWNED BY " + user);
    m_admin->exec("DROP ROLE " + user);
}

// The server's native hash is the client's: every hash the plant builder writes is accepted
// with its password and no other, whatever the password holds.
TEST_P(Server, TheServersPasswordHashIsTheClients)
{
    // HMAC first hashes a key longer than its block, a path that short passwords do not take. The
    // last case states its length of 3 because a plain literal would end at the zero byte.
    const struct {
        const char *name;
        std::string password;
    } cases[] = {
        {"empty", ""},
        {"quotes and a second statement", "x'); DROP TABLE vexal.usuario; --"},
        {"accents", "senha-çãé"},
        {"longer than the hash's block", std::string(200, 'k')},
        {"a zero byte inside", std::string("a\0b", 3)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray pw = QByteArray::fromStdString(c.password);
        const std::string stored =
            erpdb::hashPassword(pw, erpdb::newSalt(), erpdb::minKdfIterations).toStdString();
        const std::string check = "SELECT vexal.senha__confere($1, $2)";
        if (c.password.find('\0') != std::string::npos) {
            // A text parameter ends at its zero byte: the server checks "a", which must not pass.
            EXPECT_EQ(m_builderPg->query(check, {std::string("a"), stored}).at(0).at(0), "f");
            continue;
        }
        EXPECT_EQ(m_builderPg->query(check, {c.password, stored}).at(0).at(0), "t");
        EXPECT_EQ(m_builderPg->query(check, {c.password + "x", stored}).at(0).at(0), "f");
        // The key itself, from the server's function, byte for byte.
        const QList<QByteArray> parts = QByteArray::fromStdString(stored).split('$');
        // The stored text is split at each $: field 1 is the iteration count, field 2 the salt and
        // field 3 the key, the last two in base64. Fields 1 and 2 with the password must give
        // field 3 again.
        EXPECT_EQ(m_builderPg
                      ->query("SELECT encode(vexal.senha__pbkdf2(convert_to($1, 'UTF8'),"
                              " decode($2, 'base64'), $3::integer), 'base64')",
                              {c.password, parts[2].toStdString(), parts[1].toStdString()})
                      .at(0)
                      .at(0),
                  parts[3].toStdString());
    }
    try {
        m_builderPg->exec("SELECT vexal.senha__pbkdf2('a', 'b', 0)");
        ADD_FAILURE() << "no iteration at all was accepted";
    } catch (const erpdb::pg::PgError &e) {
        EXPECT_NE(std::string(e.what()).find("iteration count"), std::string::npos) << e.what();
    }
}

// A database of the earlier version (the hash in PL/pgSQL) is upgraded in place: the users'
// stored hashes log on as before, now through the native function; a second upgrade changes
// nothing.
TEST_P(Server, AnEarlierDatabaseIsUpgradedAndItsUsersLogOnAsBefore)
{
    // Takes the database back to the older shape. The two rows go in last, once the totals table
    // and the functions that feed it are gone, so the 600 is counted nowhere and the upgrade has
    // to work it out from the rows.
    m_builderPg->exec(
        "CREATE OR REPLACE FUNCTION vexal.senha__pbkdf2(p_senha bytea, p_sal bytea, p_iteracoes"
        " integer) RETURNS bytea LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT sha256(p_senha) $$;"
        "DROP INDEX vexal_fin.titulo_pagar_vencimento_ix;"
        "DROP FUNCTION vexal.pkg_vexal__get_recalcula_alcada();"
        "ALTER TABLE vexal.usuario DROP COLUMN recalcula_alcada;"
        "ALTER TABLE vexal_pec.alcada_teto_empresa DROP COLUMN nivel_aviso;"
        "DROP TABLE vexal_pec.alcada_total_dia CASCADE;"
        "DROP FUNCTION vexal_pec.forma_pagamento_ordem_compra__acumula() CASCADE;"
        "DROP FUNCTION vexal_pec.alcada__total_depois() CASCADE;"
        "INSERT INTO vexal_pec.ordem_compra_gado VALUES (1, 1, 1, '2025-06-01 08:00:00',"
        " 'Fazenda Teste', 50, 'LI', 5000);"
        "INSERT INTO vexal_pec.forma_pagamento_ordem_compra VALUES"
        " (1, 1, 1, '2025-06-10 00:00:00', 600, NULL);");
    // Gives "accepted" or the first 9 characters of the error, the length of a code such as
    // ORA-01017, so the checks do not depend on the wording after it.
    const auto logOn = [&](const std::string &pw) {
        try {
            m_builderPg->query("SELECT vexal.logon($1, $2)", {"COMPLETO", pw});
            return std::string("accepted");
        } catch (const erpdb::pg::PgError &e) {
            return std::string(e.what()).substr(0, 9);
        }
    };
    EXPECT_EQ(logOn(password()), "ORA-01017") << "the stand-in of the old function refuses all";
    // A comparison with NULL gives NULL, neither true nor false, so a check that refused only on
    // "different" would let this through.
    m_builderPg->exec("CREATE OR REPLACE FUNCTION vexal.senha__pbkdf2(p_senha bytea, p_sal bytea,"
                      " p_iteracoes integer) RETURNS bytea LANGUAGE sql IMMUTABLE AS"
                      " $$ SELECT NULL::bytea $$");
    EXPECT_EQ(logOn(password()), "ORA-01017") << "a hash that gives no key lets nobody in";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        erpdb::pg::upgradeSchema(*m_builderPg);
        EXPECT_EQ(m_builderPg->scalar("SELECT l.lanname FROM pg_proc p JOIN pg_language l"
                                      " ON l.oid = p.prolang WHERE p.proname = 'senha__pbkdf2'"),
                  "c");
        EXPECT_EQ(m_builderPg->scalar("SELECT count(*) FROM pg_indexes"
                                      " WHERE indexname = 'titulo_pagar_vencimento_ix'"),
                  "1");
        EXPECT_EQ(logOn(password()), "accepted");
        EXPECT_EQ(logOn(password() + "x"), "ORA-01017");
        // what the daily plans' list reads since this version
        EXPECT_EQ(m_builderPg->scalar("SELECT vexal.pkg_vexal__get_recalcula_alcada()"), "0");
        // Counting a column skips nulls: that the query runs shows the column is back, and the 0
        // that no level was filled in.
        EXPECT_EQ(m_builderPg->scalar("SELECT count(nivel_aviso) FROM vexal_pec.alcada_teto_empresa"),
                  "0");
        EXPECT_EQ(m_builderPg->scalar("SELECT l.lanname FROM pg_proc p JOIN pg_language l"
                                      " ON l.oid = p.prolang WHERE p.proname = 'alcada__comprado'"),
                  "plpgsql");
        // the running totals, filled from the rows there and kept from then on
        EXPECT_EQ(m_builderPg->scalar("SELECT string_agg(codigo_empresa || ' ' || data || ' ' ||"
                                      " valor_comprado, ';') FROM vexal_pec.alcada_total_dia"
                                      " WHERE valor_comprado <> 0"),
                  round == 0 ? "1 2025-06-10 00:00:00 600.00" : "1 2025-06-10 00:00:00 625.00");
        // The keys are 2 in round 0 and 3 in round 1, clear of the 1 inserted before the upgrade.
        // The day is the same, so one total grows: 600 to 625, then 625 to 650. A second upgrade
        // that added the rows again would not start from 625.
        m_builderPg->exec("INSERT INTO vexal_pec.forma_pagamento_ordem_compra VALUES (" +
                          std::to_string(2 + round) + ", 1, " + std::to_string(2 + round) +
                          ", '2025-06-10 00:00:00', 25, NULL)");
        EXPECT_EQ(m_builderPg->scalar("SELECT valor_comprado FROM vexal_pec.alcada_total_dia"),
                  round == 0 ? "625.00" : "650.00");
        // The doubled backslash leaves \_ for LIKE, which then means a real underscore and not one
        // arbitrary character. The count must stay 15 when the upgrade is repeated.
        EXPECT_EQ(m_builderPg->scalar("SELECT count(*) FROM pg_trigger"
                                      " WHERE tgname LIKE '%\\_acumula\\_%'"),
                  "15");
    }
}

// Oracle's functions come with the ERP database: a connection to it makes none of its own,
// unless the database's copy is missing or of another build; the answers are the same.
TEST_P(Server, AConnectionUsesTheDatabasesOracleFunctionsOnlyWhenTheyAreThisBuilds)
{
    // The order matters, because each change stays in the database: first untouched, then with
    // another mark, then without the schema.
    const struct {
        const char *name;
        const char *change;
        bool own;  // the connection makes its own functions
    } cases[] = {
        {"this build's", "", false},
        {"another build's", "COMMENT ON SCHEMA vexal_compat IS 'vexal-compat 0000000000000000'", true},
        {"none", "DROP SCHEMA vexal_compat CASCADE", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (*c.change)
            m_builderPg->exec(c.change);
        engine::Session session;
        engine::Database db(session);
        db.setDatabaseName(QStringLiteral("Compat"));
        db.setParams(erpdb::postgresConnectionParams(
                         QString::fromStdString(testServer() + " dbname=" + m_database)) +
                     QStringList{QStringLiteral("USER NAME=COMPLETO"),
                                 QStringLiteral("PASSWORD=") + userPassword()});
        db.open();
        engine::Query q(session);
        q.setDatabaseName(db.databaseName());
        // Oracle's behaviour shows in the values: trunc cuts 13:45 down to 00:00, and substr with
        // -2 counts from the end and gives ef. The column own counts the functions in this
        // connection's temporary schema, and is 0 when it has none.
        q.sql().add(QStringLiteral(
            "select to_char(trunc(to_date('2026-12-15 13:45:00', 'YYYY-MM-DD HH24:MI:SS')),"
            " 'DD/MM/YYYY HH24:MI') d, nvl(substr('abcdef', -2), 'none') s,"
            " (select count(*) from pg_proc where pronamespace = pg_my_temp_schema()) own"
            " from dual"));
        q.open();
        EXPECT_EQ(q.fieldByName(QStringLiteral("d")).asString(), QStringLiteral("15/12/2026 00:00"));
        EXPECT_EQ(q.fieldByName(QStringLiteral("s")).asString(), QStringLiteral("ef"));
        EXPECT_EQ(q.fieldByName(QStringLiteral("own")).asInteger() > 0, c.own)
            << q.fieldByName(QStringLiteral("own")).asInteger();
        q.close();
        db.close();
    }
    // The last case dropped the schema, so the upgrade has to build it again and leave this
    // build's mark as its comment.
    erpdb::pg::upgradeSchema(*m_builderPg);
    EXPECT_EQ(m_builderPg->scalar("SELECT obj_description(oid, 'pg_namespace') FROM pg_namespace"
                                  " WHERE nspname = 'vexal_compat'"),
              engine::postgres::oracleCompatibilityVersion());
}

INSTANTIATE_TEST_SUITE_P(Backends, Server, ::testing::Values(Backend::PostgreSQL), backendName);

}  // namespace
