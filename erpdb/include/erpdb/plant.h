#pragma once
// Building an ERP database file with the sqlite3 C API: the schema, users and roles. Used by
// the demo generator and by the tests' fixtures; the module never sees this.

#include <QByteArray>

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace erpdb {

class SqliteError : public std::runtime_error {
public:
    SqliteError(const std::string &message, int code) : std::runtime_error(message), m_code(code) {}
    int code() const { return m_code; }

private:
    int m_code;
};

// Runs one or more statements; throws SqliteError with the database's message.
void exec(sqlite3 *db, const char *sql);

// A prepared statement with chained binds (1-based, as sqlite3 counts them).
class Statement {
public:
    Statement(sqlite3 *db, const char *sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &bind(int index, std::int64_t value);
    Statement &bind(int index, int value) { return bind(index, std::int64_t(value)); }
    Statement &bind(int index, double value);
    Statement &bind(int index, const std::string &value);
    Statement &bind(int index, const char *value) { return bind(index, std::string(value)); }
    Statement &bind(int index, const QByteArray &blob);
    Statement &bindNull(int index);
    template <typename T>
    Statement &bind(int index, const std::optional<T> &value)
    {
        return value ? bind(index, *value) : bindNull(index);
    }

    bool step();  // true while a row is ready
    void run();   // steps to the end and resets, for DML in a loop
    void reset();

    std::int64_t intAt(int col) const;
    double doubleAt(int col) const;
    std::string textAt(int col) const;
    bool nullAt(int col) const;

    sqlite3_stmt *handle() const { return m_stmt; }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

// Tables, views, triggers and reference rows; indexes unless a bulk load builds them later
// with createIndexes(). Stamps the schema version and the application id.
void createSchema(sqlite3 *db, bool withIndexes = true);
void createIndexes(sqlite3 *db);

struct Company {
    std::int64_t code = 0;
    std::string name;
    std::string tradeName;
    std::string cnpj;
    std::string city;
    std::string state;
    QByteArray logo;  // empty: none
};
void addCompany(sqlite3 *db, const Company &company);

struct User {
    std::string name;  // stored in capitals
    std::string fullName;
    bool noInsert = false;
    bool noUpdate = false;
    bool noDelete = false;
    bool active = true;
    std::optional<std::int64_t> defaultCompany;
    std::vector<std::int64_t> companies;  // companies allowed to the user
};
// passwordHash: a text of erpdb::hashPassword.
void addUser(sqlite3 *db, const User &user, const QByteArray &passwordHash);
void addRole(sqlite3 *db, const std::string &role, const QByteArray &passwordHash);

}  // namespace erpdb
