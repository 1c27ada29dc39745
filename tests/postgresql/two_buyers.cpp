/*
 * Extends PurchaseFixture with what a test of two competing buyers needs: a second buyer's
 * connection, an administrator's connection, a watched error dialog and a way to act while a
 * backend waits for a lock. The base class is set up first and taken down last, because the
 * additions use its plant and application. Tests write plans through either buyer, then compare
 * stored(), read by the administrator, with lines built by plan(). WhenBlocked polls the server
 * from its own thread and runs a callback once the given backend is blocked.
 */
#include "two_buyers.h"

#include <alcada_sql.h>
#include <erpdb/connection.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <chrono>

namespace pg_test {

QStringList buyerParams(const plant::Plant &plant, const char *password, const std::string &more)
{
    // User name and password are separate entries after the server's, while the extra text becomes
    // part of the connection text itself.
    return erpdb::postgresConnectionParams(plant.server() + QLatin1Char(' ') +
                                           QString::fromStdString(more)) +
           QStringList{QStringLiteral("USER NAME=") + QString::fromLatin1(plant::userName()),
                       QStringLiteral("PASSWORD=") + QString::fromUtf8(password)};
}

void TwoBuyers::SetUp()
{
    PurchaseFixture::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so without this check the
    // code below would go on with a plant that may not exist.
    if (IsSkipped() || HasFatalFailure())
        return;
    // Kept as a std::string because the administrator's connection takes it, and a test can pass
    // the same text to WhenBlocked.
    conninfo = plant->server().toStdString();
    try {
        m_admin = std::make_unique<erpdb::pg::Connection>(conninfo);
    } catch (const std::exception &e) {
        FAIL() << "no admin connection to the plant: " << e.what();
    }
    // The day of a new row is the server's.
    today = QDate::fromString(
        QString::fromStdString(adminScalar("SELECT to_char(localtimestamp, 'YYYY-MM-DD')")),
        Qt::ISODate);

    m_erro = new TF_Erro(*app);
    F_Erro = m_erro;
    // The module's handler (DBSync installs the same), watched: what failed and what was shown.
    app->setExceptionHandler([this](QObject *sender, const std::exception &e) {
        // Recorded before the dialog is filled, so a failure inside Translate still leaves the
        // technical message with an empty text.
        shown.push_back({QString::fromUtf8(e.what()), {}});
        m_erro->Memo1->clear();
        m_erro->Translate(sender, e);
        shown.back().text = m_erro->Memo1->toPlainText();
    });
    // A person reads the dialog and clicks "&OK", in whichever loop shows it.
    m_answerErrors = new QTimer(app.get());
    m_answerErrors->setInterval(5);
    QObject::connect(m_answerErrors, &QTimer::timeout, m_answerErrors, [this] {
        // Both conditions matter: the dialog can be visible while another modal window is in front
        // of it and would swallow the click.
        if (m_erro->isVisible() && QApplication::activeModalWidget() == m_erro)
            QTest::mouseClick(m_erro->SpeedButton1, Qt::LeftButton);
    });
    m_answerErrors->start();
}

void TwoBuyers::TearDown()
{
    // SetUp may have returned before the timer was made.
    if (m_answerErrors)
        m_answerErrors->stop();
    F_Erro = nullptr;
    // The second buyer's database goes before the session it was built on, and these connections
    // go before the base class takes down its own part.
    m_other.reset();
    m_otherSession.reset();
    m_admin.reset();
    PurchaseFixture::TearDown();
}

void TwoBuyers::admin(const std::string &sql)
{
    try {
        // A failing statement ends only this function, so the calling test continues unless it
        // checks for a fatal failure.
        m_admin->exec(sql);
    } catch (const std::exception &e) {
        FAIL() << sql << "\n -> " << e.what();
    }
}

std::string TwoBuyers::adminScalar(const std::string &sql)
{
    try {
        return m_admin->scalar(sql);
    } catch (const std::exception &e) {
        // A function that returns a value cannot use FAIL, so the caller gets an empty string and
        // the test is marked as failed.
        ADD_FAILURE() << sql << "\n -> " << e.what();
    }
    return {};
}

std::vector<std::string> TwoBuyers::adminRows(const std::string &sql)
{
    std::vector<std::string> out;
    try {
        // Only the first column is kept. NULL and an empty string both come back as "", so a query
        // that must tell them apart has to do so in its SQL.
        for (const auto &row : m_admin->query(sql))
            out.push_back(row.empty() ? std::string() : row[0].value_or(std::string()));
    } catch (const std::exception &e) {
        ADD_FAILURE() << sql << "\n -> " << e.what();
    }
    return out;
}

QStringList TwoBuyers::stored()
{
    QStringList out;
    // Each row becomes one line of company, day and planned cash, such as "1 YYYY-MM-DD 1000". The
    // time of day is dropped, and the ordering makes the list comparable whatever order the rows
    // were inserted in. A NULL in any of the three makes the whole line empty, as || does in SQL.
    for (const std::string &row :
         adminRows("SELECT codigo_empresa || ' ' || to_char(data, 'YYYY-MM-DD') || ' ' || "
                   "caixa_previsto FROM vexal_pec.alcada_compra_diaria ORDER BY "
                   "codigo_empresa, data"))
        out << QString::fromStdString(row);
    return out;
}

QString TwoBuyers::plan(int company, const QDate &day, const char *planned)
{
    // Builds a line in the shape stored() returns. The amount is passed as text because it has to
    // match the server's digits exactly: "1000" and "1000.00" are different lines.
    return QStringLiteral("%1 %2 %3")
        .arg(company)
        .arg(day.toString(Qt::ISODate), QLatin1String(planned));
}

int TwoBuyers::backendPid(engine::Database &db)
{
    // Asked over the connection of db itself, since the pid differs for each connection. It holds
    // until that connection is closed.
    engine::Query q(db.session());
    q.setDatabaseName(db.databaseName());
    q.sql().add(QStringLiteral("select pg_backend_pid() pid from dual"));
    q.open();
    return q.field(0).asInteger();
}

void TwoBuyers::reconnectHost()
{
    // Closing and opening gives the host a new server process, so pids taken earlier are stale.
    // The module keeps using its old handle until it is given the new one.
    hostDb().close();
    hostDb().open();
    dm->Database1.setHandle(hostDb().handle());
}

engine::Database &TwoBuyers::other()
{
    // Created at the first call; later calls return the same connection, so a transaction opened
    // through one call can be finished through the next.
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

void TwoBuyers::insertPlan(engine::Database &db, int company, const QDate &day, double planned)
{
    engine::Query q(db.session());
    q.setDatabaseName(db.databaseName());
    q.sql().assign(alcada_sql::insere());
    q.paramByName(QStringLiteral("ID_ALCADA_COMPRA_DIARIA")).setAsString(QString());
    q.paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsInteger(company);
    // The plan carries a time of day, 9:30, while stored() compares the day alone.
    q.paramByName(QStringLiteral("DATA")).setAsDateTime(QDateTime(day, QTime(9, 30)));
    q.paramByName(QStringLiteral("CAIXA_PREVISTO")).setAsFloat(planned);
    q.paramByName(QStringLiteral("VALOR_COMPRADO")).setAsFloat(0);
    q.paramByName(QStringLiteral("VALOR_FATURADO")).setAsFloat(0);
    q.paramByName(QStringLiteral("CAIXA_DISPONIVEL")).setAsFloat(planned);
    // This runs on the calling thread and can wait there for another transaction's lock.
    // WhenBlocked has to be started before such a call, since the test cannot act during it.
    q.execSQL();
}

void TwoBuyers::backTo(QWidget &w)
{
    w.activateWindow();
    // Activation is asynchronous, so the wait lets the window system catch up before input is
    // sent. If it times out, the test is marked as failed but continues.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
}

QString TwoBuyers::everythingShown() const
{
    QString all;
    for (const Shown &s : shown)
        all += s.technical + QLatin1Char('\n') + s.text + QLatin1Char('\n');
    // Boxes follow all the failures, so the position in the text says nothing about when each was
    // shown.
    for (const toolkit::MessageCall &b : boxes)
        all += b.text + QLatin1Char('\n');
    return all;
}

WhenBlocked::WhenBlocked(std::string conninfo, int pid,
                         std::function<void(erpdb::pg::Connection &)> then)
{
    // The callback runs on this thread with this thread's connection, so it must not touch
    // widgets, and whatever it captures must live until the join.
    m_thread = std::thread([this, conninfo = std::move(conninfo), pid, then = std::move(then)] {
        try {
            erpdb::pg::Connection admin(conninfo);
            const std::string blocked =
                "SELECT cardinality(pg_blocking_pids(" + std::to_string(pid) + ")) > 0";
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (admin.scalar(blocked) != "t") {
                // The limit is checked only after an answer other than "t", so a backend found
                // blocked late still gets its callback.
                if (std::chrono::steady_clock::now() > give_up) {
                    m_error = "backend " + std::to_string(pid) + " never waited for a lock";
                    // Should it wait after all, its statement fails instead of hanging the test.
                    admin.exec("SELECT pg_cancel_backend(" + std::to_string(pid) + ")");
                    return;
                }
                std::this_thread::yield();
            }
            then(admin);
            // Set only once the callback has returned; after a timeout or an exception it stays
            // false and m_error holds the reason.
            m_ran = true;
        } catch (const std::exception &e) {
            m_error = e.what();
        }
    });
}

WhenBlocked::~WhenBlocked()
{
    // A joinable thread must not be destroyed, and this one writes to the object's members. The
    // wait is skipped if finish() already joined.
    if (m_thread.joinable())
        m_thread.join();
}

bool WhenBlocked::finish()
{
    if (m_thread.joinable())
        m_thread.join();
    // The join makes the thread's last write to m_error visible here, so the public error is
    // filled only by this call.
    error = m_error;
    return m_ran;
}

}  // namespace pg_test
