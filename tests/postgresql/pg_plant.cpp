/*
 * Puts two buyers and an administrator on one PostgreSQL database, and lets a test act at the
 * moment one of them is stuck on a lock. SetUp builds the plant first, then the application with
 * its module and error dialog, and last the host's connection, whose handle the module adopts;
 * TearDown lets the connections go before the plant. Failures and message boxes are recorded in
 * shown and boxes while a timer and a hook answer them. For a lock test, the pid from backendPid
 * goes to WhenBlocked, and finish tells whether its action ran.
 */
#include "pg_plant.h"

#include <alcada_sql.h>
#include <engine/datetime.h>
#include <erpdb/connection.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <chrono>

namespace pg_test {

QStringList buyerParams(const plant::Plant &plant, const char *password, const std::string &more)
{
    // The extra text comes after the plant's own, so a setting repeated in it is the later of the
    // two. The space keeps the two texts from running together.
    return erpdb::postgresConnectionParams(plant.server() + QLatin1Char(' ') +
                                           QString::fromStdString(more)) +
           QStringList{QStringLiteral("USER NAME=") + QString::fromLatin1(plant::userName()),
                       QStringLiteral("PASSWORD=") + QString::fromUtf8(password)};
}

void TwoBuyersTest::SetUp()
{
    test_backend::skipWithoutServer(plant::Backend::PostgreSQL);
    // A skip raised inside the helper only returns from the helper, so SetUp has to check for it
    // and leave by itself.
    if (IsSkipped())
        return;
    plant::app();
    plant::Plant::clearSettings();
    try {
        plant = std::make_unique<plant::Plant>(plant::Backend::PostgreSQL);
        conninfo = plant->server().toStdString();
        m_admin = std::make_unique<erpdb::pg::Connection>(conninfo);
    } catch (const std::exception &e) {
        FAIL() << "no plant on the server: " << e.what();
    }

    toolkit::setMessageHook([this](const toolkit::MessageCall &c) {
        boxes.push_back(c);
        // Only a box with a choice uses up an answer. With one value queued, an OK box returns
        // mrOk and leaves it there, the next question takes it, and the question after that gets
        // mrYes.
        if (c.buttons != toolkit::MsgDlgButtons::OK && !answers.empty()) {
            const int a = answers.front();
            answers.pop_front();
            return a;
        }
        return c.buttons == toolkit::MsgDlgButtons::OK ? int(toolkit::mrOk) : int(toolkit::mrYes);
    });
    app = std::make_unique<toolkit::Application>("pg_concurrency_test");
    dm = new TDataModule_Library(*app, plant->folder());
    DataModule_Library = dm;
    erro = new TF_Erro(*app);
    F_Erro = erro;
    // The module's handler (DBSync installs the same), watched: what failed and what was shown.
    app->setExceptionHandler([this](QObject *sender, const std::exception &e) {
        // The entry is stored before Translate runs, so the technical message is kept even if the
        // dialog fails; its text then stays empty.
        shown.push_back({QString::fromUtf8(e.what()), {}});
        erro->Memo1->clear();
        erro->Translate(sender, e);
        shown.back().text = erro->Memo1->toPlainText();
    });
    // A person reads the dialog and clicks "&OK", in whichever loop shows it.
    m_answerErrors = new QTimer(app.get());
    m_answerErrors->setInterval(5);
    QObject::connect(m_answerErrors, &QTimer::timeout, m_answerErrors, [this] {
        // The click is sent only while the dialog is the active modal window, since another modal
        // window on top of it would block the input.
        if (erro->isVisible() && QApplication::activeModalWidget() == erro)
            QTest::mouseClick(erro->SpeedButton1, Qt::LeftButton);
    });
    m_answerErrors->start();

    try {
        host = std::make_unique<plant::HostConnection>(*plant);
    } catch (const std::exception &e) {
        FAIL() << "the host cannot log on: " << e.what();
    }
    // The module works on the host's own connection rather than opening a second one, so the host
    // has to outlive the module's use of this handle.
    dm->Database1.setHandle(static_cast<engine::DatabaseHandle>(host->handle()));
}

void TwoBuyersTest::TearDown()
{
    // There is no application when SetUp was skipped or failed early; the resets below accept
    // empty pointers.
    if (app) {
        // Windows a failed test left open would keep their loops running.
        while (QWidget *w = QApplication::activeModalWidget()) {
            w->hide();
            QApplication::processEvents();
        }
        m_answerErrors->stop();
        app->finalize();
        app.reset();
    }
    F_Erro = nullptr;
    DataModule_Library = nullptr;
    // The installed hook captures this fixture, so it must be gone before the fixture is.
    toolkit::setMessageHook({});
    // The database was constructed on the session and is therefore released before it.
    m_other.reset();
    m_otherSession.reset();
    host.reset();
    m_admin.reset();
    plant.reset();
}

void TwoBuyersTest::admin(const std::string &sql)
{
    try {
        // FAIL leaves only this function. A test that cannot go on without the statement has to
        // check HasFatalFailure after the call.
        m_admin->exec(sql);
    } catch (const std::exception &e) {
        FAIL() << sql << "\n -> " << e.what();
    }
}

std::string TwoBuyersTest::adminScalar(const std::string &sql)
{
    try {
        return m_admin->scalar(sql);
    } catch (const std::exception &e) {
        // FAIL needs a void function, so the failure is recorded without stopping and the caller
        // receives an empty string.
        ADD_FAILURE() << sql << "\n -> " << e.what();
    }
    return {};
}

std::vector<std::string> TwoBuyersTest::adminRows(const std::string &sql)
{
    std::vector<std::string> out;
    try {
        // Rows ('a', 1) and (NULL, 2) come back as "a" and "". A failed query also gives an empty
        // list, but marks the test as failed.
        for (const auto &row : m_admin->query(sql))
            out.push_back(row.empty() ? std::string() : row[0].value_or(std::string()));
    } catch (const std::exception &e) {
        ADD_FAILURE() << sql << "\n -> " << e.what();
    }
    return out;
}

int TwoBuyersTest::backendPid(engine::Database &db)
{
    // The query runs on the session and database name of db, so the server answers with the
    // process that serves this very connection.
    engine::Query q(db.session());
    q.setDatabaseName(db.databaseName());
    q.sql().add(QStringLiteral("select pg_backend_pid() pid from dual"));
    q.open();
    return q.field(0).asInteger();
}

void TwoBuyersTest::reconnectHost()
{
    // The new connection is served by another backend, so a pid read before this call no longer
    // applies, and the module needs the new handle.
    hostDb().close();
    hostDb().open();
    dm->Database1.setHandle(hostDb().handle());
}

engine::Database &TwoBuyersTest::other()
{
    // The connection is made on first use and shared by later calls, so its backend and any open
    // transaction persist between them.
    if (!m_other) {
        m_otherSession = std::make_unique<engine::Session>();
        m_other = std::make_unique<engine::Database>(*m_otherSession);
        m_other->setDatabaseName(QStringLiteral("Outro_Comprador"));
        // A lock wait of theirs ends in an error instead of hanging a broken test.
        m_other->setParams(
            buyerParams(*plant, plant::userPassword(), "options='-c lock_timeout=20s'"));
        m_other->open();
    }
    return *m_other;
}

void TwoBuyersTest::insertPlan(engine::Database &db, int company, const QDate &day, double planned)
{
    engine::Query q(db.session());
    q.setDatabaseName(db.databaseName());
    for (const QString &line : alcada_sql::insere())
        q.sql().add(line);
    q.paramByName(QStringLiteral("ID_ALCADA_COMPRA_DIARIA")).setAsString(QString());
    q.paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsInteger(company);
    q.paramByName(QStringLiteral("DATA")).setAsDateTime(QDateTime(day, QTime(9, 30)));
    q.paramByName(QStringLiteral("CAIXA_PREVISTO")).setAsFloat(planned);
    q.paramByName(QStringLiteral("VALOR_COMPRADO")).setAsFloat(0);
    q.paramByName(QStringLiteral("VALOR_FATURADO")).setAsFloat(0);
    // Nothing is bought or invoiced yet, so all the planned cash is available: 1000 planned gives
    // 0, 0 and 1000.
    q.paramByName(QStringLiteral("CAIXA_DISPONIVEL")).setAsFloat(planned);
    q.execSQL();
}

QString TwoBuyersTest::everythingShown() const
{
    QString all;
    // Failures come first and boxes after them, not in order of time. The newline after each text
    // keeps a search from matching across two of them.
    for (const Shown &s : shown)
        all += s.technical + QLatin1Char('\n') + s.text + QLatin1Char('\n');
    for (const toolkit::MessageCall &b : boxes)
        all += b.text + QLatin1Char('\n');
    return all;
}

WhenBlocked::WhenBlocked(std::string conninfo, int pid,
                         std::function<void(erpdb::pg::Connection &)> then)
{
    // The thread starts in the constructor body, when all members are initialized, because it
    // writes to m_ran and m_error. It owns its copies of the arguments, and the callback runs on
    // it, so the callback must not touch widgets.
    m_thread = std::thread([this, conninfo = std::move(conninfo), pid, then = std::move(then)] {
        try {
            erpdb::pg::Connection admin(conninfo);
            // pg_blocking_pids returns an empty array for a backend that is not waiting. With one
            // blocker the cardinality is 1 and the server answers "t", which ends the loop.
            const std::string blocked =
                "SELECT cardinality(pg_blocking_pids(" + std::to_string(pid) + ")) > 0";
            // These 30 seconds exceed the second buyer's lock_timeout of 20, so a wait of theirs
            // can end by itself first.
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (admin.scalar(blocked) != "t") {
                if (std::chrono::steady_clock::now() > give_up) {
                    m_error = "backend " + std::to_string(pid) + " never waited for a lock";
                    // Should it wait after all, its statement fails instead of hanging the test.
                    admin.exec("SELECT pg_cancel_backend(" + std::to_string(pid) + ")");
                    return;
                }
                std::this_thread::yield();
            }
            then(admin);
            m_ran = true;
        } catch (const std::exception &e) {
            m_error = e.what();
        }
    });
}

WhenBlocked::~WhenBlocked()
{
    // Destroying a joinable std::thread terminates the program, and the thread still uses this
    // object, so the destructor waits for it.
    if (m_thread.joinable())
        m_thread.join();
}

bool WhenBlocked::finish()
{
    if (m_thread.joinable())
        m_thread.join();
    // m_error is read only after the join, when the thread can no longer write it. A second call
    // skips the join and returns the same result.
    error = m_error;
    return m_ran;
}

}  // namespace pg_test
