/*
 * Runs the same SQL statements against either a SQLite file or a PostgreSQL database, behind one
 * session interface. BackendTest::SetUp has PlantTest build the SQLite plant first and, for
 * PostgreSQL, copies it into a separate database; session() then opens a fresh connection per
 * call, while change() writes through the fixture's builder connection. Each backend's session
 * supplies tryExec, which hands the database's message back as text, and rows, which turns it into
 * a test failure. The base class builds exec, scalar and logon on those two.
 */
#include "backend_fixture.h"

namespace erpdb_test {

void BackendSession::exec(const std::string &sql, const Params &params)
{
    const std::string error = tryExec(sql, params);
    // The expectation is non-fatal: a test goes on after a failed statement, with the SQL printed
    // beside the message.
    EXPECT_EQ(error, "") << sql;
}

std::string BackendSession::scalar(const std::string &sql, const Params &params)
{
    const auto all = rows(sql, params);
    // A statement that fails before its first row also arrives here empty, so it is reported
    // twice. The empty text returned stays distinct from "NULL", which stands for a null value.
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
        // SQLite takes $1 as a parameter name and numbers names by first appearance, so params
        // must follow that order: a statement mentioning $2 before $1 would get the two values
        // swapped.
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
                // The text is fetched before its byte count, because the fetch may convert the
                // value and the count must be that of the converted text.
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
                row.push_back(text ? std::string(text, std::size_t(sqlite3_column_bytes(st, c)))
                                   : "NULL");
            }
        }
        // The message is copied before sqlite3_finalize, since later calls on the connection may
        // replace it.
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

void BackendTest::SetUp()
{
    test_backend::skipWithoutServer(GetParam());
    // A skip or fatal failure raised inside a called function ends only that function, so SetUp
    // has to ask for both states itself before it goes on.
    if (IsSkipped())
        return;
    PlantTest::SetUp();
    if (HasFatalFailure())
        return;
    if (!postgres()) {
        // The fixture's rows go through the database's own triggers on the file as they do
        // on the server (the running totals per day, the ceiling).
        sqlite3_db_config(builder(), SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 1, nullptr);
        char *error = nullptr;
        if (sqlite3_load_extension(builder(), VEXAL_ERPDB_EXTENSION, "sqlite3_vexal_erpdb_init",
                                   &error) != SQLITE_OK) {
            const std::string message = error ? error : "unknown error";
            sqlite3_free(error);
            FAIL() << "cannot load the extension into the fixture's connection: " << message;
        }
        return;
    }
    try {
        // The database comes first because m_builderPg connects to it by name; copyPlant then
        // reads the SQLite plant that PlantTest::SetUp has just filled.
        m_server = std::make_unique<test_backend::ServerDatabase>();
        m_database = m_server->name();
        m_admin = std::make_unique<erpdb::pg::Connection>(testServer());
        m_builderPg = std::make_unique<erpdb::pg::Connection>(testServer(), m_database);
        erpdb::pg::copyPlant(builder(), *m_builderPg);
    } catch (const std::exception &e) {
        FAIL() << "cannot build the plant on the server: " << e.what();
    }
}

void BackendTest::TearDown()
{
    // Connections close before m_server goes, as PostgreSQL refuses to drop a database that still
    // has sessions. GoogleTest calls TearDown after a skipped SetUp too, when these pointers and
    // m_builder are still null.
    m_builderPg.reset();
    m_admin.reset();
    m_server.reset();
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
    // The write comes from another connection than the tests' sessions, so a test can check that
    // an open session notices it.
    if (postgres())
        m_builderPg->exec(serverText(sql));
    else
        build(sql);
}

}  // namespace erpdb_test
