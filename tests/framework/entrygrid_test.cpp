/*
 * Drives the product list screen with real mouse clicks and key presses against a database, and
 * checks button and menu states, shortcuts, captions and sorting by column title. A test opens the
 * screen through the fixture, acts on its widgets, then compares the query text, the rows the grid
 * shows or the stored products. Errors raised inside handlers do not stop a test; they collect in
 * failures, which is why tests look there after an action. Permissions and queued answers have to
 * be in place before the step that uses them.
 */
#include "framework_fixture.h"
#include "test_screens.h"

#include <toolkit/dbgrid.h>
#include <toolkit/dbtableview.h>
#include <toolkit/gridcolumn.h>
#include <toolkit/gridmodel.h>
#include <toolkit/menuitem.h>
#include <toolkit/translation.h>

#include <QHeaderView>
#include <QTableView>
#include <QTest>

using namespace fw_test;

namespace {

class ListScreenFixture : public FrameworkFixture {
protected:
    // before runs between construction and showFree, so it can change widgets the screen has not
    // yet shown. cx is true only in the test that works with view_Produto instead of grd_Produto.
    TF_Produto &open(const QStringList &sql = {}, bool cx = false,
                     const std::function<void(TF_Produto &)> &before = {})
    {
        // The new form is built before reset destroys the previous one, so a second open in one
        // test has both alive for a moment.
        screen.reset(toolkit::createForm<TF_Produto>(*app, sql, cx));
        if (before)
            before(*screen);
        screen->showFree();
        // Simulated keys and focus need an active window. This is EXPECT and not ASSERT because
        // ASSERT cannot be used in a function that returns a value; the screen is returned even
        // when the wait fails.
        EXPECT_TRUE(QTest::qWaitForWindowActive(screen.get()));
        return *screen;
    }
    void TearDown() override
    {
        // The form was created on the application that the base TearDown finalizes and destroys,
        // so it has to go first.
        screen.reset();
        FrameworkFixture::TearDown();
    }
    // section is a logical column index. sectionViewportPosition allows for scrolling, and 5
    // pixels in at half the height lands inside the title. The click goes to the viewport because
    // that is the widget which receives a header's mouse events.
    static void clickTitle(QTableView *table, int section)
    {
        QHeaderView *h = table->horizontalHeader();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(section) + 5, h->height() / 2));
    }
    // Takes the codes from the grid's model, not from the table, so the result proves the order on
    // show and not merely the SQL text. The query has to select CODIGO.
    std::vector<int> shownCodes()
    {
        std::vector<int> out;
        toolkit::GridModel *m = screen->grd_Produto ? screen->grd_Produto->gridModel()
                                                    : screen->view_Produto->gridModel();
        // The model may load its rows in batches; without this loop rowCount would cover only the
        // rows fetched so far.
        while (m->canFetchMore({}))
            m->fetchMore({});
        for (int r = 0; r < m->rowCount(); ++r)
            out.push_back(m->value(r, QStringLiteral("CODIGO")).toInt());
        return out;
    }
    std::unique_ptr<TF_Produto> screen;
};

class ListScreenTest : public test_backend::OnBackends<ListScreenFixture> {};
VEXAL_ON_BOTH_BACKENDS(ListScreenTest);

// ----------------------------------------------------------------------------------------
// Button and menu states

struct StateCase {
    bool noInsert, noUpdate, noDelete, rows;
};

// The tuple means noInsert, noUpdate, noDelete, rows, in that order. The test and stateName both
// read it by position, so a reordering must be made in both and in the expectations.
class ButtonStateTest
    : public test_backend::OnBackendsWithCases<ListScreenFixture, std::tuple<bool, bool, bool, bool>> {
};

TEST_P(ButtonStateTest, FollowPermissionsAndRows)
{
    const auto [noInsert, noUpdate, noDelete, rows] = GetParam();
    // The rights go into the user's row before the screen opens, and the NO_ flags checked below
    // must reflect them.
    setPermissions(noInsert, noUpdate, noDelete);
    QStringList sql = TF_Produto::productSql();
    // The seeded codes are 1 to 3, so a negative code matches nothing: the same columns, with an
    // empty list.
    if (!rows)
        sql = {QStringLiteral(
            "SELECT codigo, nome, preco, validade, ativo, obs FROM produto WHERE codigo < 0")};
    TF_Produto &s = open(sql);
    // The streamed text is evaluated only when the check fails, and by then failures has an entry,
    // so front() never runs on an empty list.
    EXPECT_TRUE(failures.empty()) << failures.front().toStdString();
    EXPECT_EQ(s.NO_Insert, noInsert);
    EXPECT_EQ(s.NO_Update, noUpdate);
    EXPECT_EQ(s.NO_Delete, noDelete);
    EXPECT_EQ(s.B_Novo->isEnabled(), !noInsert);
    EXPECT_EQ(s.B_Altera->isEnabled(),
              rows);  // without update permission the editor opens read-only
    // Deleting takes both a row and the right to delete; with noDelete false and no rows the
    // button is still off.
    EXPECT_EQ(s.B_Exclui->isEnabled(), rows && !noDelete);
    EXPECT_EQ(s.B_Print->isEnabled(), rows);
    // The menu items are compared with their buttons and not with the flags, so a menu item that
    // drifts from its button fails even where the button is right.
    EXPECT_EQ(s.Novo1->isEnabled(), s.B_Novo->isEnabled());
    EXPECT_EQ(s.Altera1->isEnabled(), s.B_Altera->isEnabled());
    EXPECT_EQ(s.Exclui1->isEnabled(), s.B_Exclui->isEnabled());
    EXPECT_EQ(s.Imprime1->isEnabled(), s.B_Print->isEnabled());
    // These three depend on neither rights nor rows, so they must be on in every combination.
    for (auto *never : {s.B_Localiza, s.B_Filtro, s.B_Sair})
        EXPECT_TRUE(never->isEnabled()) << never->objectName().toStdString();
}

// googletest wants unique names made of letters and digits. For example (false, true, false, true)
// gives InsertNoUpdateDeleteRows.
std::string stateName(const testing::TestParamInfo<std::tuple<bool, bool, bool, bool>> &p)
{
    return std::string(std::get<0>(p.param) ? "NoInsert" : "Insert") +
           (std::get<1>(p.param) ? "NoUpdate" : "Update") +
           (std::get<2>(p.param) ? "NoDelete" : "Delete") +
           (std::get<3>(p.param) ? "Rows" : "Empty");
}

// Four Bool generators give 2 x 2 x 2 x 2 = 16 combinations.
VEXAL_CASES_ON_BOTH_BACKENDS(Permissions, ButtonStateTest,
                             testing::Combine(testing::Bool(), testing::Bool(), testing::Bool(),
                                              testing::Bool()),
                             stateName);

TEST_P(ListScreenTest, AHiddenButtonKeepsItsStateAndItsMenuItemCopiesIt)
{
    for (bool rows : {true, false}) {
        SCOPED_TRACE(rows ? "rows" : "empty");
        const QStringList sql =
            rows ? QStringList()
                 : QStringList{QStringLiteral("SELECT codigo, nome FROM produto WHERE 1 = 0")};
        // Disabled with rows, enabled on an empty list: the opposite of what a visible one gets.
        TF_Produto &s = open(sql, false, [rows](TF_Produto &f) {
            f.B_Print->setVisible(false);
            f.B_Print->setEnabled(!rows);
        });
        EXPECT_EQ(s.B_Print->isEnabled(), !rows);
        EXPECT_EQ(s.Imprime1->isEnabled(), !rows);
        // The visible button is the control: it shows that the states were worked out in this run,
        // so an unchanged B_Print was passed over and not just never reached.
        EXPECT_EQ(s.B_Altera->isEnabled(), rows);
    }
}

// The query selects a single product, so deleting it empties the list and the buttons that need a
// row must go off, while the other two products stay stored.
TEST_P(ListScreenTest, StatesFollowDeletesAndNewRecords)
{
    TF_Produto &s = open({QStringLiteral(
        "SELECT codigo, nome, preco, validade, ativo, obs FROM produto WHERE codigo = 2")});
    ASSERT_TRUE(s.B_Exclui->isEnabled());
    // Queued before the click, because the confirmation is asked while the click is being handled.
    // The message hook would also answer mrYes with an empty queue.
    answers = {toolkit::mrYes};
    QTest::mouseClick(s.B_Exclui, Qt::LeftButton);
    ASSERT_TRUE(failures.empty()) << failures.front().toStdString();
    EXPECT_FALSE(s.B_Exclui->isEnabled());
    EXPECT_FALSE(s.B_Altera->isEnabled());
    EXPECT_FALSE(s.Exclui1->isEnabled());
    EXPECT_EQ(products().size(), 2u);
}

// The keys are sent to the grid, not to the buttons, so they work only if the form itself catches
// them.
TEST_P(ListScreenTest, ShortcutsActAnywhereOnTheFormAndOnlyWhenEnabled)
{
    setPermissions(false, false, true);
    TF_Produto &s = open();
    s.grd_Produto->setFocus();
    int altera = 0, localiza = 0;
    // Replacing the handler keeps the modal editor from opening, which would hold up the key press
    // until it closed.
    s.B_Altera->OnClick = [&](QObject *) { ++altera; };
    s.B_Localiza->OnClick = [&](QObject *) { ++localiza; };
    QTest::keyClick(s.grd_Produto, Qt::Key_Return, Qt::AltModifier);
    EXPECT_EQ(altera, 1);
    QTest::keyClick(s.grd_Produto, Qt::Key_Delete, Qt::ControlModifier);  // no delete permission
    // No box at all means the disabled shortcut stopped before the confirmation, not that the
    // question was answered with no.
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(products().size(), 3u);
    QTest::keyClick(s.grd_Produto, Qt::Key_F4, Qt::AltModifier);
    // Polled, so a close that completes only after the key press has returned counts too.
    EXPECT_TRUE(waitFor([&] { return !s.isVisible(); }));
    EXPECT_FALSE(s.Q_Criterio_Filtro2.active());  // the saved criteria go with the window
}

// The row is changed in the database without the screen's knowledge, so the new name can show up
// only if the click runs the query again.
TEST_P(ListScreenTest, LocalizaReadsTheListAgain)
{
    TF_Produto &s = open();
    execRaw("UPDATE produto SET nome = 'Boi magro' WHERE codigo = 1");
    QTest::mouseClick(s.B_Localiza, Qt::LeftButton);
    ASSERT_TRUE(failures.empty()) << failures.front().toStdString();
    EXPECT_EQ(s.MainTable.fieldByName("NOME").asString(), "Boi magro");
}

// Assigning the text does not run it; the error comes up when the click reads the list. It must
// arrive in failures exactly once and leave the window open.
TEST_P(ListScreenTest, AFailureInAHandlerReachesTheApplicationsHandler)
{
    TF_Produto &s = open();
    s.MainTable.sql().assign({QStringLiteral("SELECT nao_existe FROM produto")});
    QTest::mouseClick(s.B_Localiza, Qt::LeftButton);
    ASSERT_EQ(failures.size(), 1u);
    // The wording of the message belongs to the database, so only the column name is looked for,
    // in either case.
    EXPECT_TRUE(failures[0].contains("nao_existe", Qt::CaseInsensitive))
        << failures[0].toStdString();
    EXPECT_TRUE(s.isVisible());
    EXPECT_TRUE(s.B_Sair->isEnabled());
}

// The screen stays open while the language changes, so this checks that existing widgets are
// translated again, including those of the record editor, which has not been shown.
TEST_P(ListScreenTest, CaptionsFollowTheLanguage)
{
    TF_Produto &s = open();
    struct Expect {
        int language;
        const char *novo, *altera, *exclui, *localiza, *filtro, *imprime, *sair, *ids0;
    };
    // Language 1 comes last, so the switch back to Portuguese is tested as well.
    for (const Expect &e :
         {Expect{2, "&Nuevo", "&Edita", "&Borra", "En&contra", "&Filtro", "&Imprime", "&Salir",
                 "Listado"},
          Expect{3, "&New", "&Edit", "&Delete", "&Find", "&Filter", "&Print", "E&xit", "Report"},
          Expect{1, "&Novo", "&Altera", "&Exclui", "&Localiza", "&Filtro", "&Imprime", "&Sair",
                 "Listagem "}}) {
        SCOPED_TRACE(e.language);
        dm->siLangDispatcher_Main->setActiveLanguage(e.language);
        EXPECT_EQ(s.B_Novo->text(), QString::fromUtf8(e.novo));
        EXPECT_EQ(s.Novo1->text(), QString::fromUtf8(e.novo));
        EXPECT_EQ(s.B_Altera->text(), QString::fromUtf8(e.altera));
        EXPECT_EQ(s.Altera1->text(), QString::fromUtf8(e.altera));
        EXPECT_EQ(s.B_Exclui->text(), QString::fromUtf8(e.exclui));
        EXPECT_EQ(s.B_Localiza->text(), QString::fromUtf8(e.localiza));
        EXPECT_EQ(s.B_Filtro->text(), QString::fromUtf8(e.filtro));
        EXPECT_EQ(s.Imprime1->text(), QString::fromUtf8(e.imprime));
        EXPECT_EQ(s.Sair1->text(), QString::fromUtf8(e.sair));
        // Strings fetched by key have to follow the language just as captions do. The blank at the
        // end of "Listagem " is part of the compared value.
        EXPECT_EQ(s.siLang_F_EntryGrid5->string("IDS_0"), QString::fromUtf8(e.ids0));
        EXPECT_EQ(s.Detalhe->B_Sair->text(), QString::fromUtf8(e.sair));
    }
}

// ----------------------------------------------------------------------------------------
// Sorting by column title

struct SortCase {
    // Becomes part of the test's name, so it has to be unique and hold only letters and digits.
    const char *name;
    // One entry per line of the query. The split matters, since a marker on the first line is
    // treated differently from one on a later line.
    QStringList sql;
    std::vector<int> clicks;  // column indexes, in order
    QStringList listLines;    // the text after the clicks, list screen's rule
    QStringList editorLines;  // the same clicks through the record editor's rule
    std::vector<int> codes;   // rows shown after the list screen's sort
};

// To the database these markers are plain comments, so they change no result; the sort uses them
// to find where its part of the text begins.
const QString W = QStringLiteral("/* Clausula WHERE */");
const QString O = QStringLiteral("/* Clausula ORDER BY */");
const QString Sel = QStringLiteral("SELECT codigo, nome, preco FROM produto");

class SortTest : public test_backend::OnBackendsWithCases<ListScreenFixture, SortCase> {};

// Runs the same clicks through two separate rules: first real clicks on the list's titles, then
// calls to the editor's CliqueTitulo. Only the first pass also checks the order of the rows.
TEST_P(SortTest, RewritesTheOrderSection)
{
    const SortCase &c = GetParam();
    TF_Produto &s = open(c.sql);
    ASSERT_TRUE(failures.empty()) << failures.front().toStdString();
    for (int col : c.clicks)
        clickTitle(s.grd_Produto, col);
    EXPECT_TRUE(failures.empty()) << failures.front().toStdString();
    EXPECT_TRUE(sameIgnoringCase(s.MainTable.sql().lines(), c.listLines));
    EXPECT_TRUE(s.MainTable.active());
    EXPECT_EQ(shownCodes(), c.codes);

    // The record editor's twin on the same text.
    s.MainTable.sql().assign(c.sql);
    // The first pass left its own ORDER BY in the text, so the editor's rule starts over from the
    // case's SQL with the query open.
    s.MainTable.open();
    for (int col : c.clicks)
        s.Detalhe->CliqueTitulo(s.grd_Produto->columns().at(col));
    EXPECT_TRUE(sameIgnoringCase(s.MainTable.sql().lines(), c.editorLines));
}

// The seeded names sort as Boi gordo, Novilho, Vaca, giving codes 1, 3, 2; the prices 280, 295.25,
// 310.5 give 2, 3, 1. The two rules differ in two cases. With only the ORDER BY marker present,
// the list adds the WHERE marker and the editor does not. With the WHERE marker on the first line,
// the list accepts it and the editor adds another. A quote inside a column name is doubled, so
// NO"ME is written as "NO""ME".
VEXAL_CASES_ON_BOTH_BACKENDS(
    Titles, SortTest,
    testing::Values(
        SortCase{"FirstSortWithoutMarkers",
                 {Sel},
                 {1},
                 {Sel, W, O, QStringLiteral("ORDER BY \"NOME\"")},
                 {Sel, W, O, QStringLiteral("ORDER BY \"NOME\"")},
                 {1, 3, 2}},
        SortCase{"SecondSortReplacesTheLastTwoLines",
                 {Sel},
                 {1, 2},
                 {Sel, W, O, QStringLiteral("ORDER BY \"PRECO\"")},
                 {Sel, W, O, QStringLiteral("ORDER BY \"PRECO\"")},
                 {2, 3, 1}},
        SortCase{"MarkersInPlace",
                 TF_Produto::productSql(),
                 {1},
                 TF_Produto::productSql().mid(0, 3) +
                     QStringList{O, QStringLiteral("ORDER BY \"NOME\"")},
                 TF_Produto::productSql().mid(0, 3) +
                     QStringList{O, QStringLiteral("ORDER BY \"NOME\"")},
                 {1, 3, 2}},
        SortCase{"OrderMarkerWithoutWhereMarker",
                 {Sel, O, QStringLiteral("ORDER BY codigo DESC")},
                 {2},
                 {Sel, W, O, QStringLiteral("ORDER BY \"PRECO\"")},
                 {Sel, O, QStringLiteral("ORDER BY \"PRECO\"")},
                 {2, 3, 1}},
        SortCase{"WhereMarkerOnTheFirstLineCounts",
                 {Sel + QStringLiteral(" ") + W},
                 {0},
                 {Sel + QStringLiteral(" ") + W, O, QStringLiteral("ORDER BY \"CODIGO\"")},
                 {Sel + QStringLiteral(" ") + W, W, O, QStringLiteral("ORDER BY \"CODIGO\"")},
                 {1, 2, 3}},
        SortCase{"OrderMarkerOnTheFirstLineIsIgnored",
                 {Sel + QStringLiteral(" ") + O},
                 {1},
                 {Sel + QStringLiteral(" ") + O, W, O, QStringLiteral("ORDER BY \"NOME\"")},
                 {Sel + QStringLiteral(" ") + O, W, O, QStringLiteral("ORDER BY \"NOME\"")},
                 {1, 3, 2}},
        SortCase{"QuotedNamesAreDoubled",
                 {QStringLiteral("SELECT codigo, nome AS \"NO\"\"ME\" FROM produto")},
                 {1},
                 {QStringLiteral("SELECT codigo, nome AS \"NO\"\"ME\" FROM produto"), W, O,
                  QStringLiteral("ORDER BY \"NO\"\"ME\"")},
                 {QStringLiteral("SELECT codigo, nome AS \"NO\"\"ME\" FROM produto"), W, O,
                  QStringLiteral("ORDER BY \"NO\"\"ME\"")},
                 {1, 3, 2}}),
    [](const auto &p) { return std::string(p.param.name); });

// The sort replaces only what follows the markers. The ORDER BY in front of them stays, the click
// adds a second one, and the database refuses the statement.
TEST_P(ListScreenTest, AnOrderByOutsideTheMarkersFailsOnOpenAndStaysClosed)
{
    TF_Produto &s = open({Sel, QStringLiteral("ORDER BY codigo")});
    clickTitle(s.grd_Produto, 1);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_FALSE(s.MainTable.active());
    // The rewritten text is kept although the open failed; it is not put back to what it was
    // before the click.
    EXPECT_TRUE(
        sameIgnoringCase(s.MainTable.sql().lines(), {Sel, QStringLiteral("ORDER BY codigo"), W, O,
                                                     QStringLiteral("ORDER BY \"NOME\"")}));
    EXPECT_TRUE(s.isVisible());
}

// This grid writes the direction out, and each further click on the same title turns it round.
TEST_P(ListScreenTest, GridViewTitlesAlternateTheDirection)
{
    TF_Produto &s = open({Sel}, true);
    QTableView *t = s.view_Produto->table();
    // The focused column is another one: the clicked column decides.
    s.view_Produto->setFocusedColumn(s.view_Produto->columns().at(0));
    const QString expected[] = {QStringLiteral("ORDER BY \"PRECO\" ASC"),
                                QStringLiteral("ORDER BY \"PRECO\" DESC"),
                                QStringLiteral("ORDER BY \"PRECO\" ASC")};
    // By price upwards the codes are 2, 3, 1 (280, 295.25, 310.5); downwards they are 1, 3, 2.
    const std::vector<int> codes[] = {{2, 3, 1}, {1, 3, 2}, {2, 3, 1}};
    toolkit::GridColumn::SortOrder marks[] = {toolkit::GridColumn::soAscending,
                                              toolkit::GridColumn::soDescending,
                                              toolkit::GridColumn::soAscending};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        clickTitle(t, 2);
        ASSERT_TRUE(failures.empty()) << failures.front().toStdString();
        EXPECT_TRUE(sameIgnoringCase(s.MainTable.sql().lines(), {Sel, W, O, expected[i]}));
        EXPECT_EQ(shownCodes(), codes[i]);
        // The direction is held both by the column and by the header's indicator, and the two must
        // agree after each click.
        EXPECT_EQ(s.view_Produto->columns().at(2)->sortOrder(), marks[i]);
        EXPECT_EQ(t->horizontalHeader()->sortIndicatorSection(), 2);
        EXPECT_EQ(t->horizontalHeader()->sortIndicatorOrder(),
                  marks[i] == toolkit::GridColumn::soAscending ? Qt::AscendingOrder
                                                               : Qt::DescendingOrder);
    }
    // Another column starts ascending and takes the mark over.
    clickTitle(t, 1);
    // The lines above the last were already checked in the loop, so only the new ORDER BY is
    // compared.
    EXPECT_TRUE(sameIgnoringCase({s.MainTable.sql().lines().last()},
                                 {QStringLiteral("ORDER BY \"NOME\" ASC")}));
    EXPECT_EQ(s.view_Produto->columns().at(2)->sortOrder(), toolkit::GridColumn::soNone);
}

}  // namespace
