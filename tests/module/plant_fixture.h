#pragma once
// A small plant database per test, on either backend: an SQLite file, or the same plant in a
// database of its own on the test server (VEXAL_TEST_PG; see backends.h). With it the settings
// the module reads from the environment, the host's side of a session (its connection and the
// "*BDE*" rows), and statements of the test's own hand run outside any engine session.
//
// Statements for exec()/scalar() are written once, in the SQLite file's names
// (vexal_pec__ordem_compra_gado); on PostgreSQL they become schema-qualified names
// (vexal_pec.ordem_compra_gado), and unqualified names are looked up in the ERP's schemas as
// the engine's connection does, so a table a test creates there is seen by both.
//
// On PostgreSQL each plant is a copy (CREATE DATABASE ... TEMPLATE) of one plant built on the
// server by the first test that needs it, and is dropped with the Plant; server() is its
// connection string, for further sessions of a test's own.
//
//   class MyTest : public test_backend::OnBackends<MyFixture> {};  // MyFixture: a Fixture
//   ... plant = std::make_unique<plant::Plant>(backend()); plant::HostConnection host(*plant);

#include <backends.h>
#include <engine/dataset.h>

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "qtapp.h"

namespace erpdb::pg {
class Connection;
}

namespace plant {

using test_backend::Backend;

inline const char *userName() { return "COMPRADOR"; }
inline const char *userPassword() { return "senha-do-comprador"; }
inline const char *rolePassword() { return "P4PEL7VEXALUSER9TESTE2024ABCD"; }
inline constexpr int userDefaultCompany = 2;

using testing_qt::app;
using testing_qt::whenModalShown;

// A 2x2 24-bit BMP.
QByteArray bmpLogo();

class Plant {
public:
    // Throws std::runtime_error when the plant cannot be built (on PostgreSQL: no server).
    explicit Plant(Backend backend = Backend::SQLite);
    ~Plant();
    Plant(const Plant &) = delete;
    Plant &operator=(const Plant &) = delete;

    Backend backend() const { return m_backend; }
    bool postgres() const { return m_backend == Backend::PostgreSQL; }
    // The SQLite file; empty on PostgreSQL.
    QString path() const { return m_path; }
    // A folder of the test's own, on either backend.
    QString folder() const { return m_dir.path(); }
    // What SERVER NAME holds: the file's path, or the connection string of the plant's database.
    QString server() const;
    // The engine's parameters for the ERP database (without USER NAME and PASSWORD).
    QStringList connectionParams() const;

    // Runs one or more statements (';'-separated) autocommitted; throws std::runtime_error
    // with the database's message.
    void exec(const std::string &sql) const;
    // The first value of the first row as text ("NULL" for null; throws when there is no row).
    std::string scalar(const std::string &sql) const;

    // The settings the module's own connection uses (server, account, passwords); a wrong
    // password makes that connection fail.
    void exportSettings(const char *password = userPassword()) const;
    static void clearSettings();

private:
    erpdb::pg::Connection &serverConnection() const;

    Backend m_backend;
    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<test_backend::ServerDatabase> m_database;
    mutable std::unique_ptr<erpdb::pg::Connection> m_raw;
};

// The host's logged-on connection under an alias of its own, on the plant's backend.
class HostConnection {
public:
    explicit HostConnection(const Plant &plant,
                            engine::Session &session = engine::Session::defaultSession(),
                            const QString &alias = QStringLiteral("Host_Test"));
    ~HostConnection();
    engine::Database &db() { return *m_db; }
    void *handle() const { return m_db->handle(); }
    QString alias() const { return m_db->databaseName(); }

    // Rows "*BDE*<name>" with their order.
    void writeRow(const QString &name, int order, const QString &value);
    int sessionRowCount();
    // One value of a one-row query on this connection.
    QVariant scalar(const QString &sql);

private:
    std::unique_ptr<engine::Database> m_db;
};

}  // namespace plant
