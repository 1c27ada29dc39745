// The log-on dialog driven by keys and clicks on both backends: refusals that keep the user
// name and tell an unknown user and a wrong password alike, the wait after three refusals,
// the remembered user and language; and the start-up messages in the three languages.

#include "client_session.h"
#include "logon_dialog.h"
#include "logon_support.h"
#include "startup_box.h"

#include <erpdb/postgres.h>

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>

#include <unistd.h>

namespace {

using test_backend::Backend;

class LogonFixture : public test_backend::Fixture {
protected:
    void SetUp() override
    {
        test_backend::skipWithoutServer(backend());
        if (IsSkipped())
            return;
        plant::app();
        plant::Plant::clearSettings();
        m_plant = std::make_unique<plant::Plant>(backend());
        logon::setPassword(*m_plant, "DESLIGADO", plant::userPassword(), false);
        unsetenv("VEXAL_PASSWORD");
        setenv("VEXAL_ROLE_PASSWORD", plant::rolePassword(), 1);
        m_settings = std::make_unique<logon::SettingsFolder>();
    }
    void TearDown() override
    {
        plant::Plant::clearSettings();
        m_settings.reset();
        m_plant.reset();
    }

    std::unique_ptr<plant::Plant> m_plant;
    std::unique_ptr<logon::SettingsFolder> m_settings;
};

struct Dialog {
    QWidget *w;
    QLineEdit *user() const { return w->findChild<QLineEdit *>("edtUsuario"); }
    QLineEdit *password() const { return w->findChild<QLineEdit *>("edtSenha"); }
    QComboBox *language() const { return w->findChild<QComboBox *>("cbIdioma"); }
    QLabel *message() const { return w->findChild<QLabel *>("lblMensagem"); }
    QPushButton *ok() const { return w->findChild<QPushButton *>("B_Entrar"); }
    QPushButton *cancel() const { return w->findChild<QPushButton *>("B_Cancelar"); }

    void typeUser(const QString &name) const
    {
        user()->setFocus();
        QTest::keyClick(user(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(user(), Qt::Key_Delete);
        QTest::keyClicks(user(), name);
    }
    void typePassword(const QString &secret) const { QTest::keyClicks(password(), secret); }
    void clickOk() const { QTest::mouseClick(ok(), Qt::LeftButton); }
};

class LogonDialogTest : public test_backend::OnBackends<LogonFixture> {};

// Wrong password, unknown user, then a wait the button counts down; the right password logs on
// and the dialog remembers the user and the language chosen in it, never the password.
TEST_P(LogonDialogTest, RefusalsKeepTheUserAndTellAlikeThenTheThirdOneWaits)
{
    ClientOptions options = logon::optionsFor(*m_plant, 2);
    options.userGiven = options.languageGiven = true;
    ClientSession session(options);

    QStringList steps;  // what went wrong inside the dialog, for the failure message
    auto check = [&steps](bool ok, const char *what) {
        if (!ok)
            steps << what;
    };
    QString wrongPassword, unknownUser, locked;
    qint64 waitedMs = -1;
    bool enterDuringWait = false;
    plant::whenModalShown([&](QWidget *w) {
        const Dialog d{w};
        check(d.user()->text() == plant::userName(), "--user fills the user");
        check(w->focusWidget() == d.password(), "the password has the focus");
        check(w->windowTitle() == QString::fromUtf8("Vexal ERP — Inicio de sesión"), "Spanish");

        d.typePassword("senha-errada");
        d.clickOk();
        wrongPassword = d.message()->text();
        // A second click of a double click comes after the first try emptied the field.
        d.clickOk();
        check(d.message()->text() == "Introduzca la contraseña.", "an empty password is not tried");
        check(d.user()->text() == plant::userName(), "the user name is kept");
        check(d.password()->text().isEmpty(), "the password field is emptied");
        check(w->isVisible(), "the dialog stays");

        d.typeUser("NINGUEM");
        d.typePassword(plant::userPassword());
        QTest::keyClick(d.password(), Qt::Key_Return);
        unknownUser = d.message()->text();
        check(d.user()->text() == "NINGUEM", "the unknown user name is kept");
        check(d.ok()->isEnabled(), "two refusals do not wait");

        d.typeUser("DESLIGADO");
        d.typePassword(plant::userPassword());
        d.clickOk();
        locked = d.message()->text();
        check(!d.ok()->isEnabled(), "the third refusal in a row waits");
        check(d.ok()->text().contains("(2)"), "the wait is counted down on the button");
        QElapsedTimer clock;
        clock.start();
        // Enter while waiting tries nothing, even with the right password typed.
        d.typeUser(plant::userName());
        d.typePassword(plant::userPassword());
        QTest::keyClick(d.password(), Qt::Key_Return);
        enterDuringWait = w->isVisible() && !d.password()->text().isEmpty();
        check(QTest::qWaitFor([&] { return d.ok()->isEnabled(); }, 10000), "the wait ends");
        waitedMs = clock.elapsed();
        check(d.ok()->text() == "&Entrar", "the button reads as before");
        d.clickOk();
    });
    ASSERT_TRUE(logOnInteractively(session, nullptr, 2));
    EXPECT_TRUE(steps.isEmpty()) << steps.join("; ").toStdString();
    EXPECT_EQ(wrongPassword, "Usuario o contraseña no válidos.");
    EXPECT_EQ(unknownUser, wrongPassword) << "an unknown user is told as a wrong password";
    EXPECT_TRUE(locked.startsWith("El usuario DESLIGADO está bloqueado.")) << locked.toStdString();
    EXPECT_TRUE(locked.contains("Tres intentos rechazados seguidos: espere 2 s"))
        << locked.toStdString();
    EXPECT_TRUE(enterDuringWait) << "Enter during the wait left the dialog and the field alone";
    EXPECT_GE(waitedMs, 1500);
    EXPECT_LT(waitedMs, 6000);

    ASSERT_TRUE(session.connected());
    EXPECT_EQ(session.options().user, plant::userName());
    EXPECT_EQ(session.companyCode(), plant::userDefaultCompany);
    const RememberedLogon remembered = RememberedLogon::read();
    EXPECT_EQ(remembered.user, plant::userName());
    EXPECT_EQ(remembered.language, 2);
    int files = 0;
    for (QDirIterator it(m_settings->path(), QDir::Files | QDir::Hidden,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
        const QByteArray text = f.readAll();
        ++files;
        EXPECT_TRUE(text.contains(plant::userName())) << text.toStdString();
        EXPECT_FALSE(text.contains(plant::userPassword())) << text.toStdString();
        EXPECT_FALSE(text.contains("senha-errada")) << text.toStdString();
    }
    EXPECT_EQ(files, 1) << "one settings file";
}

// The user and the language come back at the next start unless the command line names them;
// the dialog speaks the language chosen in it at once; giving up logs nobody on.
TEST_P(LogonDialogTest, TheLastUserAndLanguageComeBack)
{
    RememberedLogon::write("FINANCEIRO", 3);
    ClientOptions options = logon::optionsFor(*m_plant, 1);
    ClientSession session(options);
    QString title, user, titleAfterChoice, userLabel;
    int shownLanguage = 0;
    plant::whenModalShown([&](QWidget *w) {
        const Dialog d{w};
        title = w->windowTitle();
        user = d.user()->text();
        shownLanguage = d.language()->currentIndex() + 1;
        d.language()->setFocus();
        QTest::keyClick(d.language(), Qt::Key_Up);
        QTest::keyClick(d.language(), Qt::Key_Up);
        titleAfterChoice = w->windowTitle();
        userLabel = w->findChild<QLabel *>("lblUsuario")->text();
        d.typePassword("qualquer");
        QTest::mouseClick(d.cancel(), Qt::LeftButton);
    });
    EXPECT_FALSE(logOnInteractively(session));
    EXPECT_EQ(title, "Vexal ERP — Log On");
    EXPECT_EQ(user, "FINANCEIRO");
    EXPECT_EQ(shownLanguage, 3);
    EXPECT_EQ(titleAfterChoice, "Vexal ERP — Logon");
    EXPECT_EQ(userLabel, QString::fromUtf8("&Usuário:"));
    EXPECT_FALSE(session.connected());
    EXPECT_EQ(RememberedLogon::read().user, "FINANCEIRO") << "a cancelled dialog remembers nothing";

    // --user and --language win over what is remembered.
    options.userGiven = options.languageGiven = true;
    options.language = 2;
    ClientSession named(options);
    plant::whenModalShown([&](QWidget *w) {
        const Dialog d{w};
        user = d.user()->text();
        title = w->windowTitle();
        d.typePassword(plant::userPassword());
        QTest::keyClick(d.password(), Qt::Key_Enter);
    });
    ASSERT_TRUE(logOnInteractively(named));
    EXPECT_EQ(user, plant::userName());
    EXPECT_EQ(title, QString::fromUtf8("Vexal ERP — Inicio de sesión"));
    EXPECT_EQ(RememberedLogon::read().user, plant::userName());
    EXPECT_EQ(RememberedLogon::read().language, 2);

    // Logging on again after a dropped connection needs no VEXAL_PASSWORD: the typed one serves.
    named.reconnect();
    ASSERT_TRUE(named.connected());
    EXPECT_EQ(named.companyCode(), plant::userDefaultCompany);
}

// A failure the user cannot answer in the dialog (here the role's password) ends it and
// reaches the start-up's box with the database's words.
TEST_P(LogonDialogTest, AFailureThatIsNoRefusalEndsTheDialog)
{
    setenv("VEXAL_ROLE_PASSWORD", "OUTRO-PAPEL", 1);
    ClientSession session(logon::optionsFor(*m_plant, 3));
    plant::whenModalShown([&](QWidget *w) {
        const Dialog d{w};
        d.typeUser(plant::userName());
        d.typePassword(plant::userPassword());
        d.clickOk();
    });
    try {
        logOnInteractively(session);
        FAIL() << "logged on";
    } catch (const std::runtime_error &e) {
        const QString what = QString::fromUtf8(e.what());
        EXPECT_TRUE(what.startsWith("The password of the role VEXAL_USER was refused")) << e.what();
        EXPECT_FALSE(what.contains(plant::userPassword())) << e.what();
    }
    EXPECT_FALSE(session.connected());
    EXPECT_EQ(RememberedLogon::read().language, 0) << "nothing remembered";
}

VEXAL_ON_BOTH_BACKENDS(LogonDialogTest);

// On a server addressed without user=, the name typed is also the server's login and the
// password typed is checked by the server first: a wrong one is told as on a file, the right
// one logs on as that login.
TEST(LogonOnTheServer, TheTypedUserIsTheServersLoginWhenTheAddressNamesNone)
{
    test_backend::skipWithoutServer(Backend::PostgreSQL);
    if (testing::Test::IsSkipped())
        return;
    plant::app();
    plant::Plant::clearSettings();
    const logon::SettingsFolder settings;
    const std::string login = "DESK" + std::to_string(getpid());
    auto plant = std::make_unique<plant::Plant>(Backend::PostgreSQL);
    logon::setPassword(*plant, login.c_str(), "qqqqqqqqqqqq");
    erpdb::pg::Connection admin(test_backend::testServer());
    admin.exec("DROP ROLE IF EXISTS \"" + login + "\"; CREATE ROLE \"" + login +
               "\" LOGIN PASSWORD 'qqqqqqqqqqqq'");
    plant->exec("GRANT USAGE ON SCHEMA vexal, vexal_pec, vexal_fin, vexal_fis TO \"" + login +
                "\"");
    struct DropRole {
        erpdb::pg::Connection &admin;
        std::unique_ptr<plant::Plant> &plant;
        std::string login;
        ~DropRole()
        {
            plant.reset();  // the plant's grants go with its database
            admin.exec("DROP ROLE IF EXISTS \"" + login + "\"");
        }
    } dropRole{admin, plant, login};
    unsetenv("VEXAL_PASSWORD");
    setenv("VEXAL_ROLE_PASSWORD", plant::rolePassword(), 1);

    ClientOptions options = logon::optionsFor(*plant, 3);
    static const QRegularExpression account(QStringLiteral("(^|\\s)user\\s*=\\s*\\S+"));
    options.postgres.remove(account);
    ASSERT_FALSE(options.postgres.contains("user")) << options.postgres.toStdString();
    ClientSession session(options);
    QString refused;
    plant::whenModalShown([&](QWidget *w) {
        const Dialog d{w};
        d.typeUser(QString::fromStdString(login));
        d.typePassword("zzzzzzzzzzzz");
        d.clickOk();
        refused = d.message()->text();
        d.typePassword("qqqqqqqqqqqq");
        d.clickOk();
    });
    ASSERT_TRUE(logOnInteractively(session));
    EXPECT_EQ(refused, "Invalid user or password.");
    EXPECT_EQ(admin.scalar("SELECT count(*) FROM pg_stat_activity WHERE usename = '" + login + "'"),
              "1");
    EXPECT_EQ(session.companyCode(), plant::userDefaultCompany);
}

struct StartupCase {
    int language;
    const char *notADatabase, *startFailed;
};

class StartupMessageTest : public testing::TestWithParam<StartupCase> {
protected:
    void SetUp() override
    {
        plant::app();
        ASSERT_TRUE(m_dir.isValid());
    }
    // A long path, as a plant's share names it.
    QString longPath(const char *file)
    {
        const QString folder =
            m_dir.filePath("Fabrica Sao Jorge/Compras de Gado/Planejamento Diario 2024");
        QDir().mkpath(folder);
        return folder + '/' + file;
    }
    QTemporaryDir m_dir;
};

// A file that is no database is told as such in the chosen language, with the engine's ORA
// text beneath for support; the box shows every line of both whole, the path included.
TEST_P(StartupMessageTest, AFileThatIsNoDatabaseIsToldAsSuchOnLinesThatFit)
{
    const StartupCase &c = GetParam();
    for (const QByteArray &content : {QByteArray("nome;valor\nCaixa;1500\n"), QByteArray()}) {
        const QString path = longPath(content.isEmpty() ? "vazio.db" : "planilha.db");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        ClientOptions o;
        o.database = path;
        o.language = c.language;
        ClientSession session(o);
        QString what;
        try {
            session.checkDatabaseFile();
            FAIL() << "accepted " << path.toStdString();
        } catch (const std::runtime_error &e) {
            what = QString::fromUtf8(e.what());
        }
        const QStringList lines = what.split('\n');
        ASSERT_GE(lines.size(), 3) << what.toStdString();
        EXPECT_EQ(lines.at(0), QString::fromUtf8(c.notADatabase));
        EXPECT_EQ(lines.at(1), path) << "the path on a line of its own";
        EXPECT_TRUE(lines.at(2).startsWith("ORA-12154")) << what.toStdString();
        QFile same(path);
        ASSERT_TRUE(same.open(QIODevice::ReadOnly));
        EXPECT_EQ(same.readAll(), content) << "the file is left as it was";

        StartupBox box(QString::fromUtf8(c.startFailed), what);
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        // Every line whole but the engine's text for support, which may wrap.
        const QRect screen = box.screen()->availableGeometry();
        for (QLabel *label : {box.textLabel(), box.detailLabel()})
            for (const QString &line : label->text().split('\n')) {
                if (!line.startsWith("ORA-")) {
                    EXPECT_LE(label->fontMetrics().horizontalAdvance(line),
                              label->contentsRect().width())
                        << "wraps: " << line.toStdString();
                }
            }
        EXPECT_TRUE(box.detailLabel()->text().contains("ORA-12154"));
        EXPECT_TRUE(screen.contains(box.frameGeometry())) << "the box stays on the screen";
        EXPECT_GE(box.width(), box.detailLabel()->fontMetrics().horizontalAdvance(path));
        box.accept();
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, StartupMessageTest,
                         testing::Values(StartupCase{1, "O arquivo não é um banco de dados SQLite:",
                                                     "O Vexal ERP não pôde ser iniciado."},
                                         StartupCase{2,
                                                     "El archivo no es una base de datos SQLite:",
                                                     "Vexal ERP no pudo iniciarse."},
                                         StartupCase{3, "The file is not an SQLite database:",
                                                     "Vexal ERP could not start."}),
                         [](const testing::TestParamInfo<StartupCase> &i) {
                             return "Language" + std::to_string(i.param.language);
                         });

// The first start builds the demo plant behind a progress dialog that names the file and
// counts the seconds, and the client keeps answering meanwhile.
TEST(FirstStart, TheDemoPlantIsBuiltBehindAProgressDialog)
{
    plant::app();
    if (!QFileInfo(ClientSession::demoGeneratorPath()).isExecutable())
        GTEST_FAIL() << "vexal-demo is not built beside the tests";
    QTemporaryDir dir;
    ClientOptions o;
    o.database = dir.filePath("primeira vez/plant.db");
    o.language = 3;
    setenv("VEXAL_PASSWORD", plant::userPassword(), 1);
    setenv("VEXAL_ROLE_PASSWORD", plant::rolePassword(), 1);
    ClientSession session(o);
    int ticks = 0;
    QString shownText;
    bool visible = false, hiddenEarly = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *p = qobject_cast<QProgressDialog *>(w); p && p->isVisible()) {
                shownText = p->findChild<QLabel *>("lblProgresso")->text();
                // Escape and the close button leave it in view while the plant is built.
                if (!visible) {
                    QTest::keyClick(p, Qt::Key_Escape);
                    p->close();
                }
                visible = true;
            } else if (visible && !QFileInfo::exists(o.database)) {
                hiddenEarly = true;
            }
    });
    timer.start(100);
    QElapsedTimer clock;
    clock.start();
    session.ensureDatabase();
    const qint64 took = clock.elapsed();
    plant::Plant::clearSettings();
    ASSERT_TRUE(QFileInfo::exists(o.database));
    EXPECT_TRUE(visible);
    EXPECT_FALSE(hiddenEarly) << "the progress went away before the plant was there";
    EXPECT_TRUE(shownText.startsWith("Creating the demo plant (first start), please wait:\n" +
                                     o.database + "\n"))
        << shownText.toStdString();
    EXPECT_TRUE(shownText.contains(" s elapsed")) << shownText.toStdString();
    // A timer of the client's own ran all along: at least half its ticks came through.
    EXPECT_GE(ticks, took / 200) << took << " ms";
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QProgressDialog *>(w) && w->isVisible()) << "closed after";
}

}  // namespace
