#pragma once
// The hand-made plant of PlantTest on each backend: the SQLite file with the extension, or the
// same rows copied into a fresh database on the PostgreSQL server that VEXAL_TEST_PG names
// (skipped when it is unset). Statements are written once, in the file's names
// (schema__name, $1 for parameters); on PostgreSQL schema__name becomes schema.name.

#include "erpdb_fixture.h"

#include <backends.h>
#include <erpdb/postgres.h>

#include <optional>

namespace erpdb_test {

using test_backend::Backend;
using test_backend::backendName;
using test_backend::testServer;

using Params = std::vector<std::optional<std::string>>;

// One connection, as one session of the ERP's packages sees the database.
class BackendSession {
public:
    virtual ~BackendSession() = default;
    // The database's message, or an empty text when it succeeded; fails the test when a
    // password shows in it.
    virtual std::string tryExec(const std::string &sql, const Params &params = {}) = 0;
    // Every row, values as text ("NULL" for null); fails the test on an error.
    virtual std::vector<std::vector<std::string>> rows(const std::string &sql,
                                                       const Params &params = {}) = 0;

    void exec(const std::string &sql, const Params &params = {});
    std::string scalar(const std::string &sql, const Params &params = {});
    // Logs on through the database's own log-on function.
    std::string logon(const std::string &user, const std::string &password);
};

class BackendTest : public PlantTest, public ::testing::WithParamInterface<Backend> {
protected:
    void SetUp() override;
    void TearDown() override;

    bool postgres() const { return GetParam() == Backend::PostgreSQL; }
    std::unique_ptr<BackendSession> session();
    // A change to the plant's rows from outside any session (the fixture's own hand).
    void change(const std::string &sql);

public:
    // A statement in the file's names as the server names it.
    static std::string serverText(const std::string &fileText)
    {
        return test_backend::serverText(fileText);
    }

protected:
    std::unique_ptr<test_backend::ServerDatabase> m_server;
    std::string m_database;
    std::unique_ptr<erpdb::pg::Connection> m_admin;
    std::unique_ptr<erpdb::pg::Connection> m_builderPg;
};

}  // namespace erpdb_test
