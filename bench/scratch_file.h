#pragma once
// A scratch SQLite file for the engine's benchmarks: made by raw SQL, then held open by both
// sides the way the engine opens it (no mutex), so neither side gets a cheaper connection.

#include "engine/dataset.h"

#include <QTemporaryDir>

#include <memory>
#include <string>

struct sqlite3;

namespace bench {

// Ends the benchmark with SQLite's message unless rc is a success code.
void checkSqlite(int rc, sqlite3 *db);

class ScratchFile {
public:
    // Runs `create` on a new file; the engine side sees the tables under the schema `schema`
    // (a table written schema__name).
    ScratchFile(const std::string &create, const QString &schema);
    ~ScratchFile();
    ScratchFile(const ScratchFile &) = delete;
    ScratchFile &operator=(const ScratchFile &) = delete;

    sqlite3 *raw() const { return m_raw; }
    engine::Session &session() { return m_session; }

    // The first column of the one row each side gives.
    double rawDouble(const char *sql) const;
    long long rawInteger(const char *sql) const;
    // A query of the engine's, open on the file.
    std::unique_ptr<engine::Query> engineQuery(const char *sql);

private:
    QTemporaryDir m_dir;
    sqlite3 *m_raw = nullptr;
    engine::Session m_session;
    engine::Database m_db{m_session};
};

}  // namespace bench
