#pragma once
// The same test on each backend: SQLite (a file per test) or PostgreSQL (a database per test on
// the throwaway server that VEXAL_TEST_PG names as a libpq connection string; scripts/test.sh
// starts one). Without that variable the PostgreSQL cases are skipped.
//
//   class MyTest : public testing::TestWithParam<test_backend::Backend> { ... };
//   VEXAL_ON_BOTH_BACKENDS(MyTest);   // test names end in /SQLite and /PostgreSQL

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace test_backend {

enum class Backend { SQLite, PostgreSQL };

const char *name(Backend b);
inline void PrintTo(Backend b, std::ostream *os) { *os << name(b); }
std::string backendName(const testing::TestParamInfo<Backend> &info);

// VEXAL_TEST_PG, or empty.
std::string testServer();
// Call first in SetUp, then return when the test IsSkipped().
void skipWithoutServer(Backend b);

// A statement written with the SQLite file's names (schema__table) as the server names them
// (schema.table); everything else is left as written.
std::string serverText(const std::string &fileText);

// The test server's connection string with another database named in it.
std::string conninfoFor(const std::string &database);

// A database of its own on the test server, created empty (from template0) or as a copy of
// another database, and dropped with the object, whoever is still connected to it.
// Throws std::runtime_error when the server refuses.
class ServerDatabase {
public:
    explicit ServerDatabase(const std::string &copyOf = "template0");
    ~ServerDatabase();
    ServerDatabase(const ServerDatabase &) = delete;
    ServerDatabase &operator=(const ServerDatabase &) = delete;

    const std::string &name() const { return m_name; }
    std::string conninfo() const { return conninfoFor(m_name); }

private:
    std::string m_name;
};

}  // namespace test_backend

#define VEXAL_ON_BOTH_BACKENDS(Suite)                                                              \
    INSTANTIATE_TEST_SUITE_P(Backends, Suite,                                                      \
                             ::testing::Values(::test_backend::Backend::SQLite,                    \
                                               ::test_backend::Backend::PostgreSQL),               \
                             ::test_backend::backendName)
