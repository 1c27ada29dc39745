/*
 * Runs the grid model and two grid views over a generated table of 10000 rows. Data flows from the
 * query through a DataSource into the model, which a view reads, and a change of current row is
 * checked in both directions. Each test attaches the source and opens the query itself, since the
 * fixture leaves the query closed. The first test checks row counts and the model's notifications,
 * the second fetching on demand, the third formatting, colours, totals and check boxes.
 */
#include "framework_fixture.h"

#include <toolkit/datasource.h>
#include <toolkit/dbbandedtableview.h>
#include <toolkit/dbgrid.h>
#include <toolkit/dbtableview.h>
#include <toolkit/form.h>
#include <toolkit/gridcolumn.h>
#include <toolkit/gridmodel.h>

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

using namespace fw_test;

namespace {

// Kept at file level because a Qt message handler is a plain function that cannot carry state of
// its own.
int g_modelWarnings = 0;
QtMessageHandler g_previous = nullptr;

void countWarnings(QtMsgType type, const QMessageLogContext &ctx, const QString &msg)
{
    // The model tester reports a broken model contract as a warning, so anything above debug and
    // info counts as a failure.
    if (type != QtDebugMsg && type != QtInfoMsg)
        ++g_modelWarnings;
    // Messages still reach the handler that was there before, so the tester's explanation shows in
    // the output.
    if (g_previous)
        g_previous(type, ctx, msg);
}

class GridTest : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be checked again
        // here before the database is used.
        if (IsSkipped())
            return;
        // Row i gets the weight i * 1.5 and the flag i % 2. Model rows count from zero, so model
        // row 1 is n = 2, with weight 3.00 and flag 0.
        execRaw("CREATE TABLE lote (n INTEGER PRIMARY KEY, nome VARCHAR(20), peso NUMERIC(12,2), "
                "abate DATE, "
                "inspecionado INTEGER);"
                "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 10000) "
                "INSERT INTO lote SELECT i, 'lote ' || i, i * 1.5, '2026-01-02 00:00:00', i % 2 "
                "FROM s;");
        query.name = QStringLiteral("qryLote");
        query.sql().add(
            QStringLiteral("SELECT n, nome, peso, abate, inspecionado FROM lote ORDER BY n"));
        // Edits stay in the query's cache until applied, which lets cancelUpdates bring back
        // edited and deleted rows.
        query.setCachedUpdates(true);
        query.setUpdateObject(&update);
        // Only the check box column is written back, and the row is found by the value n had
        // before the edit.
        update.modifySQL.setText(
            QStringLiteral("UPDATE lote SET inspecionado = :inspecionado WHERE n = :OLD_n"));
        form = std::make_unique<toolkit::Form>(*app, QStringLiteral("F_Grade"));
        // The form owns the source and deletes it, so the fixture keeps a plain pointer.
        source = new toolkit::DataSource(form.get());
        source->setDataSet(&query);
    }
    void TearDown() override
    {
        // The source is detached while it still exists, because the form's reset deletes it. It is
        // null when SetUp stopped at a skip.
        if (source)
            source->setDataSet(nullptr);
        form.reset();
        query.close();
        FrameworkTest::TearDown();
    }
    engine::Query query;
    engine::UpdateSQL update;
    std::unique_ptr<toolkit::Form> form;
    toolkit::DataSource *source = nullptr;
};

VEXAL_ON_BOTH_BACKENDS(GridTest);

// Takes one model through its whole life with the tester listening. Each step changes the dataset
// and then compares the model's row count, so a change the model fails to announce shows up as a
// wrong count or as a warning.
TEST_P(GridTest, TheModelPassesTheItemModelTesterThroughFetchesEditsAndReOpens)
{
    toolkit::GridModel model;
    g_modelWarnings = 0;
    g_previous = qInstallMessageHandler(countWarnings);
    {
        // The inner block ends the tester's life before the message handler is restored, so all
        // its warnings are counted.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::Warning);
        model.setDataSource(source);
        query.open();
        // Opening loads at least one batch but not the whole table, hence bounds instead of an
        // exact count.
        EXPECT_GE(model.rowCount(), engine::DataSet::firstBatchRows);
        EXPECT_LT(model.rowCount(), 10000);
        EXPECT_EQ(model.columnCount(), 5);
        EXPECT_TRUE(model.canFetchMore({}));
        model.fetchMore({});
        EXPECT_GT(model.rowCount(), engine::DataSet::firstBatchRows);
        query.moveTo(5000);  // the dataset fetches by itself; the model follows
        EXPECT_GT(model.rowCount(), 5000);
        // Everything is fetched first, since the exact counts below hold only for a complete
        // result.
        while (model.canFetchMore({}))
            model.fetchMore({});
        EXPECT_EQ(model.rowCount(), 10000);
        query.edit();
        query.fieldByName("NOME").setAsString("editado");
        // The model shows the edit before it is posted.
        EXPECT_EQ(model.data(model.index(5000, 1)).toString(), "editado");
        query.post();
        query.insert();
        // The inserted row counts at once, though it is not posted, and cancel takes it out again.
        EXPECT_EQ(model.rowCount(), 10001);
        query.cancel();
        EXPECT_EQ(model.rowCount(), 10000);
        query.deleteRecord();
        EXPECT_EQ(model.rowCount(), 9999);
        query.cancelUpdates();
        EXPECT_EQ(model.rowCount(), 10000);
        // Model row 5000 is n = 5001, so its original name proves that both the edit and the
        // deletion were undone.
        EXPECT_EQ(model.data(model.index(5000, 1)).toString(), "lote 5001");
        query.close();
        EXPECT_EQ(model.rowCount(), 0);
        // Reopening starts again with a partial result instead of the 10000 rows loaded earlier.
        query.open();
        EXPECT_LT(model.rowCount(), 10000);
        model.setDataSource(nullptr);
        EXPECT_EQ(model.rowCount(), 0);
    }
    qInstallMessageHandler(g_previous);
    EXPECT_EQ(g_modelWarnings, 0);
}

TEST_P(GridTest, AViewFetchesOnlyWhatItShowsAndMoreWhenScrolled)
{
    auto *grid = new toolkit::TDBGrid(form.get());
    (new QVBoxLayout(form.get()))->addWidget(grid);
    grid->setDataSource(source);
    query.open();
    form->resize(400, 300);
    form->showFree();
    // How much is fetched depends on the visible area, so the window has to be on screen before
    // the count is checked.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_LT(query.fetchedRows(), 1000);
    grid->scrollToBottom();
    QApplication::processEvents();
    EXPECT_GT(grid->gridModel()->rowCount(), engine::DataSet::firstBatchRows);
    // Picking a row moves the dataset there.
    grid->setCurrentIndex(grid->gridModel()->index(70, 1));
    // Model row 70 holds n = 71.
    EXPECT_EQ(query.fieldByName("N").asInteger(), 71);
    // The other direction: moving the dataset carries the grid's current row along.
    query.moveTo(3);
    EXPECT_EQ(grid->currentIndex().row(), 3);
}

TEST_P(GridTest, ColumnsFormatCheckHideColourAndTotal)
{
    auto *view = new toolkit::DBBandedTableView(QStringLiteral("view_Lote"), form.get());
    (new QVBoxLayout(form.get()))->addWidget(view);
    const int geral = view->addBand(QStringLiteral("Lote"));
    const int pesagem = view->addBand(QStringLiteral("Pesagem"));
    // Model columns follow the order of these calls, not the bands: N is 0, PESO 1, ABATE 2,
    // INSPECIONADO 3 and NOME 4, even though NOME shares a band with N.
    auto *n = view->addColumn("view_LoteN", "N", QStringLiteral("Nº"));
    auto *peso = view->addColumn("view_LotePESO", "PESO", QStringLiteral("Peso"));
    auto *abate = view->addColumn("view_LoteABATE", "ABATE", QStringLiteral("Abate"));
    auto *insp = view->addColumn("view_LoteINSP", "INSPECIONADO", QStringLiteral("Insp."));
    auto *nome = view->addColumn("view_LoteNOME", "NOME", QStringLiteral("Nome"));
    n->setBand(geral);
    nome->setBand(geral);
    peso->setBand(pesagem);
    abate->setBand(pesagem);
    peso->setDisplayFormat(QStringLiteral("##,###,##0.00"));
    peso->setSummary(toolkit::GridColumn::Sum);
    // The count has a format of its own without grouping, so it reads 10000 while the sum has
    // separators.
    n->setSummary(toolkit::GridColumn::Count, QStringLiteral("0"));
    insp->setCheckBox(true, 1, 0);
    nome->setVisible(false);
    view->setFooterVisible(true);
    view->setRowStyles(QColor(Qt::white), QColor(240, 240, 240));
    // The hook has the last word on a cell's colours: row 2 would be white by the alternating
    // styles, but its PESO cell turns yellow.
    view->setCellHook([](int row, toolkit::GridColumn *c, QColor &bg, QColor &fg) {
        if (c->fieldName() == "PESO" && row == 2) {
            bg = Qt::yellow;
            fg = Qt::red;
        }
    });
    view->setDataSource(source);
    query.open();
    form->showFree();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    toolkit::GridModel *m = view->gridModel();
    EXPECT_EQ(m->data(m->index(1, 1)).toString(), "3,00");
    EXPECT_EQ(m->data(m->index(1, 1), Qt::TextAlignmentRole).value<Qt::Alignment>(),
              Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(m->data(m->index(1, 2)).toString(), "02/01/2026");
    EXPECT_EQ(m->data(m->index(0, 3), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(m->data(m->index(1, 3), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    // A check box cell has no display text, so the stored 0 or 1 is not shown beside the box.
    EXPECT_FALSE(m->data(m->index(1, 3)).isValid());
    EXPECT_TRUE(view->table()->isColumnHidden(4));
    EXPECT_EQ(m->data(m->index(0, 0), Qt::BackgroundRole).value<QColor>(), QColor(Qt::white));
    EXPECT_EQ(m->data(m->index(1, 0), Qt::BackgroundRole).value<QColor>(), QColor(240, 240, 240));
    EXPECT_EQ(m->data(m->index(2, 1), Qt::BackgroundRole).value<QColor>(), QColor(Qt::yellow));
    EXPECT_EQ(m->data(m->index(2, 1), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    // The totals may arrive after the view is shown, so the test waits for them. They cover the
    // whole result, not just the rows fetched so far.
    ASSERT_TRUE(waitFor([&] { return !m->summaryText(1).isEmpty(); }));
    EXPECT_EQ(m->summaryText(1), "75.007.500,00");  // 1.5 * (1 + ... + 10000)
    EXPECT_EQ(m->summaryText(0), "10000");
    EXPECT_EQ(view->bands(), (QStringList{"Lote", "Pesagem"}));

    // Ticking a check box writes the column's values; read-only refuses it.
    EXPECT_TRUE(m->setData(m->index(1, 3), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(query.fieldByName("INSPECIONADO").asInteger(), 1);
    // Posting ends the edit, so the browse state checked at the end shows that the refused tick
    // did not start another.
    query.post();
    view->setReadOnly(true);
    EXPECT_FALSE(m->flags(m->index(2, 3)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(m->setData(m->index(2, 3), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(query.state(), engine::dsBrowse);
}

}  // namespace
