/*
 * Holds one temporary SQLite file open through two connections at once, a raw one and the
 * engine's, so that the same SQL can be run on both. The constructor fills the file before either
 * lasting connection opens. Raw open, exec, prepare and step calls go through checkSqlite, which
 * ends the process on an error.
 */
#include "scratch_file.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

namespace bench {

void checkSqlite(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

ScratchFile::ScratchFile(const std::string &create, const QString &schema)
{
    const QByteArray path = m_dir.filePath(QStringLiteral("bench.db")).toUtf8();
    checkSqlite(sqlite3_open(path.constData(), &m_raw), m_raw);
    checkSqlite(sqlite3_exec(m_raw, create.c_str(), nullptr, nullptr, nullptr), m_raw);
    sqlite3_close(m_raw);
    // SQLITE_OPEN_CREATE is absent, so this relies on the first open having made the file.
    checkSqlite(sqlite3_open_v2(path.constData(), &m_raw,
                                SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr),
                m_raw);
    m_db.setDatabaseName(QStringLiteral("Bench"));
    m_db.setParams({QStringLiteral("SERVER NAME=") + QString::fromUtf8(path),
                    QStringLiteral("SQLITE EXTENSION=none"), QStringLiteral("SCHEMAS=") + schema});
    m_db.open();
}

ScratchFile::~ScratchFile()
{
    // Both connections close here, before m_dir is destroyed as a member and removes the directory
    // with the file.
    m_db.close();
    sqlite3_close(m_raw);
}

namespace {

template <typename T, T (*Column)(sqlite3_stmt *, int)>
T firstValue(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *st = nullptr;
    checkSqlite(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), db);
    checkSqlite(sqlite3_step(st), db);
    // Read before sqlite3_finalize, since a column value belongs to the statement's current row.
    const T v = Column(st, 0);
    sqlite3_finalize(st);
    return v;
}

}  // namespace

double ScratchFile::rawDouble(const char *sql) const
{
    return firstValue<double, &sqlite3_column_double>(m_raw, sql);
}

long long ScratchFile::rawInteger(const char *sql) const
{
    return firstValue<sqlite3_int64, &sqlite3_column_int64>(m_raw, sql);
}

std::unique_ptr<engine::Query> ScratchFile::engineQuery(const char *sql)
{
    auto q = std::make_unique<engine::Query>(m_session);
    q->setDatabaseName(QStringLiteral("Bench"));
    q->sql().add(QString::fromUtf8(sql));
    q->open();
    return q;
}

}  // namespace bench
