// vexal.pkg_erro.mensagem_erro, called as the error dialog calls it, on the messages the
// database really gives for the module's failures and on messages of lost connections.

#include "erpdb_fixture.h"

#include <alcada_sql.h>

using namespace erpdb_test;

namespace {

// The expected texts are compared whole, so accents, punctuation and the position of each line
// break have to match what the database function returns.
const QString duplicateDay =
    QStringLiteral("Já existe uma Alçada de Compra Diária desta empresa nesta data.\n"
                   "Altere o registro existente em vez de incluir outro.");
const QString missingCompany =
    QStringLiteral("A empresa informada não está cadastrada.\n"
                   "Escolha uma empresa da lista antes de incluir o registro.");
const QString tooLarge = QStringLiteral("O valor informado é maior do que o campo permite.");
const QString textTooLarge = QStringLiteral("O texto informado é maior do que o campo permite.");
const QString connectionLost = QStringLiteral("A conexão com o banco de dados foi perdida.\n"
                                              "Feche o sistema e entre novamente.");
const QString referenced =
    QStringLiteral("O registro faz referência a um cadastro que não existe,\n"
                   "ou é usado por outros registros e não pode ser excluído.");
const QString roleRefused =
    QStringLiteral("Não foi possível ativar o perfil de acesso ao banco de dados.\n"
                   "Verifique a senha do perfil com o suporte.");
// A prefix, not a whole message: the tests append the technical text to it. For an empty technical
// message the expected result is the first sentence alone, without the second line.
const QString general = QStringLiteral("Ocorreu um erro no banco de dados.\nMensagem técnica: ");

// Each test starts with an open connection in m_db. insertPlan and translate name no session or
// database, so a failure can be provoked and its message translated over the same default
// connection.
class MensagemErro : public PlantTest {
protected:
    void SetUp() override
    {
        // The base class sets up first, because connect needs the environment it prepares.
        PlantTest::SetUp();
        m_db = connect(QString::fromUtf8(fullUser), userPassword());
    }

    // Passes the technical message as a bound parameter, so quotes and line breaks in it need no
    // escaping. The parameter is addressed by the name "1", after the :1 in the select.
    static QString translate(const QString &technical)
    {
        auto q =
            query({QStringLiteral("select vexal.pkg_erro.mensagem_erro(:1) mensagem from dual")});
        q->paramByName(QStringLiteral("1")).setAsString(technical);
        q->open();
        return q->fieldByName(QStringLiteral("mensagem")).asString();
    }

    // The module's insert of a day's plan; returns the database's error, empty if none.
    static QString insertPlan(double company, const QDateTime &day, double planned)
    {
        auto q = query(alcada_sql::insere());
        // The key is bound as NULL. Inserts are still expected to succeed, so the id does not have
        // to come from the caller.
        q->paramByName(QStringLiteral("ID_ALCADA_COMPRA_DIARIA")).clear();
        q->paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsFloat(company);
        q->paramByName(QStringLiteral("DATA")).setAsDateTime(day);
        q->paramByName(QStringLiteral("CAIXA_PREVISTO")).setAsFloat(planned);
        q->paramByName(QStringLiteral("VALOR_COMPRADO")).setAsFloat(0);
        q->paramByName(QStringLiteral("VALOR_FATURADO")).setAsFloat(0);
        // The planned value goes into two columns, so an oversized one breaks the limit of both;
        // the test for large values expects CAIXA_PREVISTO to be the one named.
        q->paramByName(QStringLiteral("CAIXA_DISPONIVEL")).setAsFloat(planned);
        // The error is turned into a return value so that tests can compare success and failure
        // alike: success equals QString(). Other exception types pass through and fail the test.
        try {
            q->execSQL();
        } catch (const engine::DatabaseError &e) {
            // Checked on every message caught here, before a test compares its wording.
            expectNoPassword(e.message());
            return e.message();
        }
        return {};
    }

    // Owns the connection for the length of a test. One test releases it early in order to connect
    // again after changing the schema.
    std::unique_ptr<engine::Database> m_db;
};

// The time of day is deliberately not midnight, so that the duplicate test can move it within the
// same date.
const QDateTime day = engine::naiveDateTime(QDate(2025, 6, 10), QTime(14, 35));

TEST_F(MensagemErro, ADuplicateDayIsNamedAndTranslated)
{
    // Asserted rather than expected, since the second insert is a duplicate only if this one was
    // stored.
    ASSERT_EQ(insertPlan(1, day, 1000), QString());
    // 3600 seconds later is 15:35 on the same 10 June. The insert must still be refused, so
    // uniqueness goes by the day and not by the exact time.
    const QString error = insertPlan(1, day.addSecs(3600), 2000);
    EXPECT_EQ(error, QStringLiteral("ORA-00001: unique constraint "
                                    "(\"VEXAL_PEC\".\"ALCADA_COMPRA_DIARIA\".\"CODIGO_EMPRESA\", "
                                    "\"VEXAL_PEC\".\"ALCADA_COMPRA_DIARIA\".\"DATA\") violated"));
    EXPECT_EQ(translate(error), duplicateDay);
    EXPECT_EQ(insertPlan(2, day, 1000), QString())
        << "the same day of another company is another plan";
}

TEST_F(MensagemErro, AMissingCompanyIsNamedAndTranslated)
{
    // Neither 99 nor 0 is a registered company. Zero is included because it must be refused like
    // any unknown code and not be taken as a missing value.
    for (double company : {99.0, 0.0}) {
        const QString error = insertPlan(company, day, 1000);
        EXPECT_EQ(error,
                  QStringLiteral(
                      "ORA-02291: integrity constraint (VEXAL_PEC.FK_ALCADA_COMPRA_DIARIA_EMPRESA) "
                      "violated - parent key not found"));
        EXPECT_EQ(translate(error), missingCompany);
    }
}

TEST_F(MensagemErro, AValueTooLargeIsNamedAndTranslated)
{
    // 1e13 has 14 digits before the decimal point, while NUMERIC(15,2) leaves room for 13, so this
    // is just one cent above the largest value that fits.
    const QString error = insertPlan(1, day, 1e13);
    EXPECT_EQ(error, QStringLiteral("ORA-02290: check constraint "
                                    "(CK_ALCADA_COMPRA_DIARIA_CAIXA_PREVISTO_PRECISAO) violated"));
    EXPECT_EQ(translate(error), tooLarge);
    // Uses the same company and day as the refused insert, so it also shows that the failure left
    // no row behind; otherwise this would be a duplicate.
    EXPECT_EQ(insertPlan(1, day, 9999999999999.99), QString()) << "the largest NUMERIC(15,2) fits";
}

// The engine's own Oracle errors on the ERP's tables read as the same sentences as before.
TEST_F(MensagemErro, TheEnginesOracleErrorsReadAsTheSameSentences)
{
    // Runs one statement that is expected to fail and hands back its error text. The inner lambda
    // captures sql by reference, which holds because databaseError calls it before run returns.
    auto run = [](const QString &sql) { return databaseError([&] { query({sql})->execSQL(); }); };
    // 70 characters go into a column limited to 60. The error names the column and the maximum but
    // not the actual length, unlike the ORA-12899 sample in the table of cases further down; both
    // must give the same text.
    QString error =
        run(QStringLiteral(
                "insert into vexal_fis.empresa (codigo_empresa, razao_social) values (9, '%1')")
                .arg(QString(70, QLatin1Char('x'))));
    EXPECT_EQ(
        error,
        QStringLiteral(
            "ORA-12899: value too large for column \"VEXAL_FIS\".\"EMPRESA\".\"RAZAO_SOCIAL\" "
            "(maximum: 60)"));
    EXPECT_EQ(translate(error), textTooLarge);

    // razao_social is left out, so it would be NULL in a column that requires a value.
    error = run(QStringLiteral("insert into vexal_fis.empresa (codigo_empresa) values (9)"));
    EXPECT_EQ(
        error,
        QStringLiteral(
            "ORA-01400: cannot insert NULL into (\"VEXAL_FIS\".\"EMPRESA\".\"RAZAO_SOCIAL\")"));
    EXPECT_EQ(translate(error), QStringLiteral("Um campo obrigatório não foi preenchido."));

    // Company 1 has dependent rows, so the delete is refused. This message carries no constraint
    // name, and the translation has to work from the error code and wording alone.
    error = run(QStringLiteral("delete from vexal_fis.empresa where codigo_empresa = 1"));
    EXPECT_EQ(error,
              QStringLiteral("ORA-02292: integrity constraint violated - child record found"));
    EXPECT_EQ(translate(error),
              QStringLiteral("O registro faz referência a um cadastro que não existe,\n"
                             "ou é usado por outros registros e não pode ser excluído."));

    error = run(QStringLiteral("select * from vexal_pec.nao_existe"));
    EXPECT_EQ(error, QStringLiteral(
                         "ORA-00942: table or view \"VEXAL_PEC\".\"NAO_EXISTE\" does not exist"));
    // A missing table has no text of its own, so the user gets the general sentence followed by
    // the unchanged error.
    EXPECT_EQ(translate(error), general + error);
}

// Feeds literal messages to the function, which covers errors that are hard to provoke in a test,
// such as a lost connection or a locked account.
TEST_F(MensagemErro, EachPatternGivesItsText)
{
    // Several cases come in pairs that differ in one detail. ORA-02291 with the company constraint
    // gives missingCompany, without a name it gives referenced; a check name ending in PRECISAO
    // gives the number text, one ending in TAMANHO the other. A unique violation on USUARIO falls
    // to the general text, so the code alone does not mean a duplicate day. The lower-case
    // ora-00001 shows that letter case is ignored.
    const struct {
        QString technical;
        QString expected;
    } cases[] = {
        {QStringLiteral("ORA-00001: unique constraint "
                        "(\"VEXAL_PEC\".\"ALCADA_COMPRA_DIARIA\".\"CODIGO_EMPRESA\", "
                        "\"VEXAL_PEC\".\"ALCADA_COMPRA_DIARIA\".\"DATA\") violated"),
         duplicateDay},
        {QStringLiteral("ORA-02291: integrity constraint "
                        "(VEXAL_PEC.FK_ALCADA_COMPRA_DIARIA_EMPRESA) violated - parent "
                        "key not found"),
         missingCompany},
        {QStringLiteral("ORA-02291: integrity constraint violated - parent key not found"),
         referenced},
        {QStringLiteral("ORA-02292: integrity constraint violated - child record found"),
         referenced},
        {QStringLiteral("ORA-02290: check constraint (CK_TITULO_PAGAR_VALOR_PRECISAO) violated"),
         tooLarge},
        {QStringLiteral("ORA-02290: check constraint (CK_EMPRESA_RAZAO_SOCIAL_TAMANHO) violated"),
         textTooLarge},
        {QStringLiteral("ORA-01438: value larger than specified precision allowed for this column"),
         tooLarge},
        {QStringLiteral("ORA-12899: value too large for column \"X\" (actual: 70, maximum: 60)"),
         textTooLarge},
        {QStringLiteral("ORA-01426: numeric overflow"), tooLarge},
        {QStringLiteral("ORA-03113: end-of-file on communication channel (disk I/O error)"),
         connectionLost},
        {QStringLiteral("ORA-03114: not connected to ORACLE"), connectionLost},
        {QStringLiteral("Database connection is closed"), connectionLost},
        {QStringLiteral("Database is not connected"), connectionLost},
        {QStringLiteral("server closed the connection unexpectedly"), connectionLost},
        {QStringLiteral(
             "ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired"),
         QStringLiteral(
             "Os dados estão em uso por outro usuário.\nTente novamente em alguns instantes.")},
        {QStringLiteral("ORA-01017: invalid username/password; logon denied"),
         QStringLiteral("Usuário ou senha inválidos.")},
        {QStringLiteral("ORA-28000: the account is locked"),
         QStringLiteral("Usuário ou senha inválidos.")},
        {QStringLiteral("ORA-01979: missing or invalid password for role 'VEXAL_USER'"),
         roleRefused},
        {QStringLiteral("ORA-01919: role 'VEXAL_ADMIN' does not exist"), roleRefused},
        {QStringLiteral("ORA-01400: cannot insert NULL into "
                        "(\"VEXAL_PEC\".\"ALCADA_COMPRA_DIARIA\".\"DATA\")"),
         QStringLiteral("Um campo obrigatório não foi preenchido.")},
        {QStringLiteral(
             "ORA-01407: cannot update (\"VEXAL_PEC\".\"ALCADA_COMPRA_DIARIA\".\"DATA\") to NULL"),
         QStringLiteral("Um campo obrigatório não foi preenchido.")},
        {QStringLiteral("ora-00001: UNIQUE CONSTRAINT "
                        "(\"vexal_pec\".\"alcada_compra_diaria\".\"data\") violated"),
         duplicateDay},
        {QStringLiteral("Something nobody foresaw\non two lines"),
         general + QStringLiteral("Something nobody foresaw\non two lines")},
        {QStringLiteral(
             "ORA-00001: unique constraint (\"VEXAL\".\"USUARIO\".\"NOME_USUARIO\") violated"),
         general +
             QStringLiteral(
                 "ORA-00001: unique constraint (\"VEXAL\".\"USUARIO\".\"NOME_USUARIO\") violated")},
        {QStringLiteral("ORA-00942: table or view \"VEXAL_PEC\".\"NAO_EXISTE\" does not exist"),
         general + QStringLiteral(
                       "ORA-00942: table or view \"VEXAL_PEC\".\"NAO_EXISTE\" does not exist")},
    };
    for (const auto &c : cases) {
        // All cases share the one comparison below, so the trace is what tells which message
        // failed.
        SCOPED_TRACE(c.technical.toStdString());
        EXPECT_EQ(translate(c.technical), c.expected);
    }
}

TEST_F(MensagemErro, AnEmptyMessageGetsTheGeneralText)
{
    // With nothing technical to show, the "Mensagem técnica" line is left out altogether instead
    // of ending in an empty label.
    EXPECT_EQ(translate(QString()), QStringLiteral("Ocorreu um erro no banco de dados."));
}

TEST_F(MensagemErro, WithoutItsTableThePatternsStillGiveTheGeneralText)
{
    // Removes the table that holds the patterns; the function must then still answer with the
    // general text and not fail itself.
    build("DROP TABLE vexal__mensagem_erro");
    // Released before connecting again, because a plain assignment would open the new connection
    // while the old one still existed. The translation then runs on a connection opened after the
    // table was dropped.
    m_db.reset();
    m_db = connect(QString::fromUtf8(fullUser), userPassword());
    EXPECT_EQ(translate(QStringLiteral("disk I/O error")),
              general + QStringLiteral("disk I/O error"));
}

TEST_F(MensagemErro, TheTableDecidesTheTexts)
{
    // The pattern has a wildcard on both sides, so it matches inside the longer ORA-20001 message.
    // The row is added while m_db stays open, and the next call must already use it.
    build("INSERT INTO vexal__mensagem_erro VALUES (100, 5, '%saldo insuficiente%', 'Saldo "
          "insuficiente.', 1)");
    // The row's own sentence comes first, then the technical message on a second line, so a
    // specific text can also carry the original error.
    EXPECT_EQ(
        translate(QStringLiteral("ORA-20001: saldo insuficiente")),
        QStringLiteral("Saldo insuficiente.\nMensagem técnica: ORA-20001: saldo insuficiente"));
}

}  // namespace
