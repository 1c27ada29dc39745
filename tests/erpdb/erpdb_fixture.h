#pragma once
// A plant database in a temporary folder per test, built with the sqlite3 C API, and
// connections to it through the engine (as the module connects) or through sqlite3 with the
// extension loaded.

#include "engine/dataset.h"
#include "erpdb/password.h"
#include "erpdb/plant.h"
#include "erpdb/schema.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include <ostream>

// Readable texts in the assertions' messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace erpdb_test {

// Passwords unique to this run, so that a leak shows as the exact text in a message.
inline const QString &userPassword()
{
    static const QString p =
        QStringLiteral("Sentinel-U-%1")
            .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    return p;
}

inline const QString &rolePassword()
{
    static const QString p =
        QStringLiteral("Sentinel-R-%1")
            .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    return p;
}

// Every error text a test saw must go through this: it fails when a password shows.
inline void expectNoPassword(const QString &text)
{
    EXPECT_FALSE(text.contains(userPassword()))
        << "a user's password leaked into: " << text.toStdString();
    EXPECT_FALSE(text.contains(rolePassword()))
        << "the role's password leaked into: " << text.toStdString();
}

// The message of the engine::DatabaseError that f throws; fails the test when none is thrown.
template <typename F>
QString databaseError(F &&f)
{
    try {
        f();
    } catch (const engine::DatabaseError &e) {
        expectNoPassword(e.message());
        return e.message();
    }
    ADD_FAILURE() << "no database error";
    return {};
}

// The engine's parameters for the plant file `file` as `user`: the ERP's own, with the
// extension this build made.
QStringList connectionParams(const QString &file, const QString &user, const QString &password);

// A raw sqlite3 connection with the extension loaded (closed with the object).
class RawConnection {
public:
    explicit RawConnection(const QString &file);
    ~RawConnection();
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;

    sqlite3 *db() const { return m_db; }
    // Runs sql; returns the error message, or an empty text when it succeeded.
    std::string tryExec(const std::string &sql);
    void exec(const std::string &sql);
    // The first column of the first row as text ("NULL" for null); fails the test on error.
    std::string scalar(const std::string &sql);

private:
    sqlite3 *m_db = nullptr;
};

class PlantTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString file() const { return m_dir.filePath(QStringLiteral("plant.db")); }
    // For fixture rows; without the extension (BackendTest loads it, for its triggers).
    sqlite3 *builder() const { return m_builder; }
    void build(const std::string &sql) { erpdb::exec(m_builder, sql.c_str()); }

    // The engine's database component on the plant, connected as user (alias per session).
    std::unique_ptr<engine::Database>
    connect(const QString &user, const QString &password,
            engine::Session &session = engine::Session::defaultSession(),
            const QString &alias = QStringLiteral("Data_Base"));
    // A query on alias in session with the given lines.
    static std::unique_ptr<engine::Query>
    query(const QStringList &lines, engine::Session &session = engine::Session::defaultSession(),
          const QString &alias = QStringLiteral("Data_Base"));

    QTemporaryDir m_dir;
    sqlite3 *m_builder = nullptr;
};

// The statement of CalculaValores, line by line as the module sends it.
extern const QStringList calculaValoresSql;

// Users of the hand-made plant: one per permission, and a locked one.
inline constexpr const char *fullUser = "COMPLETO";
inline constexpr const char *lockedUser = "BLOQUEADO";

}  // namespace erpdb_test
