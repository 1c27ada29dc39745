// Dialog 1: the caller's own query with its "WordSearch" parameter, the word patterns, the
// accepted row kept for GetResults, and the title sort with its cut of the SQL text.

#include "search_fixture.h"

#include <C_PesquisaGlobal.h>
#include <toolkit/menuitem.h>
#include <toolkit/speedbutton.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace search_test;

namespace {

// Drives dialog 1 through its modal loop on both backends and checks what it shows, what it
// returns and how it rewrites its SQL. A test passes the query and a callback to run, which loads
// the dialog's properties, opens it and hands back the value of Open once the callback has closed
// it. The dialog object lives on between runs of one test, so a second run can see what the first
// one left in it. Box and failure lists come from the base fixture and are read after the actions
// that should or should not fill them.
const QString porNome = QStringLiteral(
    "select codigo, nome, cidade from fornecedor where upper(nome) like :WordSearch");

class Pesquisa1 : public SearchTest {
protected:
    // The dialog is created at first use and reused afterwards; a new one for each run would lose
    // the accepted row that GetResults is checked for.
    TF_PesquisaGlobal &dlg()
    {
        if (!d) {
            d = new TF_PesquisaGlobal(*app);
            d->resize(600, 400);
        }
        return *d;
    }
    // The properties must be set before Open reads them. ResultField counts from 1: with porNome,
    // 2 returns nome. r is filled only when the modal loop ends, so act cannot look at it.
    QVariant run(const QString &sql, int resultField, bool wordSearch,
                 const std::function<void(TF_PesquisaGlobal &)> &act)
    {
        dlg().Query.sql().setText(sql);
        dlg().ResultField = resultField;
        dlg().WordSearch = wordSearch;
        QVariant r;
        inDialog<TF_PesquisaGlobal>(
            dlg(), [&] { r = dlg().Open(); }, act);
        return r;
    }
    TF_PesquisaGlobal *d = nullptr;
};

VEXAL_ON_BOTH_BACKENDS(Pesquisa1);

TEST_P(Pesquisa1, WordPatternsAndTheAcceptedRow)
{
    // Each case names its radio button by a pointer to member, as the dialog exists only when the
    // callback runs. The word is trimmed and put in upper case before the signs are added: " boi "
    // becomes %BOI%, which finds Boi Gordo (1) and Fazenda Boiadeira (2).
    struct Case {
        QRadioButton *TF_PesquisaGlobal::*mode;
        const char *word;
        QStringList codes;
        const char *pattern;
    } cases[] = {
        {&TF_PesquisaGlobal::RadioButton1, " boi ", {"1", "2"}, "%BOI%"},
        {&TF_PesquisaGlobal::RadioButton2, "fazenda", {"2"}, "FAZENDA%"},
        {&TF_PesquisaGlobal::RadioButton3, "ltda", {"1"}, "%LTDA"},
        {&TF_PesquisaGlobal::RadioButton1, "", {"1", "2", "3", "4", "5"}, "%%"},
    };
    const QVariant r = run(porNome, 2, true, [&](TF_PesquisaGlobal &f) {
        EXPECT_FALSE(f.Panel1->isHidden());
        EXPECT_TRUE(f.Pesquisar1->isEnabled());
        // Before a search the parameter already holds %%, so the first opening lists all five
        // suppliers.
        EXPECT_EQ(f.Query.paramByName(QStringLiteral("WordSearch")).value().toString(),
                  QStringLiteral("%%"));
        for (const Case &c : cases) {
            (f.*c.mode)->setChecked(true);
            f.Word_Search->setText(QString::fromUtf8(c.word));
            QTest::mouseClick(f.B_Pesquisa, Qt::LeftButton);
            EXPECT_EQ(f.Query.paramByName(QStringLiteral("WordSearch")).value().toString(),
                      QString::fromUtf8(c.pattern));
            EXPECT_EQ(shown(f.DBGrid1->gridModel(), QStringLiteral("CODIGO")), c.codes) << c.word;
        }
        f.RadioButton1->setChecked(true);
        f.Word_Search->setText(QStringLiteral("malhada"));
        // The word matches one row only, yet Return here just searches and moves the focus. A
        // second Return, sent to the grid, is what accepts.
        QTest::keyClick(f.Word_Search, Qt::Key_Return);  // search, then the grid
        EXPECT_EQ(QApplication::focusWidget(), f.DBGrid1);
        EXPECT_TRUE(f.isVisible()) << "dialog 1 never accepts by itself";
        QTest::keyClick(f.DBGrid1, Qt::Key_Return);
    });
    EXPECT_EQ(r.toString(), QStringLiteral("Vaca Malhada"));
    // GetResults counts the query's columns from 1, so 1 is codigo and 3 is cidade. The query is
    // closed by now, so the values must come from a kept row.
    EXPECT_EQ(dlg().GetResults(1).toInt(), 3);
    EXPECT_EQ(dlg().GetResults(3).toString(), QStringLiteral("Cuiaba"));
    EXPECT_FALSE(dlg().Query.active());

    // Cancel: Null, and the last accepted row stays.
    const QVariant c = run(porNome, 2, true, [&](TF_PesquisaGlobal &f) {
        EXPECT_TRUE(f.Word_Search->text().isEmpty()) << "each showing empties the word";
        QTest::mouseClick(f.B_Cancela, Qt::LeftButton);
    });
    EXPECT_TRUE(c.isNull());
    EXPECT_EQ(dlg().GetResults(1).toInt(), 3);
    EXPECT_EQ(dlg().GetResults(2).toString(), QStringLiteral("Vaca Malhada"));
    EXPECT_TRUE(failures.empty());
}

TEST_P(Pesquisa1, WithoutWordSearchTheQueryOpensAsWritten)
{
    const QVariant r = run(QStringLiteral("select codigo, nome from fornecedor where ativo = 0"), 1,
                           false, [&](TF_PesquisaGlobal &f) {
                               EXPECT_TRUE(f.Panel1->isHidden());
                               EXPECT_FALSE(f.Pesquisar1->isEnabled());
                               EXPECT_EQ(shown(f.DBGrid1->gridModel(), QStringLiteral("CODIGO")),
                                         QStringList({"3", "5"}));
                               QTest::keyClick(f.DBGrid1, Qt::Key_F3);  // disabled
                               // Rows count from 0 here: row 1 is the second inactive supplier,
                               // code 5, which ResultField 1 then returns.
                               doubleClick(f.DBGrid1, 1, 1);
                           });
    EXPECT_EQ(r.toInt(), 5);
}

TEST_P(Pesquisa1, TitleClicksSortAscendingThenDescendingThenAscending)
{
    run(porNome, 1, true, [&](TF_PesquisaGlobal &f) {
        f.Word_Search->setText(QStringLiteral("o"));
        QTest::mouseClick(f.B_Pesquisa, Qt::LeftButton);
        const int nome = columnOf(f.DBGrid1, QStringLiteral("NOME"));
        // %O% leaves out Vaca Malhada, the one name without an "o". By name the rest run Boi (1),
        // Fazenda (2), Frigorifico (5), Novilho (4).
        const QStringList asc{"1", "2", "5", "4"}, desc{"4", "5", "2", "1"};
        clickTitle(f.DBGrid1, nome);
        EXPECT_EQ(shown(f.DBGrid1->gridModel(), QStringLiteral("CODIGO")), asc);
        // The rewritten statement is held as one line, so sql()[0] below is the whole text.
        EXPECT_EQ(f.Query.sql().count(), 1);
        EXPECT_TRUE(f.Query.sql()[0].endsWith(QStringLiteral(
            " where upper(nome) like :WordSearch order by \"NOME\" ASC /* ORDER ASC */")))
            << f.Query.sql()[0].toStdString();
        clickTitle(f.DBGrid1, nome);
        EXPECT_EQ(shown(f.DBGrid1->gridModel(), QStringLiteral("CODIGO")), desc);
        EXPECT_TRUE(
            f.Query.sql()[0].endsWith(QStringLiteral("order by \"NOME\" DESC /* ORDER DESC */")));
        clickTitle(f.DBGrid1, nome);
        EXPECT_EQ(shown(f.DBGrid1->gridModel(), QStringLiteral("CODIGO")), asc);
        // The parameter's value survived every rewrite.
        EXPECT_EQ(f.Query.paramByName(QStringLiteral("WordSearch")).value().toString(),
                  QStringLiteral("%O%"));
        // Another column starts ascending.
        clickTitle(f.DBGrid1, columnOf(f.DBGrid1, QStringLiteral("CODIGO")));
        // NOME was left ascending by its third click. A direction carried over to the new column
        // would turn to descending and give 5, 4, 2, 1.
        EXPECT_EQ(shown(f.DBGrid1->gridModel(), QStringLiteral("CODIGO")),
                  QStringList({"1", "2", "4", "5"}));
        QTest::keyClick(f.DBGrid1, Qt::Key_Escape);
    });
    EXPECT_TRUE(failures.empty());
    EXPECT_TRUE(boxes.empty());
}

TEST_P(Pesquisa1, AnOrderPartThatIsTheClickedColumnIsDropped)
{
    run(QStringLiteral("select codigo, nome from fornecedor\norder by \"CODIGO\""), 1, false,
        [&](TF_PesquisaGlobal &f) {
            clickTitle(f.DBGrid1, columnOf(f.DBGrid1, QStringLiteral("CODIGO")));
            // The cut stops right before "order by", so the line break in front of it stays, as
            // \r\n, inside the single remaining line.
            EXPECT_EQ(f.Query.sql().lines(),
                      QStringList({"select codigo, nome from fornecedor\r\n"}));
            EXPECT_TRUE(f.Query.active());
            QTest::keyClick(f.DBGrid1, Qt::Key_Escape);
        });
}

TEST_P(Pesquisa1, ACutThatFailsIsReportedAndTheTextRestored)
{
    // The first "where" is inside a text: the cut leaves that text open.
    const QString sql = QStringLiteral("select codigo, nome, 'somewhere' lugar from fornecedor\n"
                                       "where upper(nome) like :WordSearch");
    run(sql, 1, true, [&](TF_PesquisaGlobal &f) {
        f.Word_Search->setText(QStringLiteral("boi"));
        QTest::mouseClick(f.B_Pesquisa, Qt::LeftButton);
        // A failed ASSERT leaves only this callback, not the test; inDialog then cancels the open
        // dialog after its wait.
        ASSERT_EQ(f.DBGrid1->gridModel()->rowCount(), 2);
        clickTitle(f.DBGrid1, columnOf(f.DBGrid1, QStringLiteral("NOME")));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, QStringLiteral("Erro no filtro!"));
        EXPECT_EQ(boxes[0].type, toolkit::MsgDlgType::Error);
        // The whole text is compared, line break included, so a restore that joined the two lines
        // would fail.
        EXPECT_EQ(f.Query.sql().text(), sql);
        EXPECT_TRUE(f.Query.active());
        EXPECT_EQ(shown(f.DBGrid1->gridModel(), QStringLiteral("CODIGO")), QStringList({"1", "2"}));
        EXPECT_TRUE(failures.empty()) << "the restore ends silently";
        QTest::keyClick(f.DBGrid1, Qt::Key_Return);
    });
}

}  // namespace
