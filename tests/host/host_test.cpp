#include "client_session.h"
#include "client_window.h"
#include "module_library.h"
#include "plant_fixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

struct OptionsCase {
    const char *name;
    QStringList args;
    const char *error;  // nullptr: accepted
    QString user;
    int language;
};

// Named by its case in the test output, not as raw bytes.
inline void PrintTo(const OptionsCase &c, std::ostream *os) { *os << c.name; }

class OptionsTest : public testing::TestWithParam<OptionsCase> {
protected:
    void SetUp() override { plant::Plant::clearSettings(); }
};

TEST_P(OptionsTest, CommandLine) {
    const OptionsCase &c = GetParam();
    QStringList args = {"vexal-client"};
    args += c.args;
    if (c.error) {
        try {
            ClientOptions::parse(args);
            FAIL() << "accepted";
        } catch (const std::invalid_argument &e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
        return;
    }
    const ClientOptions o = ClientOptions::parse(args);
    EXPECT_EQ(o.user, c.user);
    EXPECT_EQ(o.language, c.language);
    EXPECT_TRUE(QFileInfo(o.database).isAbsolute());
}

INSTANTIATE_TEST_SUITE_P(
    Args, OptionsTest,
    testing::Values(OptionsCase{"Defaults", {}, nullptr, "COMPRADOR", 1},
                    OptionsCase{"All", {"--database", "x.db", "--user", "GERENTE", "--language", "3"}, nullptr, "GERENTE", 3},
                    OptionsCase{"LanguageOutOfRange", {"--language", "7"}, "--language must be 1", "", 0},
                    OptionsCase{"LanguageNotANumber", {"--language", "es"}, "not \"es\"", "", 0},
                    OptionsCase{"MissingValue", {"--user"}, "--user needs a value", "", 0},
                    OptionsCase{"EmptyUser", {"--user", " "}, "--user needs a user name", "", 0},
                    OptionsCase{"Unknown", {"--verbose"}, "unknown option \"--verbose\"", "", 0}),
    [](const testing::TestParamInfo<OptionsCase> &i) { return std::string(i.param.name); });

class ClientTest : public testing::Test {
protected:
    void SetUp() override {
        plant::app();
        plant::Plant::clearSettings();
        setenv("VEXAL_PASSWORD", plant::userPassword(), 1);
        setenv("VEXAL_ROLE_PASSWORD", plant::rolePassword(), 1);
        options.database = plant.path();
        options.user = plant::userName();
        options.language = 2;
        options.modulePath = VEXAL_MODULE_FILE;
        options.createIfMissing = false;
    }
    void TearDown() override { plant::Plant::clearSettings(); }

    plant::Plant plant;
    ClientOptions options;
};

QWidget *screen() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == "F_AlcadaCompraDiaria" && w->isVisible())
            return w;
    return nullptr;
}

TEST_F(ClientTest, LogsOnHandsTheSessionToTheModuleAndOpensTheScreenBothWays) {
    ClientSession session(options);
    session.connect();
    ModuleLibrary module;
    module.load(options.modulePath);
    {
        ClientWindow window(session, module);
        QStringList failures;
        QObject::connect(&window, &ClientWindow::failureShown, [&](const QString &t) { failures << t; });
        ASSERT_TRUE(window.synchronise());
        window.show();

        engine::Database *moduleDb = engine::Session::defaultSession().findDatabase("Data_Base");
        ASSERT_NE(moduleDb, nullptr);
        EXPECT_EQ(moduleDb->handle(), session.handle());
        EXPECT_EQ(moduleDb->paramValue("LANGUAGE"), "2");
        EXPECT_EQ(moduleDb->paramValue("USER NAME"), plant::userName());
        EXPECT_EQ(moduleDb->paramValue("DEFAULT COMPANY"), QString::number(plant::userDefaultCompany));
        QObject *dispatcher = plant::app().findChild<QObject *>("siLangDispatcher_Main");
        ASSERT_NE(dispatcher, nullptr);
        EXPECT_EQ(dispatcher->property("activeLanguage").toInt(), 2);

        bool modalSeen = false;
        plant::whenModalShown([&](QWidget *w) {
            modalSeen = w->objectName() == "F_AlcadaCompraDiaria";
            w->close();
        });
        window.modalAction()->trigger();
        EXPECT_TRUE(modalSeen);
        EXPECT_EQ(screen(), nullptr);

        window.freeAction()->trigger();
        ASSERT_NE(screen(), nullptr);
        EXPECT_EQ(screen()->windowTitle(), QString::fromUtf8("Alçada Compra Diária"));
        EXPECT_TRUE(failures.isEmpty()) << failures.join("; ").toStdString();

        // A failing export is shown, and the client goes on.
        module.libExit();
        QString boxText;
        plant::whenModalShown([&](QWidget *w) {
            if (auto *box = qobject_cast<QMessageBox *>(w)) {
                boxText = box->text();
                box->button(QMessageBox::Ok)->click();
            }
        });
        window.modalAction()->trigger();
        EXPECT_TRUE(boxText.contains("LibExit already finished the module")) << boxText.toStdString();
        ASSERT_EQ(failures.size(), 1);
        EXPECT_TRUE(window.isVisible());
    }
    module.unload();
    EXPECT_EQ(engine::Session::defaultSession().findDatabase("Data_Base"), nullptr);
    EXPECT_EQ(session.companyCode(), plant::userDefaultCompany) << "the host's connection stays open";
}

TEST_F(ClientTest, AWrongPasswordIsRefusedWithoutShowingIt) {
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

TEST_F(ClientTest, MissingSettingsAndFilesAreNamed) {
    unsetenv("VEXAL_ROLE_PASSWORD");
    ClientSession session(options);
    try {
        session.connect();
        FAIL() << "connected";
    } catch (const std::runtime_error &e) {
        EXPECT_NE(std::string(e.what()).find("VEXAL_ROLE_PASSWORD is empty"), std::string::npos) << e.what();
    }
    options.database = plant.folder() + "/none.db";
    ClientSession missing(options);
    EXPECT_THROW(missing.ensureDatabase(), std::runtime_error);
    EXPECT_FALSE(QFileInfo::exists(options.database));

    ModuleLibrary module;
    try {
        module.load(plant.folder() + "/libnothing.so");
        FAIL() << "loaded";
    } catch (const std::runtime_error &e) {
        EXPECT_NE(std::string(e.what()).find("Cannot load the module"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(module.loaded());
}

TEST_F(ClientTest, FirstRunCreatesTheDemoPlant) {
    if (!QFileInfo(ClientSession::demoGeneratorPath()).isExecutable())
        GTEST_SKIP() << "vexal-demo is not built";
    QTemporaryDir dir;
    options.database = dir.filePath("demo/plant.db");
    options.createIfMissing = true;
    ClientSession session(options);
    session.ensureDatabase();
    ASSERT_TRUE(QFileInfo::exists(options.database));
}

}  // namespace
