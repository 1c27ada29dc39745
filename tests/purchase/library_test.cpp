// The real plug-in, loaded with dlopen and called through its exports as the host does; the
// screen is reached as a user reaches it, through its widgets, and the clocks are set by the
// test: the computer's by holding the process's wall clock, the server's by a database file
// system that reports its time with an offset.

#include "plant_fixture.h"

#include <erpdb/plant.h>
#include <vexal/module_api.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sqlite3.h>
#include <sys/time.h>
#include <time.h>

#include <atomic>
#include <stdexcept>

// The wall clock of the whole process, held still while a test asks for it. The executable's
// definitions come before the C library's for every library the process loads.
namespace {
// Puts the two clocks that the module compares under a test's control: gettimeofday and
// clock_gettime are replaced for the process, and a copy of SQLite's file system adds an offset to
// the time it reports. LibraryFixture registers that file system, opens the host's connection,
// then loads the library and hands it the connection through DBSync; teardown goes the other way.
// The tests know the library's windows just by object name, because dlopen brings no C++ types
// with it. A modal call blocks until its window closes, so whatever must happen inside it is
// queued with whenModalShown before the call.
std::atomic<bool> g_held{false};
// Whole seconds since the epoch, read only while g_held is true. Tests store it before they set
// g_held, so a thread that sees the flag never gets a stale time.
std::atomic<long long> g_heldSeconds{0};

// Finds the definition that comes after the executable's own; a plain call by name would come back
// to the replacement and recurse without end.
template <class F>
F realFunction(const char *name)
{
    // The static is one per signature F, not one per name. The two callers differ in signature and
    // so keep separate pointers; a further function sharing one of these signatures would get the
    // address already stored for it.
    static void *f = dlsym(RTLD_NEXT, name);
    return reinterpret_cast<F>(f);
}
}  // namespace

extern "C" __attribute__((visibility("default"))) int gettimeofday(struct timeval *__restrict tv,
                                                                   void *__restrict tz) noexcept
{
    // The microseconds are zero so that held time is an exact second, which the cases on the three
    // hour limit depend on.
    if (g_held) {
        tv->tv_sec = time_t(g_heldSeconds.load());
        tv->tv_usec = 0;
        return 0;
    }
    return realFunction<int (*)(struct timeval *, void *)>("gettimeofday")(tv, tz);
}

extern "C" __attribute__((visibility("default"))) int clock_gettime(clockid_t clock,
                                                                    struct timespec *tp) noexcept
{
    // Only the wall clocks are held. The monotonic clock keeps running, because QElapsedTimer and
    // Qt's timers use it and waitFor() would otherwise never time out.
    if (g_held && (clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE)) {
        tp->tv_sec = time_t(g_heldSeconds.load());
        tp->tv_nsec = 0;
        return 0;
    }
    return realFunction<int (*)(clockid_t, struct timespec *)>("clock_gettime")(clock, tp);
}

namespace {

// SQLite's default file system with the server's clock moved by an offset.
std::atomic<long long> g_serverOffsetMs{0};
// SQLite's original default, filled in by the first call of serverClockVfs() and needed by
// serverTime() and by TearDown.
sqlite3_vfs *g_realVfs = nullptr;

int serverTime(sqlite3_vfs *, sqlite3_int64 *now)
{
    // SQLite counts this time in milliseconds, so the offset is added as it is. The original file
    // system reads the process's wall clock, so with that clock held the server differs from the
    // computer by exactly the offset.
    const int rc = g_realVfs->xCurrentTimeInt64(g_realVfs, now);
    *now += g_serverOffsetMs.load();
    return rc;
}

// SQLite keeps the pointer it is given, so the object is static and outlives each registration.
// The first call has to come before the registration, while the default that
// sqlite3_vfs_find(nullptr) returns is still the original.
sqlite3_vfs *serverClockVfs()
{
    static sqlite3_vfs vfs = [] {
        g_realVfs = sqlite3_vfs_find(nullptr);
        // A copy keeps the original's file operations, sizes and version, so databases are read
        // and written as usual and just the name and the clock differ.
        sqlite3_vfs v = *g_realVfs;
        v.zName = "server_clock";
        v.xCurrentTimeInt64 = serverTime;
        // SQLite prefers xCurrentTimeInt64 where the version offers it; clearing the older call
        // leaves no unshifted clock in the copy.
        v.xCurrentTime = nullptr;
        return v;
    }();
    return &vfs;
}

// Owns the loaded library for the length of one test. RTLD_LOCAL keeps its symbols out of the
// global scope, so the tests reach it through the three pointers taken with dlsym.
class Module {
public:
    Module()
    {
        m_handle = dlopen(VEXAL_MODULE_FILE, RTLD_NOW | RTLD_LOCAL);
        if (!m_handle)
            throw std::runtime_error(dlerror());
        m_dbSync = reinterpret_cast<VexalDBSyncProc>(dlsym(m_handle, "DBSync"));
        m_open = reinterpret_cast<VexalExFAlcadaCompraDiariaProc>(
            dlsym(m_handle, "Ex_F_AlcadaCompraDiaria"));
        m_exit = reinterpret_cast<VexalLibExitProc>(dlsym(m_handle, "LibExit"));
    }
    ~Module()
    {
        // LibExit has to run while the library's code is still mapped, so it comes before dlclose.
        m_exit();
        dlclose(m_handle);
    }
    void DBSync(void *handle) { m_dbSync(nullptr, handle, nullptr); }
    void Ex_F_AlcadaCompraDiaria(unsigned int modal) { m_open(nullptr, modal, nullptr); }

private:
    void *m_handle = nullptr;
    VexalDBSyncProc m_dbSync = nullptr;
    VexalExFAlcadaCompraDiariaProc m_open = nullptr;
    VexalLibExitProc m_exit = nullptr;
};

// Hidden widgets are found too, so a screen that was closed but not deleted still counts. The
// order is not defined, which is why tests check the size before taking the first.
QList<QWidget *> screens()
{
    QList<QWidget *> out;
    for (QWidget *w : QApplication::allWidgets())
        if (w->objectName() == "F_AlcadaCompraDiaria")
            out << w;
    return out;
}

// Tests the condition before the time, so a condition that already holds returns true at once
// without running events. Otherwise events are processed in steps of 5 ms until it holds or `ms`
// has passed.
bool waitFor(const std::function<bool()> &cond, int ms = 3000)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms)
            return false;
        QTest::qWait(5);
    }
    return true;
}

class LibraryFixture : public test_backend::Fixture {
protected:
    void SetUp() override
    {
        // A skip raised inside a helper returns from the helper alone, so SetUp has to look at
        // IsSkipped() itself before it builds anything.
        test_backend::skipWithoutServer(backend());
        if (IsSkipped())
            return;
        plant = std::make_unique<plant::Plant>(backend());
        plant::app();
        plant::Plant::clearSettings();
        // The 1 makes it the default. SQLite binds a file system to a connection when it opens, so
        // this comes before the host's connection is made.
        sqlite3_vfs_register(serverClockVfs(), 1);
        host = std::make_unique<plant::HostConnection>(*plant);
        module = std::make_unique<Module>();
        module->DBSync(host->handle());
    }
    void TearDown() override
    {
        g_held = false;
        g_serverOffsetMs = 0;
        // A test that failed midway can leave a modal window up. They are hidden one at a time, as
        // hiding one may bring the one beneath it to the top.
        while (QWidget *w = QApplication::activeModalWidget()) {
            w->hide();
            QApplication::processEvents();
        }
        // The library goes before the connection it was given, so LibExit still finds that
        // connection alive.
        module.reset();
        host.reset();
        // TearDown also runs after a skipped SetUp. The argument is evaluated first, so g_realVfs
        // is set by the time the next line uses it.
        sqlite3_vfs_unregister(serverClockVfs());
        sqlite3_vfs_register(g_realVfs, 1);
    }
    // Runs on the plant directly, where a table is written vexal_pec__name; queries through the
    // host write vexal_pec.name. An exception becomes a nonfatal failure and the test goes on.
    void raw(const std::string &sql)
    {
        try {
            plant->exec(sql);
        } catch (const std::exception &e) {
            ADD_FAILURE() << e.what();
        }
    }

    std::unique_ptr<plant::Plant> plant;
    std::unique_ptr<plant::HostConnection> host;
    std::unique_ptr<Module> module;
};

class LibraryTest : public test_backend::OnBackends<LibraryFixture> {};
VEXAL_ON_BOTH_BACKENDS(LibraryTest);

// A negative serverAheadMs puts the server behind the computer; `opens` says whether the screen or
// the warning is expected.
struct ClockCase {
    const char *name;
    long long serverAheadMs;
    bool opens;
};
void PrintTo(const ClockCase &c, std::ostream *os) { *os << c.name; }

// The server's clock is moved through SQLite's file system; a PostgreSQL server keeps its own.
class ClockTest : public LibraryFixture, public testing::WithParamInterface<ClockCase> {
protected:
    test_backend::Backend backend() const override { return test_backend::Backend::SQLite; }
};

TEST_P(ClockTest, AModalCallComparesTheServersClockWithTheComputers)
{
    // A whole second, as the server reports its time.
    g_heldSeconds = QDateTime::currentSecsSinceEpoch();
    g_held = true;
    g_serverOffsetMs = GetParam().serverAheadMs;
    QString shown, warning;
    // Either window may come up. A message box is answered with its first button and the screen is
    // closed, so the modal call returns in both cases.
    testing_qt::whenModalShown([&](QWidget *w) {
        shown = w->objectName();
        if (auto *box = qobject_cast<QMessageBox *>(w)) {
            warning = box->text();
            box->buttons().first()->click();
        } else {
            w->close();
        }
    });
    module->Ex_F_AlcadaCompraDiaria(1);
    if (GetParam().opens) {
        EXPECT_EQ(shown, "F_AlcadaCompraDiaria");
        EXPECT_EQ(warning, QString());
    } else {
        EXPECT_EQ(shown, "MessageDlg");
        EXPECT_EQ(warning, QString::fromUtf8(
                               "Data/hora do servidor é muito diferente do computador local."));
    }
    EXPECT_TRUE(screens().isEmpty()) << "the modal call's screen goes with the call";
}

// 10,800,000 ms. The limit itself is still accepted in both directions: 10,800,000 opens the
// screen and 10,801,000 brings the warning, one second being the smallest step in whole seconds.
constexpr long long threeHours = 3LL * 3600 * 1000;
INSTANTIATE_TEST_SUITE_P(
    Offsets, ClockTest,
    testing::Values(ClockCase{"ServerExactlyThreeHoursAhead", threeHours, true},
                    ClockCase{"ServerExactlyThreeHoursBehind", -threeHours, true},
                    ClockCase{"OneSecondMoreAhead", threeHours + 1000, false},
                    ClockCase{"OneSecondMoreBehind", -threeHours - 1000, false},
                    ClockCase{"SameTime", 0, true}),
    [](const testing::TestParamInfo<ClockCase> &i) { return std::string(i.param.name); });

TEST_P(LibraryTest, AFreeStandingCallSkipsTheClockAndReturnsAtOnce)
{
    g_heldSeconds = QDateTime::currentSecsSinceEpoch();
    g_held = true;
    // Thirty hours, far past what a modal call accepts, so a screen that opens shows that the
    // clocks were not compared. On PostgreSQL the offset changes nothing.
    g_serverOffsetMs = 10 * threeHours;
    // 256 is not zero but its low byte is, and the call is expected to be free-standing just as
    // with 0.
    module->Ex_F_AlcadaCompraDiaria(256);
    ASSERT_EQ(screens().size(), 1);
    EXPECT_TRUE(screens().first()->isVisible());
    EXPECT_FALSE(screens().first()->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_P(LibraryTest, OneScreenAtATime)
{
    module->Ex_F_AlcadaCompraDiaria(0);
    ASSERT_EQ(screens().size(), 1);
    QPointer<QWidget> first = screens().first();
    module->Ex_F_AlcadaCompraDiaria(0);
    EXPECT_EQ(screens(), QList<QWidget *>{first.data()}) << "brought forward";

    // A modal call while it is on view gets that screen, shown modally, and returns when
    // the user closes it.
    QWidget *modal = nullptr;
    testing_qt::whenModalShown([&](QWidget *w) {
        modal = w;
        w->close();
    });
    module->Ex_F_AlcadaCompraDiaria(1);
    EXPECT_EQ(modal, first.data());
    // The screen outlives this modal call because it was already open before it; a screen that a
    // modal call creates itself is gone when the call returns, as ClockTest checks.
    EXPECT_EQ(screens(), QList<QWidget *>{first.data()});
    QStringList editors;
    for (QWidget *w : QApplication::allWidgets())
        if (w->objectName() == "F_AlcadaCompraDiariaDetalhe")
            editors << w->objectName();
    // One editor after three calls shows that the later calls built no second set of forms.
    EXPECT_EQ(editors.size(), 1);

    // Closed, a later call opens a new screen in place of the hidden one.
    module->Ex_F_AlcadaCompraDiaria(0);
    ASSERT_EQ(screens().size(), 1);
    EXPECT_TRUE(screens().first()->isVisible());
}

TEST_P(LibraryTest, AScreenWhoseDataANewDBSyncClosedReadsThemWhenCalledAgain)
{
    raw("INSERT INTO vexal_pec__alcada_compra_diaria (codigo_empresa, data, caixa_previsto, "
        "valor_comprado,"
        " valor_faturado, caixa_disponivel) VALUES (2, '2026-01-05 00:00:00', 100, 0, 0, 100)");
    module->Ex_F_AlcadaCompraDiaria(0);
    ASSERT_EQ(screens().size(), 1);
    QWidget *screen = screens().first();
    auto *combo = screen->findChild<QComboBox *>("cbEmpresa");
    auto *grid = screen->findChild<QTableView *>();
    ASSERT_TRUE(combo && grid);
    EXPECT_EQ(grid->model()->rowCount(), 1);
    module->DBSync(host->handle());
    // The new DBSync empties the screen but leaves the widget in place, so the next call has to
    // fill the same pointer again.
    EXPECT_EQ(grid->model()->rowCount(), 0);
    EXPECT_EQ(combo->count(), 0);
    module->Ex_F_AlcadaCompraDiaria(0);
    EXPECT_EQ(screens(), QList<QWidget *>{screen});
    EXPECT_EQ(grid->model()->rowCount(), 1);
    EXPECT_EQ(combo->currentText(), QString::fromUtf8(" 02-frigorífico do sul s.a."));
}

TEST_P(LibraryTest, AScreenDeletedWithTheHostsWindowLeavesNothingBehind)
{
    auto *hostWindow = new QWidget;
    hostWindow->setObjectName("HostWindow");
    hostWindow->resize(1200, 800);
    hostWindow->show();
    QApplication::setActiveWindow(hostWindow);
    // The active window becomes the new screen's parent, so the activation must have taken effect
    // before the call.
    ASSERT_TRUE(QTest::qWaitForWindowActive(hostWindow));
    module->Ex_F_AlcadaCompraDiaria(0);
    ASSERT_EQ(screens().size(), 1);
    QPointer<QWidget> screen = screens().first();
    EXPECT_EQ(screen->parentWidget(), hostWindow) << "a transient child of the host's window";

    delete hostWindow;
    EXPECT_TRUE(screen.isNull());
    // The module's references went with it: new calls open a new screen.
    module->Ex_F_AlcadaCompraDiaria(0);
    ASSERT_EQ(screens().size(), 1);
    bool shown = false;
    testing_qt::whenModalShown([&](QWidget *w) {
        // value(0) gives null instead of asserting when the list is empty. Equality shows that the
        // modal call used the screen already open.
        shown = w == screens().value(0);
        w->close();
    });
    module->Ex_F_AlcadaCompraDiaria(1);
    EXPECT_TRUE(shown);
}

TEST_P(LibraryTest, ADaysPlanEnteredThroughTheScreensWidgets)
{
    // The instalment falls due today while its order dates from 2020, so the amount counts for
    // today by the instalment's date.
    const QString day = QDate::currentDate().toString(Qt::ISODate) + " 00:00:00";
    raw("INSERT INTO vexal_pec__ordem_compra_gado (id_ordem_compra_gado, codigo_empresa, "
        "numero_ordem, data_ordem,"
        " nome_pecuarista, quantidade_cabecas, situacao, valor_total) VALUES (1, 2, 1, '2020-01-01 "
        "08:00:00',"
        " 'Fazenda', 10, 'LI', 4321.09);"
        "INSERT INTO vexal_pec__forma_pagamento_ordem_compra (id_forma_pagamento_ordem, "
        "id_ordem_compra_gado, parcela,"
        " data, valor_parcela, porcentagem) VALUES (1, 1, 1, '" +
        day.toStdString() + "', 4321.09, NULL)");
    module->Ex_F_AlcadaCompraDiaria(0);
    ASSERT_EQ(screens().size(), 1);
    QWidget *screen = screens().first();
    auto *novo = screen->findChild<QAbstractButton *>("B_Novo");
    ASSERT_NE(novo, nullptr);
    QString available;
    bool ran = false;
    // Runs inside the click on B_Novo further down, which returns once the editor has closed.
    // `ran` catches an editor that never appeared, since the checks in here would then be passed
    // over silently.
    testing_qt::whenModalShown([&](QWidget *editor) {
        ran = true;
        EXPECT_EQ(editor->objectName(), "F_AlcadaCompraDiariaDetalhe");
        EXPECT_TRUE(QTest::qWaitForWindowActive(editor));
        auto *caixa = editor->findChild<QLineEdit *>("edtCaixaPrevisto");
        caixa->setFocus();
        // Selects the text already there so that the typed amount replaces it.
        QTest::keyClick(caixa, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(caixa, "5000");
        QTest::keyClick(caixa, Qt::Key_Return);
        // Read before saving, so it is the editor's own calculation: 5000,00 - 4321,09 = 678,91.
        available = editor->findChild<QLabel *>("DBText2")->text();
        QTest::mouseClick(editor->findChild<QAbstractButton *>("B_Grava"), Qt::LeftButton);
        EXPECT_TRUE(waitFor([&] { return !editor->isVisible(); }));
    });
    QTest::mouseClick(novo, Qt::LeftButton);
    EXPECT_TRUE(ran);
    EXPECT_EQ(available, "678,91");
    EXPECT_EQ(
        host->scalar(
                "select count(*) N from vexal_pec.alcada_compra_diaria where codigo_empresa = 2"
                " and caixa_disponivel = 678.91 and valor_comprado = 4321.09")
            .toInt(),
        1);
}

}  // namespace
