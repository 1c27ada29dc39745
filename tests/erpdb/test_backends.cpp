// The ERP database's objects on both backends, case for case: what the SQLite extension does,
// the PostgreSQL packages do, down to the words of each refusal.

#include "backend_fixture.h"

using namespace erpdb_test;

namespace {

// Unknown names, wrong or missing passwords and malformed stored hashes must all give this one
// text, so a refusal does not reveal whether the user exists.
const std::string denied = "ORA-01017: invalid username/password; logon denied";
// userPassword() keeps its value in a function-local static, so this copy, made before main,
// equals the password SetUp later hashes for the users.
const std::string password = userPassword().toStdString();
const std::string role = rolePassword().toStdString();

class Objects : public BackendTest {};

TEST_P(Objects, RefusedLogOnsTellNothingAndLeaveNobodyLoggedOn)
{
    // The two locked cases differ on purpose: the lock is reported only to someone who gave the
    // right password, and a wrong one gets the general refusal.
    const struct {
        const char *name;
        std::optional<std::string> user, password;
        std::string expected;
    } cases[] = {
        {"unknown user", "NINGUEM", password, denied},
        {"another's password", fullUser, role, denied},
        {"one character more", fullUser, password + "x", denied},
        {"empty password", fullUser, "", denied},
        {"null password", fullUser, std::nullopt, denied},
        {"empty user", "", password, denied},
        {"null user", std::nullopt, password, denied},
        {"locked, wrong password", lockedUser, role, denied},
        {"locked, right password", lockedUser, password, "ORA-28000: the account is locked"},
    };
    auto s = session();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a successful log-on, so the checks below show that a refused
        // attempt also removes the user who was logged on before.
        ASSERT_EQ(s->logon(fullUser, password), "");
        // The statement is sent directly because logon() takes plain strings and could not pass a
        // null.
        EXPECT_EQ(s->tryExec("SELECT logon($1, $2)", {c.user, c.password}), c.expected);
        EXPECT_EQ(s->scalar("SELECT vexal__pkg_vexal__get_usuario()"), "NULL");
        // Joining onto an empty text makes one string of the three flags; "111" means insert,
        // update and delete are all forbidden when nobody is logged on.
        EXPECT_EQ(s->scalar("SELECT '' || vexal__pkg_vexal__get_no_insert() || "
                            "vexal__pkg_vexal__get_no_update() || "
                            "vexal__pkg_vexal__get_no_delete()"),
                  "111");
    }
}

TEST_P(Objects, AStoredHashThatIsNoHashRefusesTheLogOn)
{
    for (const char *stored :
         {"plain-text", "pbkdf2-sha256$100$c2FsdA==$AAAA", "pbkdf2-sha256$1000$$AAAA",
          "pbkdf2-sha256$1000$c2FsdA==$not base64!"}) {
        SCOPED_TRACE(stored);
        change("UPDATE vexal__usuario SET senha_hash = '" + std::string(stored) +
               "' WHERE nome_usuario = 'COMPLETO'");
        // The password tried is the first stored value itself, so comparing it with the column as
        // plain text would wrongly let that case in.
        EXPECT_EQ(session()->logon(fullUser, "plain-text"), denied);
    }
}

TEST_P(Objects, PermissionFlagsAreTheUsersAndFollowItsRowAtOnce)
{
    // Two names are written in lower or mixed case although the plant stores them in capitals: the
    // log-on must find the user either way.
    const struct {
        const char *user;
        const char *flags;  // no_insert, no_update, no_delete
    } users[] = {{fullUser, "000"},
                 {"SEM_INCLUSAO", "100"},
                 {"sem_alteracao", "010"},
                 {"Sem_Exclusao", "001"}};
    const std::string flags =
        "SELECT '' || vexal__pkg_vexal__get_no_insert() || vexal__pkg_vexal__get_no_update() || "
        "vexal__pkg_vexal__get_no_delete()";
    for (const auto &u : users) {
        SCOPED_TRACE(u.user);
        auto s = session();
        ASSERT_EQ(s->logon(u.user, password), "");
        EXPECT_EQ(s->scalar(flags), u.flags);
    }
    auto s = session();
    ASSERT_EQ(s->logon(fullUser, password), "");
    // The session stays logged on while its row changes from outside, so the flags must be read
    // from the row on each call and not kept from the log-on: "000" becomes "010", and a
    // deactivated user gets "111" whatever the single flags say.
    change("UPDATE vexal__usuario SET no_update = 1 WHERE nome_usuario = 'COMPLETO'");
    EXPECT_EQ(s->scalar(flags), "010");
    change("UPDATE vexal__usuario SET ativo = 0 WHERE nome_usuario = 'COMPLETO'");
    EXPECT_EQ(s->scalar(flags), "111") << "a user locked meanwhile may do nothing";
}

TEST_P(Objects, TheRolesPasswordIsCheckedAndNeverRunsAsSql)
{
    auto s = session();
    ASSERT_EQ(s->logon(fullUser, password), "");
    const std::string enabled = "SELECT vexal__pkg_vexal__papel_habilitado('vexal_user')";
    // The user's own password is offered for the role, which shows that the two are checked
    // separately.
    EXPECT_EQ(s->tryExec("SELECT set_role($1, $2)", {"VEXAL_USER", password}),
              "ORA-01979: missing or invalid password for role 'VEXAL_USER'");
    EXPECT_EQ(s->tryExec("SELECT set_role($1, $2)", {"vexal_admin", role}),
              "ORA-01919: role 'VEXAL_ADMIN' does not exist");
    // The 42-character name comes back in capitals, with its control character shown as a question
    // mark and its tail cut to dots, so the message stays short and printable.
    EXPECT_EQ(s->tryExec("SELECT set_role($1, $2)", {"X\x01" + std::string(40, 'y'), role}),
              "ORA-01919: role 'X?YYYYYYYYYYYYYYYYYYYYYYYYYYYY...' does not exist");
    // The refused attempts must leave the role off; only the right password below turns it on.
    EXPECT_EQ(s->scalar(enabled), "0");
    EXPECT_EQ(s->tryExec("SELECT set_role($1, $2)", {"VEXAL_USER", role}), "");
    EXPECT_EQ(s->scalar(enabled), "1");

    // This row is what the delete text in the first odd password aims at. The count at the end of
    // the test must still be 1.
    change("INSERT INTO vexal_pec__alcada_compra_diaria (codigo_empresa, data, caixa_previsto, "
           "valor_comprado,"
           " valor_faturado, caixa_disponivel) VALUES (1, '2025-06-10 00:00:00', 1, 0, 0, 1)");
    for (const std::string odd :
         {"x'; delete from vexal_pec.alcada_compra_diaria; --", "it's \"quoted\" $$ $1",
          " blanks  around ", "senha-ação-ñ-€-日本"}) {
        SCOPED_TRACE(odd);
        const std::string hash = erpdb::hashPassword(QByteArray::fromStdString(odd),
                                                     erpdb::newSalt(), erpdb::minKdfIterations)
                                     .toStdString();
        // User and role get the same hash, so one odd text is tried through both logon and
        // set_role.
        change("UPDATE vexal__usuario SET senha_hash = '" + hash +
               "' WHERE nome_usuario = 'COMPLETO'");
        change("UPDATE vexal__papel SET senha_hash = '" + hash +
               "' WHERE nome_papel = 'VEXAL_USER'");
        auto t = session();
        EXPECT_EQ(t->logon(fullUser, odd), "");
        EXPECT_EQ(t->tryExec("SELECT set_role($1, $2)", {"VEXAL_USER", odd}), "");
        // One extra character must be refused, which shows that the whole text is compared and
        // that the successes above are not granted to just anything.
        const std::string wrong = t->tryExec("SELECT set_role($1, $2)", {"VEXAL_USER", odd + "x"});
        EXPECT_EQ(wrong, "ORA-01979: missing or invalid password for role 'VEXAL_USER'");
    }
    EXPECT_EQ(session()->scalar("SELECT count(*) FROM vexal_pec__alcada_compra_diaria"), "1");
}

TEST_P(Objects, TheCurrentCompanyIsEachConnectionsOwn)
{
    const struct {
        const char *user;
        const char *company;
    } defaults[] = {{fullUser, "1"}, {"SEM_INCLUSAO", "2"}, {"SEM_ALTERACAO", "NULL"}};
    // The expected companies are the defaults given in PlantTest::SetUp; SEM_ALTERACAO has none,
    // which reads as "NULL" and not as its only permitted company.
    for (const auto &d : defaults) {
        SCOPED_TRACE(d.user);
        auto s = session();
        ASSERT_EQ(s->logon(d.user, password), "");
        EXPECT_EQ(s->scalar("SELECT vexal__pkg_vexal__get_empresa()"), d.company);
    }
    // Both sessions belong to the same user, so a choice stored with the user instead of the
    // connection would show up in the other one.
    auto one = session(), other = session();
    ASSERT_EQ(one->logon(fullUser, password), "");
    ASSERT_EQ(other->logon(fullUser, password), "");
    EXPECT_EQ(one->tryExec("SELECT vexal__pkg_vexal__set_empresa($1)", {"2"}), "");
    EXPECT_EQ(one->scalar("SELECT vexal__pkg_vexal__get_empresa()"), "2");
    EXPECT_EQ(other->scalar("SELECT vexal__pkg_vexal__get_empresa()"), "1");
    // A fraction is refused and not rounded, and an empty text is an error, not a way to clear the
    // company. The check after the loop shows that company 2 survives all three.
    for (const char *bad : {"2.5", "abc", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(one->tryExec("SELECT vexal__pkg_vexal__set_empresa($1)", {bad}),
                  "set_empresa: company code: not a whole number");
    }
    EXPECT_EQ(one->scalar("SELECT vexal__pkg_vexal__get_empresa()"), "2");
}

TEST_P(Objects, NationalLanguageSettingsAndAllowedCompaniesAreTheSessions)
{
    auto s = session();
    ASSERT_EQ(s->logon("sem_exclusao", password), "");
    // the log-on makes the plant's settings the session's
    EXPECT_EQ(s->scalar("SELECT vexal__pkg_vexal__get_nls_parameter('NLS_DATE_FORMAT')"),
              "DD/MM/YYYY");
    s->exec("SELECT vexal__set_nls_parameters()");
    // The parameter name is in lower case here and in capitals above; both spellings must be
    // found.
    EXPECT_EQ(s->scalar("SELECT vexal__pkg_vexal__get_nls_parameter('nls_numeric_characters')"),
              ",.");
    const auto companies =
        s->rows("SELECT codigo_empresa FROM vexal__empresas_permitidas ORDER BY 1");
    // The plant permits this user companies 1 and 3, so company 2 must be missing although it
    // exists.
    EXPECT_EQ(companies, (std::vector<std::vector<std::string>>{{"1"}, {"3"}}));
    // A session without a log-on must see an empty list, not all three companies.
    EXPECT_EQ(session()->scalar("SELECT count(*) FROM vexal__empresas_permitidas"), "0")
        << "nobody logged on";
}

TEST_P(Objects, SessionRowsArePrivateAndGoWithTheConnection)
{
    auto host = session(), other = session();
    const std::string insert =
        "INSERT INTO vexal__vexal_session (name, n_value, c_value) VALUES ($1, $2, $3)";
    host->exec(insert, {"*BDE*PASSWORD", "2", password});
    // The same row goes in twice, so the table must accept duplicates. Host then holds four rows,
    // three of which match the pattern used in read.
    host->exec(insert, {"*BDE*LANGUAGE", "1", "2"});
    host->exec(insert, {"*BDE*LANGUAGE", "1", "2"});
    host->exec(insert, {"OTHER", "0", "not the module's"});
    other->exec(insert, {"*BDE*LANGUAGE", "1", "3"});
    // In LIKE the asterisks are ordinary characters and only the percent sign is a wildcard, so
    // the row named OTHER stays out.
    const std::string read =
        "SELECT name, c_value FROM vexal__vexal_session WHERE name LIKE '*BDE*%' ORDER BY n_value";
    EXPECT_EQ(host->rows(read).size(), 3u);
    EXPECT_EQ(other->rows(read), (std::vector<std::vector<std::string>>{{"*BDE*LANGUAGE", "3"}}));

    // The delete takes three of the four rows and the rollback must bring them back, so these rows
    // have to take part in transactions like those of an ordinary table.
    host->exec("BEGIN");
    host->exec("DELETE FROM vexal__vexal_session WHERE name LIKE '*BDE*%'");
    host->exec("ROLLBACK");
    EXPECT_EQ(host->scalar("SELECT count(*) FROM vexal__vexal_session"), "4")
        << "the rows roll back with the rest";
    // Both identical rows go, leaving the password row and OTHER.
    host->exec("DELETE FROM vexal__vexal_session WHERE name = '*BDE*LANGUAGE'");
    EXPECT_EQ(host->scalar("SELECT count(*) FROM vexal__vexal_session"), "2")
        << "both like rows went";
    host->exec("UPDATE vexal__vexal_session SET c_value = 'changed' WHERE name = 'OTHER'");
    EXPECT_EQ(host->scalar("SELECT c_value FROM vexal__vexal_session WHERE name = 'OTHER'"),
              "changed");
    EXPECT_EQ(other->scalar("SELECT count(*) FROM vexal__vexal_session"), "1");

    // Destroying the session closes its connection; a new one must find none of its rows.
    host.reset();
    EXPECT_EQ(session()->scalar("SELECT count(*) FROM vexal__vexal_session"), "0");
}

TEST_P(Objects, TheRecordOfARejectedPostingOutlivesItsRollback)
{
    auto s = session(), other = session();
    ASSERT_EQ(s->logon(fullUser, password), "");
    const std::string add =
        "SELECT vexal_fis__pkg_inconsistencia_contabil__adiciona_inconsistencia($1, $2, $3, $4, "
        "$5, $6)";
    // The inconsistencies are recorded inside a transaction that is then rolled back. Their record
    // must survive, so that grava can write them afterwards.
    s->exec("BEGIN");
    s->exec(add,
            {"1", "2025-06-11 00:00:00", "77", "NF Entrada", "123", "Conta contábil inexistente"});
    // This entry tries the edges: a date without a time and a description of 300 characters, which
    // must be stored in full.
    s->exec(add, {"2", "2025-06-10", "78", "Titulo", "T-9", std::string(300, 'x')});
    EXPECT_EQ(
        s->tryExec("SELECT vexal_fis__pkg_inconsistencia_contabil__verifica_inconsistencia()"),
        "CTB_ONLINE: accounting posting rejected with 2 inconsistencies");
    // On PostgreSQL the error above has aborted the transaction, and nothing but a rollback lets
    // the session run further statements.
    s->exec("ROLLBACK");

    const std::string grava =
        "SELECT vexal_fis__pkg_inconsistencia_contabil__grava_inconsistencia()";
    // The call returns how many rows it wrote: both records the first time, none the second.
    EXPECT_EQ(s->scalar(grava), "2");
    EXPECT_EQ(s->scalar(grava), "0") << "nothing written twice";
    const auto rows =
        s->rows("SELECT chave, codigo_empresa, especie, length(descricao_erro), nome_usuario"
                " FROM vexal_fis__inconsistencia_contabilizacao ORDER BY data, especie");
    // Ordering by date puts the entry added second first, 10 June before 11 June. The length 26
    // counts characters: "Conta contábil inexistente" takes 27 bytes in UTF-8.
    EXPECT_EQ(rows,
              (std::vector<std::vector<std::string>>{{"78", "2", "Titulo", "300", "COMPLETO"},
                                                     {"77", "1", "NF Entrada", "26", "COMPLETO"}}));
    // No transaction is open in s by now, so other sees no rows because they belong to the session
    // that wrote them, not because they are uncommitted.
    EXPECT_EQ(other->scalar("SELECT count(*) FROM vexal_fis__inconsistencia_contabilizacao"), "0");
    EXPECT_EQ(other->scalar(grava), "0") << "another connection has no record";

    // Once the record is cleared, verifica must pass without an error and grava must find nothing
    // to write.
    s->exec("SELECT vexal_fis__pkg_inconsistencia_contabil__zera_inconsistencia()");
    s->exec("DELETE FROM vexal_fis__inconsistencia_contabilizacao");
    EXPECT_EQ(s->scalar("SELECT count(*) FROM vexal_fis__inconsistencia_contabilizacao"), "0");
    EXPECT_EQ(s->scalar(grava), "0");
    EXPECT_EQ(
        s->tryExec("SELECT vexal_fis__pkg_inconsistencia_contabil__verifica_inconsistencia()"), "");
}

TEST_P(Objects, TechnicalMessagesBecomeTheUsersText)
{
    const std::string lost =
        "A conexão com o banco de dados foi perdida.\nFeche o sistema e entre novamente.";
    // A unique violation arrives either with its columns or with its constraint name, and both
    // forms must give the same text. The log-on case is in mixed case to show that matching
    // ignores it. The unknown message contains % and _, wildcards in LIKE, and must come back
    // unchanged.
    const struct {
        const char *technical;
        std::string expected;
    } cases[] = {
        {"ORA-00001: unique constraint (\"VEXAL_PEC\".\"ALCADA_COMPRA_DIARIA\".\"CODIGO_EMPRESA\", "
         "\"VEXAL_PEC\".\"ALCADA_COMPRA_DIARIA\".\"DATA\") violated",
         "Já existe uma Alçada de Compra Diária desta empresa nesta data.\n"
         "Altere o registro existente em vez de incluir outro."},
        {"ORA-00001: unique constraint (VEXAL_PEC.UK_ALCADA_COMPRA_DIARIA_EMPRESA_DATA) violated",
         "Já existe uma Alçada de Compra Diária desta empresa nesta data.\n"
         "Altere o registro existente em vez de incluir outro."},
        {"ORA-02291: integrity constraint (VEXAL_PEC.FK_ALCADA_COMPRA_DIARIA_EMPRESA) violated - "
         "parent key not found",
         "A empresa informada não está cadastrada.\nEscolha uma empresa da lista antes de incluir "
         "o registro."},
        {"ora-01017: INVALID username/password; logon denied", "Usuário ou senha inválidos."},
        {"server closed the connection unexpectedly", lost},
        {"ORA-03113: end-of-file on communication channel", lost},
        {"something 100% new_",
         "Ocorreu um erro no banco de dados.\nMensagem técnica: something 100% new_"},
        {"", "Ocorreu um erro no banco de dados."},
    };
    auto s = session();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.technical);
        EXPECT_EQ(
            s->scalar("SELECT vexal__pkg_erro__mensagem_erro($1)", {std::string(c.technical)}),
            c.expected);
    }
    // Null needs a check of its own, since the table above holds character pointers turned into
    // strings. Like an empty message, it gives the general text without a technical line.
    EXPECT_EQ(s->scalar("SELECT vexal__pkg_erro__mensagem_erro($1)", {std::nullopt}),
              "Ocorreu um erro no banco de dados.");
}

TEST_P(Objects, TheOpenAmountIsTheValueLessPaymentsNeverBelowZero)
{
    // Title 1 has three payments of 0.10, leaving 1000.10 - 0.30 = 999.80; title 2 is paid 60.00
    // against 50.00; title 3 has no payment.
    change("INSERT INTO vexal_fin__titulo_pagar (sequencial_titulo_pagar, codigo_empresa, "
           "numero_documento, nome_credor,"
           " origem, data_emissao, data_vencimento, valor) VALUES"
           " (1, 1, 'D1', 'Credor', 'PEC', '2025-06-01 00:00:00', '2025-06-10 00:00:00', 1000.10),"
           " (2, 1, 'D2', 'Credor', 'FIN', '2025-06-01 00:00:00', '2025-06-10 00:00:00', 50.00),"
           " (3, 1, 'D3', 'Credor', 'CNV', '2025-06-01 00:00:00', '2025-06-10 00:00:00', 0.30)");
    change("INSERT INTO vexal_fin__pagamento_titulo_pagar (sequencial_pagamento, "
           "sequencial_titulo_pagar,"
           " data_pagamento, valor) VALUES (1, 1, '2025-06-02 00:00:00', 0.10), (2, 1, '2025-06-03 "
           "00:00:00', 0.10),"
           " (3, 1, '2025-06-04 00:00:00', 0.10), (4, 2, '2025-06-02 00:00:00', 60.00)");
    auto s = session();
    // Multiplying by 100 gives whole cents, and the comparisons are exact: an error from adding
    // 0.10 three times in binary would show. Parsing the text as a number makes "30" and "30.00"
    // equal, however a backend writes it.
    const std::string open = "SELECT vexal_fin__pkg_titulo_pagar__valor_aberto($1) * 100";
    EXPECT_EQ(std::stod(s->scalar(open, {"1"})), 99980.0);
    EXPECT_EQ(std::stod(s->scalar(open, {"2"})), 0.0) << "overpaid";
    EXPECT_EQ(std::stod(s->scalar(open, {"3"})), 30.0) << "nothing paid";
    // An unknown title must give null and not zero, which would read as fully paid.
    EXPECT_EQ(s->scalar(open, {"4"}), "NULL") << "no such title";
    EXPECT_EQ(s->scalar(open, {std::nullopt}), "NULL");
    EXPECT_EQ(s->tryExec(open, {"1.5"}), "valor_aberto: title sequence: not a whole number");
}

TEST_P(Objects, TheDatabaseNamesWhatIsMissingOrTooLongInOraclesWords)
{
    auto s = session();
    // The plant has only companies 1 to 3, so 77 has no parent row.
    EXPECT_EQ(
        s->tryExec(
            "INSERT INTO vexal_pec__alcada_compra_diaria (codigo_empresa, data) VALUES (77, $1)",
            {"2025-06-10 00:00:00"}),
        "ORA-02291: integrity constraint (VEXAL_PEC.FK_ALCADA_COMPRA_DIARIA_EMPRESA) violated - "
        "parent key "
        "not found");
    EXPECT_EQ(s->tryExec("UPDATE vexal_fis__empresa SET razao_social = $1 WHERE codigo_empresa = 1",
                         {std::string(61, 'r')}),
              "ORA-12899: value too large for column \"VEXAL_FIS\".\"EMPRESA\".\"RAZAO_SOCIAL\" "
              "(maximum: 60)");
    // Exactly 60 characters must pass where 61 failed, which fixes the limit from both sides.
    EXPECT_EQ(s->tryExec("UPDATE vexal_fis__empresa SET razao_social = $1 WHERE codigo_empresa = 1",
                         {std::string(60, 'r')}),
              "");
}

// The screen's insert passes the identifier empty; two buyers saving the same company and day
// meet the unique key, whichever saves second.
TEST_P(Objects, DailyPlansGetTheirIdentifierAndOnePerCompanyAndDay)
{
    auto one = session(), other = session();
    const std::string insert =
        "INSERT INTO vexal_pec__alcada_compra_diaria (id_alcada_compra_diaria, codigo_empresa,"
        " data, caixa_previsto) VALUES ($1, $2, $3, $4)";
    // The identifier is passed as null, so the database has to supply it, and the second row's
    // must be greater than the first's.
    one->exec(insert, {std::nullopt, "1", "2025-06-10 00:00:00", "100.10"});
    one->exec(insert, {std::nullopt, "2", "2025-06-10 00:00:00", "200.20"});
    const auto ids = one->rows("SELECT id_alcada_compra_diaria FROM "
                               "vexal_pec__alcada_compra_diaria ORDER BY codigo_empresa");
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_LT(std::stoll(ids[0][0]), std::stoll(ids[1][0]));
    const std::string duplicate =
        other->tryExec(insert, {std::nullopt, "1", "2025-06-10 00:00:00", "300"});
    EXPECT_NE(duplicate, "");
    // The wording of this refusal is each backend's own: PostgreSQL names the constraint, in lower
    // case, while SQLite only has to mention UNIQUE.
    EXPECT_NE(duplicate.find(postgres() ? "uk_alcada_compra_diaria_empresa_data" : "UNIQUE"),
              std::string::npos)
        << duplicate;
    // The amount is still the first buyer's, 100.10 * 100 = 10010, so the refused 300 has not
    // replaced it. Reading it through other also shows that plans are shared between connections,
    // unlike the session rows.
    EXPECT_EQ(
        other->scalar(
            "SELECT CAST(caixa_previsto * 100 AS INTEGER) FROM vexal_pec__alcada_compra_diaria"
            " WHERE codigo_empresa = 1"),
        "10010");
}

// Each test above runs once per backend, with backendName supplying the suffix of its name; a new
// TEST_P on Objects joins both runs without further registration.
INSTANTIATE_TEST_SUITE_P(Backends, Objects, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         backendName);

}  // namespace
