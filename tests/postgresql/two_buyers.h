#pragma once
// Two buyers on one PostgreSQL server: the first on the module's screen (the purchase
// fixture's plant, connection and helpers on the server), with the real error dialog as the
// application's handler; the second on an engine session and connection of their own; and an
// admin connection that can lock, watch and end the others' backends.

#include <purchase_fixture.h>

#include <U_Erro.h>
#include <erpdb/postgres.h>

#include <QTimer>

#include <atomic>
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

class TwoBuyers : public purchase_test::PurchaseFixture {
protected:
    test_backend::Backend backend() const override { return test_backend::Backend::PostgreSQL; }
    void SetUp() override;
    void TearDown() override;

    // A statement as the server reads it, on a connection of the fixture's own to the plant
    // (never one of the buyers').
    void admin(const std::string &sql);
    std::string adminScalar(const std::string &sql);
    std::vector<std::string> adminRows(const std::string &sql);  // first column, NULL as ""
    // The stored plans, "company day planned" by company and day, read by the admin (the
    // buyers' connections may be gone).
    QStringList stored();
    static QString plan(int company, const QDate &day, const char *planned);

    // The server process behind a connection of the engine.
    static int backendPid(engine::Database &db);
    engine::Database &hostDb() { return host->db(); }
    // The host's connection again after it was lost, and the module made to adopt it as
    // DBSync does.
    void reconnectHost();

    // The second buyer: an engine session and connection of their own.
    engine::Database &other();
    // A day's plan inserted through the screen's own insert statement on `db`.
    static void insertPlan(engine::Database &db, int company, const QDate &day, double planned);

    // The offscreen platform has no window manager to give the activation back to a window
    // when the dialog over it closes; a person would click on it.
    static void backTo(QWidget &w);

    std::string conninfo;  // the plant's database on the server
    std::vector<Shown> shown;
    // Every text a user was shown for the failures, to search for what must never be there.
    QString everythingShown() const;

private:
    TF_Erro *m_erro = nullptr;
    QTimer *m_answerErrors = nullptr;
    std::unique_ptr<erpdb::pg::Connection> m_admin;
    std::unique_ptr<engine::Session> m_otherSession;
    std::unique_ptr<engine::Database> m_other;
};

// Waits on a thread of its own until the server backend `pid` waits for a lock held by
// another transaction, then runs `then` there (with an admin connection of its own to the
// database `conninfo` names). Nothing is timed: the wait ends when the server says the
// backend is blocked; the timeout only keeps a broken test from hanging.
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
