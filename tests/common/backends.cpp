/*
 * Gives tests their PostgreSQL side: connection strings derived from one environment variable,
 * SQLite-style names rewritten for the server, and a database per object. ServerDatabase creates
 * and drops its database over short-lived connections to the server's own string, while tests
 * reach the new database through conninfoFor. An atomic counter shared by the objects keeps their
 * names apart.
 */
#include "backends.h"

#include <erpdb/postgres.h>

#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <stdexcept>

namespace test_backend {

const char *name(Backend b) { return b == Backend::SQLite ? "SQLite" : "PostgreSQL"; }

std::string backendName(const testing::TestParamInfo<Backend> &info) { return name(info.param); }

std::string testServer()
{
    const char *server = std::getenv("VEXAL_TEST_PG");
    return server ? server : "";
}

void skipWithoutServer(Backend b)
{
    if (b == Backend::PostgreSQL && testServer().empty())
        GTEST_SKIP() << "VEXAL_TEST_PG names no PostgreSQL server (scripts/test.sh starts one)";
}

std::string serverText(const std::string &fileText)
{
    // For example vexal_pec__item becomes vexal_pec.item, while my_vexal__item stays, as \b needs
    // a word boundary before vexal.
    static const std::regex schemaName(R"(\b(vexal(_pec|_fin|_fis)?)__)");
    return std::regex_replace(fileText, schemaName, "$1.");
}

std::string conninfoFor(const std::string &database)
{
    char *err = nullptr;
    PQconninfoOption *options = PQconninfoParse(testServer().c_str(), &err);
    if (!options) {
        PQfreemem(err);
        throw std::runtime_error("VEXAL_TEST_PG is not a libpq connection string");
    }
    std::string out;
    auto add = [&out](const char *key, const std::string &value) {
        // Inside libpq's single quotes a quote or backslash needs a backslash: a'b is written
        // 'a\'b'. Spaces then need no escape.
        std::string quoted;
        for (char c : value) {
            if (c == '\'' || c == '\\')
                quoted += '\\';
            quoted += c;
        }
        out += (out.empty() ? "" : " ") + std::string(key) + "='" + quoted + "'";
    };
    for (PQconninfoOption *o = options; o->keyword; ++o)
        if (o->val && *o->val && std::strcmp(o->keyword, "dbname") != 0)
            add(o->keyword, o->val);
    PQconninfoFree(options);
    add("dbname", database);
    return out;
}

ServerDatabase::ServerDatabase(const std::string &copyOf)
{
    static std::atomic<int> serial{0};
    // The process id separates test programs running at once, the serial the objects within one.
    m_name = "vexal_t_" + std::to_string(getpid()) + "_" + std::to_string(serial++);
    erpdb::pg::Connection admin(testServer());
    admin.exec("DROP DATABASE IF EXISTS " + m_name + " WITH (FORCE)");
    // A file copy: much faster than the default, which writes the copy through the WAL.
    admin.exec("CREATE DATABASE " + m_name + " TEMPLATE " + copyOf +
               " ENCODING 'UTF8' STRATEGY FILE_COPY");
}

ServerDatabase::~ServerDatabase()
{
    // An exception leaving a destructor would end the program, so a failed drop becomes a test
    // failure instead.
    try {
        erpdb::pg::Connection admin(testServer());
        admin.exec("DROP DATABASE IF EXISTS " + m_name + " WITH (FORCE)");
    } catch (const std::exception &e) {
        ADD_FAILURE() << "cannot drop " << m_name << ": " << e.what();
    }
}

}  // namespace test_backend
