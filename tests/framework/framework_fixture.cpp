/*
 * Gives each test a fresh database with three products, an application, its data module and a host
 * connection, and takes them down again in an order that respects their dependencies. Message
 * boxes and handler errors are caught by hooks, which record them for the test and answer boxes
 * from a queue. The helpers read and change the database without going through a screen.
 */
#include "framework_fixture.h"

#include <erpdb/plant.h>

#include <QElapsedTimer>
#include <QTest>


namespace fw_test {

// googletest finds this through the namespace of ProductRow and uses it to print rows when a
// comparison fails.
void PrintTo(const ProductRow &r, std::ostream *os)
{
    *os << "{" << r.codigo << ", " << r.nome.toStdString() << ", " << r.preco << "}";
}

void FrameworkFixture::SetUp()
{
    test_backend::skipWithoutServer(backend());
    // A skip inside the helper returns only from the helper, so SetUp has to stop by itself.
    if (IsSkipped())
        return;
    plant::app();
    plant::Plant::clearSettings();
    plant = std::make_unique<plant::Plant>(backend());
    execRaw(
        "CREATE TABLE produto (codigo INTEGER PRIMARY KEY, nome VARCHAR(40) NOT NULL, preco "
        "NUMERIC(12,2), "
        "validade DATE, ativo INTEGER, obs VARCHAR(200));"
        "INSERT INTO produto VALUES (1, 'Boi gordo', 310.5, '2026-12-01 00:00:00', 1, NULL);"
        "INSERT INTO produto VALUES (2, 'Vaca', 280, '2026-11-15 00:00:00', 1, 'primeira linha');"
        "INSERT INTO produto VALUES (3, 'Novilho', 295.25, NULL, 0, NULL);");
    toolkit::setMessageHook([this](const toolkit::MessageCall &c) {
        boxes.push_back(c);
        // A box with one button needs no answer from the list.
        if (c.buttons != toolkit::MsgDlgButtons::OK && !answers.empty()) {
            const int a = answers.front();
            answers.pop_front();
            return a;
        }
        // With no queued answer, a question gets mrYes.
        return c.buttons == toolkit::MsgDlgButtons::OK ? int(toolkit::mrOk) : int(toolkit::mrYes);
    });
    app = std::make_unique<toolkit::Application>("framework_test");
    app->setExceptionHandler([this](QObject *, const std::exception &e) {
        failures.push_back(QString::fromUtf8(e.what()));
    });
    dm = new TDataModule_Library(*app, plant->folder());
    DataModule_Library = dm;
    host = std::make_unique<plant::HostConnection>(*plant);
    dm->Database1.setHandle(static_cast<engine::DatabaseHandle>(host->handle()));
}

void FrameworkFixture::TearDown()
{
    // TearDown runs after a skipped SetUp as well, when none of this was created.
    if (!app)
        return;
    // Windows a failed test left open would keep their loops running.
    while (QWidget *w = QApplication::activeModalWidget()) {
        w->hide();
        QApplication::processEvents();
    }
    app->finalize();
    app.reset();
    DataModule_Library = nullptr;
    host.reset();
    // The hook holds a pointer to this fixture, so it must be gone before the fixture is.
    toolkit::setMessageHook({});
    plant.reset();
}

void FrameworkFixture::execRaw(const char *sql)
{
    try {
        plant->exec(sql);
    } catch (const std::exception &e) {
        // FAIL returns from execRaw alone; the caller carries on with the failure recorded.
        FAIL() << sql << "\n -> " << e.what();
    }
}

void FrameworkFixture::setPermissions(bool noInsert, bool noUpdate, bool noDelete)
{
    const std::string sql =
        "UPDATE vexal__usuario SET no_insert = " + std::to_string(int(noInsert)) +
        ", no_update = " + std::to_string(int(noUpdate)) +
        ", no_delete = " + std::to_string(int(noDelete)) + " WHERE nome_usuario = '" +
        plant::userName() + "'";
    execRaw(sql.c_str());
}

// Runs its own query on the host's session, so it sees stored rows and not a screen's unsaved
// edits. The fixed order lets results be compared as vectors.
std::vector<ProductRow> FrameworkFixture::products()
{
    std::vector<ProductRow> out;
    engine::Query q(host->db().session());
    q.setDatabaseName(host->alias());
    q.sql().add(QStringLiteral("select codigo, nome, preco from produto order by codigo"));
    q.open();
    for (q.first(); !q.eof(); q.next())
        out.push_back({q.field(0).asInteger(), q.field(1).asString(), q.field(2).asFloat()});
    return out;
}

testing::AssertionResult sameIgnoringCase(const QStringList &a, const QStringList &b)
{
    if (a.join('\n').compare(b.join('\n'), Qt::CaseInsensitive) == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "\n  " << a.join("\n  ").toStdString() << "\nis not\n  "
                                       << b.join("\n  ").toStdString();
}

// The condition is tested before the clock, so one that already holds succeeds even with a timeout
// of 0. qWait processes events between tests, which lets pending window work finish.
bool waitFor(const std::function<bool()> &cond, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QTest::qWait(5);
    }
    return true;
}

}  // namespace fw_test
