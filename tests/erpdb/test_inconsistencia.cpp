// VEXAL_FIS.PKG_INCONSISTENCIA_CONTABIL as the error dialog and the inconsistency report use
// it: a rejected posting's record is written to the connection's table, read by the report's
// query, and reset.

#include "erpdb_fixture.h"

using namespace erpdb_test;

namespace {

// The pieces are joined with no line break between them, so the two spaces that open the second
// piece are what keep BEGIN apart from the package name.
const QString grava =
    QStringLiteral("BEGIN") +
    QStringLiteral("  VEXAL_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;") +
    QStringLiteral("END;");
// Clears two things: the record the package keeps and the rows already written to the table. An
// empty report after it proves just the DELETE, which is why the test runs grava once more
// afterwards.
const QString zera =
    QStringLiteral("BEGIN") +
    QStringLiteral("  VEXAL_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;") +
    QStringLiteral("  DELETE VEXAL_FIS.INCONSISTENCIA_CONTABILIZACAO;") + QStringLiteral("END;");
// The select returns the description twice: whole as descricao_erro, through i.*, and cut to 250
// characters as descricao. Ordering is by date first, then by especie for rows of the same date.
const QStringList report = {
    QStringLiteral("select i.*,"),
    QStringLiteral("       substr(i.descricao_erro, 1, 250) descricao"),
    QStringLiteral("  from vexal_fis.inconsistencia_contabilizacao i"),
    QStringLiteral("order by i.data,"),
    QStringLiteral("         i.especie"),
};

class Inconsistencia : public PlantTest {
protected:
    static void run(const QString &block,
                    engine::Session &session = engine::Session::defaultSession())
    {
        auto q = query({block}, session);
        q->execSQL();
    }

    // Records one rejection by selecting the package function from dual. The date travels as text,
    // and the tests pass it both with a time part and without one.
    static void add(int company, const QString &date, int key, const QString &kind,
                    const QString &document, const QString &description,
                    engine::Session &session = engine::Session::defaultSession())
    {
        auto q =
            query({QStringLiteral(
                      "select vexal_fis.pkg_inconsistencia_contabil.adiciona_inconsistencia("
                      ":empresa, :data, :chave, :especie, :documento, :descricao) n from dual")},
                  session);
        q->paramByName(QStringLiteral("empresa")).setAsInteger(company);
        q->paramByName(QStringLiteral("data")).setAsString(date);
        q->paramByName(QStringLiteral("chave")).setAsInteger(key);
        q->paramByName(QStringLiteral("especie")).setAsString(kind);
        q->paramByName(QStringLiteral("documento")).setAsString(document);
        q->paramByName(QStringLiteral("descricao")).setAsString(description);
        // The function runs as part of the select, so opening the query is what adds the entry;
        // the returned n is not read.
        q->open();
    }

    // descricao holds the cut text of the report, while fullLength is the length of the uncut
    // descricao_erro, so a test can tell a shortened display from a shortened stored value.
    struct Row {
        QString especie, documento, descricao;
        int chave, empresa;
        int fullLength;
    };

    // Keeps the order the query delivers, so the tests can check the sorting by index.
    static std::vector<Row> reportRows(engine::Session &session = engine::Session::defaultSession())
    {
        auto q = query(report, session);
        std::vector<Row> rows;
        for (q->open(); !q->eof(); q->next())
            rows.push_back(
                {q->fieldByName(QStringLiteral("ESPECIE")).asString(),
                 q->fieldByName(QStringLiteral("DOCUMENTO")).asString(),
                 q->fieldByName(QStringLiteral("DESCRICAO")).asString(),
                 q->fieldByName(QStringLiteral("CHAVE")).asInteger(),
                 q->fieldByName(QStringLiteral("CODIGO_EMPRESA")).asInteger(),
                 int(q->fieldByName(QStringLiteral("DESCRICAO_ERRO")).asString().size())});
        return rows;
    }
};

TEST_F(Inconsistencia, ARejectedPostingIsWrittenReadAndReset)
{
    engine::Session otherSession;
    auto db = connect(QString::fromUtf8(fullUser), userPassword());
    auto other = connect(QString::fromUtf8(fullUser), userPassword(), otherSession);

    const QString longText = QString(300, QLatin1Char('x'));
    // The later date is added first on purpose: 11 June goes in before 10 June, so key 78 comes
    // out as rows[0] by sorting and not by order of insertion.
    add(1, QStringLiteral("2025-06-11 00:00:00"), 77, QStringLiteral("NF Entrada"),
        QStringLiteral("123"), QStringLiteral("Conta contábil inexistente"));
    // 300 characters exceed the 250 of the report's substr, so this row must show 250 in descricao
    // and still 300 in descricao_erro.
    add(1, QStringLiteral("2025-06-10"), 78, QStringLiteral("Titulo"), QStringLiteral("T-9"),
        longText);

    // While entries are recorded, verifica_inconsistencia raises an error, which is caught here as
    // text. The entries must outlive that error, since grava writes them next.
    const QString rejected = databaseError([] {
        run(QStringLiteral(
            "BEGIN VEXAL_FIS.PKG_INCONSISTENCIA_CONTABIL.verifica_inconsistencia; END;"));
    });
    EXPECT_TRUE(rejected.contains(QStringLiteral("CTB_ONLINE"))) << rejected.toStdString();

    run(grava);
    const auto rows = reportRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].chave, 78) << "ordered by date";
    EXPECT_EQ(rows[0].descricao.size(), 250);
    EXPECT_EQ(rows[0].fullLength, 300);
    EXPECT_EQ(rows[1].especie, QStringLiteral("NF Entrada"));
    EXPECT_EQ(rows[1].documento, QStringLiteral("123"));
    EXPECT_EQ(rows[1].empresa, 1);
    EXPECT_TRUE(reportRows(otherSession).empty()) << "another connection sees none of them";

    // The package still holds both entries at this point; if grava did not skip those already
    // written, the report would show four rows.
    run(grava);
    EXPECT_EQ(reportRows().size(), 2u) << "writing again adds nothing already written";

    run(zera);
    EXPECT_TRUE(reportRows().empty());
    // With the table already emptied, writing again would bring the two rows back if the package's
    // own record had survived zera.
    run(grava);
    EXPECT_TRUE(reportRows().empty()) << "the record was reset";
    // The same block that raised an error above must now pass, because an exception escaping from
    // run would fail the test.
    run(QStringLiteral(
        "BEGIN VEXAL_FIS.PKG_INCONSISTENCIA_CONTABIL.verifica_inconsistencia; END;"));
}

TEST_F(Inconsistencia, TheRecordSurvivesTheRollbackOfThePosting)
{
    auto db = connect(QString::fromUtf8(fullUser), userPassword());
    db->startTransaction();
    add(2, QStringLiteral("2025-06-10 00:00:00"), 5, QStringLiteral("Acerto"),
        QStringLiteral("A-5"), QStringLiteral("Centro de custo bloqueado"));
    // The rollback comes between recording and writing. The entry must therefore be held outside
    // the transaction, or grava would find nothing left to write.
    db->rollback();
    run(grava);
    const auto rows = reportRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].empresa, 2);
    EXPECT_EQ(rows[0].descricao, QStringLiteral("Centro de custo bloqueado"));
}

TEST_F(Inconsistencia, NothingRecordedWritesNothing)
{
    auto db = connect(QString::fromUtf8(fullUser), userPassword());
    // With an empty record, grava must neither raise an error nor insert a blank row.
    run(grava);
    EXPECT_TRUE(reportRows().empty());
}

}  // namespace
