// The running totals per company and day that the database's triggers keep, held to the
// module's per-day statement after each of a table of changes to the rows it reads, on both
// backends.

#include "backend_fixture.h"

#include <erpdb/connection.h>

#include "alcada_sql.h"

#include <future>
#include <map>

using namespace erpdb_test;

namespace {

const std::string password = userPassword().toStdString();

using Key = std::pair<int, QDate>;  // company, day
using Owed = std::pair<long long, long long>;  // purchased, billed, in cents

const QDate days[] = {QDate(2025, 6, 10), QDate(2025, 6, 11), QDate(2025, 6, 12),
                      QDate(2025, 6, 13)};

struct Change {
    const char *what;
    std::vector<const char *> statements;
};

// Each change is applied after the ones before it, by the fixture's own hand (no user logged
// on), so only the database's triggers keep the totals.
const Change changes[] = {
    {"an instalment is added",
     {"INSERT INTO vexal_pec__forma_pagamento_ordem_compra VALUES"
      " (5, 1, 3, '2025-06-12 00:00:00', 123.45, NULL)"}},
    {"an instalment moves to another day",
     {"UPDATE vexal_pec__forma_pagamento_ordem_compra SET data = '2025-06-11 00:00:00'"
      " WHERE id_forma_pagamento_ordem = 1"}},
    {"an instalment's value changes",
     {"UPDATE vexal_pec__forma_pagamento_ordem_compra SET valor_parcela = 999.99"
      " WHERE id_forma_pagamento_ordem = 2"}},
    {"an instalment moves to another company's order",
     {"UPDATE vexal_pec__forma_pagamento_ordem_compra SET id_ordem_compra_gado = 3"
      " WHERE id_forma_pagamento_ordem = 5"}},
    {"a pending order is released",
     {"UPDATE vexal_pec__ordem_compra_gado SET situacao = 'LI' WHERE id_ordem_compra_gado = 2"}},
    {"an order is cancelled",
     {"UPDATE vexal_pec__ordem_compra_gado SET situacao = 'CA' WHERE id_ordem_compra_gado = 1"}},
    {"an order passes to another company",
     {"UPDATE vexal_pec__ordem_compra_gado SET codigo_empresa = 3 WHERE id_ordem_compra_gado = 2"}},
    {"a settlement closes",
     {"UPDATE vexal_pec__acerto SET encerrado = 1 WHERE id_acerto = 1"}},
    {"a settlement's payable is paid in part",
     {"INSERT INTO vexal_fin__pagamento_titulo_pagar VALUES (1, 3, '2025-06-05 00:00:00', 100)"}},
    {"a conversion's destination is paid in full",
     {"INSERT INTO vexal_fin__pagamento_titulo_pagar VALUES (2, 4, '2025-06-05 00:00:00', 300)"}},
    {"a manual conversion's destination is paid in part",
     {"INSERT INTO vexal_fin__pagamento_titulo_pagar VALUES (3, 2, '2025-06-05 00:00:00', 40)"}},
    {"a payment changes",
     {"UPDATE vexal_fin__pagamento_titulo_pagar SET valor = 50 WHERE sequencial_pagamento = 1"}},
    {"a payment is taken back",
     {"DELETE FROM vexal_fin__pagamento_titulo_pagar WHERE sequencial_pagamento = 2"}},
    {"a payable's due day moves",
     {"UPDATE vexal_fin__titulo_pagar SET data_vencimento = '2025-06-13 00:00:00'"
      " WHERE sequencial_titulo_pagar = 2"}},
    {"a payable's value changes",
     {"UPDATE vexal_fin__titulo_pagar SET valor = 350 WHERE sequencial_titulo_pagar = 3"}},
    {"a second settlement form points at the same payable",
     {"INSERT INTO vexal_pec__acerto_forma_pagamento VALUES (2, 1, 'C', 'BOLETO', 10, 3)"}},
    {"a settlement form is no longer confirmed",
     {"UPDATE vexal_pec__acerto_forma_pagamento SET situacao_pagamento = 'E'"
      " WHERE id_acerto_forma_pagamento = 1"}},
    {"an automatic conversion's item goes",
     {"DELETE FROM vexal_fin__item_conversao_pagar WHERE sequencial_item_conversao = 2"}},
    {"a manual conversion passes to another company",
     {"UPDATE vexal_fin__conversao_titulo_pagar SET codigo_empresa = 2"
      " WHERE sequencial_conversao = 1"}},
    {"a manual conversion goes",
     {"DELETE FROM vexal_fin__item_conversao_pagar WHERE sequencial_conversao = 1",
      "DELETE FROM vexal_fin__conversao_titulo_pagar WHERE sequencial_conversao = 1"}},
    {"a settlement opens again",
     {"UPDATE vexal_pec__acerto SET encerrado = 0 WHERE id_acerto = 1"}},
    {"an instalment is deleted",
     {"DELETE FROM vexal_pec__forma_pagamento_ordem_compra WHERE id_forma_pagamento_ordem = 4"}},
    {"an order and its instalments are deleted",
     {"DELETE FROM vexal_pec__forma_pagamento_ordem_compra WHERE id_ordem_compra_gado = 2",
      "DELETE FROM vexal_pec__ordem_compra_gado WHERE id_ordem_compra_gado = 2"}},
};

class DayTotals : public BackendTest {
protected:
    // Company 1: order 1 (released) with instalments on the 10th and 11th, order 2 pending
    // with one on the 10th, and a manual conversion of a payable into another due on the
    // 10th. Company 2: order 3 with an instalment on the 10th and a settlement, still open,
    // paid through a payable due on the 11th that an automatic conversion turned into one
    // due on the 12th.
    void SetUp() override
    {
        BackendTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const char *sql : {
                 "INSERT INTO vexal_pec__ordem_compra_gado VALUES (1, 1, 1, '2025-06-01 08:00:00',"
                 " 'Fazenda Teste', 50, 'LI', 5000)",
                 "INSERT INTO vexal_pec__ordem_compra_gado VALUES (2, 1, 2, '2025-06-01 08:00:00',"
                 " 'Fazenda Teste', 50, 'PE', 5000)",
                 "INSERT INTO vexal_pec__ordem_compra_gado VALUES (3, 2, 1, '2025-06-01 08:00:00',"
                 " 'Fazenda Outra', 20, 'LI', 3000)",
                 "INSERT INTO vexal_pec__forma_pagamento_ordem_compra VALUES"
                 " (1, 1, 1, '2025-06-10 00:00:00', 600, NULL)",
                 "INSERT INTO vexal_pec__forma_pagamento_ordem_compra VALUES"
                 " (2, 1, 2, '2025-06-11 14:30:00', 250.10, NULL)",
                 "INSERT INTO vexal_pec__forma_pagamento_ordem_compra VALUES"
                 " (3, 2, 1, '2025-06-10 00:00:00', 500, NULL)",
                 "INSERT INTO vexal_pec__forma_pagamento_ordem_compra VALUES"
                 " (4, 3, 1, '2025-06-10 00:00:00', 300, NULL)",
                 "INSERT INTO vexal_fin__titulo_pagar VALUES (1, 1, 'DOC1', 'Credor', 'FIN',"
                 " '2025-05-20 00:00:00', '2025-05-30 00:00:00', 100)",
                 "INSERT INTO vexal_fin__titulo_pagar VALUES (2, 1, 'DOC2', 'Credor', 'CNV',"
                 " '2025-05-30 00:00:00', '2025-06-10 00:00:00', 100)",
                 "INSERT INTO vexal_fin__conversao_titulo_pagar VALUES (1, 1, NULL,"
                 " '2025-05-30 00:00:00', NULL)",
                 "INSERT INTO vexal_fin__item_conversao_pagar VALUES (1, 1, 1, 2)",
                 "INSERT INTO vexal_pec__acerto VALUES (1, 3, '2025-06-02 00:00:00', 0, 300)",
                 "INSERT INTO vexal_fin__titulo_pagar VALUES (3, 2, 'DOC3', 'Fazenda Outra', 'PEC',"
                 " '2025-06-02 00:00:00', '2025-06-11 00:00:00', 300)",
                 "INSERT INTO vexal_pec__acerto_forma_pagamento VALUES (1, 1, 'C', 'BOLETO', 300, 3)",
                 "INSERT INTO vexal_fin__titulo_pagar VALUES (4, 2, 'DOC4', 'Fazenda Outra', 'CNV',"
                 " '2025-06-03 00:00:00', '2025-06-12 00:00:00', 300)",
                 "INSERT INTO vexal_fin__conversao_titulo_pagar VALUES (2, 2, 1,"
                 " '2025-06-03 00:00:00', NULL)",
                 "INSERT INTO vexal_fin__item_conversao_pagar VALUES (2, 2, 3, 4)",
             })
            change(sql);
        m_db = std::make_unique<engine::Database>();
        m_db->setDatabaseName(QStringLiteral("Data_Base"));
        if (postgres()) {
            QStringList params =
                erpdb::postgresConnectionParams(QString::fromStdString(m_server->conninfo()));
            params << QStringLiteral("USER NAME=") + QString::fromLatin1(fullUser)
                   << QStringLiteral("PASSWORD=") + userPassword();
            m_db->setParams(params);
        } else {
            m_db->setParams(connectionParams(file(), QString::fromLatin1(fullUser), userPassword()));
        }
        m_db->open();
        m_perDay.sql().assign(alcada_sql::calculaValores());
    }

    void TearDown() override
    {
        m_perDay.close();
        m_db.reset();
        BackendTest::TearDown();
    }

    // What calculaValores() gives for a company and day.
    Owed perDay(int company, const QDate &day)
    {
        m_perDay.close();
        m_perDay.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(company);
        engine::Param &d = m_perDay.paramByName(QStringLiteral("data_base"));
        d.setDataType(engine::ftDate);
        d.setAsDateTime(engine::naiveDateTime(day));
        m_perDay.open();
        return {m_perDay.fieldByName(QStringLiteral("VALOR_COMPRADO")).asMoney().cents(),
                m_perDay.fieldByName(QStringLiteral("VALOR_FATURADO")).asMoney().cents()};
    }

    std::map<Key, Owed> totals()
    {
        std::map<Key, Owed> out;
        for (const auto &r : session()->rows(
                 "SELECT codigo_empresa, substr(CAST(data AS VARCHAR(19)), 1, 10),"
                 " CAST(round(valor_comprado * 100) AS INTEGER),"
                 " CAST(round(valor_faturado * 100) AS INTEGER)"
                 " FROM vexal_pec__alcada_total_dia"))
            out[{std::stoi(r.at(0)), QDate::fromString(QString::fromStdString(r.at(1)), Qt::ISODate)}] =
                {std::stoll(r.at(2)), std::stoll(r.at(3))};
        return out;
    }

    // Every company and day the rows reach: the running total (none: nothing) equals the
    // per-day statement. Returns how many of them owe something.
    int expectTotalsEqualThePerDayStatement()
    {
        const std::map<Key, Owed> kept = totals();
        int owing = 0;
        for (int company : {1, 2, 3})
            for (const QDate &day : days) {
                const auto found = kept.find({company, day});
                const Owed total = found == kept.end() ? Owed{} : found->second;
                const Owed expected = perDay(company, day);
                EXPECT_EQ(total, expected)
                    << "company " << company << ", " << day.toString(Qt::ISODate).toStdString();
                owing += expected != Owed{};
            }
        for (const auto &[key, owed] : kept)
            EXPECT_TRUE(owed == Owed{} || (key.first >= 1 && key.first <= 3 &&
                                          key.second >= days[0] && key.second <= days[3]))
                << "a total of no day the rows reach: " << key.first << ' '
                << key.second.toString(Qt::ISODate).toStdString();
        return owing;
    }

    std::unique_ptr<engine::Database> m_db;
    engine::Query m_perDay;
};

TEST_P(DayTotals, EqualThePerDayStatementAfterEachChange)
{
    {
        SCOPED_TRACE("as built");
        EXPECT_EQ(expectTotalsEqualThePerDayStatement(), 3);
        const std::map<Key, Owed> kept = totals();
        // 600,00 of order 1 on the 10th and the manual conversion's 100,00; order 2 pending.
        EXPECT_EQ(kept.at({1, days[0]}), (Owed{60000, 10000}));
        EXPECT_EQ(kept.at({1, days[1]}), (Owed{25010, 0}));
    }
    for (const Change &c : changes) {
        SCOPED_TRACE(c.what);
        for (const char *sql : c.statements)
            change(sql);
        expectTotalsEqualThePerDayStatement();
        if (HasFailure())
            return;  // the first change that breaks them is the one to look at
    }
}

// Two writers of the same day on the server: the first adds an instalment and holds the day's
// total; the second pays a payable due that day, and its sum of the day waits for the first to
// commit and then sees its instalment, so neither change is lost.
TEST_P(DayTotals, TwoWritersOfADayLoseNeitherChange)
{
    if (!postgres())
        GTEST_SKIP() << "one writer at a time holds an SQLite file";
    auto first = session();
    auto second = session();
    auto watcher = session();
    const std::string firstPid = first->scalar("SELECT pg_backend_pid()");
    const std::string secondPid = second->scalar("SELECT pg_backend_pid()");
    first->exec("BEGIN");
    first->exec("INSERT INTO vexal_pec__forma_pagamento_ordem_compra VALUES"
                " (6, 1, 6, '2025-06-10 09:00:00', 77.77, NULL)");
    second->exec("SET lock_timeout = '60s'");
    auto racing = std::async(std::launch::async, [&] {
        second->exec("BEGIN");
        const std::string error = second->tryExec(
            "INSERT INTO vexal_fin__pagamento_titulo_pagar VALUES (9, 2, '2025-06-05 00:00:00', 30)");
        second->exec(error.empty() ? "COMMIT" : "ROLLBACK");
        return error;
    });
    bool waiting = false;
    while (!waiting && racing.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        waiting = watcher->scalar("SELECT CASE WHEN $1::int = ANY(pg_blocking_pids($2::int))"
                                  " THEN 1 ELSE 0 END",
                                  {firstPid, secondPid}) == "1";
    EXPECT_TRUE(waiting) << "the second writer did not wait for the first";
    first->exec("COMMIT");
    EXPECT_EQ(racing.get(), "");
    EXPECT_EQ(totals().at({1, days[0]}), (Owed{60000 + 7777, 10000 - 3000}));
    expectTotalsEqualThePerDayStatement();
}

// A session where a user logged on never writes the totals himself (the server's login roles
// hold no write right on them either: the demo's test). The file has no such guard: whoever
// holds it may write any row.
TEST_P(DayTotals, ALoggedOnUserDoesNotWriteThem)
{
    if (!postgres())
        GTEST_SKIP() << "the file keeps no per-user rights on its rows";
    auto s = session();
    ASSERT_EQ(s->logon(fullUser, password), "");
    for (const char *sql :
         {"UPDATE vexal_pec__alcada_total_dia SET valor_comprado = 0",
          "DELETE FROM vexal_pec__alcada_total_dia",
          "INSERT INTO vexal_pec__alcada_total_dia (codigo_empresa, data, valor_comprado,"
          " valor_faturado) VALUES (1, '2025-06-20 00:00:00', -1000000, 0)"}) {
        SCOPED_TRACE(sql);
        EXPECT_NE(s->tryExec(sql).find("ORA-01031"), std::string::npos);
    }
    EXPECT_EQ(session()->scalar("SELECT count(*) || ' ' || CAST(round(sum(valor_comprado) * 100)"
                                " AS INTEGER) FROM vexal_pec__alcada_total_dia"
                                " WHERE valor_comprado <> 0 OR valor_faturado <> 0"),
              "3 115010");
}

INSTANTIATE_TEST_SUITE_P(Backends, DayTotals,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

}  // namespace
