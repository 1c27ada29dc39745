// The daily ceiling and the plans' history, kept by the database on both backends: each mode
// with a commitment under, at and over the plan, the authorised excess, two buyers racing for
// the last cash on a server, and the history of a day's whole cycle.

#include "backend_fixture.h"

#include <future>

using namespace erpdb_test;

namespace {

const std::string password = userPassword().toStdString();
const std::string refused = "ORA-01031: insufficient privileges";
const char *const Day = "2025-06-10 00:00:00";
const char *const NoPlanDay = "2025-06-11 00:00:00";

// What a value of the database is in whole cents, alike on both backends.
std::string cents(const std::string &expr)
{
    return "CAST(round((" + expr + ") * 100) AS INTEGER)";
}

class Ceiling : public BackendTest {
protected:
    // Company 1 plans 1.000,00 for the day, which already owes 700,00: an order's instalment
    // of 600,00 and a payable of 100,00 (the destination of a manual conversion). Order 2 is
    // pending ('PE') with 500,00 due that day, which does not count yet.
    void SetUp() override
    {
        BackendTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        change("UPDATE vexal__usuario SET autoriza_excesso = 1 WHERE nome_usuario = 'COMPLETO'");
        change("INSERT INTO vexal_pec__alcada_compra_diaria (codigo_empresa, data, caixa_previsto,"
               " valor_comprado, valor_faturado, caixa_disponivel)"
               " VALUES (1, '2025-06-10 00:00:00', 1000, 600, 100, 300)");
        change("INSERT INTO vexal_pec__ordem_compra_gado VALUES (1, 1, 1,"
               " '2025-06-01 08:00:00', 'Fazenda Teste', 50, 'LI', 5000)");
        change("INSERT INTO vexal_pec__ordem_compra_gado VALUES (2, 1, 2,"
               " '2025-06-01 08:00:00', 'Fazenda Teste', 50, 'PE', 5000)");
        change("INSERT INTO vexal_pec__forma_pagamento_ordem_compra VALUES"
               " (1, 1, 1, '2025-06-10 00:00:00', 600, NULL)");
        change("INSERT INTO vexal_pec__forma_pagamento_ordem_compra VALUES"
               " (2, 2, 1, '2025-06-10 00:00:00', 500, NULL)");
        change("INSERT INTO vexal_fin__titulo_pagar VALUES (1, 1, 'DOC1', 'Credor', 'FIN',"
               " '2025-05-20 00:00:00', '2025-05-30 00:00:00', 100)");
        change("INSERT INTO vexal_fin__titulo_pagar VALUES (2, 1, 'DOC2', 'Credor', 'CNV',"
               " '2025-05-30 00:00:00', '2025-06-10 00:00:00', 100)");
        change("INSERT INTO vexal_fin__conversao_titulo_pagar VALUES (1, 1, NULL,"
               " '2025-05-30 00:00:00', NULL)");
        change("INSERT INTO vexal_fin__item_conversao_pagar VALUES (1, 1, 1, 2)");
        change("DELETE FROM vexal_pec__alcada_historico");
    }

    void setMode(const char *mode)
    {
        change("DELETE FROM vexal_pec__alcada_teto_empresa");
        change(std::string("INSERT INTO vexal_pec__alcada_teto_empresa (codigo_empresa, modo) VALUES (1, '") + mode +
               "')");
    }

    std::unique_ptr<BackendSession> buyer()
    {
        auto s = session();
        EXPECT_EQ(s->logon(fullUser, password), "");
        return s;
    }

    static std::string addInstalment(BackendSession &s, int id, const char *day,
                                     const std::string &value)
    {
        return s.tryExec("INSERT INTO vexal_pec__forma_pagamento_ordem_compra VALUES"
                         " ($1, 1, $1, $2, $3, NULL)",
                         {std::to_string(id), std::string(day), value});
    }

    std::string count(const char *table)
    {
        return session()->scalar(std::string("SELECT count(*) FROM ") + table);
    }

    std::string warnings()
    {
        std::string out;
        for (const auto &r :
             session()->rows("SELECT codigo_empresa, substr(CAST(data AS VARCHAR(19)), 1, 10), " +
                             cents("caixa_previsto") + ", " + cents("valor_comprometido") + ", " +
                             cents("valor_excedido") +
                             ", usuario, CASE WHEN momento IS NULL THEN 'no time' ELSE 'time' END"
                             " FROM vexal_pec__alcada_aviso_teto ORDER BY id_aviso_teto"))
            for (const auto &v : r)
                out += v + (&v == &r.back() ? ";" : " ");
        return out;
    }
};

struct ModeCase {
    const char *mode, *amount;
    bool stored;
    const char *warning;  // the warning row, empty for none
};

// The day owes 700,00 of 1.000,00: 300,00 fits exactly, 300,01 goes one cent over.
const ModeCase modeCases[] = {
    {"DESLIGADO", "200", true, ""},
    {"DESLIGADO", "300", true, ""},
    {"DESLIGADO", "300.01", true, ""},
    {"AVISO", "200", true, ""},
    {"AVISO", "300", true, ""},
    {"AVISO", "300.01", true, "1 2025-06-10 100000 100001 1 COMPLETO time;"},
    {"BLOQUEIO", "200", true, ""},
    {"BLOQUEIO", "300", true, ""},
    {"BLOQUEIO", "300.01", false, ""},
};

const std::string overByOneCent =
    "ORA-20103: teto de caixa do dia 10/06/2025: previsto 1.000,00, comprometido 1.000,01,"
    " excedido 0,01";

TEST_P(Ceiling, EachModeWithAnInstalmentUnderAtAndOverThePlan)
{
    for (const ModeCase &c : modeCases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.amount);
        setMode(c.mode);
        auto s = buyer();
        EXPECT_EQ(addInstalment(*s, 10, Day, c.amount), c.stored ? "" : overByOneCent);
        EXPECT_EQ(
            count("vexal_pec__forma_pagamento_ordem_compra WHERE id_forma_pagamento_ordem = 10"),
            c.stored ? "1" : "0");
        EXPECT_EQ(warnings(), c.warning);
        change("DELETE FROM vexal_pec__forma_pagamento_ordem_compra WHERE"
               " id_forma_pagamento_ordem = 10");
        change("DELETE FROM vexal_pec__alcada_aviso_teto");
    }
    // The user reads the database's own text for the refusal, with the figures below it.
    auto s = session();
    const std::string text =
        s->scalar("SELECT mensagem FROM vexal__mensagem_erro WHERE padrao = '%ORA-20103%'");
    EXPECT_EQ(s->scalar("SELECT vexal__pkg_erro__mensagem_erro($1)", {overByOneCent}),
              text + "\nMensagem técnica: " + overByOneCent);
    EXPECT_NE(text.find("caixa previsto"), std::string::npos) << text;
}

TEST_P(Ceiling, WhatAddsToTheDayIsCheckedAndWhatDoesNotPasses)
{
    setMode("BLOQUEIO");
    auto s = buyer();
    // The pending order's 500,00 comes in when it leaves 'PE': 1.200,00 of 1.000,00.
    EXPECT_EQ(s->tryExec("UPDATE vexal_pec__ordem_compra_gado SET situacao = 'LI'"
                         " WHERE id_ordem_compra_gado = 2"),
              "ORA-20103: teto de caixa do dia 10/06/2025: previsto 1.000,00, comprometido"
              " 1.200,00, excedido 200,00");
    EXPECT_EQ(s->tryExec("UPDATE vexal_pec__ordem_compra_gado SET situacao = 'CA'"
                         " WHERE id_ordem_compra_gado = 2"),
              "")
        << "cancelled, it stays out";
    // Raising an instalment past the plan is refused; a day without a plan has no ceiling.
    EXPECT_EQ(s->tryExec("UPDATE vexal_pec__forma_pagamento_ordem_compra SET valor_parcela = 901"
                         " WHERE id_forma_pagamento_ordem = 1"),
              "ORA-20103: teto de caixa do dia 10/06/2025: previsto 1.000,00, comprometido"
              " 1.001,00, excedido 1,00");
    EXPECT_EQ(addInstalment(*s, 11, NoPlanDay, "99999"), "");
    // Lowering the plan below what the day owes is the plan's owner's choice, never refused;
    // then lowering an instalment of that day passes, raising it does not.
    EXPECT_EQ(s->tryExec("UPDATE vexal_pec__alcada_compra_diaria SET caixa_previsto = 500"
                         " WHERE codigo_empresa = 1"),
              "");
    EXPECT_EQ(s->tryExec("UPDATE vexal_pec__forma_pagamento_ordem_compra SET valor_parcela = 550"
                         " WHERE id_forma_pagamento_ordem = 1"),
              "");
    EXPECT_EQ(s->tryExec("UPDATE vexal_pec__forma_pagamento_ordem_compra SET valor_parcela = 551"
                         " WHERE id_forma_pagamento_ordem = 1"),
              "ORA-20103: teto de caixa do dia 10/06/2025: previsto 500,00, comprometido"
              " 651,00, excedido 151,00");
    // Payables are debts already incurred: they count, and are never refused.
    EXPECT_EQ(s->tryExec("INSERT INTO vexal_fin__titulo_pagar VALUES (3, 1, 'DOC3', 'Credor',"
                         " 'CNV', '2025-05-30 00:00:00', '2025-06-10 00:00:00', 400)"),
              "");
    EXPECT_EQ(s->tryExec("INSERT INTO vexal_fin__item_conversao_pagar VALUES (2, 1, 1, 3)"), "");
    EXPECT_EQ(
        s->scalar("SELECT " + cents("vexal_pec__pkg_alcada__valor_comprometido(1, $1)"), {Day}),
        "105000");
    // Raising the plan is always allowed, and makes room again.
    EXPECT_EQ(s->tryExec("UPDATE vexal_pec__alcada_compra_diaria SET caixa_previsto = 2000"
                         " WHERE codigo_empresa = 1"),
              "");
    EXPECT_EQ(addInstalment(*s, 12, Day, "950"), "");
    EXPECT_EQ(addInstalment(*s, 13, Day, "0.01"),
              "ORA-20103: teto de caixa do dia 10/06/2025: previsto 2.000,00, comprometido"
              " 2.000,01, excedido 0,01");
}

TEST_P(Ceiling, AnAuthorisedExcessWidensTheDayAndKeepsWhoAndWhy)
{
    setMode("BLOQUEIO");
    auto s = buyer();
    const std::string reason = "Lote extra aprovado; \"diretoria\" -- 'ok'";
    EXPECT_EQ(s->tryExec("SELECT vexal_pec__pkg_alcada__autoriza_excesso(1, $1, $2, $3)",
                         {Day, "50", reason}),
              "");
    EXPECT_EQ(addInstalment(*s, 10, Day, "350"), "");
    EXPECT_EQ(addInstalment(*s, 11, Day, "0.01"),
              "ORA-20103: teto de caixa do dia 10/06/2025: previsto 1.050,00, comprometido"
              " 1.050,01, excedido 0,01");
    const auto row = s->rows("SELECT codigo_empresa, " + cents("valor") +
                             ", motivo, usuario, CASE WHEN momento IS NULL THEN 'no' ELSE 'yes'"
                             " END FROM vexal_pec__alcada_excesso_autorizado");
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0], (std::vector<std::string>{"1", "5000", reason, fullUser, "yes"}));

    // Without the right, for another's company, or with bad input: refused, nothing stored.
    const std::string longReason(201, 'x');
    const std::string longestReason = std::string(199, 'x') + "ç";
    struct Bad {
        const char *user, *company, *amount;
        std::string reason, error;
    } const bad[] = {
        {"SEM_EXCLUSAO", "1", "10", "motivo", refused},
        {fullUser, "3", "10", "motivo", refused},
        {fullUser, "1", "0", "motivo", "ORA-20101: excesso autorizado deve ser maior que zero"},
        {fullUser, "1", "-5", "motivo", "ORA-20101: excesso autorizado deve ser maior que zero"},
        {fullUser, "1", "10", longReason, "ORA-20102: motivo vazio ou com mais de 200 caracteres"},
        {fullUser, "1", "10", "   ", "ORA-20102: motivo vazio ou com mais de 200 caracteres"},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(std::string(b.user) + " " + b.company + " " + b.amount + " " +
                     b.reason.substr(0, 10));
        auto other = session();
        ASSERT_EQ(other->logon(b.user, password), "");
        EXPECT_EQ(other->tryExec(
                      "SELECT vexal_pec__pkg_alcada__autoriza_excesso($1, $2, $3, $4)",
                      {std::string(b.company), std::string(Day), std::string(b.amount), b.reason}),
                  b.error);
    }
    EXPECT_EQ(count("vexal_pec__alcada_excesso_autorizado"), "1");
    EXPECT_EQ(s->tryExec("SELECT vexal_pec__pkg_alcada__autoriza_excesso(1, $1, $2, $3)",
                         {Day, "0.01", longestReason}),
              "")
        << "two hundred characters, not bytes";
    EXPECT_EQ(
        session()->tryExec("SELECT vexal_pec__pkg_alcada__autoriza_excesso(1, $1, 1, 'x')", {Day}),
        refused)
        << "nobody logged on";
}

// A day's whole cycle, by a user who gives a reason for some writes: each write one row,
// with the values before and after, the reason once, who and when.
TEST_P(Ceiling, TheHistoryRecordsADaysWholeCycle)
{
    auto s = buyer();
    EXPECT_EQ(s->tryExec("SELECT vexal_pec__pkg_alcada__set_motivo('Plano da semana')"), "");
    s->exec("INSERT INTO vexal_pec__alcada_compra_diaria (codigo_empresa, data, caixa_previsto,"
            " valor_comprado, valor_faturado, caixa_disponivel)"
            " VALUES (2, '2025-06-12 00:00:00', 500, 100, 50, 350)");
    EXPECT_EQ(s->tryExec("SELECT vexal_pec__pkg_alcada__set_motivo($1)", {std::string(201, 'y')}),
              "ORA-20102: motivo vazio ou com mais de 200 caracteres");
    s->exec("UPDATE vexal_pec__alcada_compra_diaria SET caixa_previsto = 800,"
            " caixa_disponivel = 650 WHERE codigo_empresa = 2");
    EXPECT_EQ(
        s->tryExec("SELECT vexal_pec__pkg_alcada__set_motivo($1)", {std::string("Recálculo")}), "");
    // A refused write takes its row back with it.
    EXPECT_EQ(s->tryExec("UPDATE vexal_pec__alcada_compra_diaria SET codigo_empresa = 3"
                         " WHERE codigo_empresa = 2"),
              refused);
    s->exec(
        "UPDATE vexal_pec__alcada_compra_diaria SET valor_comprado = 300, caixa_disponivel = 450"
        " WHERE codigo_empresa = 2");
    s->exec("DELETE FROM vexal_pec__alcada_compra_diaria WHERE codigo_empresa = 2");

    std::vector<std::string> seen;
    for (const auto &r : session()->rows(
             "SELECT operacao, codigo_empresa, " + cents("caixa_previsto_anterior") + ", " +
             cents("caixa_previsto") + ", " + cents("valor_comprado_anterior") + ", " +
             cents("valor_comprado") + ", " + cents("valor_faturado") + ", " +
             cents("caixa_disponivel_anterior") + ", " + cents("caixa_disponivel") +
             ", coalesce(motivo, '-'), usuario, CASE WHEN momento IS NULL THEN 'no' ELSE 'yes'"
             " END FROM vexal_pec__alcada_historico ORDER BY id_alcada_historico")) {
        std::string line;
        for (const auto &v : r)
            line += (line.empty() ? "" : " ") + v;
        seen.push_back(line);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "I 2 NULL 50000 NULL 10000 5000 NULL 35000 Plano da semana COMPLETO yes",
                        "U 2 50000 80000 10000 10000 5000 35000 65000 - COMPLETO yes",
                        "U 2 80000 80000 10000 30000 5000 65000 45000 Recálculo COMPLETO yes",
                        "D 2 80000 NULL 30000 NULL NULL 45000 NULL - COMPLETO yes",
                    }));
}

// The ceiling's setting, warnings, excesses and the history are the database's to write: a
// session where a user logged on changes none of them directly, whatever the client.
TEST_P(Ceiling, ALoggedOnUserWritesTheCeilingsRowsOnlyThroughTheDatabase)
{
    setMode("AVISO");
    auto s = buyer();
    ASSERT_EQ(addInstalment(*s, 10, Day, "400"), "");
    ASSERT_EQ(
        s->tryExec("SELECT vexal_pec__pkg_alcada__autoriza_excesso(1, $1, 10, 'motivo')", {Day}),
        "");
    ASSERT_EQ(s->tryExec("UPDATE vexal_pec__alcada_compra_diaria SET caixa_previsto = 1200"), "");
    const std::string before = s->scalar(
        "SELECT (SELECT count(*) FROM vexal_pec__alcada_teto_empresa WHERE modo = 'AVISO') || '/'"
        " || (SELECT count(*) FROM vexal_pec__alcada_aviso_teto WHERE usuario = 'COMPLETO') || '/'"
        " || (SELECT count(*) FROM vexal_pec__alcada_excesso_autorizado WHERE valor = 10) || '/'"
        " || (SELECT count(*) FROM vexal_pec__alcada_historico WHERE usuario = 'COMPLETO')");
    EXPECT_EQ(before, "1/1/1/1");
    const char *const attempts[] = {
        "UPDATE vexal_pec__alcada_teto_empresa SET modo = 'DESLIGADO'",
        "DELETE FROM vexal_pec__alcada_teto_empresa",
        "INSERT INTO vexal_pec__alcada_teto_empresa (codigo_empresa, modo) VALUES (2, 'DESLIGADO')",
        "UPDATE vexal_pec__alcada_aviso_teto SET valor_excedido = 0",
        "DELETE FROM vexal_pec__alcada_aviso_teto",
        "INSERT INTO vexal_pec__alcada_aviso_teto (codigo_empresa, data, caixa_previsto,"
        " valor_comprometido, valor_excedido, usuario, momento) VALUES (1, '2025-06-10 00:00:00',"
        " 1, 1, 1, 'OUTRO', '2025-06-10 00:00:00')",
        "UPDATE vexal_pec__alcada_excesso_autorizado SET valor = 1000000",
        "DELETE FROM vexal_pec__alcada_excesso_autorizado",
        "INSERT INTO vexal_pec__alcada_excesso_autorizado (codigo_empresa, data, valor, motivo,"
        " usuario, momento) VALUES (1, '2025-06-10 00:00:00', 1000000, 'x', 'GERENTE',"
        " '2025-06-10 00:00:00')",
        "UPDATE vexal_pec__alcada_historico SET usuario = 'OUTRO'",
        "DELETE FROM vexal_pec__alcada_historico",
        "INSERT INTO vexal_pec__alcada_historico (id_alcada_compra_diaria, codigo_empresa, data,"
        " operacao, usuario, momento) VALUES (1, 1, '2025-06-10 00:00:00', 'U', 'OUTRO',"
        " '2025-06-10 00:00:00')",
    };
    for (const char *sql : attempts) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(s->tryExec(sql), refused);
    }
    EXPECT_EQ(
        s->scalar(
            "SELECT (SELECT count(*) FROM vexal_pec__alcada_teto_empresa WHERE modo = 'AVISO')"
            " || '/' || (SELECT count(*) FROM vexal_pec__alcada_aviso_teto"
            " WHERE usuario = 'COMPLETO') || '/' || (SELECT count(*) FROM"
            " vexal_pec__alcada_excesso_autorizado WHERE valor = 10) || '/' || (SELECT"
            " count(*) FROM vexal_pec__alcada_historico WHERE usuario = 'COMPLETO')"),
        before);
}

// Two buyers on the server each try to spend the day's last 300,00. The second one's check
// waits on the lock of the day's plan that the first holds, and sees the first's instalment
// once it committed: exactly one of them gets through.
TEST_P(Ceiling, TwoBuyersCannotBothSpendTheLastCashOfADay)
{
    if (!postgres())
        GTEST_SKIP() << "one writer at a time holds an SQLite file";
    setMode("BLOQUEIO");
    auto first = buyer();
    auto second = buyer();
    auto watcher = session();
    const std::string secondPid = second->scalar("SELECT pg_backend_pid()");
    const std::string firstPid = first->scalar("SELECT pg_backend_pid()");
    first->exec("BEGIN");
    ASSERT_EQ(addInstalment(*first, 10, Day, "300"), "");
    second->exec("SET lock_timeout = '60s'");  // a broken lock ends in an error, not a hang
    auto racing = std::async(std::launch::async, [&] {
        second->exec("BEGIN");
        std::string error = addInstalment(*second, 11, Day, "300");
        second->exec(error.empty() ? "COMMIT" : "ROLLBACK");
        return error;
    });
    // Until the second waits on the first, a certain sign that it reached the check.
    bool waiting = false;
    while (!waiting && racing.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        waiting = watcher->scalar("SELECT CASE WHEN $1::int = ANY(pg_blocking_pids($2::int))"
                                  " THEN 1 ELSE 0 END",
                                  {firstPid, secondPid}) == "1";
    EXPECT_TRUE(waiting) << "the second buyer did not wait for the first";
    first->exec("COMMIT");
    EXPECT_EQ(racing.get(), "ORA-20103: teto de caixa do dia 10/06/2025: previsto 1.000,00,"
                            " comprometido 1.300,00, excedido 300,00");
    EXPECT_EQ(count("vexal_pec__forma_pagamento_ordem_compra WHERE id_forma_pagamento_ordem"
                    " IN (10, 11)"),
              "1");
    EXPECT_EQ(session()->scalar(
                  "SELECT " + cents("vexal_pec__pkg_alcada__valor_comprometido(1, $1)"), {Day}),
              "100000");
}

// A file whose ceiling tables are there but not the tables they watch: the extension cannot
// make its triggers, and the connection fails with that reason instead of crashing at close.
class CeilingLoad : public PlantTest {};

TEST_F(CeilingLoad, AFileTheTriggersCannotWatchIsRefusedWithTheReason)
{
    build("DROP TABLE vexal_pec__forma_pagamento_ordem_compra");
    std::string error;
    try {
        connect(QString::fromLatin1(fullUser), userPassword());
    } catch (const std::exception &e) {
        error = e.what();
    }
    EXPECT_NE(error.find("vexal erpdb: triggers"), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Backends, Ceiling, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         backendName);

}  // namespace
