// Storage faults during "&Grava": a file system that forwards to SQLite's own and fails the
// Nth write or sync of the save, for N = 1, 2, ... until a save runs without meeting one.

#include "editor_helpers.h"

#include <toolkit/dbedit.h>

#include <sqlite3.h>

#include <cstring>

using namespace fw_test;

namespace {

// Shared by the test, which arms it, and the file callbacks, which count in it. With failAt 3, the
// first two writes or syncs pass, the third fails and sets fired, and the later ones pass again.
struct Faults {
    bool armed = false;
    int failAt = 0;  // 1-based among the writes and syncs while armed
    int seen = 0;
    bool fired = false;
    // Used for failed writes only; a failed sync reports SQLITE_IOERR_FSYNC whatever this holds.
    int writeError = SQLITE_IOERR_WRITE;
};
Faults g_faults;
// Null until faultVfs first runs; xOpen needs it to reach the real file system.
sqlite3_vfs *g_real = nullptr;

// base has to be the first member, because SQLite sees the object as a sqlite3_file and the
// callbacks cast that pointer back. real points into the same allocation, just behind this struct.
struct FaultFile {
    sqlite3_file base;
    sqlite3_file *real;
};

sqlite3_file *real(sqlite3_file *f) { return reinterpret_cast<FaultFile *>(f)->real; }

bool failNow()
{
    if (!g_faults.armed)
        return false;
    // Testing for equality makes a single call fail, so the rollback that follows can still write.
    if (++g_faults.seen != g_faults.failAt)
        return false;
    g_faults.fired = true;
    return true;
}

int xClose(sqlite3_file *f) { return real(f)->pMethods->xClose(real(f)); }
int xRead(sqlite3_file *f, void *p, int n, sqlite3_int64 o)
{
    return real(f)->pMethods->xRead(real(f), p, n, o);
}
int xWrite(sqlite3_file *f, const void *p, int n, sqlite3_int64 o)
{
    // A failed write passes nothing on, so the real file keeps its old bytes and not half of the
    // new ones.
    return failNow() ? g_faults.writeError : real(f)->pMethods->xWrite(real(f), p, n, o);
}
int xTruncate(sqlite3_file *f, sqlite3_int64 s) { return real(f)->pMethods->xTruncate(real(f), s); }
int xSync(sqlite3_file *f, int flags)
{
    return failNow() ? SQLITE_IOERR_FSYNC : real(f)->pMethods->xSync(real(f), flags);
}
int xFileSize(sqlite3_file *f, sqlite3_int64 *s)
{
    return real(f)->pMethods->xFileSize(real(f), s);
}
int xLock(sqlite3_file *f, int l) { return real(f)->pMethods->xLock(real(f), l); }
int xUnlock(sqlite3_file *f, int l) { return real(f)->pMethods->xUnlock(real(f), l); }
int xCheckReservedLock(sqlite3_file *f, int *r)
{
    return real(f)->pMethods->xCheckReservedLock(real(f), r);
}
int xFileControl(sqlite3_file *f, int op, void *a)
{
    return real(f)->pMethods->xFileControl(real(f), op, a);
}
int xSectorSize(sqlite3_file *f) { return real(f)->pMethods->xSectorSize(real(f)); }
int xDeviceCharacteristics(sqlite3_file *f)
{
    return real(f)->pMethods->xDeviceCharacteristics(real(f));
}
int xShmMap(sqlite3_file *f, int i, int s, int e, void volatile **p)
{
    return real(f)->pMethods->xShmMap(real(f), i, s, e, p);
}
int xShmLock(sqlite3_file *f, int o, int n, int fl)
{
    return real(f)->pMethods->xShmLock(real(f), o, n, fl);
}
void xShmBarrier(sqlite3_file *f) { real(f)->pMethods->xShmBarrier(real(f)); }
int xShmUnmap(sqlite3_file *f, int d) { return real(f)->pMethods->xShmUnmap(real(f), d); }
int xFetch(sqlite3_file *f, sqlite3_int64 o, int n, void **p)
{
    return real(f)->pMethods->xFetch(real(f), o, n, p);
}
int xUnfetch(sqlite3_file *f, sqlite3_int64 o, void *p)
{
    return real(f)->pMethods->xUnfetch(real(f), o, p);
}

// The entries go by position and must follow the order of sqlite3_io_methods. Version 3 tells
// SQLite that the shared memory and page fetch entries are present too.
const sqlite3_io_methods g_io = {3,
                                 xClose,
                                 xRead,
                                 xWrite,
                                 xTruncate,
                                 xSync,
                                 xFileSize,
                                 xLock,
                                 xUnlock,
                                 xCheckReservedLock,
                                 xFileControl,
                                 xSectorSize,
                                 xDeviceCharacteristics,
                                 xShmMap,
                                 xShmLock,
                                 xShmBarrier,
                                 xShmUnmap,
                                 xFetch,
                                 xUnfetch};

int xOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    auto *f = reinterpret_cast<FaultFile *>(file);
    f->real = reinterpret_cast<sqlite3_file *>(f + 1);
    // SQLite calls xClose after a failed open if pMethods is set, so it stays null until the real
    // file is open.
    f->base.pMethods = nullptr;
    // The real file system gets its own object, not the copy, whose pAppData has been cleared.
    const int rc = g_real->xOpen(g_real, name, f->real, flags, outFlags);
    if (rc == SQLITE_OK && f->real->pMethods)
        f->base.pMethods = &g_io;
    return rc;
}

sqlite3_vfs *faultVfs()
{
    // Built once, at the first call. After registration the default file system is this one, so a
    // second lookup would make g_real point here and xOpen call itself without end.
    static sqlite3_vfs vfs = [] {
        g_real = sqlite3_vfs_find(nullptr);
        sqlite3_vfs v = *g_real;
        // SQLite allocates this many bytes for each file, so it has to hold the wrapper and the
        // real file behind it.
        v.szOsFile = int(sizeof(FaultFile)) + g_real->szOsFile;
        v.zName = "vexal_faults";
        v.pAppData = nullptr;
        v.xOpen = xOpen;
        return v;
    }();
    return &vfs;
}

struct FaultKind {
    const char *name;
    int writeError;
};

// The faults are those of an SQLite file system.
class SaveFaultTest : public EditorFixture, public testing::WithParamInterface<FaultKind> {
protected:
    test_backend::Backend backend() const override { return test_backend::Backend::SQLite; }
    void SetUp() override
    {
        // The 1 makes this the default file system. It must come before the base SetUp, since a
        // connection takes its file system when it opens.
        sqlite3_vfs_register(faultVfs(), 1);
        EditorFixture::SetUp();
    }
    void TearDown() override
    {
        // Disarmed first, so that closing the database cannot run into a fault; the file system is
        // unregistered only after the base TearDown has released the connections.
        g_faults = {};
        EditorFixture::TearDown();
        sqlite3_vfs_unregister(faultVfs());
    }
    // Uses a read-only connection of its own, so the answer comes from the stored file. An intact
    // database answers "ok"; a failed open or query leaves "no answer", which fails the caller's
    // comparison.
    QString integrity()
    {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(plant->path().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *st = nullptr;
        QString result = "no answer";
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            result = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        // The statement has to go first, because sqlite3_close refuses while one is still open.
        // Both calls accept null.
        sqlite3_finalize(st);
        sqlite3_close(db);
        return result;
    }
};

// Round n tries to save product 100 + n while its nth write or sync fails, then saves it again
// without faults. Round 1 uses code 101 and fails at the first call. The first save that needs
// fewer than n calls meets no fault and ends the loop; 60 is only an upper bound.
TEST_P(SaveFaultTest, EachFaultLeavesTheBeforeOrTheAfterStateAndTheValuesToRetry)
{
    TF_Produto &s = open();
    bool faultless = false;
    int faulted = 0;
    for (int n = 1; n <= 60 && !faultless; ++n) {
        SCOPED_TRACE(n);
        const int code = 100 + n;
        const QString name = QStringLiteral("Lote %1").arg(n);
        const std::vector<ProductRow> before = products();
        std::vector<ProductRow> after = before;
        // The new code is higher than those already stored, so adding it at the end keeps the
        // order products() returns. No price is typed, and it reads back as 0.
        after.push_back({code, name, 0});
        failures.clear();
        inEditor([&] { QTest::mouseClick(s.B_Novo, Qt::LeftButton); },
                 [&](TF_ProdutoDetalhe &e) {
                     type(e.edtCodigo, QString::number(code));
                     type(e.edtNome, name);
                     // Armed only after the typing, with seen back at 0, so the count begins with
                     // the save itself.
                     g_faults = {true, n, 0, false, GetParam().writeError};
                     QTest::mouseClick(e.B_Grava, Qt::LeftButton);
                     // Disarmed before the checks, as they and the retry need working storage.
                     g_faults.armed = false;
                     QTest::qWait(10);
                     faultless = !g_faults.fired;
                     EXPECT_EQ(integrity(), "ok");
                     const std::vector<ProductRow> now = products();
                     if (faultless) {
                         EXPECT_EQ(now, after);
                         EXPECT_TRUE(failures.empty());
                         return;  // saved and closing
                     }
                     ++faulted;
                     EXPECT_EQ(now, before) << "a failed save left its row behind";
                     EXPECT_EQ(failures.size(), 1u);
                     EXPECT_TRUE(e.isVisible());
                     EXPECT_EQ(s.MainTable.state(), engine::dsEdit);
                     EXPECT_EQ(e.edtNome->text(), name);
                     EXPECT_EQ(s.MainTable.fieldByName("CODIGO").asInteger(), code);
                     // A transaction left open by the failed save would still be there when the
                     // retry begins.
                     EXPECT_FALSE(dm->Database1.inTransaction());
                     // The retry, with the storage well again.
                     QTest::mouseClick(e.B_Grava, Qt::LeftButton);
                 });
        // Holds on both paths: whether the first click or the retry saved it, the row is there
        // exactly once.
        EXPECT_EQ(products(), after);
        EXPECT_EQ(integrity(), "ok");
        EXPECT_FALSE(s.MainTable.updatesPending());
    }
    EXPECT_TRUE(faultless) << "every save met a fault";
    // If the save did not go through this file system, round 1 would count as faultless and the
    // loop would end with nothing tested.
    EXPECT_GE(faulted, 2) << "the faults never reached the save's writes";
    RecordProperty("faulted_saves", faulted);
}

INSTANTIATE_TEST_SUITE_P(Storage, SaveFaultTest,
                         testing::Values(FaultKind{"IoError", SQLITE_IOERR_WRITE},
                                         FaultKind{"DiskFull", SQLITE_FULL}),
                         [](const auto &p) { return std::string(p.param.name); });

}  // namespace
