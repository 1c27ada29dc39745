// Two buyers on one PostgreSQL server, the first on the module's screen driven with clicks and
// keys, the second on an engine session of their own: the same day saved by both, a day one
// deletes while the other edits it, a backend ended in the middle of a save or an apply, and a
// long list read while the other buyer writes.

#include "two_buyers.h"

#include <U_AlcadaCompraDiaria.h>
#include <U_AlcadaCompraDiariaDetalhe.h>
#include <alcada_sql.h>
#include <engine/updatesql.h>
#include <toolkit/dbbandedtableview.h>
#include <toolkit/dbdateedit.h>
#include <toolkit/dbcurrencyedit.h>
#include <toolkit/dbedit.h>
#include <toolkit/speedbutton.h>

#include <QApplication>
#include <QTableView>
#include <QTest>

#include <cmath>

using namespace pg_test;

namespace {

const QString duplicateDay =
    QString::fromUtf8("Já existe uma Alçada de Compra Diária desta empresa nesta data.\n"
                      "Altere o registro existente em vez de incluir outro.");

// ---------------------------------------------------------------------------------------
// The same company and day saved by both buyers.

struct Race {
    const char *name;
    bool whileSaving;  // the other's row still uncommitted when the save reaches the server
};
void PrintTo(const Race &r, std::ostream *os) { *os << r.name; }

class SameDay : public TwoBuyers, public testing::WithParamInterface<Race> {};

TEST_P(SameDay, OneBuyerWinsTheOtherReadsWhyAndKeepsWhatTheyTyped)
{
    TF_AlcadaCompraDiaria &s = open();
    const int screenBackend = backendPid(hostDb());
    engine::Database &b = other();
    bool stillOpen = false, inTransaction = true;
    QString typed;
    double cached = 0;
    QStringList afterRefusal;
    std::string waited;
    inEditor([&] { click(s.B_Novo); },
             [&](TF_AlcadaCompraDiariaDetalhe &e) {
                 type(e.edtCaixaPrevisto, QStringLiteral("2500"));
                 QTest::keyClick(e.edtCaixaPrevisto, Qt::Key_Return);
                 // Meanwhile the other buyer saves the same day.
                 std::unique_ptr<WhenBlocked> commit;
                 if (GetParam().whileSaving) {
                     b.startTransaction();
                     insertPlan(b, 2, today, 1000);
                     commit = std::make_unique<WhenBlocked>(
                         conninfo, screenBackend, [&b](erpdb::pg::Connection &) { b.commit(); });
                 } else {
                     insertPlan(b, 2, today, 1000);
                 }
                 click(e.B_Grava);
                 if (commit && !commit->finish())
                     waited = commit->error;
                 stillOpen = e.isVisible();
                 typed = e.edtCaixaPrevisto->text();
                 cached = s.MainTable.fieldByName(QStringLiteral("caixa_previsto")).asFloat();
                 inTransaction = dm->Database1.inTransaction();
                 afterRefusal = stored();
                 backTo(e);
                 // Moved to the next day, the same typing is saved.
                 type(e.cxDatalInicioVigencia,
                      today.addDays(1).toString(QStringLiteral("dd/MM/yyyy")));
                 QTest::keyClick(e.cxDatalInicioVigencia, Qt::Key_Tab);
                 click(e.B_Grava);
             });
    EXPECT_EQ(waited, "");
    EXPECT_TRUE(stillOpen) << "the refused save closed the editor";
    EXPECT_EQ(typed, QStringLiteral("2.500,00"));
    EXPECT_EQ(cached, 2500.0);
    EXPECT_FALSE(inTransaction);
    EXPECT_EQ(afterRefusal, QStringList{plan(2, today, "1000.00")}) << "the winner's row alone";
    ASSERT_EQ(shown.size(), 1u) << everythingShown().toStdString();
    EXPECT_TRUE(shown[0].technical.startsWith(QLatin1String("ORA-00001")))
        << shown[0].technical.toStdString();
    EXPECT_EQ(shown[0].text, duplicateDay);
    EXPECT_EQ(stored(),
              QStringList({plan(2, today, "1000.00"), plan(2, today.addDays(1), "2500.00")}));
}

INSTANTIATE_TEST_SUITE_P(Races, SameDay,
                         testing::Values(Race{"OtherSavedFirst", false},
                                         Race{"OtherCommitsWhileTheSaveWaits", true}),
                         [](const testing::TestParamInfo<Race> &i) {
                             return std::string(i.param.name);
                         });

// The other buyer's save of the same day is rolled back while the screen's waits for it: the
// screen's goes through.
TEST_F(TwoBuyers, WhenTheOtherBuyerGivesUpTheWaitingSaveWins)
{
    TF_AlcadaCompraDiaria &s = open();
    const int screenBackend = backendPid(hostDb());
    engine::Database &b = other();
    std::string waited;
    inEditor([&] { click(s.B_Novo); },
             [&](TF_AlcadaCompraDiariaDetalhe &e) {
                 type(e.edtCaixaPrevisto, QStringLiteral("2500"));
                 b.startTransaction();
                 insertPlan(b, 2, today, 1000);
                 WhenBlocked rollback(conninfo, screenBackend,
                                      [&b](erpdb::pg::Connection &) { b.rollback(); });
                 click(e.B_Grava);
                 if (!rollback.finish())
                     waited = rollback.error;
             });
    EXPECT_EQ(waited, "");
    EXPECT_TRUE(shown.empty() && boxes.empty()) << everythingShown().toStdString();
    EXPECT_EQ(stored(), QStringList{plan(2, today, "2500.00")});
}

// ---------------------------------------------------------------------------------------
// The server ends the screen's backend while its save waits between two statements: after
// the day's figures were read and before the row is written.

TEST_F(TwoBuyers, ABackendEndedInTheMiddleOfASaveLosesNothingAndTheNextLogOnWorks)
{
    TF_AlcadaCompraDiaria &s = open();
    const int screenBackend = backendPid(hostDb());
    struct AfterFailure {
        bool open = false;
        QString typed;
        double cached = 0;
        bool inTransaction = true;
        QStringList rows;
    };
    AfterFailure first, second;
    std::string waited;
    inEditor([&] { click(s.B_Novo); },
             [&](TF_AlcadaCompraDiariaDetalhe &e) {
                 type(e.edtCaixaPrevisto, QStringLiteral("2500"));
                 QTest::keyClick(e.edtCaixaPrevisto, Qt::Key_Return);
                 // Reading goes on; writing the table waits for the admin's lock.
                 admin("BEGIN; LOCK TABLE vexal_pec.alcada_compra_diaria IN SHARE MODE");
                 WhenBlocked terminate(conninfo, screenBackend, [&](erpdb::pg::Connection &a) {
                     a.exec("SELECT pg_terminate_backend(" + std::to_string(screenBackend) +
                            ", 10000)");
                 });
                 click(e.B_Grava);
                 if (!terminate.finish())
                     waited = terminate.error;
                 admin("ROLLBACK");
                 const auto look = [&](AfterFailure &a) {
                     a.open = e.isVisible();
                     a.typed = e.edtCaixaPrevisto->text();
                     a.cached = s.MainTable.fieldByName(QStringLiteral("caixa_previsto")).asFloat();
                     a.inTransaction = dm->Database1.inTransaction();
                     a.rows = stored();
                 };
                 look(first);
                 // Saving again meets the same lost connection, and loses nothing either.
                 backTo(e);
                 click(e.B_Grava);
                 look(second);
                 backTo(e);
                 answers.push_back(toolkit::mrNo);  // "save the changes?" on leaving
                 click(e.B_Sair);
             });
    EXPECT_EQ(waited, "");
    for (const AfterFailure *a : {&first, &second}) {
        EXPECT_TRUE(a->open) << "the failed save closed the editor";
        EXPECT_EQ(a->typed, QStringLiteral("2.500,00"));
        EXPECT_EQ(a->cached, 2500.0);
        EXPECT_FALSE(a->inTransaction);
        EXPECT_EQ(a->rows, QStringList()) << "nothing of the save reached the database";
    }
    // Each failure reached the user, as the database's text or, with the database out of
    // reach, as the lost connection's own; never with a password.
    ASSERT_EQ(shown.size(), 3u) << "two saves and the list read on leaving"
                                << everythingShown().toStdString();
    QStringList seen;
    for (const Shown &f : shown) {
        EXPECT_TRUE(f.technical.startsWith(QLatin1String("ORA-03113")))
            << f.technical.toStdString();
        if (!f.text.isEmpty())
            seen << f.text;
    }
    for (const toolkit::MessageCall &b : boxes)
        if (b.type == toolkit::MsgDlgType::Error)
            seen << b.text;
    EXPECT_EQ(seen.size(), 3) << everythingShown().toStdString();
    for (const QString &text : seen)
        EXPECT_TRUE(
            text.startsWith(QLatin1String("ORA-03113: end-of-file on communication channel")) ||
            text.startsWith(QString::fromUtf8("A conexão com o banco de dados foi perdida")))
            << text.toStdString();
    EXPECT_FALSE(everythingShown().contains(QString::fromLatin1(plant::userPassword())));
    click(s.B_Sair);

    // The host logs on again: a refusal says why and never shows the password; then the
    // right log-on gives a connection the module takes over, and the screen works again.
    const char *const wrong = "Sentinel-7f3a";
    const struct {
        const char *name;
        const char *password;
        std::string server;
        const char *expected;
    } refusals[] = {
        {"wrong password", wrong, "", "ORA-01017: invalid username/password; logon denied"},
        {"no server listening", wrong, "port=9",
         "ORA-12154: TNS:could not resolve the connect identifier specified"},
        {"no such database", wrong, "dbname=vexal_no_such_plant",
         "ORA-12154: TNS:could not resolve the connect identifier specified"},
    };
    hostDb().close();
    for (const auto &r : refusals) {
        SCOPED_TRACE(r.name);
        hostDb().setParams(buyerParams(*plant, r.password, r.server));
        QString refused;
        try {
            hostDb().open();
        } catch (const engine::DatabaseError &e) {
            refused = QString::fromUtf8(e.what());
        }
        EXPECT_TRUE(refused.startsWith(QLatin1String(r.expected))) << refused.toStdString();
        EXPECT_FALSE(refused.contains(QLatin1String(wrong)) ||
                     refused.contains(QLatin1String(plant::userPassword())))
            << refused.toStdString();
        EXPECT_FALSE(hostDb().connected());
    }
    hostDb().setParams(buyerParams(*plant));
    reconnectHost();
    shown.clear();
    boxes.clear();
    TF_AlcadaCompraDiaria &again = open();
    inEditor([&] { click(again.B_Novo); },
             [&](TF_AlcadaCompraDiariaDetalhe &e) {
                 type(e.edtCaixaPrevisto, QStringLiteral("2500"));
                 click(e.B_Grava);
             });
    EXPECT_TRUE(shown.empty() && boxes.empty()) << everythingShown().toStdString();
    EXPECT_EQ(stored(), QStringList{plan(2, today, "2500.00")});
}

// ---------------------------------------------------------------------------------------
// A long list read lazily through the server's cursor while the other buyer writes to it.

// Money as the screen shows it, from the server's text of a number ("1001.00").
QString shownMoney(const std::string &number)
{
    const long long cents = std::llround(std::stod(number) * 100);
    QString whole = QString::number(cents / 100);
    for (int i = int(whole.size()) - 3; i > 0; i -= 3)
        whole.insert(i, QLatin1Char('.'));
    return whole + QLatin1Char(',') +
           QStringLiteral("%1").arg(cents % 100, 2, 10, QLatin1Char('0'));
}

TEST_F(TwoBuyers, AnOpenListKeepsWhatItShowedWhileTheOtherBuyerWritesAndARefreshShowsTheNew)
{
    constexpr int days = 3000;
    admin("INSERT INTO vexal_pec.alcada_compra_diaria (codigo_empresa, data, caixa_previsto,"
          " valor_comprado, valor_faturado, caixa_disponivel)"
          " SELECT 2, localtimestamp::date - g, 1000 + g, 0, 0, 1000 + g"
          " FROM generate_series(1, " +
          std::to_string(days) + ") g");
    const auto listed = [this] {
        QStringList out;
        for (const std::string &row :
             adminRows("SELECT id_alcada_compra_diaria || ' ' || caixa_previsto"
                       " FROM vexal_pec.alcada_compra_diaria WHERE codigo_empresa = 2"
                       " ORDER BY data DESC")) {
            const auto space = row.find(' ');
            out << QString::fromStdString(row.substr(0, space)) + QLatin1Char(' ') +
                       shownMoney(row.substr(space + 1));
        }
        return out;
    };
    const QStringList before = listed();
    ASSERT_EQ(before.size(), days);

    TF_AlcadaCompraDiaria &s = open();
    QTableView *table = s.view_CompraDiaria->table();
    QAbstractItemModel *model = table->model();
    EXPECT_LT(model->rowCount(), days) << "the list is read as it is scrolled";
    ASSERT_TRUE(model->canFetchMore({}));
    const int screenBackend = backendPid(hostDb());
    EXPECT_EQ(adminScalar("SELECT state FROM pg_stat_activity WHERE pid = " +
                          std::to_string(screenBackend)),
              "idle in transaction")
        << "the list's cursor is open";

    // The other buyer adds days, changes and removes some the list has not read yet; a lock
    // wait would end in an error after a while instead of hanging.
    engine::Database &b = other();
    for (int k = 1; k <= 3; ++k)
        insertPlan(b, 2, today.addDays(k), 500);
    EXPECT_EQ(
        b.execute(QStringLiteral("update vexal_pec.alcada_compra_diaria"
                                 " set caixa_previsto = caixa_previsto + 1"
                                 " where codigo_empresa = 2 and data < trunc(sysdate) - 1500")),
        1500);
    EXPECT_EQ(
        b.execute(QStringLiteral("delete from vexal_pec.alcada_compra_diaria"
                                 " where codigo_empresa = 2 and data < trunc(sysdate) - 2990")),
        10);
    const QStringList after = listed();
    EXPECT_EQ(after.size(), days + 3 - 10) << "the other buyer's writes are committed";

    // Scrolled to the end with the keyboard, the list shows what it showed when it opened.
    table->setFocus();
    for (int k = 0; k < 100 && model->canFetchMore({}); ++k) {
        QTest::keyClick(table, Qt::Key_End, Qt::ControlModifier);
        QApplication::processEvents();
    }
    EXPECT_FALSE(model->canFetchMore({})) << "the end of the list was never reached";
    QTest::keyClick(table, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(table->currentIndex().row(), model->rowCount() - 1);
    const auto gridRows = [&] {
        QStringList out;
        for (int r = 0; r < model->rowCount(); ++r)
            out << model->index(r, 0).data().toString() + QLatin1Char(' ') +
                       model->index(r, 2).data().toString();
        return out;
    };
    EXPECT_EQ(gridRows(), before);
    EXPECT_TRUE(shown.empty() && boxes.empty()) << everythingShown().toStdString();

    click(s.B_Localiza);
    while (model->canFetchMore({}))
        model->fetchMore({});
    EXPECT_EQ(gridRows(), after);
    EXPECT_TRUE(shown.empty() && boxes.empty()) << everythingShown().toStdString();
}

// ---------------------------------------------------------------------------------------
// The other buyer's session applies several cached changes; the server ends its backend
// after the first statement and while the second waits for a row another transaction holds.

TEST_F(TwoBuyers, ABackendEndedBetweenTwoStatementsOfAnApplyWritesNothingAndKeepsTheCache)
{
    admin("INSERT INTO vexal_pec.alcada_compra_diaria (codigo_empresa, data, caixa_previsto,"
          " valor_comprado, valor_faturado, caixa_disponivel) VALUES"
          " (1, localtimestamp::date - 1, 1000, 0, 0, 1000),"
          " (1, localtimestamp::date - 2, 2000, 0, 0, 2000),"
          " (1, localtimestamp::date - 3, 3000, 0, 0, 3000)");
    const auto amounts = [this] {
        return adminRows("SELECT caixa_previsto || ' ' || caixa_disponivel FROM"
                         " vexal_pec.alcada_compra_diaria ORDER BY data DESC");
    };
    const std::vector<std::string> before = amounts();

    engine::Database &b = other();
    engine::Query list(b.session());
    list.setDatabaseName(b.databaseName());
    list.sql().assign(alcada_sql::mainTable());
    list.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(1);
    engine::UpdateSQL statements;
    statements.modifySQL.assign(alcada_sql::modifica());
    list.setCachedUpdates(true);
    list.setUpdateObject(&statements);
    list.open();
    for (list.first(); !list.eof(); list.next()) {
        list.edit();
        for (const char *money : {"caixa_previsto", "caixa_disponivel"}) {
            engine::Field &f = list.fieldByName(QString::fromLatin1(money));
            f.setAsFloat(f.asFloat() + 5);
        }
        list.post();
    }
    const auto cached = [&list] {
        std::vector<std::string> out;
        for (list.first(); !list.eof(); list.next())
            out.push_back(QStringLiteral("%1 %2")
                              .arg(list.fieldByName(QStringLiteral("caixa_previsto")).asFloat())
                              .arg(list.fieldByName(QStringLiteral("caixa_disponivel")).asFloat())
                              .toStdString());
        return out;
    };
    const std::vector<std::string> edited{"1005 1005", "2005 2005", "3005 3005"};
    ASSERT_EQ(cached(), edited);

    const int backend = backendPid(b);
    admin("BEGIN; SELECT 1 FROM vexal_pec.alcada_compra_diaria WHERE caixa_previsto = 2000"
          " FOR UPDATE");
    std::string wroteFirst;
    WhenBlocked terminate(conninfo, backend, [backend, &wroteFirst](erpdb::pg::Connection &a) {
        const std::string pid = std::to_string(backend);
        wroteFirst =
            a.scalar("SELECT backend_xid IS NOT NULL FROM pg_stat_activity WHERE pid = " + pid);
        a.exec("SELECT pg_terminate_backend(" + pid + ", 10000)");
    });
    // As the editor saves: apply in a transaction, roll back on failure.
    const auto save = [&] {
        QString error;
        try {
            if (!b.inTransaction())
                b.startTransaction();
            list.applyUpdates();
            b.commit();
        } catch (const engine::DatabaseError &e) {
            error = QString::fromUtf8(e.what());
            try {
                b.rollback();
            } catch (const engine::DatabaseError &again) {
                ADD_FAILURE() << "the rollback failed: " << again.what();
            }
        }
        return error;
    };
    const QString first = save();
    EXPECT_TRUE(terminate.finish()) << terminate.error;
    EXPECT_EQ(wroteFirst, "t") << "ended before the first statement had written";
    admin("ROLLBACK");
    EXPECT_TRUE(first.startsWith(QLatin1String("ORA-03113"))) << first.toStdString();
    EXPECT_EQ(amounts(), before) << "the first statement went with its transaction";
    EXPECT_TRUE(list.updatesPending());
    EXPECT_EQ(cached(), edited);

    // Again on the lost connection: the same failure, and still nothing lost.
    const QString second = save();
    EXPECT_TRUE(second.startsWith(QLatin1String("ORA-03113"))) << second.toStdString();
    EXPECT_FALSE(b.inTransaction());
    EXPECT_EQ(amounts(), before);
    EXPECT_EQ(cached(), edited);
    for (const QString &e : {first, second})
        EXPECT_FALSE(e.contains(QString::fromLatin1(plant::userPassword()))) << e.toStdString();

    // Logged on again, the session works; the list read anew saves what it is given.
    b.close();
    b.open();
    list.open();
    list.first();
    list.edit();
    list.fieldByName(QStringLiteral("caixa_previsto")).setAsFloat(1005);
    list.post();
    EXPECT_EQ(save(), QString());
    EXPECT_EQ(amounts(),
              (std::vector<std::string>{"1005.00 1000.00", "2000.00 2000.00", "3000.00 3000.00"}));
}

// The connection lost under a list being scrolled: said once, and the rows read stay.
TEST_F(TwoBuyers, AListWhoseConnectionIsLostWhileScrolledSaysSoOnceAndKeepsItsRows)
{
    admin("INSERT INTO vexal_pec.alcada_compra_diaria (codigo_empresa, data, caixa_previsto,"
          " valor_comprado, valor_faturado, caixa_disponivel)"
          " SELECT 2, localtimestamp::date - g, 1000 + g, 0, 0, 1000 + g"
          " FROM generate_series(1, 3000) g");
    TF_AlcadaCompraDiaria &s = open();
    QTableView *table = s.view_CompraDiaria->table();
    QAbstractItemModel *model = table->model();
    const int read = model->rowCount();
    ASSERT_TRUE(model->canFetchMore({}));
    const QString firstRow = model->index(0, 0).data().toString();
    admin("SELECT pg_terminate_backend(" + std::to_string(backendPid(hostDb())) + ", 10000)");
    table->setFocus();
    for (int k = 0; k < 20; ++k) {
        QTest::keyClick(table, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(table, Qt::Key_PageDown);
        QApplication::processEvents();
    }
    ASSERT_EQ(shown.size(), 1u) << everythingShown().toStdString();
    EXPECT_TRUE(shown[0].technical.startsWith(QLatin1String("ORA-03113")))
        << shown[0].technical.toStdString();
    EXPECT_EQ(model->rowCount(), read);
    EXPECT_EQ(model->index(0, 0).data().toString(), firstRow);
    EXPECT_FALSE(model->canFetchMore({})) << "each turn would ask the dead connection again";
}

// A list read to its end asks the server for the next rows before it has taken the current
// ones; the connection lost while such a FETCH is under way is said, and what was read stays.
TEST_F(TwoBuyers, AListReadToItsEndWhoseConnectionIsLostSaysSoAndKeepsWhatItRead)
{
    // row 15000 waits for a lock the admin holds, well past the first FETCHes
    admin("CREATE TABLE vexal_pec.vx_numeros AS SELECT g AS n FROM generate_series(1, 20000) g");
    admin("CREATE FUNCTION vexal_pec.vx_espera(n integer) RETURNS integer LANGUAGE plpgsql AS"
          " $$ BEGIN IF n = 15000 THEN PERFORM pg_advisory_lock_shared(4242); END IF;"
          " RETURN n; END $$");
    admin("CREATE VIEW vexal_pec.vx_lista AS SELECT n, vexal_pec.vx_espera(n) AS m"
          " FROM vexal_pec.vx_numeros");
    admin("SELECT pg_advisory_lock(4242)");

    engine::Database &b = other();
    const int backend = backendPid(b);
    engine::Query list(b.session());
    list.setDatabaseName(b.databaseName());
    list.sql().add(QStringLiteral("SELECT n, m FROM vexal_pec.vx_lista"));
    list.open();
    WhenBlocked terminate(conninfo, backend, [backend](erpdb::pg::Connection &a) {
        a.exec("SELECT pg_terminate_backend(" + std::to_string(backend) + ", 10000)");
    });
    QString error;
    try {
        list.last();
    } catch (const engine::DatabaseError &e) {
        error = e.message();
    }
    ASSERT_TRUE(terminate.finish()) << terminate.error;
    admin("SELECT pg_advisory_unlock(4242)");
    EXPECT_TRUE(error.startsWith(QLatin1String("ORA-03113"))) << error.toStdString();
    EXPECT_FALSE(error.contains(QLatin1String(plant::userPassword()))) << error.toStdString();

    const int read = list.recordCount();
    EXPECT_GE(read, 64);
    EXPECT_LT(read, 15000);
    int expected = 0;
    for (list.first();
         !list.eof() && list.fieldByName(QStringLiteral("m")).asInteger() == expected + 1;
         list.next())
        ++expected;
    EXPECT_EQ(expected, read) << "the rows read are there once each, in order";
    list.close();
}

// The day being edited is deleted by the other buyer before the save: the save must not
// report success with nothing stored.
TEST_F(TwoBuyers, ADayTheOtherBuyerDeletedWhileItWasEditedIsNotSavedAsIfNothingHappened)
{
    admin("INSERT INTO vexal_pec.alcada_compra_diaria (codigo_empresa, data, caixa_previsto,"
          " valor_comprado, valor_faturado, caixa_disponivel)"
          " VALUES (2, localtimestamp::date - 1, 1000, 0, 0, 1000)");
    const std::string id =
        adminScalar("SELECT id_alcada_compra_diaria FROM vexal_pec.alcada_compra_diaria");
    TF_AlcadaCompraDiaria &s = open();
    engine::Database &b = other();
    bool stillOpen = false;
    QString typed;
    inEditor([&] { click(s.B_Altera); },
             [&](TF_AlcadaCompraDiariaDetalhe &e) {
                 type(e.edtCaixaPrevisto, QStringLiteral("700"));
                 QTest::keyClick(e.edtCaixaPrevisto, Qt::Key_Return);
                 engine::Query del(b.session());
                 del.setDatabaseName(b.databaseName());
                 del.sql().assign(alcada_sql::exclui());
                 del.paramByName(QStringLiteral("OLD_ID_ALCADA_COMPRA_DIARIA"))
                     .setAsString(QString::fromStdString(id));
                 del.execSQL();
                 click(e.B_Grava);
                 stillOpen = e.isVisible();
                 typed = e.edtCaixaPrevisto->text();
                 backTo(e);
                 answers.push_back(toolkit::mrNo);
                 click(e.B_Sair);
             });
    EXPECT_TRUE(stillOpen) << "the save closed the editor as if the day had been stored";
    EXPECT_EQ(typed, QStringLiteral("700,00"));
    ASSERT_EQ(shown.size(), 1u) << everythingShown().toStdString();
    EXPECT_TRUE(shown[0].technical.contains(QLatin1String("changed by another user")))
        << shown[0].technical.toStdString();
    EXPECT_EQ(stored(), QStringList());
}

}  // namespace

namespace {

// The other buyer's change of the same day is still uncommitted when the screen's save
// reaches the server: the save waits for it, and once it commits, the save is refused rather
// than writing over it.
TEST_F(TwoBuyers, ASaveWaitingOnTheOthersChangeOfTheSameDayIsRefusedWhenItCommits)
{
    admin("INSERT INTO vexal_pec.alcada_compra_diaria (codigo_empresa, data, caixa_previsto,"
          " valor_comprado, valor_faturado, caixa_disponivel)"
          " VALUES (2, localtimestamp::date - 1, 1000, 0, 0, 1000)");
    TF_AlcadaCompraDiaria &s = open();
    const int screenBackend = backendPid(hostDb());
    engine::Database &b = other();
    std::string waited;
    bool stillOpen = false;
    inEditor([&] { click(s.B_Altera); },
             [&](TF_AlcadaCompraDiariaDetalhe &e) {
                 type(e.edtCaixaPrevisto, QStringLiteral("700"));
                 QTest::keyClick(e.edtCaixaPrevisto, Qt::Key_Return);
                 b.startTransaction();
                 engine::Query q(b.session());
                 q.setDatabaseName(b.databaseName());
                 q.sql().add(QStringLiteral("update vexal_pec.alcada_compra_diaria"
                                            " set caixa_previsto = 1500 where codigo_empresa = 2"));
                 q.execSQL();
                 WhenBlocked commit(conninfo, screenBackend,
                                    [&b](erpdb::pg::Connection &) { b.commit(); });
                 click(e.B_Grava);
                 if (!commit.finish())
                     waited = commit.error;
                 stillOpen = e.isVisible();
                 backTo(e);
                 answers.push_back(toolkit::mrNo);
                 click(e.B_Sair);
             });
    EXPECT_EQ(waited, "");
    EXPECT_TRUE(stillOpen) << "the refused save closed the editor";
    ASSERT_EQ(shown.size(), 1u) << everythingShown().toStdString();
    EXPECT_TRUE(shown[0].technical.contains(QLatin1String("changed by another user")))
        << shown[0].technical.toStdString();
    EXPECT_EQ(stored(), QStringList{plan(2, today.addDays(-1), "1500.00")});
}

}  // namespace
