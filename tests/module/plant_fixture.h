#pragma once
// A small plant database file per test, the settings the module reads from the environment,
// and the host's side of a session (its connection and the "*BDE*" rows).

#include <engine/dataset.h>

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "qtapp.h"

namespace plant {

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
    Plant();
    QString path() const { return m_path; }
    QString folder() const { return m_dir.path(); }

    // The settings the module's own connection uses (server, account, passwords); a wrong
    // password makes that connection fail.
    void exportSettings(const char *password = userPassword()) const;
    static void clearSettings();

private:
    QTemporaryDir m_dir;
    QString m_path;
};

// The host's logged-on connection under an alias of its own.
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
