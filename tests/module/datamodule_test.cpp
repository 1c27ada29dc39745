/*
 * Drives the data module on each backend, through a connection borrowed from the host, through one
 * it opens itself, and at creation. The fixture hands every test a module that has already adopted
 * the host's connection. Tests of the module's own connection first call releaseHost, then export
 * settings and set parameters, because the next query connects with whatever is in place by then.
 * The localizer tests build a second module beside the fixture's, so the two have to share the
 * session's database names. Message boxes land in boxes, which lets a test assert that nothing was
 * reported.
 */
#include "module_fixture.h"

#include <QDir>
#include <QFile>

namespace {

VEXAL_ON_BOTH_BACKENDS(DataModuleTest);

TEST_P(DataModuleTest, ComponentsAndBuiltInParametersInTheirOrder)
{
    EXPECT_EQ(dm->objectName(), "DataModule_Library");
    EXPECT_EQ(dm->siLangDispatcher_Main->objectName(), "siLangDispatcher_Main");
    EXPECT_EQ(dm->siLangDispatcher_Main->activeLanguage(), 1);
    EXPECT_EQ(dm->Database1.databaseName(), "Data_Base");
    // The lookup is spelled in a different case from the name checked above, so it also requires
    // that the session finds databases without regard to case.
    EXPECT_EQ(engine::Session::defaultSession().findDatabase("data_BASE"), &dm->Database1);

    plant->exportSettings();
    QStringList expected = {"SERVER NAME=" + plant->server(),
                            "NET PROTOCOL=TNS",
                            "OPEN MODE=READ/WRITE",
                            "SCHEMA CACHE SIZE=8",
                            "LANGDRIVER=BLLT1PT0",
                            "SQLQRYMODE=SERVER",
                            "SQLPASSTHRU MODE=SHARED AUTOCOMMIT",
                            "SCHEMA CACHE TIME=-1",
                            "MAX ROWS=-1",
                            "BATCH COUNT=200",
                            "ENABLE SCHEMA CACHE=FALSE",
                            "SCHEMA CACHE DIR=",
                            "ENABLE BCD=FALSE",
                            "ENABLE INTEGERS=FALSE",
                            "LIST SYNONYMS=NONE",
                            "ROWSET SIZE=20",
                            "BLOBS TO CACHE=6144",
                            "BLOB SIZE=8192",
                            "USER NAME=COMPRADOR",
                            QString("PASSWORD=") + plant::userPassword()};
    // A server takes the driver's name; the file takes the ERP's extension.
    if (plant->postgres())
        expected << "DRIVER NAME=POSTGRESQL";
    else
        expected << "SQLITE EXTENSION=" + TDataModule_Library::erpExtensionPath()
                 << "SQLITE EXTENSION ENTRY=sqlite3_vexal_erpdb_init";
    // These three come after the backend's own entries, giving 20 + 1 + 3 = 24 on a server and 20
    // + 2 + 3 = 25 on the file. DEFAULT COMPANY has to stay last, because SelfConnection drops the
    // last entry to put its own value there.
    expected << "LOGON FUNCTION=logon"
             << "SCHEMAS=VEXAL,VEXAL_PEC,VEXAL_FIS,VEXAL_FIN"
             << "DEFAULT COMPANY=1";
    EXPECT_EQ(TDataModule_Library::builtInParams(), expected);
    // With the settings cleared the keys must remain with empty values; contains compares whole
    // entries, so "SERVER NAME=" does not match one that still has a server.
    plant::Plant::clearSettings();
    const QStringList bare = TDataModule_Library::builtInParams();
    EXPECT_TRUE(bare.contains("SERVER NAME="));
    EXPECT_TRUE(bare.contains("USER NAME="));
    EXPECT_TRUE(bare.contains("PASSWORD="));
}

struct CompanyCase {
    const char *defaultCompany;  // nullptr: the parameter is missing
    qint32 expected;
};

// Named by its case in the test output, not as raw bytes.
inline void PrintTo(const CompanyCase &c, std::ostream *os)
{
    *os << (c.defaultCompany ? c.defaultCompany : "(missing)");
}

// Each case runs the module's own connection with a different DEFAULT COMPANY, the rest of the
// built-in parameters being unchanged.
class SelfConnection : public test_backend::OnBackendsWithCases<DataModuleFixture, CompanyCase> {};

TEST_P(SelfConnection, RunsRoleNlsAndDefaultCompany)
{
    // The host's handle has to go first; with it still adopted, the query below would run on the
    // host's connection and never use these parameters.
    releaseHost();
    plant->exportSettings();
    QStringList params = TDataModule_Library::builtInParams();
    // Takes off DEFAULT COMPANY=1, the last built-in entry, so that the nullptr case really runs
    // without the parameter.
    params.removeLast();
    if (GetParam().defaultCompany)
        params << QString("DEFAULT COMPANY=") + GetParam().defaultCompany;
    dm->Database1.setParams(params);

    const QVariant company = EmpresaAtual();  // the first query connects
    EXPECT_TRUE(dm->Database1.connected());
    EXPECT_FALSE(dm->Database1.isAdopted());
    EXPECT_EQ(company.typeId(), QMetaType::Int);
    EXPECT_EQ(company.toInt(), GetParam().expected);
    EXPECT_EQ(
        moduleScalar("select vexal.pkg_vexal.papel_habilitado('VEXAL_USER') R from dual").toInt(),
        1);
    EXPECT_FALSE(
        moduleScalar("select vexal.pkg_vexal.get_nls_parameter('NLS_DATE_FORMAT') R from dual")
            .isNull());
}

// "3,0" must be read as 3, while text that is no number, an empty value and a missing parameter
// all fall back to company 1.
VEXAL_CASES_ON_BOTH_BACKENDS(DefaultCompany, SelfConnection,
                             testing::Values(CompanyCase{"1", 1}, CompanyCase{"3", 3},
                                             CompanyCase{"3,0", 3}, CompanyCase{"abc", 1},
                                             CompanyCase{"", 1}, CompanyCase{nullptr, 1}));

TEST_P(DataModuleTest, AFailingAfterConnectStepFailsTheQueryAndLeavesNoConnection)
{
    releaseHost();
    plant->exportSettings();
    // Set after exportSettings, so that call cannot replace the wrong password.
    setenv("VEXAL_ROLE_PASSWORD", "WRONG-ROLE-PASSWORD-123", 1);
    dm->Database1.setParams(TDataModule_Library::builtInParams());
    try {
        EmpresaAtual();
        FAIL() << "connected";
    } catch (const engine::DatabaseError &e) {
        const std::string what = e.what();
        // The message has to name the role that could not be enabled but must not carry the
        // password.
        EXPECT_NE(what.find("VEXAL_USER"), std::string::npos) << what;
        EXPECT_EQ(what.find("WRONG-ROLE-PASSWORD-123"), std::string::npos) << what;
    }
    // The connection must be closed again after the failed step; otherwise the second attempt
    // below would find it open and skip the role altogether.
    EXPECT_FALSE(dm->Database1.connected());

    // The parameters are not set again, yet the error changes, so the role password is taken from
    // the environment at each connection attempt.
    unsetenv("VEXAL_ROLE_PASSWORD");
    try {
        EmpresaAtual();
        FAIL() << "connected";
    } catch (const engine::DatabaseError &e) {
        EXPECT_NE(std::string(e.what()).find("VEXAL_ROLE_PASSWORD is empty"), std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_P(DataModuleTest, SetEmpresaMakesTheCompanyCurrent)
{
    EXPECT_EQ(EmpresaAtual().toInt(), plant::userDefaultCompany);
    dm->SetEmpresa(3);
    EXPECT_EQ(EmpresaAtual().toInt(), 3);
    // The host sees company 3 too, because the module runs on the host's own session and the
    // current company belongs to that session.
    EXPECT_EQ(host->scalar("select VEXAL.PKG_VEXAL.Get_Empresa E from dual").toInt(), 3);
}

// The grid translations beside the host's executable, at the data module's creation.
class LocalizerAtCreation : public DataModuleTest {
protected:
    // Renames the fixture's database first, since that module is still alive and the new one
    // registers "Data_Base" in the same default session.
    std::unique_ptr<TDataModule_Library> create(const QString &folder)
    {
        dm->Database1.setDatabaseName("Data_Base_old");
        return std::make_unique<TDataModule_Library>(*app, folder);
    }
    QTemporaryDir folder;
};

VEXAL_ON_BOTH_BACKENDS(LocalizerAtCreation);

TEST_P(LocalizerAtCreation, FileWithTwoLanguagesSelectsTheSecond)
{
    QFile f(folder.filePath("traducaodevexpress.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[English]\nGridNoDataInfo=<No data>\n[Portugues]\nGridNoDataInfo=<Sem dados>\n");
    // Closing flushes the text to disk before the module reads it during its creation.
    f.close();
    auto other = create(folder.path());
    EXPECT_TRUE(other->cxLocalizer->active());
    // The index counts from zero, so 1 is the second section, [Portugues].
    EXPECT_EQ(other->cxLocalizer->languageIndex(), 1);
    EXPECT_EQ(toolkit::GridLocalizer::current(), other->cxLocalizer);
    EXPECT_EQ(other->cxLocalizer->text("GridNoDataInfo", "x"), "<Sem dados>");
    EXPECT_TRUE(boxes.empty());
}

// A missing file is a normal case: the localizer stays inactive and no box is shown, unlike a file
// that exists but cannot be read.
TEST_P(LocalizerAtCreation, NoFileKeepsTheBuiltInTexts)
{
    auto other = create(folder.path());
    EXPECT_FALSE(other->cxLocalizer->active());
    EXPECT_TRUE(other->cxLocalizer->languages().isEmpty());
    EXPECT_TRUE(boxes.empty());
}

TEST_P(LocalizerAtCreation, AnUnreadableFileIsReportedAndTheModuleIsCreatedAnyway)
{
    // A directory with the file's name exists but cannot be opened as a file. Unlike permission
    // bits, this also fails for a superuser.
    ASSERT_TRUE(QDir(folder.path()).mkdir("traducaodevexpress.ini"));
    auto other = create(folder.path());
    // An assertion that stops the test, because the next lines index boxes[0].
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].type, toolkit::MsgDlgType::Error);
    EXPECT_TRUE(boxes[0].text.contains("traducaodevexpress.ini")) << boxes[0].text.toStdString();
    EXPECT_FALSE(other->cxLocalizer->active());
    EXPECT_EQ(engine::Session::defaultSession().findDatabase("Data_Base"), &other->Database1);
}

}  // namespace
