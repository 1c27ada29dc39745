#pragma once
// A real SQLite database file per test, reached through a session of its own.

#include "engine/dataset.h"

#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <memory>

// Makes `path` an empty SQLite database: the engine opens databases, it never creates one.
inline void createDatabaseFile(const QString &path)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "create table t_(x); drop table t_", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

// Switches the file to write-ahead logging, as the ERP's own database is.
inline void useWriteAheadLog(const QString &path)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "pragma journal_mode = wal", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("test.db"));
        createDatabaseFile(path);
        db = std::make_unique<engine::Database>(session);
        db->setDatabaseName(QStringLiteral("Data_Base"));
        db->setParams({QStringLiteral("SERVER NAME=") + path});
    }

    // Runs each statement on the test database, failing the test with the database's message.
    void exec(std::initializer_list<const char *> statements)
    {
        for (const char *s : statements) {
            try {
                db->execute(QString::fromUtf8(s));
            } catch (const engine::DatabaseError &e) {
                FAIL() << s << "\n  -> " << e.what();
            }
        }
    }

    std::unique_ptr<engine::Query> query(const QStringList &lines)
    {
        auto q = std::make_unique<engine::Query>(session);
        q->name = QStringLiteral("q");
        for (const QString &l : lines)
            q->sql().add(l);
        return q;
    }

    long long scalar(const char *sql)
    {
        auto q = query({QString::fromUtf8(sql)});
        q->open();
        return q->field(0).asLargeInt();
    }

    QTemporaryDir dir;
    QString path;
    engine::Session session;
    std::unique_ptr<engine::Database> db;
};
