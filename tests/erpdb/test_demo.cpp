// vexal-demo: the plant it builds, its determinism, and how it refuses bad requests.

#include "backend_fixture.h"

#include <erpdb/postgres.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <cmath>

#include <unistd.h>

using namespace erpdb_test;

namespace {

struct DemoRun {
    int exitCode;
    QString output;  // standard output and error
};

DemoRun runDemo(const QStringList &arguments, bool withUserPassword = true,
                bool withRolePassword = true)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("VEXAL_PASSWORD"));
    env.remove(QStringLiteral("VEXAL_ROLE_PASSWORD"));
    if (withUserPassword)
        env.insert(QStringLiteral("VEXAL_PASSWORD"), userPassword());
    if (withRolePassword)
        env.insert(QStringLiteral("VEXAL_ROLE_PASSWORD"), rolePassword());
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(VEXAL_DEMO_EXE), arguments);
    if (!p.waitForFinished(120000))
        return {-1, QStringLiteral("vexal-demo did not finish")};
    const QString output = QString::fromUtf8(p.readAll());
    expectNoPassword(output);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, output};
}

QByteArray contents(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class Demo : public ::testing::Test {
protected:
    // One plant for the whole suite: the checks below only read it.
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        const DemoRun r =
            runDemo({QStringLiteral("--out"), plant(), QStringLiteral("--seed"),
                     QStringLiteral("42"), QStringLiteral("--today"), QStringLiteral("2025-03-10"),
                     QStringLiteral("--kdf-iterations"), QStringLiteral("1000")});
        ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    static QString plant() { return s_dir->filePath(QStringLiteral("plant.db")); }
    QString path(const char *name) const { return m_dir.filePath(QString::fromUtf8(name)); }

    std::unique_ptr<engine::Database> connect(const QString &user, const QString &file = plant())
    {
        auto db = std::make_unique<engine::Database>();
        db->setDatabaseName(QStringLiteral("Data_Base"));
        db->setParams(connectionParams(file, user, userPassword()));
        db->open();
        return db;
    }

    static inline QTemporaryDir *s_dir = nullptr;
    QTemporaryDir m_dir;
};

TEST_F(Demo, OneSeedAndOneDayGiveTheSameFileByteForByte)
{
    const QStringList common = {QStringLiteral("--today"), QStringLiteral("2025-03-10"),
                                QStringLiteral("--kdf-iterations"), QStringLiteral("1000")};
    ASSERT_EQ(runDemo(QStringList{QStringLiteral("--out"), path("a.db"), QStringLiteral("--seed"),
                                  QStringLiteral("7")} +
                      common)
                  .exitCode,
              0);
    ASSERT_EQ(runDemo(QStringList{QStringLiteral("--out"), path("b.db"), QStringLiteral("--seed"),
                                  QStringLiteral("7")} +
                      common)
                  .exitCode,
              0);
    ASSERT_EQ(runDemo(QStringList{QStringLiteral("--out"), path("c.db"), QStringLiteral("--seed"),
                                  QStringLiteral("8")} +
                      common)
                  .exitCode,
              0);
    ASSERT_EQ(runDemo({QStringLiteral("--out"), path("d.db"), QStringLiteral("--seed"),
                       QStringLiteral("7"), QStringLiteral("--today"), QStringLiteral("2025-03-11"),
                       QStringLiteral("--kdf-iterations"), QStringLiteral("1000")})
                  .exitCode,
              0);
    const QByteArray a = contents(path("a.db"));
    ASSERT_GT(a.size(), 4096);
    EXPECT_TRUE(a == contents(path("b.db"))) << "same seed and day, different files";
    EXPECT_FALSE(a == contents(path("c.db"))) << "another seed gave the same file";
    EXPECT_FALSE(a == contents(path("d.db"))) << "another day gave the same file";
    EXPECT_EQ(a.at(18), 1) << "not a rollback-journal database";
    EXPECT_EQ(a.at(19), 1);
}

TEST_F(Demo, AnExistingFileIsNeverTouched)
{
    QFile f(path("keep.db"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("precious");
    f.close();
    const DemoRun r = runDemo({QStringLiteral("--out"), path("keep.db")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.output.contains(QStringLiteral("already exists"))) << r.output.toStdString();
    EXPECT_EQ(contents(path("keep.db")), QByteArray("precious"));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList({QStringLiteral("keep.db")}));
}

TEST_F(Demo, BadRequestsAreRefusedWithAClearMessageAndNoFile)
{
    const struct {
        QStringList arguments;
        bool userPassword, rolePassword;
        int exitCode;
        const char *message;
    } cases[] = {
        {{QStringLiteral("--out"), path("x.db")}, false, true, 1, "VEXAL_PASSWORD is not set"},
        {{QStringLiteral("--out"), path("x.db")}, true, false, 1, "VEXAL_ROLE_PASSWORD is not set"},
        {{}, true, true, 2, "--out FILE or --postgres CONNINFO is required"},
        {{QStringLiteral("--out"), path("x.db"), QStringLiteral("--postgres"),
          QStringLiteral("dbname=x")},
         true,
         true,
         2,
         "--out and --postgres exclude each other"},
        // The server is asked before anything is built; its refusal names no password.
        {{QStringLiteral("--postgres"), QStringLiteral("host=") + path("no-server") +
                                            QStringLiteral(" port=5999 password=") +
                                            userPassword()},
         true,
         true,
         1,
         "cannot write the demo plant to PostgreSQL: cannot connect to PostgreSQL"},
        {{QStringLiteral("--postgres"), QStringLiteral("host=x password='") + userPassword()},
         true,
         true,
         1,
         "the PostgreSQL connection text is not valid"},
        {{QStringLiteral("--postgres"),
          QStringLiteral("postgresql://u:%zz") + userPassword() + QStringLiteral("@x/db")},
         true,
         true,
         1,
         "the PostgreSQL connection text is not valid"},
        {{QStringLiteral("--out"), path("x.db"), QStringLiteral("--size"), QStringLiteral("huge")},
         true,
         true,
         2,
         "--size is small or large"},
        {{QStringLiteral("--out"), path("x.db"), QStringLiteral("--today"),
          QStringLiteral("2025-02-30")},
         true,
         true,
         2,
         "--today wants a date as YYYY-MM-DD"},
        {{QStringLiteral("--out"), path("x.db"), QStringLiteral("--seed"), QStringLiteral("-1")},
         true,
         true,
         2,
         "--seed wants a whole number"},
        {{QStringLiteral("--out"), path("x.db"), QStringLiteral("--kdf-iterations"),
          QStringLiteral("10")},
         true,
         true,
         2,
         "--kdf-iterations wants a number from 1000"},
        {{QStringLiteral("--out"), path("x.db"), QStringLiteral("--colour")},
         true,
         true,
         2,
         "missing value of --colour"},
        {{QStringLiteral("--out"), path("x.db"), QStringLiteral("--colour"), QStringLiteral("red")},
         true,
         true,
         2,
         "unknown option --colour"},
        {{QStringLiteral("--out"), path("no/such/folder/x.db")}, true, true, 1, "cannot create"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        const DemoRun r = runDemo(c.arguments, c.userPassword, c.rolePassword);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_TRUE(r.output.contains(QString::fromUtf8(c.message))) << r.output.toStdString();
        EXPECT_TRUE(QDir(m_dir.path()).entryList(QDir::Files).isEmpty());
    }
}

TEST_F(Demo, ThePlantHoldsEveryKindOfRowTheScreenLooksAt)
{
    RawConnection c(plant());
    const struct {
        const char *what;
        const char *sql;
    } checks[] = {
        {"orders in every situation",
         "SELECT count(DISTINCT situacao) = 5 FROM vexal_pec__ordem_compra_gado"},
        {"valued instalments", "SELECT count(*) > 0 FROM vexal_pec__forma_pagamento_ordem_compra "
                               "WHERE valor_parcela > 0"},
        {"instalments by percentage only",
         "SELECT count(*) > 0 FROM vexal_pec__forma_pagamento_ordem_compra WHERE "
         "coalesce(valor_parcela, 0) = 0"
         " AND porcentagem > 0"},
        {"instalments of zero", "SELECT count(*) > 0 FROM vexal_pec__forma_pagamento_ordem_compra "
                                "WHERE valor_parcela = 0 AND porcentagem = 0"},
        {"instalments in the coming weeks",
         "SELECT count(*) > 10 FROM vexal_pec__forma_pagamento_ordem_compra WHERE data BETWEEN "
         "'2025-03-10' AND '2025-04-10'"},
        {"closed and open settlements",
         "SELECT count(DISTINCT encerrado) = 2 FROM vexal_pec__acerto"},
        {"confirmed and other payment forms",
         "SELECT count(DISTINCT situacao_pagamento) = 3 FROM vexal_pec__acerto_forma_pagamento"},
        {"titles paid in part", "SELECT count(*) > 0 FROM vexal_fin__titulo_pagar t WHERE "
                                "vexal_fin__pkg_titulo_pagar__valor_aberto("
                                "t.sequencial_titulo_pagar) BETWEEN 0.01 AND t.valor - 0.01"},
        {"automatic conversions",
         "SELECT count(*) > 0 FROM vexal_fin__conversao_titulo_pagar WHERE id_acerto IS NOT NULL"},
        {"manual conversions",
         "SELECT count(*) > 0 FROM vexal_fin__conversao_titulo_pagar WHERE id_acerto IS NULL"},
        {"manual conversions of several titles into one, open and due on a planned day",
         "SELECT count(*) > 0 FROM (SELECT c.codigo_empresa e, i.sequencial_titulo_destino d"
         "   FROM vexal_fin__conversao_titulo_pagar c JOIN vexal_fin__item_conversao_pagar i"
         "     ON i.sequencial_conversao = c.sequencial_conversao WHERE c.id_acerto IS NULL"
         "  GROUP BY 1, 2 HAVING count(*) > 1) m"
         " JOIN vexal_fin__titulo_pagar t ON t.sequencial_titulo_pagar = m.d"
         " JOIN vexal_pec__alcada_compra_diaria a ON a.codigo_empresa = m.e"
         "  AND a.data = substr(t.data_vencimento, 1, 10) || ' 00:00:00'"
         " WHERE vexal_fin__pkg_titulo_pagar__valor_aberto(m.d) > 0"},
        {"daily plans", "SELECT count(*) > 5 FROM vexal_pec__alcada_compra_diaria"},
        {"a bitmap logo", "SELECT count(*) = 1 FROM vexal_fis__empresa WHERE codigo_empresa = 1 "
                          "AND substr(logotipo, 1, 2) = CAST('BM' AS BLOB)"},
        {"a company without logo",
         "SELECT count(*) > 0 FROM vexal_fis__empresa WHERE logotipo IS NULL"},
        {"no broken reference", "SELECT count(*) = 0 FROM pragma_foreign_key_check"},
    };
    for (const auto &k : checks)
        EXPECT_EQ(c.scalar(k.sql), "1") << k.what;

    // The logo is a 24-bit Windows bitmap whose header states its own size.
    sqlite3_stmt *st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(c.db(),
                                 "SELECT logotipo FROM vexal_fis__empresa WHERE codigo_empresa = 1",
                                 -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    const QByteArray logo(static_cast<const char *>(sqlite3_column_blob(st, 0)),
                          sqlite3_column_bytes(st, 0));
    sqlite3_finalize(st);
    ASSERT_GT(logo.size(), 54);
    const auto u32 = [&](int at) {
        return quint32(quint8(logo[at])) | quint32(quint8(logo[at + 1])) << 8 |
               quint32(quint8(logo[at + 2])) << 16 | quint32(quint8(logo[at + 3])) << 24;
    };
    EXPECT_TRUE(logo.startsWith("BM"));
    EXPECT_EQ(u32(2), quint32(logo.size()));
    EXPECT_EQ(quint8(logo[28]), 24);
    const quint32 width = u32(18), height = u32(22);
    EXPECT_EQ(54 + (width * 3 + 3) / 4 * 4 * height, quint32(logo.size()));
}

TEST_F(Demo, EachDemoUserHasTheirPermissions)
{
    const struct {
        const char *user;
        int noInsert, noUpdate, noDelete;
    } users[] = {{"GERENTE", 0, 0, 0},
                 {"COMPRADOR", 0, 0, 1},
                 {"FINANCEIRO", 1, 0, 0},
                 {"AUDITOR", 0, 1, 0}};
    for (const auto &u : users) {
        SCOPED_TRACE(u.user);
        auto db = connect(QString::fromUtf8(u.user));
        engine::Query q;
        q.sql().add(QStringLiteral("SELECT NVL(vexal.pkg_vexal.get_NO_INSERT,0) NO_INSERT, "
                                   "NVL(vexal.pkg_vexal.get_NO_UPDATE,0) NO_UPDATE, "
                                   "NVL(vexal.pkg_vexal.get_NO_DELETE,0) NO_DELETE from DUAL"));
        q.open();
        EXPECT_EQ(q.fieldByName(QStringLiteral("NO_INSERT")).asInteger(), u.noInsert);
        EXPECT_EQ(q.fieldByName(QStringLiteral("NO_UPDATE")).asInteger(), u.noUpdate);
        EXPECT_EQ(q.fieldByName(QStringLiteral("NO_DELETE")).asInteger(), u.noDelete);

        engine::Query role;
        role.sql().add(QStringLiteral("SET ROLE VEXAL_USER IDENTIFIED BY :password"));
        role.paramByName(QStringLiteral("password")).setAsString(rolePassword());
        role.execSQL();
    }
    const QString error = databaseError([&] { connect(QStringLiteral("DESLIGADO")); });
    EXPECT_EQ(error, QStringLiteral("ORA-28000: the account is locked"));
}

// The plans' stored values are what CalculaValores gives for their company and day.
TEST_F(Demo, DailyPlansHoldWhatCalculaValoresComputes)
{
    // A copy, so that the suite's plant stays as built.
    const QString copy = path("copy.db");
    ASSERT_TRUE(QFile::copy(plant(), copy));
    std::vector<std::tuple<int, QString, double, double, double>> plans;
    {
        RawConnection c(copy);
        sqlite3_stmt *st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(
                      c.db(),
                      "SELECT codigo_empresa, data, valor_comprado, valor_faturado, caixa_previsto"
                      " - caixa_disponivel FROM vexal_pec__alcada_compra_diaria ORDER BY 1, 2",
                      -1, &st, nullptr),
                  SQLITE_OK);
        while (sqlite3_step(st) == SQLITE_ROW)
            plans.emplace_back(
                sqlite3_column_int(st, 0),
                QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1))),
                sqlite3_column_double(st, 2), sqlite3_column_double(st, 3),
                sqlite3_column_double(st, 4));
        sqlite3_finalize(st);
    }
    ASSERT_GT(plans.size(), 5u);
    auto db = connect(QStringLiteral("GERENTE"), copy);
    int withValues = 0;
    for (const auto &[company, day, bought, billed, due] : plans) {
        SCOPED_TRACE((QString::number(company) + QLatin1Char(' ') + day).toStdString());
        engine::Query q;
        for (const QString &line : calculaValoresSql)
            q.sql().add(line);
        q.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(company);
        q.paramByName(QStringLiteral("data_base")).setAsDateTime(engine::fromIsoText(day));
        q.open();
        EXPECT_EQ(std::llround(q.fieldByName(QStringLiteral("VALOR_COMPRADO")).asFloat() * 100),
                  std::llround(bought * 100));
        EXPECT_EQ(std::llround(q.fieldByName(QStringLiteral("VALOR_FATURADO")).asFloat() * 100),
                  std::llround(billed * 100));
        EXPECT_EQ(std::llround(due * 100), std::llround((bought + billed) * 100));
        withValues += bought + billed > 0;
    }
    EXPECT_GT(withValues, 2) << "the demo's plans should show committed cash";
}

// The demo on a server is the file's plant, row for row, with the same open amounts.
TEST_F(Demo, TheSamePlantGoesToAServerOnce)
{
    if (testServer().empty())
        GTEST_SKIP() << "VEXAL_TEST_PG names no PostgreSQL server (scripts/test.sh starts one)";
    const std::string database = "vexal_demo_" + std::to_string(getpid());
    erpdb::pg::Connection admin(testServer());
    admin.exec("DROP DATABASE IF EXISTS " + database + " WITH (FORCE)");
    admin.exec("CREATE DATABASE " + database + " TEMPLATE template0 ENCODING 'UTF8'");
    // Dropped however the test ends, with the roles the demo made.
    struct Cleanup {
        erpdb::pg::Connection &admin;
        const std::string &database;
        ~Cleanup()
        {
            try {
                admin.exec("DROP DATABASE IF EXISTS " + database + " WITH (FORCE)");
                admin.exec(
                    "DROP ROLE IF EXISTS \"GERENTE\", \"COMPRADOR\", \"FINANCEIRO\", \"AUDITOR\","
                    " \"DESLIGADO\", vexal_usuarios");
            } catch (const erpdb::pg::PgError &e) {
                ADD_FAILURE() << "cannot drop " << database << ": " << e.what();
            }
        }
    } cleanup{admin, database};
    const QString conninfo = QString::fromStdString(testServer() + " dbname=" + database);
    const QStringList arguments = {QStringLiteral("--postgres"),       conninfo,
                                   QStringLiteral("--seed"),           QStringLiteral("42"),
                                   QStringLiteral("--today"),          QStringLiteral("2025-03-10"),
                                   QStringLiteral("--kdf-iterations"), QStringLiteral("1000"),
                                   QStringLiteral("--login-roles")};
    const DemoRun r = runDemo(arguments);
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains(QStringLiteral("PostgreSQL database ") +
                                  QString::fromStdString(database)))
        << r.output.toStdString();
    EXPECT_TRUE(
        QDir(QDir::tempPath()).entryList({QStringLiteral("vexal-demo-*")}, QDir::Dirs).isEmpty())
        << "the scratch file stays behind";

    erpdb::pg::Connection server(testServer(), database);
    server.exec("SET search_path TO vexal, vexal_pec, vexal_fis, vexal_fin, public");
    RawConnection file(plant());
    {
        sqlite3_stmt *st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(file.db(),
                                     "SELECT name FROM sqlite_schema WHERE type = 'table'"
                                     " AND name NOT LIKE 'sqlite%' ORDER BY name",
                                     -1, &st, nullptr),
                  SQLITE_OK);
        int tables = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            const std::string table = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
            SCOPED_TRACE(table);
            EXPECT_EQ(server.scalar("SELECT count(*) FROM " + BackendTest::serverText(table)),
                      file.scalar("SELECT count(*) FROM " + table));
            ++tables;
        }
        sqlite3_finalize(st);
        EXPECT_EQ(tables, 17);
    }
    const std::string openCents =
        "SELECT CAST(round(sum(vexal_fin__pkg_titulo_pagar__valor_aberto(sequencial_titulo_pagar))"
        " * 100) AS BIGINT) FROM vexal_fin__titulo_pagar";
    EXPECT_EQ(server.scalar(BackendTest::serverText(openCents)), file.scalar(openCents));
    EXPECT_NE(file.scalar(openCents), "0");
    EXPECT_EQ(
        server.scalar("SELECT CAST(round(sum(caixa_previsto) * 100) AS bigint) || '/' || count(*)"
                      " FROM vexal_pec.alcada_compra_diaria"),
        file.scalar("SELECT CAST(round(sum(caixa_previsto) * 100) AS INTEGER) || '/' || count(*)"
                    " FROM vexal_pec__alcada_compra_diaria"));
    const std::string logos =
        file.scalar("SELECT group_concat(hex(logotipo), ',') FROM (SELECT logotipo"
                    " FROM vexal_fis__empresa WHERE logotipo IS NOT NULL ORDER BY codigo_empresa)");
    EXPECT_GT(logos.size(), 100u);
    EXPECT_EQ(server.scalar(
                  "SELECT string_agg(upper(encode(logotipo, 'hex')), ',' ORDER BY codigo_empresa)"
                  " FROM vexal_fis.empresa WHERE logotipo IS NOT NULL"),
              logos);

    // The server's users log on with the file's password hashes, and new plans get new keys.
    server.query("SELECT logon($1, $2)", {"GERENTE", userPassword().toStdString()});
    EXPECT_EQ(server.scalar("SELECT vexal.pkg_vexal__get_usuario()"), "GERENTE");
    EXPECT_THROW(server.query("SELECT logon($1, $2)", {"DESLIGADO", userPassword().toStdString()}),
                 erpdb::pg::PgError);
    const std::string highest = file.scalar(
        "SELECT max(seq) FROM sqlite_sequence WHERE name = 'vexal_pec__alcada_compra_diaria'");
    const auto added =
        server.query("INSERT INTO vexal_pec.alcada_compra_diaria (codigo_empresa, data)"
                     " VALUES (1, '2031-01-01') RETURNING id_alcada_compra_diaria");
    ASSERT_EQ(added.size(), 1u);
    EXPECT_GT(std::stoll(added[0][0].value_or("0")), std::stoll(highest));

    // Each user is a login role of the server too, which may work with the tables but not
    // write the session's memory.
    {
        erpdb::pg::Connection buyer(
            testServer() + " user=COMPRADOR password=" + userPassword().toStdString(), database);
        buyer.exec("SET search_path TO vexal, vexal_pec, vexal_fis, vexal_fin, public");
        buyer.query("SELECT logon($1, $2)", {"COMPRADOR", userPassword().toStdString()});
        EXPECT_NE(buyer.scalar("SELECT count(*) FROM empresas_permitidas"), "0");
        buyer.exec("UPDATE vexal_pec.alcada_compra_diaria SET caixa_previsto = caixa_previsto + 1"
                   " WHERE id_alcada_compra_diaria = " +
                   added[0][0].value_or("0"));
        EXPECT_THROW(buyer.exec("SELECT vexal.sessao__grava('usuario', 'GERENTE')"),
                     erpdb::pg::PgError);
        EXPECT_EQ(buyer.scalar("SELECT pkg_vexal__get_usuario()"), "COMPRADOR");
    }
    EXPECT_THROW(erpdb::pg::Connection(testServer() + " user=GERENTE password=wrong", database),
                 erpdb::pg::PgError);

    const DemoRun again = runDemo(arguments);
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.output.contains(QStringLiteral("already holds the ERP's schemas")))
        << again.output.toStdString();
    EXPECT_EQ(server.scalar("SELECT count(*) FROM vexal_fin.titulo_pagar"),
              file.scalar("SELECT count(*) FROM vexal_fin__titulo_pagar"));
}

}  // namespace
