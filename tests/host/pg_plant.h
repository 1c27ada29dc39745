#pragma once
// A demo plant on the PostgreSQL server that VEXAL_TEST_PG names, in a database of its own,
// filled by the real vexal-demo --postgres and dropped afterwards (no role of the server is
// made or changed). Passwords of one repeated letter, so a test can prove none of them is shown.

#include <backends.h>
#include <erpdb/postgres.h>

#include <QString>

#include <memory>
#include <optional>

namespace hostpg {

inline const char *userPassword() { return "eeeeeeee"; }
inline const char *wrongPassword() { return "aaaaaaaa"; }
inline const char *rolePassword() { return "oooooooo"; }

// VEXAL_TEST_PG, or empty.
inline QString testServer() { return QString::fromStdString(test_backend::testServer()); }
// The same address without its account: the client then logs on to the server as the user.
QString withoutAccount(const QString &conninfo);

class ServerPlant {
public:
    // Builds the plant; failure() says why it could not.
    ServerPlant();
    ~ServerPlant();
    ServerPlant(const ServerPlant &) = delete;
    ServerPlant &operator=(const ServerPlant &) = delete;

    const QString &failure() const { return m_failure; }
    // The plant's database reached with the test server's own account.
    QString conninfo() const { return QString::fromStdString(m_database->conninfo()); }
    QString database() const { return QString::fromStdString(m_database->name()); }
    // A connection of the test's own to the server, as the server's superuser.
    erpdb::pg::Connection &admin() { return *m_admin; }
    // An empty database beside the plant, dropped with it.
    QString emptyDatabase();

private:
    std::unique_ptr<test_backend::ServerDatabase> m_database;
    std::optional<test_backend::ServerDatabase> m_empty;
    QString m_failure;
    std::unique_ptr<erpdb::pg::Connection> m_admin;
};

}  // namespace hostpg
