// The client and the SQL console on a PostgreSQL server: the command line and settings that
// name it, a session on a demo plant built there by vexal-demo, and what the user reads when
// the server refuses, a password is wrong, the database holds no ERP or the server drops the
// connection. The server cases run when VEXAL_TEST_PG names a server.

#include "client_session.h"
#include "client_window.h"
#include "module_library.h"
#include "pg_plant.h"
#include "plant_fixture.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QLabel>
#include <QMap>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTableView>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

struct ServerOptionCase {
    const char *name;
    QStringList args;
    const char *driverSetting;  // VEXAL_DRIVER_NAME; nullptr: unset
    const char *serverSetting;  // VEXAL_SERVER_NAME; nullptr: unset
    const char *error;          // nullptr: accepted
    const char *postgres;       // the server the client then uses; nullptr: the SQLite file
};

inline void PrintTo(const ServerOptionCase &c, std::ostream *os) { *os << c.name; }

class ServerOptionsTest : public testing::TestWithParam<ServerOptionCase> {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear()
    {
        plant::Plant::clearSettings();
        unsetenv("VEXAL_DRIVER_NAME");
    }
};

TEST_P(ServerOptionsTest, CommandLineAndSettings)
{
    const ServerOptionCase &c = GetParam();
    if (c.driverSetting)
        setenv("VEXAL_DRIVER_NAME", c.driverSetting, 1);
    if (c.serverSetting)
        setenv("VEXAL_SERVER_NAME", c.serverSetting, 1);
    QStringList args = {"vexal-client"};
    args += c.args;
    if (c.error) {
        try {
            ClientOptions::parse(args);
            FAIL() << "accepted";
        } catch (const std::invalid_argument &e) {
            const QString what = QString::fromUtf8(e.what());
            EXPECT_TRUE(what.contains(QString::fromUtf8(c.error))) << e.what();
            EXPECT_FALSE(what.contains(hostpg::wrongPassword())) << e.what();
        }
        return;
    }
    const ClientOptions o = ClientOptions::parse(args);
    EXPECT_EQ(o.postgres, QString::fromUtf8(c.postgres ? c.postgres : ""));
    EXPECT_EQ(o.onServer(), c.postgres != nullptr);
    if (o.onServer())
        EXPECT_TRUE(o.database.isEmpty());
    else
        EXPECT_TRUE(o.database.endsWith(".db")) << o.database.toStdString();
}

// A password anywhere in the server's address is refused without being repeated, in every
// form libpq would read one: keyword, URI user information, URI parameter (also
// percent-encoded), a dbname that is itself a conninfo or URI; so is a key's passphrase.
INSTANTIATE_TEST_SUITE_P(
    Args, ServerOptionsTest,
    testing::Values(
        ServerOptionCase{"Option",
                         {"--postgres", "host=/tmp/s port=5432 dbname=plant"},
                         nullptr,
                         nullptr,
                         nullptr,
                         "host=/tmp/s port=5432 dbname=plant"},
        ServerOptionCase{"OptionWithEquals",
                         {"--postgres=postgresql://comprador@db.plant/vexal"},
                         nullptr,
                         nullptr,
                         nullptr,
                         "postgresql://comprador@db.plant/vexal"},
        ServerOptionCase{"AUserNamedLikeAPassword",
                         {"--postgres", "host=/tmp/s user=password dbname=passwords"},
                         nullptr,
                         nullptr,
                         nullptr,
                         "host=/tmp/s user=password dbname=passwords"},
        ServerOptionCase{"FromSettings",
                         {},
                         "postgresql",
                         "host=/tmp/s dbname=plant",
                         nullptr,
                         "host=/tmp/s dbname=plant"},
        ServerOptionCase{"SqliteSetting", {}, "SQLITE", "fabrica.db", nullptr, nullptr},
        ServerOptionCase{"FileOptionOverSettings",
                         {"--database", "x.db"},
                         "POSTGRESQL",
                         "host=/tmp/s",
                         nullptr,
                         nullptr},
        ServerOptionCase{"SettingsWithoutServer",
                         {},
                         "POSTGRESQL",
                         nullptr,
                         "A configuração VEXAL_SERVER_NAME está vazia",
                         nullptr},
        ServerOptionCase{"UnknownDriver",
                         {"--language", "3"},
                         "ORACLE",
                         "x",
                         "VEXAL_DRIVER_NAME must be SQLITE or POSTGRESQL, not \"ORACLE\"",
                         nullptr},
        ServerOptionCase{"FileAndServer",
                         {"--language", "2", "--database", "x.db", "--postgres", "host=/tmp/s"},
                         nullptr,
                         nullptr,
                         "--database y --postgres no pueden usarse juntos",
                         nullptr},
        ServerOptionCase{"EmptyServer",
                         {"--postgres", " "},
                         nullptr,
                         nullptr,
                         "--postgres precisa de um valor",
                         nullptr},
        ServerOptionCase{"LineBreak",
                         {"--postgres", "host=/tmp/s\nuser=x"},
                         nullptr,
                         nullptr,
                         "--postgres não pode conter quebras de linha",
                         nullptr},
        ServerOptionCase{"PasswordKeyword",
                         {"--language", "3", "--postgres", "host=/tmp/s password=aaaaaaaa"},
                         nullptr,
                         nullptr,
                         "--postgres must not hold a password",
                         nullptr},
        ServerOptionCase{"PasswordKeywordSpaced",
                         {"--postgres", "host=/tmp/s PASSWORD = 'aaaaaaaa'"},
                         nullptr,
                         nullptr,
                         "--postgres não pode conter senha",
                         nullptr},
        ServerOptionCase{"PasswordInUri",
                         {"--postgres", "postgresql://comprador:aaaaaaaa@db.plant/vexal"},
                         nullptr,
                         nullptr,
                         "--postgres não pode conter senha",
                         nullptr},
        ServerOptionCase{"PasswordUriParameterEncoded",
                         {"--postgres", "postgresql://db.plant/vexal?p%61ssword=aaaaaaaa"},
                         nullptr,
                         nullptr,
                         "--postgres não pode conter senha",
                         nullptr},
        ServerOptionCase{"PasswordInUriDbname",
                         {"--postgres", "dbname=postgres://u:aaaaaaaa@db.plant/vexal"},
                         nullptr,
                         nullptr,
                         "--postgres não pode conter senha",
                         nullptr},
        ServerOptionCase{"KeyPassphrase",
                         {"--postgres", "host=db.plant sslmode=require sslpassword=aaaaaaaa"},
                         nullptr,
                         nullptr,
                         "--postgres não pode conter senha",
                         nullptr},
        ServerOptionCase{"PasswordInSettings",
                         {},
                         "POSTGRESQL",
                         "host=/tmp/s password=aaaaaaaa",
                         "--postgres não pode conter senha",
                         nullptr}),
    [](const testing::TestParamInfo<ServerOptionCase> &i) { return std::string(i.param.name); });

bool holdsAPassword(const QString &text)
{
    for (const char *p : {hostpg::userPassword(), hostpg::wrongPassword(), hostpg::rolePassword()})
        if (text.contains(QLatin1String(p)))
            return true;
    return false;
}

QWidget *visibleScreen()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == "F_AlcadaCompraDiaria" && w->isVisible())
            return w;
    return nullptr;
}

// Every text of a modal box or dialog: labels, the box's texts and plain-text views.
QString textsOf(QWidget *w)
{
    QStringList out;
    if (auto *box = qobject_cast<QMessageBox *>(w))
        out << box->text() << box->informativeText();
    for (QLabel *l : w->findChildren<QLabel *>())
        out << l->text();
    for (QObject *o : w->findChildren<QObject *>())
        if (o->property("plainText").isValid())
            out << o->property("plainText").toString();
    return out.join('\n');
}

void closeModal(QWidget *w)
{
    if (auto *box = qobject_cast<QMessageBox *>(w))
        box->accept();
    else
        w->close();
}

class ServerTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (hostpg::testServer().isEmpty())
            GTEST_SKIP() << "VEXAL_TEST_PG names no PostgreSQL server (scripts/test.sh starts one)";
        plant::app();
        plant::Plant::clearSettings();
        unsetenv("VEXAL_DRIVER_NAME");
        m_plant = std::make_unique<hostpg::ServerPlant>();
        ASSERT_TRUE(m_plant->failure().isEmpty()) << m_plant->failure().toStdString();
        setenv("VEXAL_PASSWORD", hostpg::userPassword(), 1);
        setenv("VEXAL_ROLE_PASSWORD", hostpg::rolePassword(), 1);
        options.postgres = m_plant->conninfo();
        options.user = plant::userName();
        options.language = 3;
        options.modulePath = VEXAL_MODULE_FILE;
        options.createIfMissing = false;
    }
    void TearDown() override
    {
        plant::Plant::clearSettings();
        unsetenv("VEXAL_DRIVER_NAME");
        m_plant.reset();
    }

    // One value the plant's database holds, read apart from the client.
    std::string onServer(const std::string &sql)
    {
        erpdb::pg::Connection c(hostpg::testServer().toStdString(),
                                m_plant->database().toStdString());
        return c.scalar(sql);
    }
    // What the server holds for a company, as the screen lists it: one row per day.
    int daysOnServer(qint64 company)
    {
        return std::stoi(
            onServer("SELECT count(*) FROM vexal_pec.alcada_compra_diaria WHERE codigo_empresa = " +
                     std::to_string(company)));
    }
    std::string defaultCompany()
    {
        return onServer("SELECT codigo_empresa_padrao FROM vexal.usuario WHERE nome_usuario = '" +
                        std::string(plant::userName()) + "'");
    }

    // The free-standing screen's grid, after the module opened it.
    QTableView *grid()
    {
        QWidget *s = visibleScreen();
        return s ? s->findChild<QTableView *>() : nullptr;
    }

    std::unique_ptr<hostpg::ServerPlant> m_plant;
    ClientOptions options;
};

TEST_F(ServerTest, TheModuleAdoptsTheServerConnectionAndListsTheCompanysDays)
{
    ClientSession session(options);
    session.ensureDatabase();  // never fills a server
    session.connect();
    ModuleLibrary module;
    module.load(options.modulePath);
    {
        ClientWindow window(session, module);
        QStringList failures;
        QObject::connect(&window, &ClientWindow::failureShown,
                         [&](const QString &t) { failures << t; });
        ASSERT_TRUE(window.synchronise());
        window.show();

        engine::Database *moduleDb = engine::Session::defaultSession().findDatabase("Data_Base");
        ASSERT_NE(moduleDb, nullptr);
        EXPECT_EQ(moduleDb->handle(), session.handle());
        EXPECT_EQ(moduleDb->paramValue("DRIVER NAME"), "POSTGRESQL");
        EXPECT_EQ(moduleDb->paramValue("SERVER NAME"), m_plant->conninfo());
        EXPECT_EQ(moduleDb->paramValue("LANGUAGE"), "3");
        EXPECT_TRUE(moduleDb->paramValue("SQLITE EXTENSION").isEmpty());
        engine::Query rows;
        rows.setDatabaseName(ClientSession::aliasName());
        rows.sql().add("select count(*) N from vexal.vexal_session");
        rows.open();
        EXPECT_EQ(rows.fieldByName("N").asInteger(), 0) << "the module took its rows";

        EXPECT_EQ(window.statusBar()->currentMessage(),
                  QString("%1 on %2").arg(plant::userName(), m_plant->conninfo()));
        EXPECT_TRUE(window.findChild<QLabel *>("lblSummary")->text().contains("Server"));

        window.freeAction()->trigger();
        QTableView *table = grid();
        ASSERT_NE(table, nullptr);
        // Each day's planned cash exactly as the server holds it (the grid shows the
        // identifier first and the planned cash third, money as "##,###,##0.00").
        const std::string company = std::to_string(session.companyCode());
        const QString expected = QString::fromStdString(onServer(
            "SELECT string_agg(id_alcada_compra_diaria || '=' || caixa_previsto, ' ' ORDER BY "
            "id_alcada_compra_diaria) FROM vexal_pec.alcada_compra_diaria WHERE codigo_empresa "
            "= " +
            company));
        ASSERT_NE(expected, "NULL") << "the demo plans days for the user's company";
        QMap<int, QString> shown;
        QAbstractItemModel *m = table->model();
        for (int r = 0; r < m->rowCount(); ++r)
            shown.insert(m->index(r, 0).data().toInt(),
                         m->index(r, 2).data().toString().remove('.').replace(',', '.'));
        QStringList listed;
        for (auto it = shown.cbegin(); it != shown.cend(); ++it)
            listed << QString("%1=%2").arg(it.key()).arg(it.value());
        EXPECT_EQ(listed.join(' '), expected);
        EXPECT_TRUE(failures.isEmpty()) << failures.join("; ").toStdString();
    }
    module.unload();
}

TEST_F(ServerTest, TheModulesOwnConnectionGoesToTheSameServer)
{
    setenv("VEXAL_DRIVER_NAME", "POSTGRESQL", 1);
    setenv("VEXAL_SERVER_NAME", m_plant->conninfo().toUtf8().constData(), 1);
    setenv("VEXAL_USER_NAME", plant::userName(), 1);
    // No client session: the module connects by itself when its screen needs the database.
    ModuleLibrary module;
    module.load(options.modulePath);
    module.openScreen(0);
    engine::Database *moduleDb = engine::Session::defaultSession().findDatabase("Data_Base");
    ASSERT_NE(moduleDb, nullptr);
    EXPECT_TRUE(moduleDb->connected());
    EXPECT_FALSE(moduleDb->isAdopted());
    EXPECT_EQ(moduleDb->paramValue("DRIVER NAME"), "POSTGRESQL");
    QTableView *table = grid();
    ASSERT_NE(table, nullptr);
    const int days = daysOnServer(std::stoll(defaultCompany()));
    ASSERT_GT(days, 0) << "the demo plans days for the user's company";
    EXPECT_EQ(table->model()->rowCount(), days);
    EXPECT_EQ(m_plant->admin().scalar("SELECT count(*) FROM pg_stat_activity WHERE datname = '" +
                                      m_plant->database().toStdString() +
                                      "' AND application_name = 'vexal'"),
              "1");
    module.unload();
}

// The server ends the client's backend while the client runs: the user reads that the
// connection was lost and how to get it back, the client keeps running, and resending the
// session logs on again and the screen opens.
TEST_F(ServerTest, ADroppedConnectionIsToldAndTheSessionComesBack)
{
    ClientSession session(options);
    session.connect();
    ModuleLibrary module;
    module.load(options.modulePath);
    {
        ClientWindow window(session, module);
        ASSERT_TRUE(window.synchronise());
        window.show();
        EXPECT_EQ(m_plant->admin().scalar(
                      "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE "
                      "datname = '" +
                      m_plant->database().toStdString() + "' AND application_name = 'vexal'"),
                  "1");

        QStringList shown;
        std::function<void(QWidget *)> answer = [&](QWidget *w) {
            shown << textsOf(w);
            closeModal(w);
        };
        plant::whenModalShown(answer);
        window.modalAction()->trigger();
        ASSERT_FALSE(shown.isEmpty()) << "the failure is shown";
        const QString all = shown.join('\n');
        EXPECT_TRUE(all.contains("The connection to the database was lost")) << all.toStdString();
        EXPECT_TRUE(all.contains("ORA-03113")) << all.toStdString();
        EXPECT_FALSE(holdsAPassword(all)) << all.toStdString();
        EXPECT_TRUE(window.isVisible());

        shown.clear();
        ASSERT_TRUE(window.synchronise()) << "logged on again";
        EXPECT_NE(session.handle(), nullptr);
        engine::Database *moduleDb = engine::Session::defaultSession().findDatabase("Data_Base");
        ASSERT_NE(moduleDb, nullptr);
        EXPECT_EQ(moduleDb->handle(), session.handle());
        bool opened = false;
        plant::whenModalShown([&](QWidget *w) {
            opened = w->objectName() == "F_AlcadaCompraDiaria";
            if (!opened)
                shown << textsOf(w);
            closeModal(w);
        });
        window.modalAction()->trigger();
        EXPECT_TRUE(opened) << shown.join('\n').toStdString();
    }
    module.unload();
}

struct BadServerCase {
    const char *name;
    int language;
    const char *user;
    const char *password;      // VEXAL_PASSWORD
    const char *rolePassword;  // VEXAL_ROLE_PASSWORD
    enum Address { Plant, PortWithoutServer, NoErp, ServerAccount, PasswordInAddress } address;
    int exitCode;
    const char *lead;
};

inline void PrintTo(const BadServerCase &c, std::ostream *os) { *os << c.name; }

class BadServerTest : public ServerTest, public testing::WithParamInterface<BadServerCase> {};

// The real client, as a person starts it: a clear sentence in the chosen language, the
// database's text beneath it, no password anywhere, and a clean exit.
TEST_P(BadServerTest, TheClientSaysWhatIsWrongWithoutAPassword)
{
    const BadServerCase &c = GetParam();
    QString address;
    switch (c.address) {
    case BadServerCase::Plant:
        address = m_plant->conninfo();
        break;
    case BadServerCase::PortWithoutServer:
        address = m_plant->conninfo() + " port=1";
        break;
    case BadServerCase::NoErp:
        address = m_plant->emptyDatabase();
        break;
    case BadServerCase::ServerAccount:
        address = hostpg::withoutAccount(m_plant->conninfo());
        break;
    case BadServerCase::PasswordInAddress:
        address = m_plant->conninfo() + " password=" + hostpg::wrongPassword();
        break;
    }
    if (hostpg::testServer().startsWith("postgres") && c.address != BadServerCase::NoErp)
        GTEST_SKIP() << "the case is written for a key=value conninfo";
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VEXAL_PASSWORD", c.password);
    env.insert("VEXAL_ROLE_PASSWORD", c.rolePassword);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("PGPASSWORD");
    p.setProcessEnvironment(env);
    p.start(VEXAL_CLIENT_FILE, {"--language", QString::number(c.language), "--user", c.user,
                                "--module", VEXAL_MODULE_FILE, "--postgres", address});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString out =
        QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), c.exitCode) << out.toStdString();
    QString lead = QString::fromUtf8(c.lead);
    if (lead.contains("%1"))
        lead = lead.arg(address);
    EXPECT_TRUE(out.contains(lead)) << out.toStdString();
    EXPECT_FALSE(holdsAPassword(out)) << out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadServerTest,
    testing::Values(
        BadServerCase{"RefusedConnection", 1, "COMPRADOR", "eeeeeeee", "oooooooo",
                      BadServerCase::PortWithoutServer, 1,
                      "Não foi possível conectar ao servidor PostgreSQL %1: confira o endereço e a "
                      "porta e se o servidor está no ar."},
        BadServerCase{"WrongErpPassword", 3, "COMPRADOR", "aaaaaaaa", "oooooooo",
                      BadServerCase::Plant, 1,
                      "Invalid user or password (COMPRADOR): check VEXAL_PASSWORD"},
        BadServerCase{"WrongServerPassword", 2, "GERENTE", "aaaaaaaa", "oooooooo",
                      BadServerCase::ServerAccount, 1,
                      "Usuario o contraseña no válidos (GERENTE): verifique VEXAL_PASSWORD"},
        BadServerCase{"WrongRolePassword", 1, "COMPRADOR", "eeeeeeee", "aaaaaaaa",
                      BadServerCase::Plant, 1,
                      "A senha do papel VEXAL_USER foi recusada: confira VEXAL_ROLE_PASSWORD."},
        BadServerCase{"LockedAccount", 3, "DESLIGADO", "eeeeeeee", "oooooooo", BadServerCase::Plant,
                      1,
                      "The user DESLIGADO is locked. Try again later or ask an administrator to "
                      "unlock it."},
        BadServerCase{"NoErpOnTheServer", 2, "COMPRADOR", "eeeeeeee", "oooooooo",
                      BadServerCase::NoErp, 1,
                      "La base de datos %1 no contiene el ERP Vexal. Llénela primero con "
                      "vexal-demo --postgres \"%1\"."},
        BadServerCase{"PasswordInTheAddress", 3, "COMPRADOR", "eeeeeeee", "oooooooo",
                      BadServerCase::PasswordInAddress, 2, "--postgres must not hold a password"}),
    [](const testing::TestParamInfo<BadServerCase> &i) { return std::string(i.param.name); });

// The ERP's own log-on refuses a wrong password also when the server account is a
// different one (the conninfo names it), in the same words.
TEST_F(ServerTest, AWrongPasswordOfTheErpUserIsRefusedWithoutShowingIt)
{
    setenv("VEXAL_PASSWORD", hostpg::wrongPassword(), 1);
    options.language = 2;
    ClientSession session(options);
    try {
        session.connect();
        FAIL() << "logged on";
    } catch (const std::runtime_error &e) {
        const QString what = QString::fromUtf8(e.what());
        EXPECT_TRUE(what.startsWith("Usuario o contraseña no válidos (COMPRADOR)")) << e.what();
        EXPECT_TRUE(what.contains("ORA-01017")) << e.what();
        EXPECT_FALSE(holdsAPassword(what)) << e.what();
    }
    EXPECT_FALSE(session.connected());
}

// The console runs the same dialect on the server, logged on or not.
TEST_F(ServerTest, TheConsoleRunsStatementsOnTheServer)
{
    QProcess p;
    p.start(VEXAL_SQL_FILE,
            {"--user", plant::userName(), "--postgres", m_plant->conninfo(),
             "select vexal.pkg_vexal.get_empresa E, nvl(null, 'x') || to_char(7, '00') T from dual",
             "select count(*) N from vexal_fis.empresa where rownum <= 2"});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(out, QString("E | T\n%1 | x 07\n(1 row)\nN\n2\n(1 row)\n")
                       .arg(QString::fromStdString(defaultCompany())))
        << out.toStdString();

    p.setProcessEnvironment([] {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VEXAL_PASSWORD", hostpg::wrongPassword());
        return env;
    }());
    p.start(VEXAL_SQL_FILE,
            {"--user", plant::userName(), "--postgres", m_plant->conninfo(), "select 1 from dual"});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString err = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(err.contains("ORA-01017")) << err.toStdString();
    EXPECT_FALSE(holdsAPassword(err)) << err.toStdString();
}

}  // namespace
