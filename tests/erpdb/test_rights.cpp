// The database keeps the user's rights and his log-on record on both backends, whatever client
// writes: the same statements, the same refusals, in the same words.

#include "backend_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>

using namespace erpdb_test;

namespace {

// Logs on as users of the hand-made plant and checks, as plain text, what the database answers to
// their writes and log-ons. A test works through a session of its own, while change() alters
// plans, users and security settings behind that session's back. Results are then read over a
// fresh session(), which shows what is stored in the database and not just remembered by one
// connection. logon() and tryExec() return an empty string on success and the error text
// otherwise, so the constants below are compared whole.
const std::string password = userPassword().toStdString();
const std::string refused = "ORA-01031: insufficient privileges";
// An unknown name and a wrong password get this same text, so the answer does not tell which of
// the two was wrong.
const std::string denied = "ORA-01017: invalid username/password; logon denied";
const std::string locked = "ORA-28000: the account is locked";

class Rights : public BackendTest {
protected:
    void SetUp() override
    {
        // A skip or fatal failure in the base only returns from the base's own SetUp. Without the
        // check after it, the inserts would run with no database ready.
        BackendTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // One plan of each company, put there by the fixture's own hand.
        for (const char *company : {"1", "2", "3"})
            change(std::string("INSERT INTO vexal_pec__alcada_compra_diaria (codigo_empresa, data,"
                               " caixa_previsto) VALUES (") +
                   company + ", '2025-06-0" + company + " 00:00:00', 100)");
    }

    // Relies on the single plan per company that SetUp inserts. The id must be a real one: a write
    // that matches no row raises no error, and a refusal would go unseen.
    std::string planOf(BackendSession &s, const char *company)
    {
        return s.scalar(std::string("SELECT id_alcada_compra_diaria FROM "
                                    "vexal_pec__alcada_compra_diaria WHERE codigo_empresa = ") +
                        company);
    }

    // The log-on state of a user as the fixture reads it.
    std::string failures(const char *user)
    {
        // Gives count and state in one text, such as "4/open". "locked" means that a lock time is
        // stored, even one already past, so it does not say whether a log-on would succeed now.
        return session()->scalar("SELECT falhas_logon || '/' || CASE WHEN bloqueado_ate IS NULL"
                                 " THEN 'open' ELSE 'locked' END FROM vexal__usuario"
                                 " WHERE nome_usuario = $1",
                                 {std::string(user)});
    }
};

// The hand-made plant: COMPLETO works with companies 1 and 2 with every right, SEM_INCLUSAO
// with 2 and may not add, SEM_ALTERACAO with 1 and may not change, SEM_EXCLUSAO with 1 and 3 and
// may not delete.
struct WriteCase {
    // toCompany is for updates that move the plan to another company; null leaves it where it is.
    const char *name, *user, *op, *company, *toCompany;
    bool allowed;
};

// The cases keep the two rules apart. SEM_EXCLUSAO deletes in company 3, which is his own, so the
// missing right alone refuses it. COMPLETO has every right, so his refusals come from the company,
// and the move from 1 to 3 shows that the new company counts as well as the old.
const WriteCase writeCases[] = {
    {"insert, own company", fullUser, "INSERT", "1", nullptr, true},
    {"insert, another's company", fullUser, "INSERT", "3", nullptr, false},
    {"update, own company", fullUser, "UPDATE", "2", nullptr, true},
    {"update, another's company", fullUser, "UPDATE", "3", nullptr, false},
    {"update, moved to another's company", fullUser, "UPDATE", "1", "3", false},
    {"delete, own company", fullUser, "DELETE", "2", nullptr, true},
    {"delete, another's company", fullUser, "DELETE", "3", nullptr, false},
    {"insert without the right", "SEM_INCLUSAO", "INSERT", "2", nullptr, false},
    {"update with the right", "SEM_INCLUSAO", "UPDATE", "2", nullptr, true},
    {"update without the right", "SEM_ALTERACAO", "UPDATE", "1", nullptr, false},
    {"insert with the right", "SEM_ALTERACAO", "INSERT", "1", nullptr, true},
    {"delete with the right", "SEM_ALTERACAO", "DELETE", "1", nullptr, true},
    {"delete without the right", "SEM_EXCLUSAO", "DELETE", "3", nullptr, false},
    {"update, second company", "SEM_EXCLUSAO", "UPDATE", "3", nullptr, true},
};

TEST_P(Rights, EachWriteOfADailyPlanFollowsTheUsersCompaniesAndFlags)
{
    for (const WriteCase &c : writeCases) {
        SCOPED_TRACE(c.name);
        auto s = session();
        ASSERT_EQ(s->logon(c.user, password), "");
        const std::string id = planOf(*s, c.company);
        // The rollback at the end serves both outcomes: it undoes an allowed write, so that the
        // next case finds the three plans again, and it ends the transaction that PostgreSQL
        // leaves aborted after a refused one.
        s->exec("BEGIN");
        std::string error;
        if (std::string(c.op) == "INSERT")
            error = s->tryExec("INSERT INTO vexal_pec__alcada_compra_diaria (codigo_empresa, data,"
                               " caixa_previsto) VALUES ($1, '2030-01-01 00:00:00', 5)",
                               {std::string(c.company)});
        else if (std::string(c.op) == "UPDATE")
            error = s->tryExec("UPDATE vexal_pec__alcada_compra_diaria SET caixa_previsto = 7,"
                               " codigo_empresa = $2 WHERE id_alcada_compra_diaria = $1",
                               {id, std::string(c.toCompany ? c.toCompany : c.company)});
        else
            error = s->tryExec(
                "DELETE FROM vexal_pec__alcada_compra_diaria WHERE id_alcada_compra_diaria = $1",
                {id});
        EXPECT_EQ(error, c.allowed ? "" : refused);
        s->exec("ROLLBACK");
    }
    auto s = session();
    EXPECT_EQ(s->scalar("SELECT vexal__pkg_erro__mensagem_erro($1)", {refused}),
              "Você não tem permissão para esta operação nesta empresa.");
    EXPECT_EQ(s->scalar("SELECT count(*) FROM vexal_pec__alcada_compra_diaria"), "3")
        << "a refused or rolled back write left a trace";
}

TEST_P(Rights, ALockedOrFailedLogOnMayWriteNothing)
{
    auto s = session();
    ASSERT_EQ(s->logon(fullUser, password), "");
    ASSERT_EQ(s->logon(fullUser, "wrong"), denied);
    // Nobody is logged on now; on SQLite that is the file's holder, on the server the owner:
    // the next log-on holds the session again.
    ASSERT_EQ(s->logon("SEM_INCLUSAO", password), "");
    EXPECT_EQ(s->tryExec("INSERT INTO vexal_pec__alcada_compra_diaria (codigo_empresa, data)"
                         " VALUES (2, '2030-01-01 00:00:00')"),
              refused);
    // The user stays logged on in s while his account is switched off from outside. The table
    // above allows him this update in company 2, so the refusal shows that the account is looked
    // up at the write and not remembered from the log-on.
    change("UPDATE vexal__usuario SET ativo = 0 WHERE nome_usuario = 'SEM_INCLUSAO'");
    EXPECT_EQ(s->tryExec("UPDATE vexal_pec__alcada_compra_diaria SET caixa_previsto = 1"
                         " WHERE codigo_empresa = 2"),
              refused)
        << "a user locked meanwhile may change nothing";
}

TEST_P(Rights, TheCurrentCompanyIsOneOfTheUsersCompanies)
{
    auto s = session();
    ASSERT_EQ(s->logon("SEM_EXCLUSAO", password), "");
    // Company 2 has a plan but is not this user's, who has 1 and 3; the others are values no user
    // of the plant works with.
    for (const char *company : {"2", "99", "0", "-1"}) {
        SCOPED_TRACE(company);
        EXPECT_EQ(s->tryExec("SELECT vexal__pkg_vexal__set_empresa($1)", {std::string(company)}),
                  refused);
    }
    EXPECT_EQ(s->scalar("SELECT vexal__pkg_vexal__get_empresa()"), "1") << "a refusal changed it";
    EXPECT_EQ(s->tryExec("SELECT vexal__pkg_vexal__set_empresa($1)", {"3"}), "");
    EXPECT_EQ(s->scalar("SELECT vexal__pkg_vexal__get_empresa()"), "3");
}

TEST_P(Rights, FiveRefusalsInARowLockTheAccountAndEveryAttemptIsRecorded)
{
    auto s = session();
    // A success clears the count: four refusals, a success and four more lock nothing.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(s->logon("sem_exclusao", "wrong-" + std::to_string(i)), denied);
    ASSERT_EQ(s->logon("SEM_EXCLUSAO", password), "");
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(s->logon("SEM_EXCLUSAO", "wrong"), denied);
    EXPECT_EQ(failures("SEM_EXCLUSAO"), "4/open");
    EXPECT_EQ(s->logon("SEM_EXCLUSAO", "wrong"), denied);
    EXPECT_EQ(failures("SEM_EXCLUSAO"), "5/locked");
    // Locked: the right password learns it, a wrong one is refused as any other.
    EXPECT_EQ(s->logon("SEM_EXCLUSAO", password), locked);
    // The answer does not reveal the lock to someone without the password, though the attempt is
    // recorded as BLOQUEADO.
    EXPECT_EQ(s->logon("SEM_EXCLUSAO", "wrong"), denied);
    EXPECT_EQ(s->scalar("SELECT vexal__pkg_vexal__get_usuario()"), "NULL");
    EXPECT_EQ(session()->logon("SEM_EXCLUSAO", password), locked) << "another connection";
    EXPECT_EQ(s->logon(fullUser, password), "") << "another user is not locked";

    // The lock ran out: the right password logs on and clears the count.
    change("UPDATE vexal__usuario SET bloqueado_ate = '2000-01-01 00:00:00'"
           " WHERE nome_usuario = 'SEM_EXCLUSAO'");
    EXPECT_EQ(s->logon("SEM_EXCLUSAO", password), "");
    EXPECT_EQ(failures("SEM_EXCLUSAO"), "0/open");

    const auto results = session()->rows(
        "SELECT nome_usuario, resultado FROM vexal__tentativa_logon ORDER BY id_tentativa_logon");
    std::vector<std::string> seen;
    for (const auto &r : results)
        seen.push_back(r.at(0) + " " + r.at(1));
    // The 15 attempts in order: four refusals, the success that clears the count, then four and
    // one more that lock. The three BLOQUEADO are the right password, the wrong one and the other
    // connection. COMPLETO and the log-on after the lock ran out close the list. The first four
    // were typed in lower case and are recorded in capitals.
    std::vector<std::string> expected(4, "SEM_EXCLUSAO SENHA_INVALIDA");
    expected.push_back("SEM_EXCLUSAO ACEITO");
    expected.insert(expected.end(), 5, "SEM_EXCLUSAO SENHA_INVALIDA");
    expected.insert(expected.end(),
                    {"SEM_EXCLUSAO BLOQUEADO", "SEM_EXCLUSAO BLOQUEADO", "SEM_EXCLUSAO BLOQUEADO",
                     "COMPLETO ACEITO", "SEM_EXCLUSAO ACEITO"});
    EXPECT_EQ(seen, expected);
    // When and from where, never what was typed.
    EXPECT_EQ(session()->scalar("SELECT count(*) FROM vexal__tentativa_logon"
                                " WHERE data_hora IS NULL"),
              "0");
    // The array starts zeroed and its last byte is never offered, so the name ends in a zero even
    // if gethostname cuts it short.
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    EXPECT_EQ(session()->scalar("SELECT DISTINCT coalesce(maquina, 'NULL') FROM "
                                "vexal__tentativa_logon"),
              postgres() ? "NULL" : std::string(host))
        << "the server's client comes through a local socket, which has no address";
    // Joins the whole record into one text under each backend's own function name. A null maquina
    // would make its row's text null and drop it from the search, hence the coalesce.
    const std::string everything = session()->scalar(
        std::string("SELECT ") + (postgres() ? "string_agg" : "group_concat") +
        "(nome_usuario || resultado || coalesce(maquina, ''), '') FROM vexal__tentativa_logon");
    EXPECT_EQ(everything.find("wrong"), std::string::npos);
    EXPECT_EQ(everything.find(password), std::string::npos);
}

TEST_P(Rights, TheLockLastsAsSetAndAnAdministratorLiftsIt)
{
    change("UPDATE vexal__parametro_seguranca SET valor = 2 WHERE nome = 'FALHAS_BLOQUEIO'");
    change("UPDATE vexal__parametro_seguranca SET valor = 0 WHERE nome = 'MINUTOS_BLOQUEIO'");
    auto s = session();
    EXPECT_EQ(s->logon(fullUser, "wrong"), denied);
    EXPECT_EQ(s->logon(fullUser, "wrong"), denied);
    EXPECT_EQ(s->logon(fullUser, password), locked);
    // Compared as text: '9999-12-31' sorts after '9999' because it is longer, while a date such as
    // '2025-06-01' sorts before it. The two backends write true differently, as t and as 1.
    EXPECT_EQ(session()->scalar("SELECT CAST(bloqueado_ate AS TEXT) > '9999' FROM vexal__usuario"
                                " WHERE nome_usuario = 'COMPLETO'"),
              postgres() ? "t" : "1")
        << "0 minutes: until an administrator lifts it";
    change("UPDATE vexal__usuario SET falhas_logon = 0, bloqueado_ate = NULL"
           " WHERE nome_usuario = 'COMPLETO'");
    EXPECT_EQ(s->logon(fullUser, password), "");

    // No lock at all with a count of 0; unknown users are recorded but nothing is locked.
    change("UPDATE vexal__parametro_seguranca SET valor = 0 WHERE nome = 'FALHAS_BLOQUEIO'");
    // Seven refusals are more than the 2 set above and the 5 that lock in the test before, so a
    // lock still in force would show.
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(s->logon(fullUser, "wrong"), denied);
        EXPECT_EQ(s->logon("NINGUEM", "wrong"), denied);
    }
    EXPECT_EQ(s->logon(fullUser, password), "");
    EXPECT_EQ(session()->scalar("SELECT count(*) FROM vexal__tentativa_logon"
                                " WHERE nome_usuario = 'NINGUEM' AND resultado = 'DESCONHECIDO'"),
              "7");
}

// A name is data wherever it goes, also into the record written over a connection of its own.
TEST_P(Rights, HostileNamesAreRefusedAndRecordedAsData)
{
    const std::string quoted = "x'); DELETE FROM vexal.usuario; --";  // 30 characters kept
    const std::string accented = "JOÃO\\'\"" + std::string(40, 'A');
    const std::string huge(100000, 'Z');
    auto s = session();
    for (const std::string &name : {quoted, accented, huge}) {
        SCOPED_TRACE(name.substr(0, 40));
        EXPECT_EQ(s->logon(name, password), denied);
    }
    EXPECT_EQ(session()->scalar("SELECT count(*) FROM vexal__usuario"), "5");
    const auto names = session()->rows(
        "SELECT nome_usuario FROM vexal__tentativa_logon ORDER BY id_tentativa_logon");
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0][0], "X'); DELETE FROM VEXAL.USUARIO");
    // The seven characters before the A's leave room for 23 of them. Ã takes two bytes in UTF-8,
    // so a cut at 30 bytes would leave only 22 and might split a character in other names.
    EXPECT_EQ(names[1][0], "JOÃO\\'\"" + std::string(23, 'A')) << "30 characters, not bytes";
    EXPECT_EQ(names[2][0], std::string(30, 'Z'));
}

std::vector<double> logonTimes(BackendSession &s, const std::string &user, int tries,
                               std::vector<double> &other, const std::string &otherUser)
{
    std::vector<double> times;
    // Alternating rounds, so that a load on the machine falls on both alike.
    for (int i = 0; i < tries; ++i) {
        for (int which = 0; which < 2; ++which) {
            const auto started = std::chrono::steady_clock::now();
            const std::string error = s.logon(which == 0 ? user : otherUser, "wrong");
            const double ms = std::chrono::duration<double, std::milli>(
                                  std::chrono::steady_clock::now() - started)
                                  .count();
            EXPECT_EQ(error, denied);
            (which == 0 ? times : other).push_back(ms);
        }
    }
    return times;
}

// An unknown user costs what a wrong password costs, so the time of a refusal does not tell
// which users exist. A generous comparison, so that a loaded machine does not fail it.
TEST_P(Rights, AnUnknownUserTakesAsLongAsAWrongPassword)
{
    // Otherwise the repeated refusals would soon lock COMPLETO, and the remaining rounds would
    // time a locked account and not a wrong password.
    change("UPDATE vexal__parametro_seguranca SET valor = 0 WHERE nome = 'FALHAS_BLOQUEIO'");
    auto s = session();
    const int tries = postgres() ? 15 : 40;
    std::vector<double> wrong;
    std::vector<double> unknown = logonTimes(*s, "NINGUEM", tries, wrong, fullUser);
    // Takes a copy, so sorting leaves the measured order alone. The middle is index 7 of 15 or
    // index 20 of 40; an empty list has none, so tries must be above 0.
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const auto [unknownMin, unknownMax] = std::minmax_element(unknown.begin(), unknown.end());
    const auto [wrongMin, wrongMax] = std::minmax_element(wrong.begin(), wrong.end());
    std::cout << "log-on refusal (ms) on " << backendName({GetParam(), 0})
              << ": unknown user median " << median(unknown) << " min " << *unknownMin << " max "
              << *unknownMax << "; wrong password median " << median(wrong) << " min " << *wrongMin
              << " max " << *wrongMax << '\n';
    // Checked both ways, since either kind could be the slower: with a median of 10 ms for one,
    // the other passes at 29 and fails at 30.
    EXPECT_LT(median(unknown), 3 * median(wrong));
    EXPECT_LT(median(wrong), 3 * median(unknown));
    // Two ranges overlap when each starts no later than the other ends, so both checks are needed.
    // With 8 to 9 ms for unknown users and 10 to 12 for wrong passwords, this one passes (8
    // against 12) and the next fails (10 against 9).
    EXPECT_LE(*unknownMin, *wrongMax) << "the two ranges do not meet";
    EXPECT_LE(*wrongMin, *unknownMax) << "the two ranges do not meet";
}

// Each test above runs once per backend, which is what holds the two to the same answers.
INSTANTIATE_TEST_SUITE_P(Backends, Rights, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         backendName);

}  // namespace
