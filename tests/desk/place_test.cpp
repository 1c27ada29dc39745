// After the editor's work the list is read again; the user stays on the day he worked on.

#include <purchase_fixture.h>

#include <toolkit/dbbandedtableview.h>
#include <toolkit/dbcurrencyedit.h>
#include <toolkit/dbdateedit.h>
#include <toolkit/speedbutton.h>
#include <toolkit/translation.h>

#include <QTableView>
#include <QTest>

using namespace purchase_test;

namespace {

// The place is checked from two sides, the dataset's current record and the grid's current row,
// since one could move without the other. Both are reached through screen, so open() has to come
// first.
class KeptPlace : public PurchaseTest {
protected:
    // Days listed newest first: today, yesterday, two days ago, three days ago.
    void plantFourDays()
    {
        for (int back = 0; back < 4; ++back)
            addPlan(2, today.addDays(-back), 1000 + back, 0, 0);
    }
    QDate currentDay() { return screen->MainTable.fieldByName("data").asDateTime().date(); }
    int selectedRow() { return screen->view_CompraDiaria->table()->currentIndex().row(); }
    void selectRow(int row)
    {
        QTableView *t = screen->view_CompraDiaria->table();
        t->setFocus();
        // Events are processed after the move so that anything queued by the row change is done
        // before currentDay() reads the dataset.
        t->setCurrentIndex(t->model()->index(row, 1));
        QApplication::processEvents();
    }
};

VEXAL_ON_BOTH_BACKENDS(KeptPlace);

TEST_P(KeptPlace, AChangedDayStaysSelectedAfterTheSave)
{
    plantFourDays();
    TF_AlcadaCompraDiaria &s = open();
    selectRow(2);
    ASSERT_EQ(currentDay(), today.addDays(-2));
    inEditor([&] { click(s.B_Altera); },
             [&](TF_AlcadaCompraDiariaDetalhe &e) {
                 type(e.edtCaixaPrevisto, "5000");
                 click(e.B_Grava);
             });
    EXPECT_EQ(currentDay(), today.addDays(-2));
    EXPECT_EQ(selectedRow(), 2);
    // Grid and plans() run in opposite orders: two days ago is row 2 in the list, but index 1 in
    // plans(), after three days ago.
    EXPECT_EQ(plans()[1].planned, 500000) << "the plans come by day, oldest first";
}

TEST_P(KeptPlace, ANewDayIsSelectedAfterTheSaveAndACancelKeepsTheDay)
{
    // The gap between today and three days ago is deliberate: the new day, yesterday, has to land
    // between them, in row 1.
    addPlan(2, today, 1000, 0, 0);
    addPlan(2, today.addDays(-3), 1000, 0, 0);
    TF_AlcadaCompraDiaria &s = open();
    inEditor([&] { click(s.B_Novo); },
             [&](TF_AlcadaCompraDiariaDetalhe &e) {
                 type(e.cxDatalInicioVigencia, today.addDays(-1).toString("dd/MM/yyyy"));
                 // Tab takes the focus out of the date box, as a user would, before the amount is
                 // typed.
                 QTest::keyClick(e.cxDatalInicioVigencia, Qt::Key_Tab);
                 type(e.edtCaixaPrevisto, "750");
                 click(e.B_Grava);
             });
    EXPECT_EQ(currentDay(), today.addDays(-1));
    EXPECT_EQ(selectedRow(), 1);

    selectRow(2);  // today - 3, the third of three rows
    ASSERT_EQ(currentDay(), today.addDays(-3));
    inEditor([&] { click(s.B_Altera); }, [&](TF_AlcadaCompraDiariaDetalhe &e) { click(e.B_Sair); });
    EXPECT_EQ(currentDay(), today.addDays(-3));
    EXPECT_EQ(selectedRow(), 2);
}

TEST_P(KeptPlace, TheDeleteQuestionNamesTheDayAndTheNextDayIsSelectedAfter)
{
    plantFourDays();
    TF_AlcadaCompraDiaria &s = open();
    selectRow(1);
    ASSERT_EQ(currentDay(), today.addDays(-1));
    // The answer is set before the click, because the question is put and answered while the click
    // is still running.
    answers = {toolkit::mrYes};
    click(s.B_Exclui);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Deseja excluir registro?");
    EXPECT_TRUE(boxes[0].details.contains(today.addDays(-1).toString("dd/MM/yyyy")))
        << boxes[0].details.toStdString();
    EXPECT_EQ(plans().size(), 3u);
    // With yesterday gone, two days ago moves up into row 1, so the row number stays and the day
    // changes.
    EXPECT_EQ(currentDay(), today.addDays(-2));
    EXPECT_EQ(selectedRow(), 1);

    // The last row deleted: the one before it.
    selectRow(2);
    // Three rows are left, so row 2 is the last; after its deletion the selection has to fall back
    // to row 1.
    ASSERT_EQ(currentDay(), today.addDays(-3));
    answers = {toolkit::mrYes};
    click(s.B_Exclui);
    EXPECT_EQ(plans().size(), 2u);
    EXPECT_EQ(currentDay(), today.addDays(-2));
    EXPECT_EQ(selectedRow(), 1);
}

}  // namespace
