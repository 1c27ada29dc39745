#pragma once
// Two buyers on one PostgreSQL server: the test plant in a database of its own, the module's
// data module on the host's connection with the real error dialog as the application's
// handler, a second buyer on an engine session of their own, and an admin connection that can
// lock, watch and end the others' backends.

#include "plant_fixture.h"

#include <U_Datamodule_Library.h>
#include <U_Erro.h>
#include <erpdb/postgres.h>
#include <toolkit/application.h>
#include <toolkit/messages.h>

#include <gtest/gtest.h>

#include <QDate>
#include <QTimer>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace pg_test {

// An engine connection to the plant as its buyer; `more` adds to or overrides the server's
// connection text.
QStringList buyerParams(const plant::Plant &plant, const char *password = plant::userPassword(),
                        const std::string &more = {});

// One failure that reached the application's handler, and what the error dialog showed.
struct Shown {
    QString technical;  // the failure's own message
    QString text;       // the dialog's text; empty when the dialog could not show one
};

class TwoBuyersTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A statement as the server reads it, on a connection of the fixture's own to the test
    // database (never one of the buyers').
    void admin(const std::string &sql);
    std::string adminScalar(const std::string &sql);
    std::vector<std::string> adminRows(const std::string &sql);  // first column, NULL as ""

    // The server process behind a connection of the engine.
    static int backendPid(engine::Database &db);

    // The host's connection again after it was lost, and the module made to adopt it as
    // DBSync does.
    void reconnectHost();
    engine::Database &hostDb() { return host->db(); }

    // The second buyer: an engine session and connection of their own.
    engine::Database &other();
    // A day's plan inserted through the screen's own insert statement on `db`.
    static void insertPlan(engine::Database &db, int company, const QDate &day, double planned);

    std::string conninfo;  // the plant's database on the server
    std::unique_ptr<plant::Plant> plant;
    std::unique_ptr<toolkit::Application> app;
    TDataModule_Library *dm = nullptr;
    TF_Erro *erro = nullptr;
    std::unique_ptr<plant::HostConnection> host;
    std::vector<toolkit::MessageCall> boxes;  // every message box
    std::deque<int> answers;                  // for the next questions in order; none left: Yes
    std::vector<Shown> shown;

    // Every text a user was shown for the failures, to search for what must never be there.
    QString everythingShown() const;

private:
    std::unique_ptr<erpdb::pg::Connection> m_admin;
    std::unique_ptr<engine::Session> m_otherSession;
    std::unique_ptr<engine::Database> m_other;
    QTimer *m_answerErrors = nullptr;
};

// Waits on a thread of its own until the server backend `pid` waits for a lock held by
// another transaction, then runs `then` there (with an admin connection of its own to the
// database `conninfo` names).
// Nothing is timed: the wait ends when the server says the backend is blocked; the timeout
// only keeps a broken test from hanging.
class WhenBlocked {
public:
    WhenBlocked(std::string conninfo, int pid,
                std::function<void(erpdb::pg::Connection &admin)> then);
    ~WhenBlocked();
    WhenBlocked(const WhenBlocked &) = delete;
    WhenBlocked &operator=(const WhenBlocked &) = delete;

    // Joins the thread; true when `then` ran without failing. `error` says why not.
    bool finish();
    std::string error;

private:
    std::thread m_thread;
    std::atomic<bool> m_ran{false};
    std::string m_error;
};

}  // namespace pg_test
