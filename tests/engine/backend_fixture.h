/*
 * Gives each parametrised engine test a session, a database and query helpers on the storage its
 * parameter picks. SetUp() creates the schema or file first and then hands matching params to the
 * Database; the tests work through exec(), query() and scalar(). TearDown() closes the database
 * before it drops the schema, so that no open transaction holds the drop up.
 */
#pragma once
// The same engine test on each backend: a fresh SQLite file, or a schema of its own on the
// PostgreSQL server that VEXAL_TEST_PG names (a libpq connection string of a throwaway
// server). Without that variable the PostgreSQL runs are skipped; SQLite never needs it.

#include "engine_fixture.h"

#include <backends.h>

#include <libpq-fe.h>

#include <QCoreApplication>
#include <QStringList>

#include <atomic>
#include <string>

using test_backend::Backend;

inline QString postgresServer() { return QString::fromStdString(test_backend::testServer()); }

// Set-up text the adapter is not meant to read (PL/pgSQL bodies), straight to the server.
inline void pgExec(const std::string &sql)
{
    PGconn *c = PQconnectdb(postgresServer().toUtf8().constData());
    ASSERT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
    // Swallows notices, such as the one DROP SCHEMA IF EXISTS sends when there is no schema, which
    // libpq would print to standard error.
    PQsetNoticeProcessor(
        c, [](void *, const char *) {}, nullptr);
    PGresult *r = PQexec(c, sql.c_str());
    const auto st = PQresultStatus(r);
    // EXPECT rather than ASSERT, so the result and the connection are still released after a
    // failure.
    EXPECT_TRUE(st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK)
        << sql << "\n  -> " << PQerrorMessage(c);
    PQclear(r);
    PQfinish(c);
}

class BackendTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        test_backend::skipWithoutServer(GetParam());
        // A skip inside the helper only returns from the helper; this check is what ends SetUp().
        if (IsSkipped())
            return;
        if (GetParam() == Backend::PostgreSQL) {
            // The process id keeps parallel test processes apart and the counter keeps tests of
            // one process apart: the second test of process 4711 gets vx_test_4711_2.
            static std::atomic<int> serial{0};
            schema = QStringLiteral("vx_test_%1_%2")
                         .arg(QCoreApplication::applicationPid())
                         .arg(++serial);
            params = {QStringLiteral("DRIVER NAME=POSTGRESQL"),
                      QStringLiteral("SERVER NAME=") + postgresServer()};
            pgExec("DROP SCHEMA IF EXISTS " + schema.toStdString() + " CASCADE; CREATE SCHEMA " +
                   schema.toStdString());
            params << QStringLiteral("SCHEMAS=") + schema.toUpper();
        } else {
            ASSERT_TRUE(dir.isValid());
            path = dir.filePath(QStringLiteral("test.db"));
            createDatabaseFile(path);
            params = {QStringLiteral("SERVER NAME=") + path,
                      QStringLiteral("SQLITE EXTENSION=none")};
        }
        db = std::make_unique<engine::Database>(session);
        db->setDatabaseName(QStringLiteral("Data_Base"));
        db->setParams(params);
    }

    void TearDown() override
    {
        // db is null when SetUp() was skipped or stopped early, and schema stays empty on SQLite.
        if (db)
            db->close();
        if (!schema.isEmpty())
            pgExec("DROP SCHEMA IF EXISTS " + schema.toStdString() + " CASCADE");
    }

    bool postgres() const { return GetParam() == Backend::PostgreSQL; }

    // A table of the test's own; on PostgreSQL in the test's schema, found through SCHEMAS.
    void exec(std::initializer_list<const char *> statements)
    {
        for (const char *s : statements) {
            try {
                db->execute(QString::fromUtf8(s));
            } catch (const engine::DatabaseError &e) {
                // FAIL() returns from exec() only: the remaining statements are not run, but the
                // calling test goes on.
                FAIL() << s << "\n  -> " << e.what();
            }
        }
    }

    std::unique_ptr<engine::Query> query(const QString &text)
    {
        auto q = std::make_unique<engine::Query>(session);
        q->name = QStringLiteral("q");
        q->sql().setText(text);
        return q;
    }

    std::unique_ptr<engine::Query> query(const QStringList &lines)
    {
        auto q = std::make_unique<engine::Query>(session);
        q->name = QStringLiteral("q");
        for (const QString &l : lines)
            q->sql().add(l);
        return q;
    }
    std::unique_ptr<engine::Query> query(std::initializer_list<const char *> lines)
    {
        QStringList l;
        for (const char *s : lines)
            l << QString::fromUtf8(s);
        return query(l);
    }

    long long scalar(const char *sql)
    {
        auto q = query(QString::fromUtf8(sql));
        q->open();
        return q->field(0).asLargeInt();
    }

    // Other exception types pass through to the test. When f throws nothing, a failure is recorded
    // and the text is empty.
    template <typename F>
    QString errorOf(F &&f)
    {
        try {
            f();
        } catch (const engine::DatabaseError &e) {
            return e.message();
        }
        ADD_FAILURE() << "no DatabaseError";
        return {};
    }

    // Members are destroyed in reverse order: db before the session it was built on, and the
    // directory with the file last.
    QTemporaryDir dir;
    QString path;
    QString schema;
    QStringList params;
    engine::Session session;
    std::unique_ptr<engine::Database> db;
};
