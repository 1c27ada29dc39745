/*
 * Exercises the purchasing client at three depths: option parsing in process, help and usage
 * errors through the built executable, and log-on, module and windows against the fixture's plant
 * database. In the window tests, options feed a ClientSession, connect() opens the database, a
 * ModuleLibrary loads the module, and a ClientWindow joins the two. Passwords reach the session
 * through environment variables, which are shared by the whole process and so are set again before
 * each fixture test. Modal windows are driven by callbacks registered before the action that opens
 * them. Teardown has a fixed order: the window is destroyed first, then the module is unloaded,
 * while the session is still alive.
 */
#include "client_session.h"
#include "client_window.h"
#include "logon_dialog.h"
#include "module_library.h"
#include "plant_fixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>

#include <stdexcept>

namespace {

// A row takes one of two forms. With error set, only args and error are used, which is why the
// refused rows carry "" and 0; with error null, the parsed user, language and help are compared.
struct OptionsCase {
    const char *name;
    QStringList args;
    // A fragment to be found in the exception's text, not the whole message, so the words around
    // it may change without breaking the row.
    const char *error;  // nullptr: accepted
    QString user;
    int language;
    // Has a default so that rows may leave it out; Help is the one row that sets it.
    bool help = false;
};

// Named by its case in the test output, not as raw bytes.
inline void PrintTo(const OptionsCase &c, std::ostream *os) { *os << c.name; }

class OptionsTest : public testing::TestWithParam<OptionsCase> {
protected:
    // Settings left by an earlier test or run must not influence what a case parses.
    void SetUp() override { plant::Plant::clearSettings(); }
};

TEST_P(OptionsTest, CommandLine)
{
    const OptionsCase &c = GetParam();
    // The parser gets the list as a program does, with the program name first: the WithEquals row
    // becomes three entries, of which the last two are options.
    QStringList args = {"vexal-client"};
    args += c.args;
    if (c.error) {
        try {
            ClientOptions::parse(args);
            // FAIL() records the failure and returns; under the default settings it throws
            // nothing, so the handler below does not mistake it for a refusal.
            FAIL() << "accepted";
        } catch (const std::invalid_argument &e) {
            // Compared as bytes, so accented letters match only when the message has the same
            // encoding as the literals in the table.
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
        // A refused row must stop here: the second parse below would throw outside the try block.
        return;
    }
    const ClientOptions o = ClientOptions::parse(args);
    EXPECT_EQ(o.user, c.user);
    EXPECT_EQ(o.language, c.language);
    EXPECT_EQ(o.help, c.help);
    // Checked for the default path and for the relative "x.db" of the All row, so a later change
    // of working directory cannot make the client open another file.
    EXPECT_TRUE(QFileInfo(o.database).isAbsolute());
}

// Mistakes are told in the language the command line asks for, Portuguese when it names none.
INSTANTIATE_TEST_SUITE_P(
    Args, OptionsTest,
    testing::Values(
        OptionsCase{"Defaults", {}, nullptr, "COMPRADOR", 1},
        OptionsCase{"All",
                    {"--database", "x.db", "--user", "GERENTE", "--language", "3"},
                    nullptr,
                    "GERENTE",
                    3},
        OptionsCase{"WithEquals", {"--user=AUDITOR", "--language=2"}, nullptr, "AUDITOR", 2},
        OptionsCase{"Help", {"--language", "3", "-h"}, nullptr, "COMPRADOR", 3, true},
        OptionsCase{
            "LanguageOutOfRange", {"--language", "7"}, "--language deve ser 1 (português)", "", 0},
        OptionsCase{"LanguageNotANumber", {"--language", "es"}, "não \"es\"", "", 0},
        OptionsCase{"MissingValue", {"--user"}, "--user precisa de um valor", "", 0},
        OptionsCase{"MissingValueInEnglish",
                    {"--language", "3", "--module"},
                    "--module needs a value",
                    "",
                    0},
        OptionsCase{"EmptyUser", {"--user", " "}, "--user precisa de um nome de usuário", "", 0},
        OptionsCase{"Unknown", {"--verbose"}, "opção desconhecida \"--verbose\"", "", 0},
        OptionsCase{"UnknownInSpanish",
                    {"--language", "2", "--verbose"},
                    "opción desconocida \"--verbose\"",
                    "",
                    0},
        OptionsCase{"Positional",
                    {"--language", "3", "plant.db"},
                    "unexpected argument \"plant.db\"",
                    "",
                    0}),
    [](const testing::TestParamInfo<OptionsCase> &i) { return std::string(i.param.name); });

struct HelpCase {
    int language;
    // The usage text must open the output; the other two may stand anywhere in it.
    const char *usage, *languageOption, *environment;
};

class HelpTest : public testing::TestWithParam<HelpCase> {};

// The real program, without a display: --help must not need one.
TEST_P(HelpTest, TheClientExplainsItsOptions)
{
    const HelpCase &c = GetParam();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With both display variables gone and the xcb platform forced, creating a GUI application
    // would abort the process. An exit code of 0 therefore shows that the help is answered before
    // that point.
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.insert("QT_QPA_PLATFORM", "xcb");
    p.setProcessEnvironment(env);
    p.start(VEXAL_CLIENT_FILE, {"--language", QString::number(c.language), "--help"});
    // Also false when the program could not be started, so a missing executable stops the test
    // here instead of giving a misleading exit code and empty output.
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // The child writes in the locale's encoding while the expected texts are UTF-8 literals; both
    // are decoded to QString so that they compare as characters, not bytes.
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    EXPECT_TRUE(out.startsWith(QString::fromUtf8(c.usage))) << out.toStdString();
    EXPECT_TRUE(out.contains(QString::fromUtf8(c.languageOption))) << out.toStdString();
    EXPECT_TRUE(out.contains(QString::fromUtf8(c.environment))) << out.toStdString();
    // Option names, placeholders and variable names are not translated, so one list serves all
    // three languages.
    for (const char *option :
         {"--database", "--postgres CONNINFO", "--user", "--language 1|2|3", "--module",
          "--no-create", "-h, --help", "vexal-demo --postgres", "PGPASSWORD"})
        EXPECT_TRUE(out.contains(QLatin1String(option))) << option;
    EXPECT_FALSE(out.contains(QLatin1String("VEXAL_PASSWORD=")))
        << "no value of a setting is shown";
}

INSTANTIATE_TEST_SUITE_P(
    Languages, HelpTest,
    testing::Values(HelpCase{1, "Uso: vexal-client [opções]",
                             "Idioma da interface: 1 português, 2 espanhol, 3 inglês",
                             "VEXAL_PASSWORD       senha do usuário"},
                    HelpCase{2, "Uso: vexal-client [opciones]",
                             "Idioma de la interfaz: 1 portugués, 2 español, 3 inglés",
                             "VEXAL_PASSWORD       contraseña del usuario"},
                    HelpCase{3, "Usage: vexal-client [options]",
                             "Interface language: 1 Portuguese, 2 Spanish, 3 English",
                             "VEXAL_PASSWORD       the user's password"}),
    [](const testing::TestParamInfo<HelpCase> &i) {
        // Test names may hold only letters, digits and underscores and must be unique within the
        // suite, so the number is used: language 2 becomes "Language2".
        return "Language" + std::to_string(i.param.language);
    });

TEST(ClientCommandLine, AMistakeShowsTheHelpAndFails)
{
    QProcess p;
    // The option is misspelt on purpose. The language is named before it, and the complaint is
    // expected in that language.
    p.start(VEXAL_CLIENT_FILE, {"--language", "2", "--databse", "x.db"});
    ASSERT_TRUE(p.waitForFinished(20000));
    // A usage mistake ends with 2, a request for help with 0, so scripts can tell them apart.
    EXPECT_EQ(p.exitCode(), 2);
    // After a mistake the usage text goes to the error stream; when asked for with --help it goes
    // to standard output.
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    EXPECT_TRUE(err.contains(QString::fromUtf8("opción desconocida \"--databse\"")))
        << err.toStdString();
    EXPECT_TRUE(err.contains(QString::fromUtf8("Uso: vexal-client [opciones]")))
        << err.toStdString();
}

// googletest builds a new fixture object for each test, so each has its own Plant and may damage
// it, as the tests that drop a column or lock the account do.
class ClientTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Qt needs the application object before the first widget is created.
        plant::app();
        plant::Plant::clearSettings();
        // The last argument makes setenv overwrite. Some tests change or unset these variables and
        // do not put them back, so the values have to be restored here.
        setenv("VEXAL_PASSWORD", plant::userPassword(), 1);
        setenv("VEXAL_ROLE_PASSWORD", plant::rolePassword(), 1);
        options.database = plant.path();
        options.user = plant::userName();
        // Differs from the parser's default of 1, so code that ignored the option would show
        // itself by answering in Portuguese.
        options.language = 2;
        options.modulePath = VEXAL_MODULE_FILE;
        // A missing database file is then an error; the first-run test turns this on to have one
        // created.
        options.createIfMissing = false;
    }
    void TearDown() override { plant::Plant::clearSettings(); }

    plant::Plant plant;
    ClientOptions options;
};

// Finds an open window of the module by its object name, or returns nullptr. Qt also lists hidden
// top-level windows, and a closed one stays in the list until it is deleted, hence the visibility
// test. The caller does not own the result.
QWidget *screen(const char *name = "F_AlcadaCompraDiaria")
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible())
            return w;
    return nullptr;
}

TEST_F(ClientTest, LogsOnHandsTheSessionToTheModuleAndOpensTheScreenBothWays)
{
    ClientSession session(options);
    session.connect();
    ModuleLibrary module;
    module.load(options.modulePath);
    {
        // The inner block destroys the window, and with it the module's screens that are its
        // children, before unload(). Widgets outliving the library would have their code removed
        // from under them.
        ClientWindow window(session, module);
        QStringList failures;
        QObject::connect(&window, &ClientWindow::failureShown,
                         [&](const QString &t) { failures << t; });
        ASSERT_TRUE(window.synchronise());
        window.show();

        engine::Database *moduleDb = engine::Session::defaultSession().findDatabase("Data_Base");
        ASSERT_NE(moduleDb, nullptr);
        // Equal handles mean that the module works on the host's own connection and has not opened
        // a second one.
        EXPECT_EQ(moduleDb->handle(), session.handle());
        EXPECT_EQ(moduleDb->paramValue("LANGUAGE"), "2");
        EXPECT_EQ(moduleDb->paramValue("USER NAME"), plant::userName());
        EXPECT_EQ(moduleDb->paramValue("DEFAULT COMPANY"),
                  QString::number(plant::userDefaultCompany));
        // Found by object name and read through Qt's property system, so the test needs no
        // declaration of the dispatcher's type.
        QObject *dispatcher = plant::app().findChild<QObject *>("siLangDispatcher_Main");
        ASSERT_NE(dispatcher, nullptr);
        EXPECT_EQ(dispatcher->property("activeLanguage").toInt(), 2);

        bool modalSeen = false;
        // Must be registered before the trigger, which does not return until the modal window has
        // closed. Without close() in the callback the test would hang.
        plant::whenModalShown([&](QWidget *w) {
            modalSeen = w->objectName() == "F_AlcadaCompraDiaria";
            w->close();
        });
        window.modalAction()->trigger();
        EXPECT_TRUE(modalSeen);
        // No visible screen may remain from the modal run, or the lookups after the free action
        // could find the wrong one.
        EXPECT_EQ(screen(), nullptr);

        window.freeAction()->trigger();
        ASSERT_NE(screen(), nullptr);
        EXPECT_EQ(screen()->windowTitle(), QString::fromUtf8("Alçada Compra Diária"));
        // The coming days' window opens from its button on the screen.
        auto *comingDays = screen()->findChild<QPushButton *>(QStringLiteral("B_ProximosDias"));
        ASSERT_NE(comingDays, nullptr);
        QString daysTitle;
        plant::whenModalShown([&](QWidget *w) {
            if (w->objectName() == "F_AlcadaCompraProximosDias")
                daysTitle = w->windowTitle();
            // Closes whatever window appeared, so an unexpected one does not block the test:
            // daysTitle stays empty and the comparison below fails.
            w->close();
        });
        QTest::mouseClick(comingDays, Qt::LeftButton);
        EXPECT_EQ(daysTitle, QString::fromUtf8("Próximos Días — Caja Prevista"));
        // Has to be checked before the forced failure below, after which the list must hold
        // exactly one entry.
        EXPECT_TRUE(failures.isEmpty()) << failures.join("; ").toStdString();

        // A failing export is shown, and the client goes on.
        module.libExit();
        QString boxText;
        plant::whenModalShown([&](QWidget *w) {
            if (auto *box = qobject_cast<QMessageBox *>(w)) {
                // Both texts are joined, so the check holds whichever of them carries the module's
                // message.
                boxText = box->text() + '\n' + box->informativeText();
                box->button(QMessageBox::Ok)->click();
            }
        });
        window.modalAction()->trigger();
        EXPECT_TRUE(boxText.contains("LibExit already finished the module"))
            << boxText.toStdString();
        ASSERT_EQ(failures.size(), 1);
        EXPECT_TRUE(window.isVisible());
    }
    module.unload();
    // Unloading must take the module's database entry out of the default session, while the
    // session that lent the connection goes on working.
    EXPECT_EQ(engine::Session::defaultSession().findDatabase("Data_Base"), nullptr);
    EXPECT_EQ(session.companyCode(), plant::userDefaultCompany)
        << "the host's connection stays open";
}

TEST_F(ClientTest, AWrongPasswordIsRefusedWithoutShowingIt)
{
    // Unlike any wording a message would use, so finding it in the text below can only mean that
    // the password was echoed.
    setenv("VEXAL_PASSWORD", "senha-errada-42", 1);
    ClientSession session(options);
    try {
        session.connect();
        FAIL() << "logged on";
    } catch (const std::exception &e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("logon denied"), std::string::npos) << what;
        EXPECT_EQ(what.find("senha-errada-42"), std::string::npos) << what;
    }
}

// A plant made before this version's log-on tables: no password could get past it, so the user
// is told what the file lacks, not that his password is wrong.
TEST_F(ClientTest, AnEarlierVersionsPlantIsToldAsSuch)
{
    QProcess cli;
    // Runs the sqlite3 tool as a separate process, before any session has the file open. The
    // statement is one list element, so no shell quoting is involved; if the tool is absent the
    // next line stops the test.
    cli.start("sqlite3", {plant.path(), "ALTER TABLE vexal__usuario DROP COLUMN bloqueado_ate"});
    ASSERT_TRUE(cli.waitForFinished(20000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    ClientSession session(options);
    try {
        session.connect();
        FAIL() << "logged on";
    } catch (const LogonRefusal &e) {
        FAIL() << "told as a refused password: " << e.what();
    } catch (const std::runtime_error &e) {
        const QString what = QString::fromUtf8(e.what());
        EXPECT_TRUE(what.startsWith(QString::fromUtf8(
            "El archivo no tiene las tablas de esta versión del ERP")))
            << e.what();
        EXPECT_TRUE(what.contains(options.database)) << e.what();
    }
}

TEST_F(ClientTest, MissingSettingsAndFilesAreNamed)
{
    // The user's password stays set, so the message has to name the one variable that is lacking.
    // An unset variable is reported in the same words as an empty one.
    unsetenv("VEXAL_ROLE_PASSWORD");
    ClientSession session(options);
    try {
        session.connect();
        FAIL() << "connected";
    } catch (const std::runtime_error &e) {
        EXPECT_NE(QString::fromUtf8(e.what()).indexOf(
                      QString::fromUtf8("La configuración VEXAL_ROLE_PASSWORD está vacía")),
                  -1)
            << e.what();
    }
    options.database = plant.folder() + "/none.db";
    ClientSession missing(options);
    EXPECT_THROW(missing.ensureDatabase(), std::runtime_error);
    // Opening a missing SQLite file normally creates it, so the refusal must come before any open
    // and leave nothing behind.
    EXPECT_FALSE(QFileInfo::exists(options.database));

    ModuleLibrary module;
    try {
        module.load(plant.folder() + "/libnothing.so");
        FAIL() << "loaded";
    } catch (const std::runtime_error &e) {
        EXPECT_NE(std::string(e.what()).find("Cannot load the module"), std::string::npos)
            << e.what();
    }
    // A failed load must leave the object in its unloaded state.
    EXPECT_FALSE(module.loaded());
}

TEST_F(ClientTest, FirstRunCreatesTheDemoPlant)
{
    // The generator is a separate program, so its absence skips the test instead of failing it.
    if (!QFileInfo(ClientSession::demoGeneratorPath()).isExecutable())
        GTEST_SKIP() << "vexal-demo is not built";
    QTemporaryDir dir;
    // The "demo" folder does not exist in the new temporary directory, so the first run has to
    // create the folder as well as the file.
    options.database = dir.filePath("demo/plant.db");
    options.createIfMissing = true;
    ClientSession session(options);
    session.ensureDatabase();
    ASSERT_TRUE(QFileInfo::exists(options.database));
}

struct WindowTextsCase {
    int language;
    // Texts as UTF-8, with "&" marking the keyboard mnemonic. In status, %1 stands for the user
    // name and %2 for the database file's name.
    const char *fileMenu, *purchaseMenu, *modalAction, *freeAction, *userLabel, *status,
        *failureLead, *missingSetting;
};

// Takes only the parameter interface, because ClientTest already derives from testing::Test and
// TestWithParam would bring that base in a second time.
class WindowTextsTest : public ClientTest, public testing::WithParamInterface<WindowTextsCase> {};

// Menus, labels, status bar, the client's own failures and error boxes follow --language.
TEST_P(WindowTextsTest, TheClientSpeaksTheChosenLanguage)
{
    const WindowTextsCase &c = GetParam();
    options.language = c.language;
    ClientSession session(options);
    session.connect();
    ModuleLibrary module;
    module.load(options.modulePath);
    {
        // The texts are read without show() or synchronise(), so the constructor alone must have
        // set them.
        ClientWindow window(session, module);
        QStringList menus;
        for (QAction *a : window.menuBar()->actions())
            menus << a->text();
        EXPECT_EQ(menus,
                  QStringList({QString::fromUtf8(c.fileMenu), QString::fromUtf8(c.purchaseMenu)}));
        EXPECT_EQ(window.modalAction()->text(), QString::fromUtf8(c.modalAction));
        EXPECT_EQ(window.freeAction()->text(), QString::fromUtf8(c.freeAction));
        auto *summary = window.findChild<QLabel *>("lblSummary");
        ASSERT_NE(summary, nullptr);
        EXPECT_TRUE(summary->text().contains(QString::fromUtf8(c.userLabel)))
            << summary->text().toStdString();
        // The file name appears without its folder: for language 2 the result is the user name, "
        // en ", and the last part of the path.
        EXPECT_EQ(
            window.statusBar()->currentMessage(),
            QString::fromUtf8(c.status).arg(plant::userName(), QFileInfo(plant.path()).fileName()));

        // Forces a failure whose two parts differ: the lead sentence is the client's and is
        // translated, while the detail is the module's own and stays in English for all three
        // languages.
        module.libExit();
        QString lead, detail;
        plant::whenModalShown([&](QWidget *w) {
            if (auto *box = qobject_cast<QMessageBox *>(w)) {
                lead = box->text();
                detail = box->informativeText();
                box->button(QMessageBox::Ok)->click();
            }
        });
        window.modalAction()->trigger();
        EXPECT_EQ(lead, QString::fromUtf8(c.failureLead));
        EXPECT_TRUE(detail.contains("LibExit already finished the module")) << detail.toStdString();
    }
    module.unload();

    // Unset only now, because the session above needed the password. The whole message is compared
    // this time, not a fragment.
    unsetenv("VEXAL_PASSWORD");
    ClientSession noPassword(options);
    try {
        noPassword.connect();
        FAIL() << "connected";
    } catch (const std::runtime_error &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QString::fromUtf8(c.missingSetting));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Languages, WindowTextsTest,
    testing::Values(WindowTextsCase{1, "&Arquivo", "&Compras", "&Alçada Compra Diária",
                                    "Alçada Compra Diária (janela &livre)", "Usuário", "%1 em %2",
                                    "Não foi possível abrir a Alçada Compra Diária.",
                                    "A configuração VEXAL_PASSWORD está vazia: defina-a no "
                                    "ambiente antes de iniciar o cliente."},
                    WindowTextsCase{2, "&Archivo", "&Compras", "&Autorización de Compra Diaria",
                                    "Autorización de Compra Diaria (ventana &libre)", "Usuario",
                                    "%1 en %2",
                                    "No fue posible abrir la Autorización de Compra Diaria.",
                                    "La configuración VEXAL_PASSWORD está vacía: defínala en el "
                                    "entorno antes de iniciar el cliente."},
                    WindowTextsCase{3, "&File", "&Purchasing", "&Daily Purchase Authority",
                                    "Daily Purchase Authority (&free-standing window)", "User",
                                    "%1 on %2", "The Daily Purchase Authority could not be opened.",
                                    "The setting VEXAL_PASSWORD is empty: set it in the "
                                    "environment before starting the client."}),
    [](const testing::TestParamInfo<WindowTextsCase> &i) {
        return "Language" + std::to_string(i.param.language);
    });

struct LockedCase {
    int language;
    const char *refused, *locked;
};

class LockedTest : public ClientTest, public testing::WithParamInterface<LockedCase> {};

// Five refusals in a row lock the account in the database; the log-on dialog then tells the
// right password's owner that he is locked, in his language, apart from a wrong password.
TEST_P(LockedTest, ALockedUserIsToldSoInTheDialog)
{
    options.language = GetParam().language;
    options.userGiven = options.languageGiven = true;
    // Not connected here: the dialog makes the log-on attempts itself.
    ClientSession session(options);
    QStringList messages;
    plant::whenModalShown([&](QWidget *w) {
        auto *password = w->findChild<QLineEdit *>("edtSenha");
        auto *message = w->findChild<QLabel *>("lblMensagem");
        auto *ok = w->findChild<QPushButton *>("B_Entrar");
        if (!password || !message || !ok)
            return;
        // Attempts 0 to 4 type a wrong password and bring about the lock; attempt 5 types the
        // right one and must still be refused, now with the other message.
        for (int i = 0; i < 6; ++i) {
            // keyClicks types into whatever the field holds, so the dialog must clear or select
            // the old text after a refusal. Otherwise the sixth entry would be six passwords run
            // together and be refused as wrong, not as locked.
            QTest::keyClicks(password, i < 5 ? QStringLiteral("senha-errada")
                                             : QString::fromUtf8(plant::userPassword()));
            QTest::mouseClick(ok, Qt::LeftButton);
            messages << message->text();
        }
        // Cancelling ends the dialog, which is why the log-on below returns false.
        QTest::mouseClick(w->findChild<QPushButton *>("B_Cancelar"), Qt::LeftButton);
    });
    EXPECT_FALSE(logOnInteractively(session, nullptr, 0));
    // Stops the test when attempts are missing, since the indexing below would run past the end of
    // the list.
    ASSERT_EQ(messages.size(), 6);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(messages[i], QString::fromUtf8(GetParam().refused)) << i;
    EXPECT_EQ(messages[5], QString::fromUtf8(GetParam().locked).arg(plant::userName()));
    EXPECT_FALSE(session.connected());
}

INSTANTIATE_TEST_SUITE_P(
    Languages, LockedTest,
    testing::Values(LockedCase{1, "Usuário ou senha inválidos.",
                               "O usuário %1 está bloqueado. Tente mais tarde ou peça ao "
                               "administrador que o desbloqueie."},
                    LockedCase{2, "Usuario o contraseña no válidos.",
                               "El usuario %1 está bloqueado. Inténtelo más tarde o pida al "
                               "administrador que lo desbloquee."},
                    LockedCase{3, "Invalid user or password.",
                               "The user %1 is locked. Try again later or ask an administrator "
                               "to unlock it."}),
    [](const testing::TestParamInfo<LockedCase> &i) {
        return "Language" + std::to_string(i.param.language);
    });

// A click as the window system delivers it, so that a modal window can refuse it.
void clickThroughWindowSystem(QWidget *button)
{
    // The window must have been shown, or it has no window handle. Clicking the QWidget directly
    // would deliver the event straight to it and bypass the modal check.
    QWidget *top = button->window();
    // The position must be relative to the top window: a button of 80 by 30 at (10, 20) has its
    // centre at (39, 14), which maps to (49, 34).
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {},
                      button->mapTo(top, button->rect().center()));
}

// Centred over the host as far as the screen lets it: the offscreen screen is smaller than
// the daily purchase authority screen is wide, and the host's window lies near its top.
void expectCentredOver(const QRect &frame, const QWidget &host)
{
    const QRect screen = host.screen()->availableGeometry();
    QRect centred(QPoint(0, 0), frame.size());
    centred.moveCenter(host.frameGeometry().center());
    // QRect's right() is left + width - 1, hence the + 1. On a screen from 0 to 799, a frame 300
    // wide may start at 500 at most. One 1000 wide gives -200, which max raises to 0; clamp
    // requires an upper bound not below the lower one.
    const int left = std::clamp(centred.left(), screen.left(),
                                std::max(screen.left(), screen.right() - frame.width() + 1));
    const int top = std::clamp(centred.top(), screen.top(),
                               std::max(screen.top(), screen.bottom() - frame.height() + 1));
    // Two pixels of slack absorb the rounding when odd sizes are halved.
    EXPECT_LE(std::abs(frame.left() - left), 2) << frame.x();
    EXPECT_LE(std::abs(frame.top() - top), 2) << frame.y();
}

// The module's windows open over the host's window as its transient children, centred; a
// modal one blocks the host and leaves other windows alone.
TEST_F(ClientTest, TheModulesWindowsOpenOverTheHostAndBlockOnlyIt)
{
    ClientSession session(options);
    session.connect();
    ModuleLibrary module;
    module.load(options.modulePath);
    {
        ClientWindow window(session, module);
        ASSERT_TRUE(window.synchronise());
        window.setGeometry(100, 50, 600, 500);
        window.show();
        QWidget other;
        other.setGeometry(0, 0, 200, 100);
        auto *otherButton = new QPushButton("outra", &other);
        int otherClicks = 0;
        QObject::connect(otherButton, &QPushButton::clicked, [&] { ++otherClicks; });
        auto *hostButton = new QPushButton("host", window.centralWidget());
        int hostClicks = 0;
        QObject::connect(hostButton, &QPushButton::clicked, [&] { ++hostClicks; });
        // A child added to a window already on screen stays hidden until it is shown; the other
        // button needs no such call because its window is shown afterwards.
        hostButton->show();
        other.show();
        window.activateWindow();
        // Activation is asynchronous, and showing the second window may have taken it, so the test
        // waits until the host is active again.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

        QWidget *modalParent = nullptr;
        QRect modalFrame;
        Qt::WindowModality modality = Qt::NonModal;
        plant::whenModalShown([&](QWidget *w) {
            // Recorded while the window is open, since it may no longer exist once the trigger
            // returns. Both clicks must also come before close(), while the blocking is in force.
            modalParent = w->parentWidget();
            modalFrame = w->frameGeometry();
            modality = w->windowModality();
            clickThroughWindowSystem(otherButton);
            clickThroughWindowSystem(hostButton);
            w->close();
        });
        window.modalAction()->trigger();
        EXPECT_EQ(modalParent, &window);
        // Window modality blocks the parent window and its ancestors; application modality would
        // also have stopped the click on the other window.
        EXPECT_EQ(modality, Qt::WindowModal);
        expectCentredOver(modalFrame, window);
        EXPECT_EQ(otherClicks, 1) << "a window outside the host stays usable";
        EXPECT_EQ(hostClicks, 0) << "the host is blocked";

        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        window.freeAction()->trigger();
        QWidget *free = screen();
        ASSERT_NE(free, nullptr);
        // The widget parent governs ownership, so the screen dies with the host's window before
        // the module is unloaded. The transient parent checked below is what the window system
        // uses for stacking.
        EXPECT_EQ(free->parentWidget(), &window);
        ASSERT_NE(free->windowHandle(), nullptr);
        EXPECT_EQ(free->windowHandle()->transientParent(), window.windowHandle())
            << "stays above the host";
        expectCentredOver(free->frameGeometry(), window);
        clickThroughWindowSystem(hostButton);
        // The counter runs on from the modal part: exactly 1 shows that this click arrived and
        // that the blocked one was dropped, not delivered late.
        EXPECT_EQ(hostClicks, 1) << "a free-standing screen blocks nothing";
    }
    module.unload();
}

}  // namespace
