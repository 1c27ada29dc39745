#include "backend_fixture.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <regex>

namespace erpdb_test {

std::string backendName(const ::testing::TestParamInfo<Backend> &info)
{
    return info.param == Backend::SQLite ? "SQLite" : "PostgreSQL";
}

std::string testServer()
{
    const char *server = std::getenv("VEXAL_TEST_PG");
    return server ? server : "";
}

void BackendSession::exec(const std::string &sql, const Params &params)
{
    const std::string error = tryExec(sql, params);
    EXPECT_EQ(error, "") << sql;
}

std::string BackendSession::scalar(const std::string &sql, const Params &params)
{
    const auto all = rows(sql, params);
    if (all.empty() || all[0].empty()) {
        ADD_FAILURE() << "no row: " << sql;
        return {};
    }
    return all[0][0];
}

std::string BackendSession::logon(const std::string &user, const std::string &password)
{
    return tryExec("SELECT logon($1, $2)", {user, password});
}

namespace {

class SqliteSession : public BackendSession {
public:
    explicit SqliteSession(const QString &file) : m_raw(file) {}

    std::string tryExec(const std::string &sql, const Params &params) override
    {
        std::string error;
        run(sql, params, nullptr, error);
        return error;
    }

    std::vector<std::vector<std::string>> rows(const std::string &sql,
                                               const Params &params) override
    {
        std::vector<std::vector<std::string>> out;
        std::string error;
        run(sql, params, &out, error);
        EXPECT_EQ(error, "") << sql;
        return out;
    }

private:
    void run(const std::string &sql, const Params &params,
             std::vector<std::vector<std::string>> *out, std::string &error)
    {
        sqlite3 *db = m_raw.db();
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            error = sqlite3_errmsg(db);
            return;
        }
        for (std::size_t i = 0; i < params.size(); ++i) {
            if (params[i])
                sqlite3_bind_text(st, int(i + 1), params[i]->data(), int(params[i]->size()),
                                  SQLITE_TRANSIENT);
            else
                sqlite3_bind_null(st, int(i + 1));
        }
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            if (!out)
                continue;
            auto &row = out->emplace_back();
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
                row.push_back(text ? std::string(text, std::size_t(sqlite3_column_bytes(st, c)))
                                   : "NULL");
            }
        }
        if (rc != SQLITE_DONE)
            error = sqlite3_errmsg(db);
        sqlite3_finalize(st);
        expectNoPassword(QString::fromStdString(error));
    }

    RawConnection m_raw;
};

class PostgresSession : public BackendSession {
public:
    PostgresSession(const std::string &server, const std::string &database)
        : m_conn(server, database)
    {
        // The search path the engine's driver sets from the connection's schemas.
        m_conn.exec("SET search_path TO vexal, vexal_pec, vexal_fis, vexal_fin, public");
    }

    std::string tryExec(const std::string &sql, const Params &params) override
    {
        try {
            m_conn.query(BackendTest::serverText(sql), params);
        } catch (const erpdb::pg::PgError &e) {
            expectNoPassword(QString::fromUtf8(e.what()));
            return e.what();
        }
        return {};
    }

    std::vector<std::vector<std::string>> rows(const std::string &sql,
                                               const Params &params) override
    {
        std::vector<std::vector<std::string>> out;
        try {
            for (const auto &row : m_conn.query(BackendTest::serverText(sql), params)) {
                auto &r = out.emplace_back();
                for (const auto &v : row)
                    r.push_back(v.value_or("NULL"));
            }
        } catch (const erpdb::pg::PgError &e) {
            ADD_FAILURE() << sql << ": " << e.what();
        }
        return out;
    }

private:
    erpdb::pg::Connection m_conn;
};

}  // namespace

std::string BackendTest::serverText(const std::string &fileText)
{
    static const std::regex schemaName(R"(\b(vexal(_pec|_fin|_fis)?)__)");
    return std::regex_replace(fileText, schemaName, "$1.");
}

void BackendTest::SetUp()
{
    if (postgres() && testServer().empty())
        GTEST_SKIP() << "VEXAL_TEST_PG names no PostgreSQL server (scripts/test.sh starts one)";
    PlantTest::SetUp();
    if (!postgres() || HasFatalFailure())
        return;
    static std::atomic<int> counter{0};
    m_database = "vexal_t_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    try {
        m_admin = std::make_unique<erpdb::pg::Connection>(testServer());
        m_admin->exec("DROP DATABASE IF EXISTS " + m_database + " WITH (FORCE)");
        m_admin->exec("CREATE DATABASE " + m_database + " TEMPLATE template0 ENCODING 'UTF8'");
        m_builderPg = std::make_unique<erpdb::pg::Connection>(testServer(), m_database);
        erpdb::pg::copyPlant(builder(), *m_builderPg);
    } catch (const std::exception &e) {
        FAIL() << "cannot build the plant on the server: " << e.what();
    }
}

void BackendTest::TearDown()
{
    m_builderPg.reset();
    if (m_admin && !m_database.empty()) {
        try {
            m_admin->exec("DROP DATABASE IF EXISTS " + m_database + " WITH (FORCE)");
        } catch (const std::exception &e) {
            ADD_FAILURE() << "cannot drop " << m_database << ": " << e.what();
        }
    }
    m_admin.reset();
    if (m_builder)
        PlantTest::TearDown();
}

std::unique_ptr<BackendSession> BackendTest::session()
{
    if (postgres())
        return std::make_unique<PostgresSession>(testServer(), m_database);
    return std::make_unique<SqliteSession>(file());
}

void BackendTest::change(const std::string &sql)
{
    if (postgres())
        m_builderPg->exec(serverText(sql));
    else
        build(sql);
}

}  // namespace erpdb_test
