// The multi-select search: marks, the active/inactive filter and its colours, the parameter
// record's life, the single row accepted at once, and a caller's query that does not open.

#include "search_fixture.h"

#include <C_PesquisaGlobal5Report.h>
#include <toolkit/dbtableview.h>
#include <toolkit/speedbutton.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>

using namespace search_test;

namespace {

// Exercises the multi-select search from the parameter record to the returned list of codes. A
// test fills parametrosPesquisa, run opens the dialog and lets a callback mark, filter and close
// it, and the result comes back as an owned list. A null list means cancelled or refused, while an
// empty one means accepted with nothing marked. Open resets the record each time, so it has to be
// filled again before every call. The constant "0 sel" column gives each row a mark that starts
// unset.
const QString comMarca =
    QStringLiteral("select 0 sel, codigo, nome, cidade, ativo from fornecedor");

class Report : public SearchTest {
protected:
    TF_PesquisaGlobal5Report &dlg()
    {
        if (!d)
            d = new TF_PesquisaGlobal5Report(*app);
        return *d;
    }
    // The caller owns the list. With expectShown false the callback is not run, and a dialog that
    // appears is cancelled and fails the test.
    std::unique_ptr<QStringList> run(const std::function<void(TF_PesquisaGlobal5Report &)> &act,
                                     bool expectShown = true)
    {
        std::unique_ptr<QStringList> r;
        inDialog<TF_PesquisaGlobal5Report>(
            dlg(), [&] { r = dlg().Open(); }, act, expectShown);
        return r;
    }
    // Call this before each run, not once per test: the flag and the SQL are gone after Open
    // returns.
    void multi(const QString &sql = comMarca)
    {
        dlg().parametrosPesquisa.Sql = sql;
        dlg().parametrosPesquisa.utilizaMultiplasSelecao = true;
        dlg().parametrosPesquisa.ResultField = 1;
    }
    // No callback acts on the dialog, so Open must end by itself; otherwise the watchdog cancels
    // it after three seconds.
    std::unique_ptr<QStringList> openAlone()
    {
        std::unique_ptr<QStringList> r;
        alone(dlg(), [&] { r = dlg().Open(); });
        return r;
    }
    static QTableView *table(TF_PesquisaGlobal5Report &f) { return f.cxGrid1DBTableView1->table(); }
    static toolkit::GridModel *model(TF_PesquisaGlobal5Report &f)
    {
        return f.cxGrid1DBTableView1->gridModel();
    }
    // Marks are listed in the order of the rows shown, so the list's length also follows the
    // active/inactive filter.
    static QStringList marks(TF_PesquisaGlobal5Report &f)
    {
        QStringList out;
        for (int r = 0; r < model(f)->rowCount(); ++r)
            out << model(f)->value(r, QStringLiteral("SEL")).toString();
        return out;
    }
    // Ticks the check box of a row with the keyboard, as a user would: to the row, Space.
    static void tick(TF_PesquisaGlobal5Report &f, int row)
    {
        QTableView *t = table(f);
        t->setFocus();
        // The click goes to column 1, which makes the row current without touching its mark. Left
        // then steps to column 0, the mark, where Space toggles it.
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {},
                          t->visualRect(model(f)->index(row, 1)).center());
        QTest::keyClick(t, Qt::Key_Left);
        QTest::keyClick(t, Qt::Key_Space);
    }
    TF_PesquisaGlobal5Report *d = nullptr;
};

VEXAL_ON_BOTH_BACKENDS(Report);

TEST_P(Report, DefaultsAndTheirResetAfterEachCall)
{
    // A reference to the dialog's own record, not a copy, so the checks after run see the reset
    // values.
    const TParametrosPesquisa &p = dlg().parametrosPesquisa;
    EXPECT_EQ(p.ResultField.toInt(), 1);
    EXPECT_EQ(p.DefaultField.toInt(), 2);
    EXPECT_EQ(p.DefaultOperator.toInt(), 3);
    EXPECT_EQ(p.Style, pgWordSearch);
    EXPECT_FALSE(p.utilizaMultiplasSelecao);
    multi();
    dlg().parametrosPesquisa.nomeCampoAtivo = QStringLiteral("ATIVO");
    const auto r = run([&](TF_PesquisaGlobal5Report &f) {
        EXPECT_EQ(f.ComboBox2->currentText(), QStringLiteral("Contendo"));
        // The default field 2 counts the fields offered in the box, without the mark: CODIGO is 1
        // and NOME is 2. Counted in the SQL, 2 would be codigo.
        EXPECT_EQ(f.ComboBox1->currentText(), QStringLiteral("NOME"));
        QStringList items;
        for (int i = 0; i < f.ComboBox1->count(); ++i)
            items << f.ComboBox1->itemText(i);
        EXPECT_EQ(items, QStringList({"CODIGO", "NOME", "CIDADE"})) << "no mark, no active flag";
        QTest::keyClick(f.Word_Search, Qt::Key_Escape);
    });
    EXPECT_EQ(r, nullptr);
    EXPECT_TRUE(p.Sql.isEmpty());
    EXPECT_FALSE(p.utilizaMultiplasSelecao);
    EXPECT_TRUE(p.nomeCampoAtivo.isEmpty());
    EXPECT_FALSE(dlg().Query.active());
}

TEST_P(Report, OkWithNothingMarkedIsAnEmptyListAndDoubleClickAddsTheRow)
{
    multi();
    auto none = run([&](TF_PesquisaGlobal5Report &f) {
        EXPECT_FALSE(f.pnlMultiplasSelecao->isHidden());
        EXPECT_FALSE(f.grdColunSelecionado->caption().size());
        // The shown rows are codes 1, 2 and 4; the row numbers used below count within these
        // three, from 0.
        EXPECT_EQ(model(f)->rowCount(), 3) << "active rows only at first";
        QTest::mouseClick(f.B_OK, Qt::LeftButton);
    });
    // The pointer is checked first: OK gives a list even when it is empty, and null is kept for a
    // cancel.
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->isEmpty());

    multi();
    auto two = run([&](TF_PesquisaGlobal5Report &f) {
        tick(f, 2);  // Novilho Precoce
        EXPECT_EQ(marks(f), QStringList({"0", "0", "1"}));
        // Row 0 is not marked, but the double click accepts the dialog with that row added to the
        // marked one.
        doubleClick(table(f), 0, 2);
    });
    ASSERT_NE(two, nullptr);
    // The codes follow the order of the rows, not of the marking: 4 was ticked first and still
    // comes last.
    EXPECT_EQ(*two, QStringList({"1", "4"}));
    EXPECT_TRUE(failures.empty());
}

TEST_P(Report, MarkAllClearInvert)
{
    multi();
    auto r = run([&](TF_PesquisaGlobal5Report &f) {
        f.chkInativos->click();  // both: every row
        EXPECT_EQ(model(f)->rowCount(), 5);
        tick(f, 1);
        EXPECT_EQ(marks(f), QStringList({"0", "1", "0", "0", "0"}));
        QTest::mouseClick(f.b_InverterSelecao, Qt::LeftButton);
        EXPECT_EQ(marks(f), QStringList({"1", "0", "1", "1", "1"}));
        // Inverting changes the marks of all five rows, yet the position must still be row 1, the
        // one ticked before.
        EXPECT_EQ(f.Query.viewPosition(), 1) << "the current row stays";
        QTest::mouseClick(f.b_DesmarcarTodos, Qt::LeftButton);
        EXPECT_EQ(marks(f), QStringList({"0", "0", "0", "0", "0"}));
        QTest::mouseClick(f.b_SelecionarTodos, Qt::LeftButton);
        EXPECT_EQ(marks(f), QStringList({"1", "1", "1", "1", "1"}));
        // Return on the grid accepts like OK does, with every mark set.
        QTest::keyClick(table(f), Qt::Key_Return);
    });
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(*r, QStringList({"1", "2", "3", "4", "5"}));
    // Marks never reach the database.
    EXPECT_EQ(host->scalar(QStringLiteral("select count(*) from fornecedor")).toInt(), 5);
}

TEST_P(Report, BothBoxesUncheckedShowTheMessageAndKeepTheMarks)
{
    multi();
    auto r = run([&](TF_PesquisaGlobal5Report &f) {
        EXPECT_FALSE(f.pnlAtivo->isHidden()) << "ATIVO in the SQL switches the filter on";
        // The filter's condition is the last line of the SQL, so the checks below read just that
        // line after each click.
        EXPECT_EQ(f.Query.sql().lines().last(), QStringLiteral(" AND ATIVO = 1 "));
        tick(f, 0);
        // Only the active box was checked, so this click would leave neither. The message appears
        // and the query is not run again, which is why the mark set above survives.
        f.chkAtivos->click();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text,
                  QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !"));
        EXPECT_EQ(boxes[0].type, toolkit::MsgDlgType::Information);
        EXPECT_EQ(marks(f), QStringList({"1", "0", "0"})) << "result and marks stay";
        // The active box stayed unchecked after the message, so this click leaves the inactive one
        // alone. The query runs again and its constant 0 column clears the marks.
        f.chkInativos->click();  // only the inactive ones; marks are gone
        EXPECT_EQ(f.Query.sql().lines().last(), QStringLiteral(" AND ATIVO = 0 "));
        EXPECT_EQ(shown(model(f), QStringLiteral("CODIGO")), QStringList({"3", "5"}));
        EXPECT_EQ(marks(f), QStringList({"0", "0"}));
        f.chkAtivos->click();  // both: no condition, an empty last line
        EXPECT_TRUE(f.Query.sql().lines().last().isEmpty());
        EXPECT_EQ(model(f)->rowCount(), 5);
        QTest::mouseClick(f.B_Cancela, Qt::LeftButton);
    });
    EXPECT_EQ(r, nullptr);
}

TEST_P(Report, InactiveRowsAreRedOnlyWhileTheFilterIsShown)
{
    dlg().parametrosPesquisa.Sql = QStringLiteral("select codigo, nome, ativo from fornecedor");
    run([&](TF_PesquisaGlobal5Report &f) {
        f.chkInativos->click();
        ASSERT_EQ(model(f)->rowCount(), 5);
        // Row 1 is an active supplier made current on purpose: its colours below come from the
        // selection, while rows 0 and 2 show the plain active and inactive ones.
        table(f)->setCurrentIndex(model(f)->index(1, 1));
        EXPECT_EQ(f.Query.viewPosition(), 1);
        const auto fg = [&](int row) {
            return model(f)->data(model(f)->index(row, 1), Qt::ForegroundRole).value<QColor>();
        };
        const auto bg = [&](int row) {
            return model(f)->data(model(f)->index(row, 1), Qt::BackgroundRole).value<QColor>();
        };
        EXPECT_EQ(fg(0), QColor(Qt::black));
        EXPECT_EQ(fg(2), QColor(Qt::red));    // Vaca Malhada, inactive
        EXPECT_EQ(fg(1), QColor(Qt::white));  // the current row
        EXPECT_EQ(bg(1), QColor(10, 36, 106));
        QTest::keyClick(table(f), Qt::Key_Escape);
    });
    // A flag under another name and no filter: nobody is red.
    execRaw("CREATE VIEW forn_sit AS SELECT codigo, nome, ativo AS sit FROM fornecedor;");
    dlg().parametrosPesquisa.Sql = QStringLiteral("select codigo, nome, sit from forn_sit");
    run([&](TF_PesquisaGlobal5Report &f) {
        EXPECT_TRUE(f.pnlAtivo->isHidden());
        ASSERT_EQ(model(f)->rowCount(), 5);
        // Row 2 is Vaca Malhada again, with sit = 0. It stays black since neither the SQL nor its
        // columns contain the name ATIVO, so no filter is shown.
        EXPECT_EQ(model(f)->data(model(f)->index(2, 1), Qt::ForegroundRole).value<QColor>(),
                  QColor(Qt::black));
        QTest::keyClick(table(f), Qt::Key_Escape);
    });
}

TEST_P(Report, AtivoInATableNameSwitchesTheFilterOn)
{
    execRaw("CREATE TABLE cadastro_ativo (id INTEGER PRIMARY KEY, descricao VARCHAR(30), ativo "
            "INTEGER);"
            "INSERT INTO cadastro_ativo VALUES (1, 'um', 1), (2, 'dois', 0), (3, 'tres', 1);");
    // The text has "ativo" only inside the table's name, but the star brings a real ATIVO column,
    // so the filter works and hides row 2.
    dlg().parametrosPesquisa.Sql = QStringLiteral("select * from cadastro_ativo");
    auto r = run([&](TF_PesquisaGlobal5Report &f) {
        EXPECT_FALSE(f.pnlAtivo->isHidden());
        EXPECT_EQ(f.grdAtivo->fieldName(), QStringLiteral("ATIVO"));
        EXPECT_EQ(shown(model(f), QStringLiteral("ID")), QStringList({"1", "3"}));
        // Nothing is marked and multiple selection is off, so Return takes the current row, the
        // first one, and its first field.
        QTest::keyClick(table(f), Qt::Key_Return);
    });
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(*r, QStringList({"1"}));

    // The name read in the SQL is no column of the result: no filter on a missing column.
    dlg().parametrosPesquisa.Sql = QStringLiteral("select id, descricao from cadastro_ativo");
    run([&](TF_PesquisaGlobal5Report &f) {
        // The table name still matches, but ATIVO is not among the result's columns; a condition
        // on it would hide row 2, so all three rows must be there.
        EXPECT_TRUE(f.pnlAtivo->isHidden());
        EXPECT_EQ(model(f)->rowCount(), 3);
        QTest::keyClick(table(f), Qt::Key_Escape);
    });
    EXPECT_TRUE(failures.empty());
}

TEST_P(Report, OneRowIsReturnedAtOnceMarkedOrNot)
{
    multi(QStringLiteral("select 0 sel, codigo, nome from fornecedor where codigo = 4"));
    // Nobody ticks the single row, and its mark is 0, yet its code is returned.
    auto r = openAlone();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(*r, QStringList({"4"}));

    dlg().parametrosPesquisa.Sql = QStringLiteral("select codigo, nome from fornecedor");
    dlg().parametrosPesquisa.ResultField = 2;
    auto single = run([&](TF_PesquisaGlobal5Report &f) {
        EXPECT_TRUE(f.grdColunSelecionado->visible() == false);
        EXPECT_TRUE(f.pnlMultiplasSelecao->isHidden());
        f.Word_Search->setText(QStringLiteral("precoce"));
        // One Return both searches and accepts, because "precoce" leaves a single row. ResultField
        // 2 makes the result the name instead of the code.
        QTest::keyClick(f.Word_Search, Qt::Key_Return);
    });
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(*single, QStringList({"Novilho Precoce"}));
}

TEST_P(Report, ACallersQueryThatDoesNotOpenReturnsNothing)
{
    for (const char *bad :
         {"select * from nao_existe", "select codigo from fornecedor where", ""}) {
        multi(QString::fromUtf8(bad));
        // The empty callback is never reached: with false, the test fails if the dialog appears at
        // all.
        auto r = run([](TF_PesquisaGlobal5Report &) {}, false);
        EXPECT_EQ(r, nullptr) << bad;
        EXPECT_FALSE(dlg().Query.active());
        EXPECT_TRUE(dlg().parametrosPesquisa.Sql.isEmpty()) << "the parameters are reset";
        EXPECT_TRUE(boxes.empty()) << "no message";
    }
    // Wider than the grid: refused the same way.
    multi(QStringLiteral(
        "select 0 sel, 1 a, 2 b, 3 c, 4 d, 5 e, 6 f, 7 g, 8 h, 9 i, 10 j, 11 k from fornecedor"));
    // This statement is valid SQL and has rows; its twelve columns, the mark included, are the
    // reason for the refusal.
    EXPECT_EQ(run([](TF_PesquisaGlobal5Report &) {}, false), nullptr);
    multi();
    // The same dialog object is used after all the refusals, so this also shows that none of them
    // left it unusable.
    auto r = run([&](TF_PesquisaGlobal5Report &f) { QTest::mouseClick(f.B_OK, Qt::LeftButton); });
    ASSERT_NE(r, nullptr) << "the next call works";
}

}  // namespace
