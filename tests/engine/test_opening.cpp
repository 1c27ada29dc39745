// Opening a database never creates or changes a file: what is not already an SQLite database
// is refused with its name, and a database is read as it stands.

#include "engine_fixture.h"

#include <QCryptographicHash>
#include <QFile>

#include <unistd.h>

using namespace engine;

namespace {

// Gives the SHA-256 of the whole file, so two equal results mean unchanged content. A file that
// cannot be opened gives an empty array, which no digest equals, as even an empty file hashes to
// 32 bytes.
QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

class Opening : public EngineTest {
protected:
    // The error opening `file` gives, or "(opened)".
    QString openError(const QString &file, const QStringList &more = {})
    {
        // The probe is a connection of its own, apart from the fixture's db, and goes away when
        // the function returns, so one attempt leaves nothing open for the next.
        Database d(session);
        d.setDatabaseName(QStringLiteral("Probe"));
        d.setParams(QStringList{QStringLiteral("SERVER NAME=") + file} + more);
        try {
            d.open();
        } catch (const DatabaseError &e) {
            return e.message();
        }
        return QStringLiteral("(opened)");
    }
};

// Tries four things that are not databases, then checks that the attempts left the files as they
// were.
TEST_F(Opening, WhatIsNoDatabaseIsRefusedByName)
{
    const QString missing = dir.filePath(QStringLiteral("missing.db"));
    const QString empty = dir.filePath(QStringLiteral("empty.db"));
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    // Opening for writing creates the file, and the temporary QFile closes it at once with no
    // bytes in it.
    QFile(empty).open(QIODevice::WriteOnly);
    {
        // The inner block closes the file, which flushes the text to disk before its hash is
        // taken.
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("these are notes, not a database, and they are long enough to hold a header\n");
    }
    const QByteArray textBefore = fileHash(text);
    const struct {
        QString file;
        const char *problem;
    } cases[] = {
        {missing, "the file does not exist"},
        {empty, "the file is empty"},
        {text, "the file is not a database"},
        {dir.path(), "it is not a file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.problem);
        // The two-argument form of arg fills both places in one pass, so a path that happens to
        // contain %2 is not expanded again.
        EXPECT_EQ(openError(c.file),
                  QStringLiteral(
                      "ORA-12154: TNS:could not resolve the connect identifier specified (%1: %2)")
                      .arg(c.file, QString::fromUtf8(c.problem)));
    }
    EXPECT_FALSE(QFile::exists(missing)) << "a missing file was created";
    EXPECT_EQ(QFileInfo(empty).size(), 0) << "an empty file was written";
    EXPECT_EQ(fileHash(text), textBefore);
    // With no file name at all the error is a different one. Only its code is compared, which is
    // the first nine characters.
    EXPECT_EQ(openError(QString()).left(9), QStringLiteral("ORA-12162"));
}

// Reading a plain database leaves it byte for byte as it was: no journal mode switched.
TEST_F(Opening, ReadingChangesNothing)
{
    exec({"create table t (x integer)", "insert into t values (1)"});
    // Closed before hashing, so that the hash covers a file no connection is still working on. The
    // count below then has to open it anew.
    db->close();
    const QByteArray before = fileHash(path);
    EXPECT_EQ(scalar("select count(*) from t"), 1);
    db->close();
    EXPECT_EQ(fileHash(path), before);
    // SQLite puts these two files beside a database in write-ahead mode, so either one would show
    // that the mode had been switched.
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-shm")));
}

// A database opened for reading only can be read and refuses writes with Oracle's message.
TEST_F(Opening, ReadOnlyModeReadsAndRefusesWrites)
{
    exec({"create table t (x integer)", "insert into t values (1)"});
    db->close();
    Database ro(session);
    ro.setDatabaseName(QStringLiteral("ReadOnly"));
    ro.setParams({QStringLiteral("SERVER NAME=") + path, QStringLiteral("OPEN MODE=READ ONLY")});
    // The query reaches the read-only connection by its database name, and opening the query is
    // enough to open that connection.
    Query q(session);
    q.setDatabaseName(QStringLiteral("ReadOnly"));
    q.sql().add(QStringLiteral("select x from t"));
    q.open();
    EXPECT_EQ(q.field(0).asInteger(), 1);
    try {
        ro.execute(QStringLiteral("insert into t values (2)"));
        ADD_FAILURE() << "wrote to a read-only database";
    } catch (const DatabaseError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("ORA-16000: database open for read-only access"));
    }
}

// A database in a folder nobody may write to, write-ahead log or not, is still read.
TEST_F(Opening, AReadOnlyFolderIsRead)
{
    // Permission bits do not hold root back, so the folder would not really be read-only.
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into any folder; run as another user to see this";
    for (const bool wal : {false, true}) {
        SCOPED_TRACE(wal ? "write-ahead log" : "rollback journal");
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("ro.db"));
        createDatabaseFile(file);
        // The write-ahead case is the harder one: SQLite normally creates a shared-memory file
        // beside such a database even to read it, and this folder will not allow that.
        if (wal)
            useWriteAheadLog(file);
        {
            sqlite3 *raw = nullptr;
            ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &raw), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(raw, "create table t (x); insert into t values (7)", nullptr,
                                   nullptr, nullptr),
                      SQLITE_OK);
            // Closing the last connection moves the log into the main file, so the row is there
            // before the permissions are taken away.
            sqlite3_close(raw);
        }
        QFile::setPermissions(file, QFile::ReadOwner);
        // The execute bit stays, because without it the file inside the folder could not be
        // reached at all.
        QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner);
        Database d(session);
        d.setDatabaseName(QStringLiteral("Folder"));
        d.setParams({QStringLiteral("SERVER NAME=") + file});
        Query q(session);
        q.setDatabaseName(QStringLiteral("Folder"));
        q.sql().add(QStringLiteral("select x from t"));
        // A failure here must not leave the test, or the permissions below would not be given
        // back.
        EXPECT_NO_THROW(q.open());
        if (q.active()) {
            EXPECT_EQ(q.field(0).asInteger(), 7);
        }
        q.close();
        d.close();
        // The folder needs its write permission again before QTemporaryDir can delete the file in
        // it.
        QFile::setPermissions(folder.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

}  // namespace
