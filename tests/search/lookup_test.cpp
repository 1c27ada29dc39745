// The lookups over the caller's SQL (dialogs 2 and 5): the outer query, the WHERE line of a
// search, the automatic acceptance of a single hit, the hidden row identifier, title sorts
// and a caller's query that does not open.

#include "search_fixture.h"

#include <C_PesquisaGlobal2.h>
#include <C_PesquisaGlobal5.h>
#include <toolkit/menuitem.h>
#include <toolkit/speedbutton.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace search_test;

namespace {

// Open takes column numbers that count from 1 in this list: 1 is codigo, 2 nome, 3 cidade.
const QString fornecedores = QStringLiteral("select codigo, nome, cidade from fornecedor");

// Keeps one dialog per test, so that consecutive calls of Open meet the state the previous one
// left behind, as they would in the application.
class Lookup5 : public SearchTest {
protected:
    TF_PesquisaGlobal5 &dlg()
    {
        // Built on first use and not in the constructor, because app is not ready before the
        // fixture's SetUp has run.
        if (!d)
            d = new TF_PesquisaGlobal5(*app);
        return *d;
    }
    // Opens dialog 5 on the suppliers (column NOME, "Contendo") and types the word.
    QVariant search(const QString &word, const std::function<void(TF_PesquisaGlobal5 &)> &after)
    {
        // Open does not return until the dialog is closed. The second function acts on the dialog
        // in the meantime, and the result is filled in afterwards.
        QVariant result;
        inDialog<TF_PesquisaGlobal5>(
            dlg(), [&] { result = dlg().Open(fornecedores, 1, 2, 3, pgWordSearch, QString()); },
            [&](TF_PesquisaGlobal5 &f) {
                f.Word_Search->setText(word);
                QTest::keyClick(f.Word_Search, Qt::Key_Return);
                // Runs even if the search has already accepted a single hit, so a caller may find
                // the dialog closed here and must not assume that it is visible.
                after(f);
            });
        return result;
    }
    TF_PesquisaGlobal5 *d = nullptr;
};

VEXAL_ON_BOTH_BACKENDS(Lookup5);

// "malhada" is typed in lower case and the stored name is "Vaca Malhada": the default mode
// compares in upper case, which gives one hit, code 3.
TEST_P(Lookup5, OneHitIsAcceptedAtOnce)
{
    // Starts as true, so the test also fails if the steps inside the dialog never run.
    bool stayedOpen = true;
    const QVariant r = search(QStringLiteral("malhada"),
                              [&](TF_PesquisaGlobal5 &f) { stayedOpen = f.isVisible(); });
    EXPECT_FALSE(stayedOpen);
    EXPECT_EQ(r.toInt(), 3);
    EXPECT_FALSE(dlg().Query.active()) << "the query is closed when Open returns";
    EXPECT_TRUE(failures.empty());
}

TEST_P(Lookup5, TwoHitsLeaveTheDialogOnTheFirstRow)
{
    const QVariant r = search(QStringLiteral("boi"), [&](TF_PesquisaGlobal5 &f) {
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(shown(f.DBGrid1->gridModel(), QStringLiteral("CODIGO")), QStringList({"1", "2"}));
        EXPECT_EQ(f.Query.viewPosition(), 0);
        // Without an order field the last line of the statement is the ORDER BY marker, so the
        // WHERE line is the one before it, at index 4 of 6.
        EXPECT_EQ(f.Query.sql()[f.Query.sql().count() - 2],
                  QStringLiteral("WHERE Upper(\"NOME\") LIKE '%BOI%' "));
        EXPECT_EQ(f.DBGrid1, QApplication::focusWidget())
            << "Enter in the word moves on to the grid";
        // The grid has the focus: Enter now accepts the current row.
        QTest::keyClick(f.DBGrid1, Qt::Key_Down);
        QTest::keyClick(f.DBGrid1, Qt::Key_Return);
    });
    // The key Down moved from code 1 to code 2 before Enter, so the result shows that the current
    // row is returned, not the first one.
    EXPECT_EQ(r.toInt(), 2);
    EXPECT_TRUE(failures.empty());
}

// Finding nothing is not a failure: the query stays open with no rows, and the user can try
// another word. Leaving with Escape gives a null result.
TEST_P(Lookup5, NoHitLeavesAnEmptyGrid)
{
    const QVariant r = search(QStringLiteral("zebu"), [&](TF_PesquisaGlobal5 &f) {
        EXPECT_TRUE(f.isVisible());
        EXPECT_TRUE(f.Query.active());
        EXPECT_EQ(f.DBGrid1->gridModel()->rowCount(), 0);
        QTest::keyClick(f.DBGrid1, Qt::Key_Escape);
    });
    EXPECT_TRUE(r.isNull());
}

// The numbers given to Open count the columns of the caller's statement, ROWID included: 3 means
// NOME, although it is only the second entry offered in the combo box.
TEST_P(Lookup5, DefaultFieldCountsTheRowIdentifier)
{
    if (postgres())
        GTEST_SKIP() << "ROWID is not carried over to PostgreSQL by the engine's adapter";
    QVariant r;
    inDialog<TF_PesquisaGlobal5>(
        dlg(),
        [&] {
            r = dlg().Open(QStringLiteral("select rowid, codigo, nome from fornecedor"), 2, 3, 1,
                           pgWordSearch, QString());
        },
        [&](TF_PesquisaGlobal5 &f) {
            EXPECT_EQ(f.ComboBox1->currentText(), QStringLiteral("NOME"));
            QStringList items;
            for (int i = 0; i < f.ComboBox1->count(); ++i)
                items << f.ComboBox1->itemText(i);
            EXPECT_EQ(items, QStringList({"CODIGO", "NOME"}));
            // The column must still exist in the grid, merely hidden. The assertion stops the test
            // before a negative index is passed on.
            const int rowid = columnOf(f.DBGrid1, QStringLiteral("ROWID"));
            ASSERT_GE(rowid, 0);
            EXPECT_TRUE(f.DBGrid1->isColumnHidden(rowid));
            EXPECT_FALSE(f.DBGrid1->isColumnHidden(columnOf(f.DBGrid1, QStringLiteral("NOME"))));
            EXPECT_FALSE(f.DBGrid1->isColumnHidden(f.DBGrid1->currentIndex().column()))
                << "the current cell is on view";
            // Still hidden after a search reopens the query.
            f.Word_Search->setText(QStringLiteral("vaca"));
            // The button runs the same search as Enter. With position 1, "Iniciado", only "Vaca
            // Malhada" begins with the word, so the dialog accepts it and returns 3.
            QTest::mouseClick(f.B_Localiza, Qt::LeftButton);
        });
    EXPECT_EQ(r.toInt(), 3);
}

TEST_P(Lookup5, TheLocateButtonFollowsTheWordButEnterAndF3SearchAnyway)
{
    inDialog<TF_PesquisaGlobal5>(
        dlg(), [&] { dlg().Open(fornecedores, 1, 2, 3, pgWordSearch, QString()); },
        [&](TF_PesquisaGlobal5 &f) {
            // The word field keeps its text between calls, so it is emptied explicitly before the
            // button is checked.
            f.Word_Search->clear();
            EXPECT_FALSE(f.B_Localiza->isEnabled());
            QTest::keyClicks(f.Word_Search, "x");
            EXPECT_TRUE(f.B_Localiza->isEnabled());
            QTest::keyClick(f.Word_Search, Qt::Key_Backspace);
            EXPECT_FALSE(f.B_Localiza->isEnabled());
            // An empty word with "Contendo" lists every row whose column is not null.
            f.ComboBox1->setCurrentText(QStringLiteral("CIDADE"));
            // F3 searches although the button is disabled. An empty word makes the pattern '%%',
            // which fits any text but not null; supplier 5 has no city and drops out of the list.
            QTest::keyClick(f.DBGrid1, Qt::Key_F3);
            EXPECT_EQ(shown(f.DBGrid1->gridModel(), QStringLiteral("CODIGO")),
                      QStringList({"1", "2", "3", "4"}));
            QTest::keyClick(f.DBGrid1, Qt::Key_Escape);
        });
}

// Two calls on the same dialog, first with the word search and then as a plain list. The word
// survives both, and the parts for searching must be switched off again in the second.
TEST_P(Lookup5, FocusAndWordOfTheLastCallStay)
{
    dlg().Word_Search->setText(QStringLiteral("vaca"));
    inDialog<TF_PesquisaGlobal5>(
        dlg(), [&] { dlg().Open(fornecedores, 1, 2, 3, pgWordSearch, QString()); },
        [&](TF_PesquisaGlobal5 &f) {
            EXPECT_EQ(f.Tag, 1);
            EXPECT_EQ(QApplication::focusWidget(), f.Word_Search);
            // The old word comes up selected, so typing replaces it at once and Enter repeats the
            // search.
            EXPECT_EQ(f.Word_Search->selectedText(), QStringLiteral("vaca"));
            QTest::keyClick(f.Word_Search, Qt::Key_Escape);
        });
    inDialog<TF_PesquisaGlobal5>(
        dlg(), [&] { dlg().Open(fornecedores, 1, 2, 3, pgSingle, QString()); },
        [&](TF_PesquisaGlobal5 &f) {
            EXPECT_EQ(f.Tag, 0);
            EXPECT_TRUE(f.Panel1->isHidden());
            EXPECT_TRUE(f.B_Localiza->isHidden());
            EXPECT_FALSE(f.Localizar1->isEnabled());
            EXPECT_EQ(QApplication::focusWidget(), f.DBGrid1);
            EXPECT_EQ(f.Word_Search->text(), QStringLiteral("vaca"));
            QTest::keyClick(f.DBGrid1, Qt::Key_F3);  // disabled: no search runs
            // A search for the remembered "vaca" would have left one row and closed the dialog;
            // five rows show that none ran.
            EXPECT_EQ(f.DBGrid1->gridModel()->rowCount(), 5);
            QTest::keyClick(f.DBGrid1, Qt::Key_Escape);
        });
}

// The order field arrives with blanks around it and is trimmed before it is quoted; inside the
// quotes they would name a column that does not exist.
TEST_P(Lookup5, OrderFieldSortsFirstAndATitleClickReplacesIt)
{
    inDialog<TF_PesquisaGlobal5>(
        dlg(), [&] { dlg().Open(fornecedores, 1, 2, 3, pgWordSearch, QStringLiteral("  NOME ")); },
        [&](TF_PesquisaGlobal5 &f) {
            // The caller's statement is wrapped as a subquery, so WHERE and ORDER BY can be added
            // without parsing it. The two comments mark where each goes.
            EXPECT_EQ(f.Query.sql().lines(),
                      QStringList({"SELECT * FROM (", fornecedores, ")", "/* Clausula WHERE */",
                                   "/* Clausula ORDER BY */", "ORDER BY \"NOME\""}));
            EXPECT_EQ(shown(f.DBGrid1->gridModel(), QStringLiteral("CODIGO")),
                      QStringList({"1", "2", "5", "4", "3"}));
            const int cidade = columnOf(f.DBGrid1, QStringLiteral("CIDADE"));
            clickTitle(f.DBGrid1, cidade);
            clickTitle(f.DBGrid1, cidade);  // again: still ascending
            // Without its first four lines the statement shows only the order part: one ORDER BY
            // line, the new one having taken the place of NOME.
            EXPECT_EQ(f.Query.sql().lines().mid(4),
                      QStringList({"/* Clausula ORDER BY */", "ORDER BY \"CIDADE\""}));
            // Only the relative order of 2, 3 and 1 is checked. Supplier 5 has a null city, and
            // where nulls sort depends on the database.
            const QStringList order = shown(f.DBGrid1->gridModel(), QStringLiteral("CODIGO"));
            EXPECT_LT(order.indexOf("2"), order.indexOf("3"));
            EXPECT_LT(order.indexOf("3"), order.indexOf("1"));
            // A search after the sort keeps it.
            f.Word_Search->setText(QStringLiteral("o"));
            // Several names contain an "o", among them both that match "boi", so the dialog stays
            // open and the statement can be read.
            QTest::keyClick(f.Word_Search, Qt::Key_Return);
            EXPECT_EQ(f.Query.sql().lines().last(), QStringLiteral("ORDER BY \"CIDADE\""));
            QTest::keyClick(f.DBGrid1, Qt::Key_Escape);
        });
    EXPECT_TRUE(failures.empty());
}

// The error leaves Open as an exception for the caller, in contrast to a failed search inside the
// dialog, which goes to the failure handler.
TEST_P(Lookup5, ACallersQueryThatDoesNotOpenLeavesBeforeTheDialogShows)
{
    for (const QString &bad : {QStringLiteral("select nada from tabela_que_nao_existe"),
                               QStringLiteral("select codigo from"), QString()}) {
        inDialog<TF_PesquisaGlobal5>(
            dlg(),
            [&] {
                EXPECT_THROW(dlg().Open(bad, 1, 2, 3, pgWordSearch, QString()), std::exception)
                    << bad.toStdString();
            },
            [](TF_PesquisaGlobal5 &) {}, false);
        // Both must hold for the dialog to be usable again, which the search after the loop then
        // proves on the same object.
        EXPECT_FALSE(dlg().Query.active());
        EXPECT_FALSE(dlg().isVisible());
    }
    // The next call works as if nothing had happened.
    EXPECT_EQ(search(QStringLiteral("precoce"), [](TF_PesquisaGlobal5 &) {}).toInt(), 4);
}

// Open is asked for column 2, so it returns a name here. The user's later choice of column and
// operator changes what is searched, not what is returned.
TEST_P(Lookup5, ComparisonOperatorsAndTheCaseModes)
{
    QVariant r;
    inDialog<TF_PesquisaGlobal5>(
        dlg(), [&] { r = dlg().Open(fornecedores, 2, 2, 3, pgWordSearch, QString()); },
        [&](TF_PesquisaGlobal5 &f) {
            f.ComboBox2->setCurrentText(QStringLiteral("<"));
            f.ComboBox1->setCurrentText(QStringLiteral("CODIGO"));
            f.RadioIdentico->setChecked(true);
            f.Word_Search->setText(QStringLiteral("3"));
            QTest::keyClick(f.Word_Search, Qt::Key_Return);
            // With the case left alone the column stands without Upper or Lower. The word is
            // written as a quoted text even for a numeric column, and the database converts it:
            // codes 1 and 2 are below 3.
            EXPECT_EQ(f.Query.sql()[4], QStringLiteral("WHERE \"CODIGO\" < '3' "));
            EXPECT_EQ(shown(f.DBGrid1->gridModel(), QStringLiteral("CODIGO")),
                      QStringList({"1", "2"}));
            EXPECT_TRUE(f.isVisible());
            f.ComboBox2->setCurrentText(QStringLiteral("Finalizado"));
            f.ComboBox1->setCurrentText(QStringLiteral("NOME"));
            f.Word_Search->setText(QStringLiteral("Central"));
            // "Finalizado" gives the pattern '%Central'. One name ends that way, so this second
            // search in the same call accepts it and closes the dialog.
            QTest::keyClick(f.Word_Search, Qt::Key_Return);
        });
    EXPECT_EQ(r.toString(), QStringLiteral("Frigorifico Central"));
    EXPECT_TRUE(failures.empty());
}

// The same operator position names different operators in the two dialogs.
VEXAL_ON_BOTH_BACKENDS(SearchTest);

// Open receives the operator as a position in the combo box, counted from 1. Position 1 is
// "Contendo" in dialog 2 but "Iniciado" in dialog 5, so a call moved from one dialog to the other
// needs its number changed. Reordering either list would silently change the searches of existing
// callers.
TEST_P(SearchTest, OperatorOrdersOfDialogsTwoAndFive)
{
    auto *d2 = new TF_PesquisaGlobal2(*app);
    auto *d5 = new TF_PesquisaGlobal5(*app);
    QStringList ops2, ops5;
    for (int i = 0; i < d2->ComboBox2->count(); ++i)
        ops2 << d2->ComboBox2->itemText(i);
    for (int i = 0; i < d5->ComboBox2->count(); ++i)
        ops5 << d5->ComboBox2->itemText(i);
    EXPECT_EQ(ops2,
              QStringList({"Contendo", "Iniciado", "Finalizado", "=", "<", "<=", ">", ">=", "<>"}));
    EXPECT_EQ(ops5,
              QStringList({"Iniciado", "Finalizado", "Contendo", "=", "<", "<=", ">", ">=", "<>"}));
    QString op2, op5;
    inDialog<TF_PesquisaGlobal2>(
        *d2, [&] { d2->Open(fornecedores, 1, 2, 1, pgWordSearch); },
        [&](TF_PesquisaGlobal2 &f) {
            // Read while the dialog is open, since it is Open that selects the operator from the
            // number.
            op2 = f.ComboBox2->currentText();
            QTest::keyClick(f.DBGrid1, Qt::Key_Escape);
        });
    inDialog<TF_PesquisaGlobal5>(
        *d5, [&] { d5->Open(fornecedores, 1, 2, 1, pgWordSearch, QString()); },
        [&](TF_PesquisaGlobal5 &f) {
            op5 = f.ComboBox2->currentText();
            QTest::keyClick(f.DBGrid1, Qt::Key_Escape);
        });
    EXPECT_EQ(op2, QStringLiteral("Contendo"));
    EXPECT_EQ(op5, QStringLiteral("Iniciado"));
}

TEST_P(SearchTest, DialogTwoSearchesWithoutAcceptingAndReturnsTheCurrentRow)
{
    auto *d2 = new TF_PesquisaGlobal2(*app);
    QVariant r;
    inDialog<TF_PesquisaGlobal2>(
        *d2, [&] { r = d2->Open(fornecedores, 2, 2, 2, pgWordSearch); },
        [&](TF_PesquisaGlobal2 &f) {
            EXPECT_EQ(QApplication::focusWidget(), f.Word_Search);
            f.RadioMinuscula->setChecked(true);
            // The blanks around the word are trimmed and it is turned to lower case, as the column
            // is: the pattern becomes 'vaca%'.
            f.Word_Search->setText(QStringLiteral("  VACA "));
            QTest::mouseClick(f.B_Pesquisa, Qt::LeftButton);
            EXPECT_TRUE(f.isVisible()) << "dialog 2 never accepts by itself";
            EXPECT_EQ(
                f.Query.sql().lines(),
                QStringList({"SELECT * FROM (", fornecedores, ")", "/* Clausula WHERE */",
                             "WHERE Lower(\"NOME\") LIKE 'vaca%' ", "/* Clausula ORDER BY */"}));
            EXPECT_EQ(shown(f.DBGrid1->gridModel(), QStringLiteral("CODIGO")), QStringList({"3"}));
            // There is just one hit, yet the row has to be accepted by the user; the double click
            // does that and Open returns its column 2.
            doubleClick(f.DBGrid1, 0, 1);
        });
    EXPECT_EQ(r.toString(), QStringLiteral("Vaca Malhada"));
    EXPECT_FALSE(d2->Query.active());
    EXPECT_THROW(d2->Open(QStringLiteral("select * from nada"), 1, 1, 1, pgWordSearch),
                 std::exception);
    EXPECT_FALSE(d2->isVisible());
}

// Predicado builds the text after the column name from an operator and a value, without any
// database.
TEST(Predicado, TheRightHandSideOfACondition)
{
    // The value is trimmed and its quotes doubled, so O'Brien becomes 'O''Brien'. The three named
    // operators turn into LIKE patterns, and any other name is written out as it stands, which is
    // how "contendo" in lower case ends up in the text. % and _ pass through unescaped, and each
    // result ends in a blank.
    struct Case {
        const char *op, *value, *expected;
    } cases[] = {
        {"Contendo", " boi ", "LIKE '%boi%' "},
        {"Iniciado", "boi", "LIKE 'boi%' "},
        {"Finalizado", "boi", "LIKE '%boi' "},
        {"=", "O'Brien", "= 'O''Brien' "},
        {"<>", "", "<> '' "},
        {"contendo", "x", "contendo 'x' "},  // names compare exactly
        {"Contendo", "50%_", "LIKE '%50%_%' "},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Predicado(QString::fromUtf8(c.op), QString::fromUtf8(c.value)),
                  QString::fromUtf8(c.expected))
            << c.op;
}

}  // namespace

namespace {

// A character no SQL text can carry: the statement is refused before it runs, the failure
// reaches the handler, and nothing else is found or changed.
TEST_P(Lookup5, AWordWithANulCharacterIsRefused)
{
    inDialog<TF_PesquisaGlobal5>(
        dlg(), [&] { dlg().Open(fornecedores, 1, 2, 4, pgWordSearch, QString()); },
        [&](TF_PesquisaGlobal5 &f) {
            f.RadioIdentico->setChecked(true);
            // QString stores its length, so the text after the NUL is still part of the word. It
            // holds a condition that would match every row if it were ever read as SQL.
            f.Word_Search->setText(QStringLiteral("Vaca") + QChar(0) +
                                   QStringLiteral("' OR '1'='1"));
            QTest::keyClick(f.Word_Search, Qt::Key_Return);
            EXPECT_TRUE(f.isVisible());
            // The query did not reopen with the new word, so the grid shows no rows and the dialog
            // stays up for another attempt.
            EXPECT_EQ(f.DBGrid1->gridModel()->rowCount(), 0);
            // Exactly one failure, asserted because the next line reads the first entry.
            ASSERT_EQ(failures.size(), 1u);
            // ORA-00911 is Oracle's code for an invalid character. The suite runs on both
            // backends, so the same code is expected on PostgreSQL too.
            EXPECT_TRUE(failures[0].startsWith(QStringLiteral("ORA-00911")))
                << failures[0].toStdString();
            QTest::keyClick(f.DBGrid1, Qt::Key_Escape);
        });
    EXPECT_EQ(host->scalar(QStringLiteral("select count(*) from fornecedor")).toInt(), 5);
}

}  // namespace
