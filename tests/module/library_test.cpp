// The real plug-in, loaded with dlopen and called through its exports as the host does. What
// happens inside is observed from outside: the objects the module hangs under the host's
// QApplication, the database component it registers in the engine's default session.

#include "elf_exports.h"
#include "plant_fixture.h"

#include <vexal/module_api.h>

#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <stdexcept>

namespace {

// Owns one dlopen reference to the plug-in and the three entry points found in it. The function
// pointers are valid just until unload, so nothing may be called through them afterwards.
class Module {
public:
    Module()
    {
        // RTLD_NOW makes an unresolved symbol fail here rather than in the middle of a call, and
        // RTLD_LOCAL keeps the plug-in's symbols from serving libraries loaded later.
        m_handle = dlopen(VEXAL_MODULE_FILE, RTLD_NOW | RTLD_LOCAL);
        if (!m_handle)
            throw std::runtime_error(dlerror());
        m_dbSync = reinterpret_cast<VexalDBSyncProc>(dlsym(m_handle, "DBSync"));
        m_open = reinterpret_cast<VexalExFAlcadaCompraDiariaProc>(
            dlsym(m_handle, "Ex_F_AlcadaCompraDiaria"));
        m_exit = reinterpret_cast<VexalLibExitProc>(dlsym(m_handle, "LibExit"));
    }
    ~Module() { unload(); }
    void unload()
    {
        if (m_handle)
            dlclose(m_handle);
        // Clearing the handle lets the destructor run after an explicit unload without closing
        // twice.
        m_handle = nullptr;
    }
    void DBSync(void *handle) { m_dbSync(nullptr, handle, nullptr); }
    void Ex_F_AlcadaCompraDiaria(unsigned int modal) { m_open(nullptr, modal, nullptr); }
    void LibExit() { m_exit(); }

    static bool resident()
    {
        // RTLD_NOLOAD gives a handle just if the library is already in the process. A successful
        // call still adds a reference, so it must be closed again or the probe itself would keep
        // the module loaded.
        void *h = dlopen(VEXAL_MODULE_FILE, RTLD_NOW | RTLD_NOLOAD);
        if (h)
            dlclose(h);
        return h != nullptr;
    }

private:
    void *m_handle = nullptr;
    VexalDBSyncProc m_dbSync = nullptr;
    VexalExFAlcadaCompraDiariaProc m_open = nullptr;
    VexalLibExitProc m_exit = nullptr;
};

// A copy that does not point into the module's constant data, which goes with dlclose.
QString owned(const QString &s) { return QString(s.constData(), s.size()); }

// Returns null when no module is loaded, or once its application object is gone; TearDown uses
// this to check that unloading left nothing behind.
QObject *moduleApplication()
{
    return plant::app().findChild<QObject *>("vexal_alcada", Qt::FindDirectChildrenOnly);
}

// Reads the list through a Qt property, so the test needs none of the module's own types. The
// order is the module's, which the creation tests compare; without an application the list is
// empty.
QList<QObject *> components()
{
    QList<QObject *> out;
    if (QObject *a = moduleApplication())
        for (const QVariant &v : a->property("components").toList())
            out << v.value<QObject *>();
    return out;
}

QStringList names(const QList<QObject *> &objects)
{
    QStringList out;
    for (QObject *o : objects)
        out << owned(o->objectName());
    return out;
}

// The engine's default session is shared by test and plug-in, so the module's database can be
// found by name from outside.
engine::Database *moduleDatabase()
{
    return engine::Session::defaultSession().findDatabase("Data_Base");
}

// Gives -1 when there is no application or dispatcher, a value no test expects as a language.
int language()
{
    QObject *a = moduleApplication();
    QObject *d = a ? a->findChild<QObject *>("siLangDispatcher_Main") : nullptr;
    return d ? d->property("activeLanguage").toInt() : -1;
}

// Needs a loaded module, as the application is used without a null check.
bool handlerInstalled() { return moduleApplication()->property("hasExceptionHandler").toBool(); }

// Searches all widgets, hidden ones included, so a screen that was closed but not freed is still
// counted.
QList<QWidget *> screens()
{
    QList<QWidget *> out;
    for (QWidget *w : QApplication::allWidgets())
        if (w->objectName() == "F_AlcadaCompraDiaria")
            out << w;
    return out;
}

// The order objects are destroyed in.
class DestroyLog {
public:
    // The name is copied now, because destroyed is emitted late in the object's destruction and
    // the log is read after the module's data is gone. The slot writes into this log, so the log
    // must outlive the objects it watches.
    void watch(const QList<QObject *> &objects)
    {
        for (QObject *o : objects)
            QObject::connect(o, &QObject::destroyed,
                             [this, n = owned(o->objectName())] { order << n; });
    }
    QStringList order;
};

// Starts every test with the plug-in absent and ends by proving that it left the process. Tests
// choose when to load, since some must export settings or change global formats first.
class LibraryFixture : public test_backend::Fixture {
protected:
    void SetUp() override
    {
        test_backend::skipWithoutServer(backend());
        if (IsSkipped())
            return;
        plant = std::make_unique<plant::Plant>(backend());
        plant::app();
        plant::Plant::clearSettings();
        // A copy still resident would keep its old static state, and load would then test a used
        // module rather than a fresh one.
        ASSERT_FALSE(Module::resident());
    }
    void TearDown() override
    {
        if (!plant)
            return;
        // The module goes first, while the host connection it may have borrowed is still open; the
        // checks below are meaningful just after this.
        module.reset();
        EXPECT_FALSE(Module::resident()) << "dlclose must really unload the module";
        EXPECT_EQ(moduleApplication(), nullptr);
        EXPECT_EQ(moduleDatabase(), nullptr);
        plant::Plant::clearSettings();
    }
    void load() { module = std::make_unique<Module>(); }
    // Opened on first use, so tests of the module's own connection run without any host
    // connection.
    plant::HostConnection &host()
    {
        if (!m_host)
            m_host = std::make_unique<plant::HostConnection>(*plant);
        return *m_host;
    }

    // Members are destroyed in reverse order, so module goes before m_host, and m_host before the
    // plant it was made from.
    std::unique_ptr<plant::Plant> plant;
    std::unique_ptr<plant::HostConnection> m_host;
    std::unique_ptr<Module> module;
};

class LibraryTest : public test_backend::OnBackends<LibraryFixture> {};
VEXAL_ON_BOTH_BACKENDS(LibraryTest);

// In creation order, which the load test compares directly.
const QStringList instances = {
    "F_PesquisaGlobal", "F_PesquisaGlobal2", "F_PesquisaGlobal5", "F_PesquisaGlobal5Report",
    "F_Erro",           "DataModule_Library"};

TEST_P(LibraryTest, ExportsExactlyTheThreeEntries)
{
    // The helper returns sorted names, so this list must be alphabetical; one extra exported
    // symbol makes it fail.
    EXPECT_EQ(definedDynamicSymbols(VEXAL_MODULE_FILE),
              QStringList({"DBSync", "Ex_F_AlcadaCompraDiaria", "LibExit"}));
}

TEST_P(LibraryTest, LoadCreatesTheSharedInstancesInOrderHiddenAndUnconnected)
{
    // A different format is set first, so the later check shows that loading really changed it.
    engine::formatSettings().shortDateFormat = "yyyy-mm-dd";
    plant->exportSettings();
    load();
    ASSERT_NE(moduleApplication(), nullptr);
    EXPECT_EQ(names(components()), instances);
    for (QObject *c : components()) {
        if (auto *w = qobject_cast<QWidget *>(c)) {
            EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
        }
    }
    EXPECT_EQ(engine::formatSettings().shortDateFormat, "dd/mm/yyyy");
    // Loading does not install the handler; DBSync does.
    EXPECT_FALSE(handlerInstalled());
    EXPECT_EQ(language(), 1);
    engine::Database *db = moduleDatabase();
    ASSERT_NE(db, nullptr);
    EXPECT_FALSE(db->connected());
    // The BDE's 21 and the ERP database's log-on and schemas; the file adds its extension and
    // entry, a server its driver's name.
    ASSERT_EQ(db->params().size(), postgres() ? 24 : 25);
    // On the file backend the key is absent, and an absent key reads as an empty string.
    EXPECT_EQ(db->paramValue("DRIVER NAME"), postgres() ? "POSTGRESQL" : "");
    EXPECT_EQ(db->paramValue("LOGON FUNCTION"), "logon");
    EXPECT_EQ(db->params().first(), "SERVER NAME=" + plant->server());
    EXPECT_EQ(db->paramValue("USER NAME"), plant::userName());
    EXPECT_EQ(db->params().last(), "DEFAULT COMPANY=1");
    module->LibExit();
}

TEST_P(LibraryTest, LibExitFreesInItsOrderAndTheReportSearchStaysUntilUnload)
{
    load();
    DestroyLog log;
    // The watch has to start before LibExit, which already destroys five of the six instances.
    log.watch(components());
    QPointer<QObject> application = moduleApplication();
    // The capture runs until after the unload, so it proves that the normal order of LibExit and
    // then unload prints nothing.
    testing::internal::CaptureStderr();
    module->LibExit();
    EXPECT_EQ(log.order, QStringList({"F_PesquisaGlobal", "F_PesquisaGlobal2", "F_PesquisaGlobal5",
                                      "F_Erro", "DataModule_Library"}));
    EXPECT_EQ(names(components()), QStringList({"F_PesquisaGlobal5Report"}));
    // The application object outlives LibExit, marked as finalized, because it still owns the
    // report search; both go at the unload.
    EXPECT_TRUE(application->property("finalized").toBool());
    EXPECT_EQ(moduleDatabase(), nullptr);
    module.reset();
    EXPECT_EQ(log.order.last(), "F_PesquisaGlobal5Report");
    EXPECT_TRUE(application.isNull());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_P(LibraryTest, CallsAfterLibExitAreRefusedWithAClearMessage)
{
    load();
    module->LibExit();
    // Each call is stored as a function so that one loop can check them all; the name forms the
    // start of the expected message.
    const std::vector<std::pair<const char *, std::function<void()>>> calls = {
        {"DBSync", [&] { module->DBSync(host().handle()); }},
        {"Ex_F_AlcadaCompraDiaria", [&] { module->Ex_F_AlcadaCompraDiaria(0); }},
        {"LibExit", [&] { module->LibExit(); }}};
    for (const auto &[name, call] : calls) {
        try {
            call();
            ADD_FAILURE() << name << " was accepted";
        } catch (const std::runtime_error &e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string(name) +
                          " refused: LibExit already finished the module; unload it "
                          "and load it again to use it");
        }
    }
    EXPECT_EQ(host().sessionRowCount(), 0);
    EXPECT_TRUE(screens().isEmpty());
}

TEST_P(LibraryTest, UnloadingWithoutLibExitIsReportedAndReleasesEverything)
{
    load();
    module->DBSync(host().handle());
    module->Ex_F_AlcadaCompraDiaria(0);
    DestroyLog log;
    // Started after the screen was opened, so the log also covers the screen, which is expected
    // beside the six shared instances.
    log.watch(components());
    testing::internal::CaptureStderr();
    module.reset();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("unloaded without LibExit; releasing what is left"), std::string::npos)
        << err;
    QStringList expected = instances;
    expected << "F_AlcadaCompraDiaria";
    QStringList destroyed = log.order;
    // Both lists are sorted because just the set of freed objects is checked here, not their
    // order.
    destroyed.sort();
    expected.sort();
    EXPECT_EQ(destroyed, expected);
    EXPECT_TRUE(screens().isEmpty());
    // The host's connection was only lent.
    EXPECT_EQ(host().scalar("select VEXAL.PKG_VEXAL.Get_Empresa E from dual").toInt(),
              plant::userDefaultCompany);
}

struct SyncCase {
    const char *name;
    std::vector<std::pair<QString, QString>> rows;  // in n_value order
    int language;
};

void PrintTo(const SyncCase &c, std::ostream *os) { *os << c.name; }

// Each case writes its rows to the host's session, runs DBSync once and checks what the module
// made of them.
class DBSyncTest : public test_backend::OnBackendsWithCases<LibraryFixture, SyncCase> {};

TEST_P(DBSyncTest, AdoptsReadsAndDeletesTheRowsAndSetsTheLanguage)
{
    load();
    int n = 0;
    QStringList expected;
    for (const auto &[name, value] : GetParam().rows) {
        // Numbers start at 1 and follow the order of the rows, which is the order the parameters
        // must come back in.
        host().writeRow(name, ++n, value);
        expected << name + "=" + value;
    }
    module->DBSync(host().handle());
    engine::Database *db = moduleDatabase();
    ASSERT_NE(db, nullptr);
    EXPECT_TRUE(db->isAdopted());
    EXPECT_EQ(db->handle(), host().handle());
    // The rows replace the built-in parameters instead of adding to them: the Spanish case leaves
    // just its two entries, and NoRows leaves an empty list.
    EXPECT_EQ(db->params(), expected);
    EXPECT_EQ(language(), GetParam().language);
    // The rows are used up by the call, so a later DBSync does not read them again.
    EXPECT_EQ(host().sessionRowCount(), 0);
    EXPECT_TRUE(handlerInstalled());
    module->LibExit();
}

// " 3 " shows that blanks around the number are ignored. Text, an empty value, 9 and a missing row
// all give language 1.
VEXAL_CASES_ON_BOTH_BACKENDS(
    Rows, DBSyncTest,
    testing::Values(SyncCase{"NoRows", {}, 1},
                    SyncCase{"Spanish", {{"SERVER NAME", "/srv/plant->db"}, {"LANGUAGE", "2"}}, 2},
                    SyncCase{"English", {{"LANGUAGE", " 3 "}}, 3},
                    SyncCase{"NotANumber", {{"LANGUAGE", "Espanhol"}}, 1},
                    SyncCase{"Empty", {{"LANGUAGE", ""}, {"USER NAME", "COMPRADOR"}}, 1},
                    SyncCase{"OutOfRange", {{"LANGUAGE", "9"}}, 1}),
    [](const testing::TestParamInfo<SyncCase> &i) { return std::string(i.param.name); });

TEST_P(LibraryTest, AHandleOfAnotherSessionIsRefusedWithThePlatformsMessage)
{
    load();
    const QStringList builtIn = moduleDatabase()->params();
    // Handles belong to an engine session; this one is not the default session, where the module's
    // database is registered.
    engine::Session other;
    plant::HostConnection foreign(*plant, other, "Foreign");
    foreign.writeRow("LANGUAGE", 1, "3");
    try {
        module->DBSync(foreign.handle());
        ADD_FAILURE() << "adopted";
    } catch (const engine::DatabaseError &e) {
        EXPECT_STREQ(e.what(), "Database handle owned by a different session");
    }
    EXPECT_TRUE(handlerInstalled()) << "installed before the adoption failed";
    EXPECT_FALSE(moduleDatabase()->connected());
    // Adoption comes before the rows are read, so a refused handle leaves parameters and language
    // alone, and the foreign row is still there below.
    EXPECT_EQ(moduleDatabase()->params(), builtIn);
    EXPECT_EQ(language(), 1);
    EXPECT_EQ(foreign.sessionRowCount(), 1);

    // The refusal must not spoil the module: a handle of the right session is accepted afterwards.
    host().writeRow("LANGUAGE", 1, "2");
    module->DBSync(host().handle());
    EXPECT_EQ(language(), 2);
    module->LibExit();
}

TEST_P(LibraryTest, AFailureReadingTheRowsLeavesTheHandleAdoptedAndTheRestAsItWas)
{
    load();
    host().writeRow("LANGUAGE", 1, "2");
    // A first, successful call sets the state that the failing second call must leave in place.
    module->DBSync(host().handle());
    engine::Query drop;
    // Runs through the host's own alias, so the table disappears in the very session whose handle
    // the module reads.
    drop.setDatabaseName(host().alias());
    // On the server the session's rows are a view over a table of each connection's own.
    drop.sql().add(postgres() ? "drop view vexal.vexal_session" : "drop table vexal.vexal_session");
    drop.execSQL();
    EXPECT_THROW(module->DBSync(host().handle()), engine::DatabaseError);
    EXPECT_TRUE(moduleDatabase()->isAdopted());
    // The parameters are replaced after a successful read, so the values of the first call
    // survive.
    EXPECT_EQ(moduleDatabase()->params(), QStringList({"LANGUAGE=2"}));
    EXPECT_EQ(language(), 2);
    module->LibExit();
}

TEST_P(LibraryTest, ASecondDBSyncClosesTheQueriesOfAFreeStandingScreen)
{
    load();
    module->DBSync(host().handle());
    module->Ex_F_AlcadaCompraDiaria(0);
    ASSERT_EQ(screens().size(), 1);
    QWidget *screen = screens().first();
    EXPECT_TRUE(screen->isVisible());
    EXPECT_EQ(screen->windowTitle(), QString::fromUtf8("Alçada Compra Diária"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    engine::Query screenQuery;  // stands for the screen's company list
    screenQuery.sql().add("select CODIGO_EMPRESA from VEXAL_FIS.EMPRESA");
    screenQuery.open();
    // Adopting a handle again, even the same one, closes the queries open on the module's
    // database, but the window itself stays up.
    module->DBSync(host().handle());
    EXPECT_FALSE(screenQuery.active());
    EXPECT_TRUE(screen->isVisible());

    // One free-standing screen at a time: a second call brings it forward.
    module->Ex_F_AlcadaCompraDiaria(0);
    EXPECT_EQ(screens(), QList<QWidget *>{screen});
    // Closed, it only hides and stays until unload.
    screen->close();
    // Tracks the widget without owning it: it must survive LibExit and become null at the unload.
    QPointer<QWidget> watch = screen;
    module->LibExit();
    EXPECT_FALSE(watch.isNull());
    module.reset();
    EXPECT_TRUE(watch.isNull());
}

// The value passed to the export, and whether the screen should open modally for it.
struct ModalCase {
    unsigned int value;
    bool modal;
};

void PrintTo(const ModalCase &c, std::ostream *os) { *os << "Modal=" << c.value; }

class ModalByte : public test_backend::OnBackendsWithCases<LibraryFixture, ModalCase> {};

TEST_P(ModalByte, OnlyTheLowestByteCounts)
{
    load();
    module->DBSync(host().handle());
    bool sawModal = false;
    // Registered just for modal cases, where the call would otherwise wait for someone to close
    // the screen.
    if (GetParam().modal)
        plant::whenModalShown([&](QWidget *w) {
            sawModal = w->objectName() == "F_AlcadaCompraDiaria";
            w->close();
        });
    module->Ex_F_AlcadaCompraDiaria(GetParam().value);
    if (GetParam().modal) {
        EXPECT_TRUE(sawModal);
        EXPECT_TRUE(screens().isEmpty()) << "a modal screen is freed at the end of the call";
    } else {
        ASSERT_EQ(screens().size(), 1);
        EXPECT_TRUE(screens().first()->isVisible());
        EXPECT_FALSE(screens().first()->isModal());
    }
    module->LibExit();
}

// 256 is 0x100 and 0xFF00 also ends in a zero byte, so both open free-standing. 0x101 ends in 01
// and 0xFFFFFFFF in FF, so both are modal: any nonzero low byte counts.
VEXAL_CASES_ON_BOTH_BACKENDS(Values, ModalByte,
                         testing::Values(ModalCase{1, true}, ModalCase{256, false},
                                         ModalCase{0x101, true}, ModalCase{0xFF00, false},
                                         ModalCase{0, false}, ModalCase{0xFFFFFFFF, true}));

TEST_P(LibraryTest, AScreenBeforeAnyDBSyncConnectsByItself)
{
    // Exported before loading, because the module builds its connection parameters while it is
    // being loaded.
    plant->exportSettings();
    load();
    bool shown = false;
    plant::whenModalShown([&](QWidget *w) {
        shown = true;
        w->close();
    });
    module->Ex_F_AlcadaCompraDiaria(1);
    EXPECT_TRUE(shown);
    engine::Database *db = moduleDatabase();
    ASSERT_TRUE(db->connected());
    // Connected but not adopted means that the module logged on by itself, with no host handle
    // involved.
    EXPECT_FALSE(db->isAdopted());
    engine::Query q;
    // Asks in one row for the effects of the three steps that follow a log-on: company, role and
    // national language settings.
    q.sql().add(
        "select VEXAL.PKG_VEXAL.Get_Empresa E, vexal.pkg_vexal.papel_habilitado('VEXAL_USER') R,");
    q.sql().add(" vexal.pkg_vexal.get_nls_parameter('NLS_DATE_FORMAT') N from dual");
    q.open();
    EXPECT_EQ(q.fieldByName("E").asInteger(), 1) << "DEFAULT COMPANY, not the user's own";
    EXPECT_EQ(q.fieldByName("R").asInteger(), 1);
    EXPECT_FALSE(q.fieldByName("N").isNull());
    q.close();
    module->LibExit();
}

TEST_P(LibraryTest, AFailingSelfConnectionReachesTheHostAndNoScreenIsShown)
{
    plant->exportSettings("not-the-password");
    load();
    try {
        // No modal callback is registered, because the log-on must fail before any window appears.
        module->Ex_F_AlcadaCompraDiaria(1);
        ADD_FAILURE() << "opened";
    } catch (const engine::DatabaseError &e) {
        const std::string what = e.what();
        // The exception crosses the plug-in boundary with its type intact, and the text gives the
        // reason without the password.
        EXPECT_NE(what.find("logon denied"), std::string::npos) << what;
        EXPECT_EQ(what.find("not-the-password"), std::string::npos) << what;
    }
    EXPECT_TRUE(screens().isEmpty());
    // Looks at every top-level window, not just the screen, so a visible error dialog or main
    // window would fail too.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    }
    EXPECT_FALSE(moduleDatabase()->connected());
    module->LibExit();
}

TEST_P(LibraryTest, LoadedAndUnloadedAHundredTimes)
{
    qsizetype widgetsBefore = 0;
    qsizetype childrenBefore = 0;
    // The first cycle leaves what Qt creates once per process (style, gesture manager).
    for (int i = -1; i < 100; ++i) {
        // The baseline is taken after the warm-up cycle at i = -1, which also opened the host
        // connection that all cycles share.
        if (i == 0) {
            widgetsBefore = QApplication::allWidgets().size();
            childrenBefore = plant::app().children().size();
        }
        load();
        // Adding 3 keeps the remainder from being negative at i = -1. The languages run 3, 1, 2, 3
        // and so on, so a value left over from the previous cycle would be noticed.
        host().writeRow("LANGUAGE", 1, QString::number(1 + (i + 3) % 3));
        module->DBSync(host().handle());
        ASSERT_EQ(language(), 1 + (i + 3) % 3);
        module->Ex_F_AlcadaCompraDiaria(0);
        module->LibExit();
        module.reset();
        // Stops at the first cycle that stays resident, since later loads would merely reuse that
        // copy.
        ASSERT_FALSE(Module::resident()) << "cycle " << i;
    }
    // Equal counts after a hundred cycles show that no widget or child of the host's application
    // is left behind.
    EXPECT_EQ(QApplication::allWidgets().size(), widgetsBefore);
    EXPECT_EQ(plant::app().children().size(), childrenBefore);
}

}  // namespace
