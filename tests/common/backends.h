#pragma once
// The same test on each backend: SQLite (a file per test) or PostgreSQL (a database per test on
// the throwaway server that VEXAL_TEST_PG names as a libpq connection string; scripts/test.sh
// starts one). Without that variable the PostgreSQL cases are skipped.
//
//   class MyTest : public testing::TestWithParam<test_backend::Backend> { ... };
//   VEXAL_ON_BOTH_BACKENDS(MyTest);   // test names end in /SQLite and /PostgreSQL
//
// A fixture shared by suites of its own cases derives from Fixture and asks backend(); each
// suite then adds the backend to its parameter:
//
//   class ScreenTest : public test_backend::OnBackends<ScreenFixture> {};
//   VEXAL_ON_BOTH_BACKENDS(ScreenTest);
//   class PriceTest : public test_backend::OnBackendsWithCases<ScreenFixture, PriceCase> {};
//   VEXAL_CASES_ON_BOTH_BACKENDS(Prices, PriceTest, testing::Values(...), caseName);
//   // GetParam() in PriceTest is the case; names end in <case name>_SQLite and _PostgreSQL

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>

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

// A fixture whose database lives on the backend its test runs on.
class Fixture : public testing::Test {
protected:
    virtual Backend backend() const = 0;
    bool postgres() const { return backend() == Backend::PostgreSQL; }
};

template <class F>
class OnBackends : public F, public testing::WithParamInterface<Backend> {
protected:
    Backend backend() const override { return testing::WithParamInterface<Backend>::GetParam(); }
};

template <class F, class Case>
class OnBackendsWithCases : public F,
                            public testing::WithParamInterface<std::tuple<Case, Backend>> {
    using Param = testing::WithParamInterface<std::tuple<Case, Backend>>;

public:
    using CaseType = Case;
    static const Case &GetParam() { return std::get<0>(Param::GetParam()); }

protected:
    Backend backend() const override { return std::get<1>(Param::GetParam()); }
};

// Names "<case>_<backend>" after the case's own name; without one, after its position.
template <class Case, class Namer>
auto casesOnBackends(Namer caseName)
{
    return [caseName](const testing::TestParamInfo<std::tuple<Case, Backend>> &info) {
        const testing::TestParamInfo<Case> inner(std::get<0>(info.param), info.index / 2);
        return std::string(caseName(inner)) + "_" + name(std::get<1>(info.param));
    };
}
template <class Case>
auto casesOnBackends()
{
    return casesOnBackends<Case>(
        [](const testing::TestParamInfo<Case> &i) { return std::to_string(i.index); });
}

}  // namespace test_backend

#define VEXAL_ON_BOTH_BACKENDS(Suite)                                                              \
    INSTANTIATE_TEST_SUITE_P(Backends, Suite,                                                      \
                             ::testing::Values(::test_backend::Backend::SQLite,                    \
                                               ::test_backend::Backend::PostgreSQL),               \
                             ::test_backend::backendName)

// Each case on each backend; the last argument, if any, names a case.
#define VEXAL_CASES_ON_BOTH_BACKENDS(Prefix, Suite, cases, ...)                                    \
    INSTANTIATE_TEST_SUITE_P(                                                                      \
        Prefix, Suite,                                                                             \
        ::testing::Combine(cases, ::testing::Values(::test_backend::Backend::SQLite,               \
                                                    ::test_backend::Backend::PostgreSQL)),         \
        ::test_backend::casesOnBackends<Suite::CaseType>(__VA_ARGS__))
