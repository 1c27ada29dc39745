// The list screen's "&Filtro" with the filter dialog, on a plant file, driven with the mouse
// and the keyboard.

#include "filter_fixture.h"

#include <toolkit/dbcombobox.h>
#include <toolkit/dbctrlgrid.h>
#include <toolkit/dbedit.h>
#include <toolkit/dbgrid.h>
#include <toolkit/dbnavigator.h>
#include <toolkit/speedbutton.h>

#include <qtapp.h>

#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

using namespace filter_test;

namespace {

const QString kErro = QStringLiteral("Erro no Critério de Seleção!");
// These lines mark the filter and sort sections inside the list's SQL. The tests compare the SQL
// line by line, so the marker text has to match exactly.
const QString W = QStringLiteral("/* Clausula WHERE */");
const QString O = QStringLiteral("/* Clausula ORDER BY */");

// The first two lines of the screen's query, while tail takes everything from index 3 on. Index 2
// is in neither: filteredSql puts the WHERE marker in that place.
QStringList body() { return TF_Produto::productSql().mid(0, 2); }
QStringList tail() { return TF_Produto::productSql().mid(3); }

// What a person sees of a refusal, and what it must leave alone.
struct Snapshot {
    // The SQL is kept line by line, and the saved criteria as one joined line a row.
    QStringList sql, saved;
    // In the order the list shows them, so a changed sort counts as a difference too.
    std::vector<int> codes;
    QVariantList params;
};

class FiltroFixture : public FilterTest {
protected:
    // Reading the codes and the saved criteria runs both datasets to their end, so the current
    // record is not preserved and is not part of the comparison.
    Snapshot snapshot()
    {
        Snapshot s{
            screen->MainTable.sql().lines(), rowsOf(screen->Q_Criterio_Filtro2), shownCodes(), {}};
        for (int i = 0; i < screen->MainTable.params().count(); ++i)
            s.params << screen->MainTable.params()[i].value();
        return s;
    }
    void expectUnchanged(const Snapshot &before)
    {
        const Snapshot now = snapshot();
        EXPECT_EQ(now.sql, before.sql);
        EXPECT_EQ(now.saved, before.saved);
        EXPECT_EQ(now.codes, before.codes);
        EXPECT_EQ(now.params, before.params);
        // Checked apart from the codes, because a closed list gives no codes and would match a
        // snapshot of an empty one.
        EXPECT_TRUE(screen->MainTable.active());
    }
    // The count is an ASSERT because boxes[0] is read right after it. Clearing at the end lets a
    // later call in the same test count from zero.
    void expectOneBox(const QString &text)
    {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, text);
        EXPECT_EQ(boxes[0].type, toolkit::MsgDlgType::Error);
        EXPECT_EQ(boxes[0].buttons, toolkit::MsgDlgButtons::OK);
        boxes.clear();
    }
    // Takes finished condition lines: the first starts with two spaces, the later ones with their
    // connective. An empty list still gives the marker and the WHERE line.
    QStringList filteredSql(const QStringList &conditions)
    {
        return body() + QStringList{W, QStringLiteral("WHERE ")} + conditions + tail();
    }
};

class FiltroTest : public test_backend::OnBackends<FiltroFixture> {};
// A TEST_P suite runs only once it is instantiated, which this line does for the tests written on
// FiltroTest.
VEXAL_ON_BOTH_BACKENDS(FiltroTest);

TEST_P(FiltroTest, TheDialogAsDesigned)
{
    open();
    QPointer<TF_FiltroGlobal2> shown;
    filter([&](TF_FiltroGlobal2 &d) {
        // The QPointer turns null when the dialog is destroyed, which is how the end of the test
        // sees its release.
        shown = &d;
        EXPECT_EQ(screen->F_FiltroGlobal2, &d);
        EXPECT_EQ(d.parentWidget(), screen.get());
        EXPECT_EQ(d.windowTitle(), "Filtro");
        EXPECT_EQ(d.size(), QSize(602, 309));
        EXPECT_EQ(d.B_OK->text(), "&OK");
        EXPECT_EQ(d.B_OK->size(), QSize(76, 25));
        EXPECT_EQ(d.B_Cancela->text(), "&Cancela");
        EXPECT_EQ(d.Label5->text(), "Critério de Seleção");
        EXPECT_TRUE(d.Label5->font().bold());
        EXPECT_EQ(QStringList({d.Label1->text(), d.Label2->text(), d.Label3->text()}),
                  QStringList({"Campo", "Operador", "Valor"}));
        EXPECT_EQ(d.DBNavigator1->findChildren<QToolButton *>().size(), 2);
        EXPECT_EQ(d.DBCtrlGrid1->rowCount(), 8);
        EXPECT_EQ(d.DBCtrlGrid1->panelSize(), QSize(583, 29));
        EXPECT_EQ(d.DBComboBox3->items(), QStringList({"E", "OU"}));
        EXPECT_EQ(
            d.DBComboBox2->items(),
            QStringList({"CONTENDO", "DENTRO", "DIFERENTE", "ENTRE", "FINALIZADO", "IGUAL",
                         "INICIADO", "MAIOR", "MAIOR IGUAL", "MENOR", "MENOR IGUAL", "NULO"}));
        EXPECT_TRUE(fw_test::sameIgnoringCase(
            d.DBComboBox1->items(), {"CODIGO", "NOME", "PRECO", "VALIDADE", "ATIVO", "OBS"}));
        // The field a new row starts with is the first one of the list, CODIGO for this query.
        EXPECT_EQ(d.CampoDefault, d.DBComboBox1->items().value(0));
        EXPECT_EQ(d.DBEdit1->cursor().shape(), Qt::IBeamCursor);
        EXPECT_EQ(d.DBEdit2->cursor().shape(), Qt::ForbiddenCursor);
        // The criteria table: five texts of fixed width, rows in the cache only.
        EXPECT_EQ(d.Q_Criterio.databaseName(), "Data_base");
        EXPECT_EQ(d.QryTeste.databaseName(), "Data_Base");
        EXPECT_TRUE(d.Q_Criterio.cachedUpdates());
        EXPECT_EQ(d.Q_Criterio.updateObject(), &d.Upd_Criterio);
        // Each of the three statements is nothing but an SQL comment, so applying them could not
        // write a row anywhere.
        EXPECT_EQ(d.Upd_Criterio.modifySQL.text(), "/* inserido para permitir alterar */");
        EXPECT_EQ(d.Upd_Criterio.insertSQL.text(), "/* inserido para permitir inserir */");
        EXPECT_EQ(d.Upd_Criterio.deleteSQL.text(), "/* inserido para permitir excluir */");
        // The widths bound what a row can hold: OU fills the 2 of CONECTOR, MENOR IGUAL takes 11
        // of the 15 in OPERADOR, and a typed value has 40 characters.
        const std::pair<const char *, int> columns[] = {
            {"CONECTOR", 2}, {"CAMPO", 30}, {"OPERADOR", 15}, {"VALOR1", 40}, {"VALOR2", 40}};
        ASSERT_EQ(d.Q_Criterio.fieldCount(), 5);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(d.Q_Criterio.field(i).fieldName().toUpper(), columns[i].first);
            EXPECT_STREQ(d.Q_Criterio.field(i).className(), "TStringField");
            EXPECT_EQ(d.Q_Criterio.field(i).size(), columns[i].second) << columns[i].first;
        }
        EXPECT_TRUE(d.Q_Criterio.isEmpty());
        QTest::mouseClick(d.B_Cancela, Qt::LeftButton);
    });
    // The checks above sit in a callback that runs only if the dialog appears; without this line a
    // dialog that never opened would let them all be skipped unnoticed.
    EXPECT_TRUE(dialogShown);
    EXPECT_EQ(screen->F_FiltroGlobal2, nullptr);
    // A deferred delete waits for the event loop, which does not run between these statements, so
    // the queued ones are delivered by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shown.isNull());  // released once the filter action ended
}

TEST_P(FiltroTest, NewRowsTakeTheirDefaultsAndTheOperatorClearsTheValueBoxes)
{
    open();
    filter([&](TF_FiltroGlobal2 &d) {
        engine::Query &q = d.Q_Criterio;
        // Reads the current row from the dataset, not from the boxes: the two can differ while a
        // box still has the focus.
        auto value = [&q](const char *f) {
            return q.fieldByName(QString::fromLatin1(f)).asString();
        };
        // The empty field name leaves the field list alone, so the row shows its default field
        // next to a chosen operator and two values.
        addRow(d, {{}, QStringLiteral("ENTRE"), QStringLiteral("5"), QStringLiteral("9")});
        EXPECT_EQ(value("CONECTOR"), "E");
        EXPECT_EQ(value("CAMPO").toUpper(), "CODIGO");
        EXPECT_EQ(d.DBComboBox1->currentText().toUpper(), "CODIGO");
        EXPECT_EQ(value("VALOR1"), "5");
        EXPECT_EQ(d.DBEdit2->text(), "9");  // written when the focus leaves the box
        // MAIOR works with one value, so leaving ENTRE keeps the 5 in VALOR1 and empties VALOR2,
        // the 9 included.
        pickWithMouse(d.DBComboBox2, QStringLiteral("MAIOR"));
        EXPECT_EQ(value("VALOR1"), "5");
        EXPECT_TRUE(q.fieldByName("VALOR2").isNull());
        EXPECT_TRUE(d.DBEdit2->text().isEmpty());
        type(d.DBEdit1, QStringLiteral("7"));
        // NULO works with no value, so the 7 just typed goes as well.
        pick(d.DBComboBox2, QStringLiteral("NULO"));
        EXPECT_TRUE(q.fieldByName("VALOR1").isNull());
        EXPECT_TRUE(d.DBEdit1->text().isEmpty());

        // The first box takes no typing under NULO, the second only under ENTRE.
        QTest::mouseClick(d.DBEdit1, Qt::LeftButton);
        EXPECT_TRUE(d.DBEdit1->isReadOnly());
        EXPECT_EQ(d.DBEdit1->cursor().shape(), Qt::ForbiddenCursor);
        QTest::keyClicks(d.DBEdit1, "12");
        EXPECT_TRUE(d.DBEdit1->text().isEmpty());
        QTest::mouseClick(d.DBEdit2, Qt::LeftButton);
        EXPECT_TRUE(d.DBEdit2->isReadOnly());
        // Whether a box is read-only is looked at after entering it, so each change of operator
        // below is followed by a click or a Tab into the box.
        pick(d.DBComboBox2, QStringLiteral("ENTRE"));
        QTest::mouseDClick(d.DBEdit2, Qt::LeftButton);
        EXPECT_FALSE(d.DBEdit2->isReadOnly());
        EXPECT_EQ(d.DBEdit2->cursor().shape(), Qt::IBeamCursor);
        QTest::mouseClick(d.DBEdit1, Qt::LeftButton);
        EXPECT_FALSE(d.DBEdit1->isReadOnly());
        EXPECT_EQ(d.DBEdit1->cursor().shape(), Qt::IBeamCursor);
        // Entering the second box by the keyboard decides as well.
        pick(d.DBComboBox2, QStringLiteral("IGUAL"));
        d.DBEdit1->setFocus();
        QTest::keyClick(d.DBEdit1, Qt::Key_Tab);
        EXPECT_TRUE(d.DBEdit2->hasFocus());
        EXPECT_TRUE(d.DBEdit2->isReadOnly());
        EXPECT_EQ(d.DBEdit2->cursor().shape(), Qt::ForbiddenCursor);

        // A second row: defaults again, the first field whatever the row before chose.
        addRow(d, {QStringLiteral("NOME"), QStringLiteral("IGUAL"), QStringLiteral("x")});
        // Pressed directly and not through addRow, so the row keeps all its defaults and can be
        // compared with the NOME row made just before.
        QTest::mouseClick(d.DBNavigator1->button(toolkit::DBNavigator::nbInsert), Qt::LeftButton);
        EXPECT_EQ(value("OPERADOR"), "IGUAL");
        EXPECT_EQ(value("CAMPO").toUpper(), "CODIGO");
        QTest::mouseClick(d.B_Cancela, Qt::LeftButton);
    });
    EXPECT_TRUE(dialogShown);
    // The streamed message is evaluated only when the check fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(failures.empty()) << failures.front().toStdString();
}

TEST_P(FiltroTest, TheNavigatorDeletesWithoutAskingAndTheGridFollowsTheCurrentRow)
{
    open();
    filter([&](TF_FiltroGlobal2 &d) {
        // Each new row goes above the current one, as the navigator's insert does.
        for (int i = 0; i < 10; ++i) {
            // From the top the rows end up holding 9, 8, 7 down to 0, so the row at index n holds
            // 9 - n. The expected values below follow from that.
            addRow(d, {QStringLiteral("PRECO"), QStringLiteral("IGUAL"), QString::number(i)});
        }
        // An inserted row that is deleted untouched leaves no trace: ten rows remain, and the top
        // one, with 9, is current again.
        QTest::mouseClick(d.DBNavigator1->button(toolkit::DBNavigator::nbInsert), Qt::LeftButton);
        QTest::mouseClick(d.DBNavigator1->button(toolkit::DBNavigator::nbDelete), Qt::LeftButton);
        EXPECT_EQ(d.Q_Criterio.recordCount(), 10);
        toolkit::DBCtrlGrid &g = *d.DBCtrlGrid1;
        EXPECT_EQ(g.topRecord(), 0);
        EXPECT_EQ(g.panelIndex(), 0);
        EXPECT_EQ(d.DBEdit1->text(), "9");
        // A click on another panel makes its record current, with its values in the boxes.
        QTest::mouseClick(&g, Qt::LeftButton, {}, g.panelRect(7).center());
        EXPECT_EQ(g.panelIndex(), 7);
        EXPECT_EQ(g.panel()->geometry(), g.panelRect(7));
        EXPECT_EQ(d.DBEdit1->text(), "2");
        // The wheel moves on to the records below the eighth panel.
        QWheelEvent wheel(QPointF(10, 10), g.mapToGlobal(QPointF(10, 10)), {}, QPoint(0, -240),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // A delta of -240 is two wheel steps of 120, and each moves one record. The current panel
        // stays 7, so the current index becomes 2 + 7 = 9, the last row, with 0.
        QApplication::sendEvent(&g, &wheel);
        EXPECT_EQ(g.topRecord(), 2);
        EXPECT_EQ(g.panelIndex(), 7);
        EXPECT_EQ(d.DBEdit1->text(), "0");
        // Panel 1 with the top record at 2 is index 3, which holds 6. Deleting it moves the
        // following row, with 5, into its place.
        QTest::mouseClick(&g, Qt::LeftButton, {}, g.panelRect(1).center());
        EXPECT_EQ(d.DBEdit1->text(), "6");
        QTest::mouseClick(d.DBNavigator1->button(toolkit::DBNavigator::nbDelete), Qt::LeftButton);
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(d.Q_Criterio.recordCount(), 9);
        EXPECT_EQ(d.DBEdit1->text(), "5");
        // Typing goes with the record the user leaves by clicking another panel.
        type(d.DBEdit1, QStringLiteral("55"));
        EXPECT_EQ(g.topRecord(), 1);  // nine records fill the eight panels from the second
        // Panel 0 with the top record at 1 is index 1, which holds 8. The 55 must be stored in the
        // row it was typed in, not in the one now becoming current.
        QTest::mouseClick(&g, Qt::LeftButton, {}, g.panelRect(0).center());
        EXPECT_EQ(d.DBEdit1->text(), "8");
        QStringList values;
        // Read in dataset order, to show that only the row with 6 is gone and that 55 stands where
        // 5 was.
        for (d.Q_Criterio.first(); !d.Q_Criterio.eof(); d.Q_Criterio.next())
            values << d.Q_Criterio.fieldByName("VALOR1").asString();
        EXPECT_EQ(values, QStringList({"9", "8", "7", "55", "4", "3", "2", "1", "0"}));
        QTest::mouseClick(d.B_Cancela, Qt::LeftButton);
    });
    EXPECT_TRUE(dialogShown);
    EXPECT_TRUE(failures.empty()) << failures.front().toStdString();
}

TEST_P(FiltroTest, OkRewritesTheFilterSectionKeepsTheSortAndRemembersTheRows)
{
    open();
    // The second row carries its connective as the fifth value, after an empty second value.
    filterRows({{QStringLiteral("NOME"), QStringLiteral("CONTENDO"), QStringLiteral("o")},
                {QStringLiteral("PRECO"),
                 QStringLiteral("MAIOR"),
                 QStringLiteral("300"),
                 {},
                 QStringLiteral("OU")}});
    ASSERT_TRUE(failures.empty()) << failures.front().toStdString();
    EXPECT_TRUE(boxes.empty());
    // The first line has two spaces where the connective would go, and OU is written as OR. The
    // text is quoted and set between percent signs, while the number stands bare.
    EXPECT_EQ(screen->MainTable.sql().lines(),
              filteredSql({QStringLiteral("  \"NOME\" LIKE '%o%'"),
                           QStringLiteral("OR  \"PRECO\" > 300")}));
    // Product 2, Vaca, has no o in its name and costs no more than 300, so it meets neither
    // condition.
    EXPECT_EQ(shownCodes(), std::vector<int>({1, 3}));
    EXPECT_EQ(rowsOf(screen->Q_Criterio_Filtro2),
              QStringList({"E|NOME|CONTENDO|o|", "OU|PRECO|MAIOR|300|"}));

    // The next filter starts from them; a sort keeps the filter section.
    filter([&](TF_FiltroGlobal2 &d) {
        EXPECT_EQ(rowsOf(d.Q_Criterio), QStringList({"E|NOME|CONTENDO|o|", "OU|PRECO|MAIOR|300|"}));
        QTest::mouseClick(d.B_Cancela, Qt::LeftButton);
    });
    QHeaderView *h = screen->grd_Produto->horizontalHeader();
    // Clicks five pixels inside the left edge of section 1, the NOME column; the viewport position
    // takes any horizontal scrolling into account.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                      QPoint(h->sectionViewportPosition(1) + 5, h->height() / 2));
    ASSERT_TRUE(failures.empty()) << failures.front().toStdString();
    // Six lines make up everything before the sort: two of the query, the marker, the WHERE line
    // and two conditions. What follows belongs to the sort and is left out of this comparison.
    EXPECT_EQ(screen->MainTable.sql().lines().mid(0, 6),
              filteredSql({}).mid(0, 4) + QStringList({QStringLiteral("  \"NOME\" LIKE '%o%'"),
                                                       QStringLiteral("OR  \"PRECO\" > 300")}));
    EXPECT_EQ(shownCodes(), std::vector<int>({1, 3}));

    // OK without rows: the filter section goes, the sort stays, every row comes back.
    filter([&](TF_FiltroGlobal2 &d) {
        // One delete for each of the two saved rows the dialog starts with.
        QTest::mouseClick(d.DBNavigator1->button(toolkit::DBNavigator::nbDelete), Qt::LeftButton);
        QTest::mouseClick(d.DBNavigator1->button(toolkit::DBNavigator::nbDelete), Qt::LeftButton);
        QTest::mouseClick(d.B_OK, Qt::LeftButton);
    });
    ASSERT_TRUE(failures.empty()) << failures.front().toStdString();
    // The WHERE marker goes together with its section, so only the two query lines and the sort
    // remain.
    EXPECT_EQ(screen->MainTable.sql().lines(),
              body() + QStringList({O, QStringLiteral("ORDER BY \"NOME\"")}));
    // The order is by name now: Novilho, product 3, comes before Vaca, product 2.
    EXPECT_EQ(shownCodes(), std::vector<int>({1, 3, 2}));
    EXPECT_TRUE(rowsOf(screen->Q_Criterio_Filtro2).isEmpty());
}

TEST_P(FiltroTest, CancelOrClosingChangesNothing)
{
    open();
    // A filter is applied first, so there is a condition in the SQL, a saved row and a shortened
    // list that cancelling could damage.
    filterRows({{QStringLiteral("NOME"), QStringLiteral("IGUAL"), QStringLiteral("Vaca")}});
    ASSERT_EQ(shownCodes(), std::vector<int>({2}));
    const Snapshot before = snapshot();
    filterRows({{QStringLiteral("PRECO"), QStringLiteral("MAIOR"), QStringLiteral("1")}}, false);
    expectUnchanged(before);
    filter([&](TF_FiltroGlobal2 &d) {
        addRow(d, {QStringLiteral("PRECO"), QStringLiteral("MAIOR"), QStringLiteral("1")});
        // Escape comes while the box still has the focus, so the value just typed is pending when
        // the dialog is dismissed.
        QTest::keyClick(d.DBEdit1, Qt::Key_Escape);
    });
    expectUnchanged(before);
    filter([&](TF_FiltroGlobal2 &d) {
        // This deletes the saved row the dialog started with. Closing the window must leave the
        // screen's own copy of that row in place.
        QTest::mouseClick(d.DBNavigator1->button(toolkit::DBNavigator::nbDelete), Qt::LeftButton);
        d.close();
    });
    EXPECT_TRUE(dialogShown);
    expectUnchanged(before);
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(failures.empty()) << failures.front().toStdString();
}

TEST_P(FiltroTest, AQueryWithoutMarkersGetsTheSectionAtItsEnd)
{
    const QStringList plain{QStringLiteral("SELECT codigo, nome, preco FROM produto")};
    open(plain);
    filterRows({{QStringLiteral("NOME"), QStringLiteral("IGUAL"), QStringLiteral("Vaca")}});
    ASSERT_TRUE(failures.empty()) << failures.front().toStdString();
    // The query's own line stays as it was, and the marker is added with the condition; no sort
    // section appears.
    EXPECT_EQ(
        screen->MainTable.sql().lines(),
        plain + QStringList({W, QStringLiteral("WHERE "), QStringLiteral("  \"NOME\" = 'Vaca'")}));
    EXPECT_EQ(shownCodes(), std::vector<int>({2}));
}

TEST_P(FiltroTest, AQueryWithItsOwnOrderByIsRefused)
{
    // This ORDER BY has no marker before it, so the filter section lands behind it, and SQL does
    // not accept a WHERE after ORDER BY.
    open({QStringLiteral("SELECT codigo, nome, preco FROM produto"),
          QStringLiteral("ORDER BY codigo")});
    const Snapshot before = snapshot();
    filterRows({{QStringLiteral("NOME"), QStringLiteral("IGUAL"), QStringLiteral("Vaca")}});
    expectOneBox(kErro);
    expectUnchanged(before);
    // Even without rows: the check gets its own WHERE after the ORDER BY.
    filterRows({});
    expectOneBox(kErro);
    expectUnchanged(before);
    EXPECT_TRUE(failures.empty()) << failures.front().toStdString();
}

TEST_P(FiltroTest, EntreOnADateField)
{
    open();
    // The first date is typed without a leading zero and comes out as 01/11/2026. BETWEEN includes
    // both ends, so the range covers the whole of November.
    filterRows({{QStringLiteral("VALIDADE"), QStringLiteral("ENTRE"), QStringLiteral("1/11/2026"),
                 QStringLiteral("30/11/2026")}});
    ASSERT_TRUE(failures.empty()) << failures.front().toStdString();
    ASSERT_TRUE(boxes.empty()) << boxes[0].text.toStdString();
    EXPECT_EQ(screen->MainTable.sql().lines(),
              filteredSql(
                  {QStringLiteral("  \"VALIDADE\" BETWEEN TO_DATE('01/11/2026', 'DD-MM-YYYY') AND "
                                  "TO_DATE('30/11/2026', 'DD-MM-YYYY')")}));
    EXPECT_EQ(shownCodes(), std::vector<int>({2}));
}

TEST_P(FiltroTest, AnUnreadableDateEndsTheFilterSilently)
{
    open();
    // Gives the refusal something to preserve: a condition, a saved row and a one-row list.
    filterRows({{QStringLiteral("NOME"), QStringLiteral("IGUAL"), QStringLiteral("Vaca")}});
    const Snapshot before = snapshot();
    // The date has the right shape but names no real day. The x for PRECO stands in the row above
    // it, yet the date message is the only box expected.
    filterRows(
        {{QStringLiteral("PRECO"), QStringLiteral("MAIOR"), QStringLiteral("x")},
         {QStringLiteral("VALIDADE"), QStringLiteral("IGUAL"), QStringLiteral("31/02/2026")}});
    expectOneBox(QStringLiteral("Data Inválida!\n\rFormato válido : DD/MM/AAAA"));
    expectUnchanged(before);
    EXPECT_TRUE(failures.empty()) << failures.front().toStdString();
    // Ending early on a bad date must also reset the screen's pointer to the dialog, as a normal
    // close does.
    EXPECT_EQ(screen->F_FiltroGlobal2, nullptr);
}

TEST_P(FiltroTest, IniciadoOnTextAndRefusedOnANumber)
{
    open();
    filterRows({{QStringLiteral("NOME"), QStringLiteral("INICIADO"), QStringLiteral("Vac")}});
    EXPECT_EQ(screen->MainTable.sql().lines(),
              filteredSql({QStringLiteral("  \"NOME\" LIKE 'Vac%'")}));
    EXPECT_EQ(shownCodes(), std::vector<int>({2}));
    const Snapshot before = snapshot();
    // The saved row on NOME comes back along with this one. It passed a moment ago, so the refusal
    // is due to the new row: INICIADO on a number.
    filterRows({{QStringLiteral("PRECO"), QStringLiteral("INICIADO"), QStringLiteral("2")}});
    expectOneBox(kErro);
    expectUnchanged(before);
}

struct DentroCase {
    const char *name;
    // The list is given as typed, in UTF-8, and for an accepted case the same text is expected
    // between the parentheses of IN.
    const char *campo, *lista;
    std::vector<int> codes;  // empty: refused
};

class Dentro : public test_backend::OnBackendsWithCases<FiltroFixture, DentroCase> {};

TEST_P(Dentro, NumbersAndQuotedTextsOrRefused)
{
    const DentroCase &c = GetParam();
    open();
    const Snapshot before = snapshot();
    filterRows(
        {{QString::fromLatin1(c.campo), QStringLiteral("DENTRO"), QString::fromUtf8(c.lista)}});
    ASSERT_TRUE(failures.empty()) << failures.front().toStdString();
    // No codes means a refusal: one box and an unchanged screen. A list that is accepted but
    // matches no product therefore cannot be written as a case here.
    if (c.codes.empty()) {
        expectOneBox(kErro);
        expectUnchanged(before);
        return;
    }
    EXPECT_TRUE(boxes.empty());
    // The text goes in with its own spacing: for Numbers the line is "PRECO" IN (280, 310.5), and
    // for Texts the space before the comma stays.
    EXPECT_EQ(screen->MainTable.sql().lines(),
              filteredSql({QStringLiteral("  \"%1\" IN (%2)")
                               .arg(QString::fromLatin1(c.campo), QString::fromUtf8(c.lista))}));
    EXPECT_EQ(shownCodes(), c.codes);
}

// Subquery and ClosesTheList would be valid SQL once placed between the parentheses; the second
// gives IN (1) OR (1 = 1), true for every row. Running the query could not turn them down, so the
// list itself has to be read as numbers or quoted texts.
VEXAL_CASES_ON_BOTH_BACKENDS(
    Filtro, Dentro,
    testing::Values(DentroCase{"Numbers", "PRECO", "280, 310.5", {1, 2}},
                    DentroCase{"Texts", "NOME", "'Vaca' ,'Novilho'", {2, 3}},
                    DentroCase{"OneText", "NOME", "'Vaca'", {2}},
                    DentroCase{"OpenQuote", "NOME", "'Vaca", {}},
                    DentroCase{"BareWord", "NOME", "Vaca", {}},
                    DentroCase{"TrailingComma", "PRECO", "280,", {}},
                    DentroCase{"Subquery", "PRECO", "select preco from produto", {}},
                    DentroCase{"ClosesTheList", "PRECO", "1) OR (1 = 1", {}}),
    [](const testing::TestParamInfo<DentroCase> &p) { return std::string(p.param.name); });

TEST_P(FiltroTest, TheFirstRowsConnectiveIsNeverWritten)
{
    open();
    // Both rows carry OU, but only the second line gets its OR; a connective right after WHERE
    // would not be valid SQL.
    filterRows({{QStringLiteral("NOME"),
                 QStringLiteral("IGUAL"),
                 QStringLiteral("Vaca"),
                 {},
                 QStringLiteral("OU")},
                {QStringLiteral("NOME"),
                 QStringLiteral("IGUAL"),
                 QStringLiteral("Novilho"),
                 {},
                 QStringLiteral("OU")}});
    EXPECT_EQ(screen->MainTable.sql().lines(),
              filteredSql({QStringLiteral("  \"NOME\" = 'Vaca'"),
                           QStringLiteral("OR  \"NOME\" = 'Novilho'")}));
    EXPECT_EQ(shownCodes(), std::vector<int>({2, 3}));
}

TEST_P(FiltroTest, TheListQuerysParametersAreKept)
{
    // The parameter sits in the query's own lines, ahead of an empty filter section, so rewriting
    // that section must carry its value along.
    const QStringList sql{QStringLiteral("SELECT codigo, nome, preco, validade, ativo, obs"),
                          QStringLiteral("  FROM (SELECT * FROM produto WHERE ativo = :ativo)"), W,
                          O, QStringLiteral("ORDER BY codigo")};
    // The value is set before the screen is shown, so the list already has it for the first
    // display.
    open(sql,
         [](TF_Produto &s) { s.MainTable.paramByName(QStringLiteral("ativo")).setAsInteger(1); });
    ASSERT_EQ(shownCodes(), std::vector<int>({1, 2}));
    filterRows({{QStringLiteral("NOME"), QStringLiteral("CONTENDO"), QStringLiteral("o")}});
    ASSERT_TRUE(failures.empty()) << failures.front().toStdString();
    // Products 1 and 3 both have an o in their names, but 3 is not active, so the parameter still
    // limits the list.
    EXPECT_EQ(shownCodes(), std::vector<int>({1}));
    EXPECT_EQ(screen->MainTable.paramByName(QStringLiteral("ativo")).value().toInt(), 1);
    // A new value affects only the next read, hence the close and open. The filter on NOME stays,
    // and Novilho, product 3, is the inactive product that meets it.
    screen->MainTable.paramByName(QStringLiteral("ativo")).setAsInteger(0);
    screen->MainTable.close();
    screen->MainTable.open();
    EXPECT_EQ(shownCodes(), std::vector<int>({3}));
    // The check runs with the list's parameters too: a refusal comes from the criteria only.
    const Snapshot before = snapshot();
    filterRows({{QStringLiteral("PRECO"), QStringLiteral("MAIOR"), QStringLiteral("1")}}, false);
    expectUnchanged(before);
    // The saved NOME row comes back below this one, so both conditions apply. Had the parameter
    // returned to 1, product 1 would show instead of 3.
    filterRows({{QStringLiteral("PRECO"), QStringLiteral("MAIOR"), QStringLiteral("1")}});
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(shownCodes(), std::vector<int>({3}));
    EXPECT_EQ(screen->MainTable.paramByName(QStringLiteral("ativo")).value().toInt(), 0);
}

TEST_P(FiltroTest, AListThatFailsToOpenAfterTheCheckGoesBackToWhatItShowed)
{
    // The check returns no row, so a value the select list cannot convert fails only when
    // the list is read for real.
    execRaw("UPDATE produto SET obs = '5' WHERE codigo = 2");
    // The column n converts obs to a number, so every obs read at this first display has to be
    // convertible; the bad text is stored only later.
    open({QStringLiteral("SELECT codigo, nome, TO_NUMBER(obs) n"), QStringLiteral("  FROM produto"),
          W, O, QStringLiteral("ORDER BY codigo")});
    // Limiting the list to product 1 keeps product 2 out of it, so the list can still be read
    // after the next update.
    filterRows({{QStringLiteral("CODIGO"), QStringLiteral("IGUAL"), QStringLiteral("1")}});
    ASSERT_TRUE(failures.empty()) << failures.front().toStdString();
    execRaw("UPDATE produto SET obs = 'cinco' WHERE codigo = 2");
    const Snapshot before = snapshot();
    ASSERT_EQ(before.codes, std::vector<int>({1}));
    filter([&](TF_FiltroGlobal2 &d) {
        // The saved row has to go first: CODIGO equal to both 1 and 2 would match nothing, no obs
        // would be converted and the failure would not occur.
        QTest::mouseClick(d.DBNavigator1->button(toolkit::DBNavigator::nbDelete), Qt::LeftButton);
        addRow(d, {QStringLiteral("CODIGO"), QStringLiteral("IGUAL"), QStringLiteral("2")});
        QTest::mouseClick(d.B_OK, Qt::LeftButton);
    });
    // The check itself passes, so there is no refusal box. The invalid number error comes as one
    // recorded failure, and the list on product 1 must be back and open.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(failures[0].contains(QStringLiteral("ORA-01722"))) << failures[0].toStdString();
    EXPECT_TRUE(boxes.empty());
    expectUnchanged(before);
}

// Hostile texts typed into the value box of a text field.
struct HostileCase {
    const char *name;
    const char *value;
    // True for a text that must bring the error box under each operator tried.
    bool refused;
};

class Hostile : public test_backend::OnBackendsWithCases<FiltroFixture, HostileCase> {};

TEST_P(Hostile, MatchesExactlyTheRowsHoldingTheTextOrIsRefused)
{
    const QString v = QString::fromUtf8(GetParam().value);
    // The text alone, followed by x, preceded by x and between two x tell the operators apart: of
    // these four, IGUAL finds 10, INICIADO 10 and 11, FINALIZADO 10 and 12, and CONTENDO all of
    // them.
    insertProduct(10, v);
    insertProduct(11, v + QStringLiteral("x"));
    insertProduct(12, QStringLiteral("x") + v);
    insertProduct(13, QStringLiteral("x") + v + QStringLiteral("x"));
    open();
    // Read before any filtering. The expected codes are picked from it in this order, and the
    // comparison with the list depends on the order too.
    const std::vector<fw_test::ProductRow> all = products();
    const std::size_t tableRows = all.size();
    QString quoted = v;
    // Only DENTRO has its quotes typed by the user, so a quote inside the text is doubled for it:
    // O'Brien becomes 'O''Brien'. The other operators get the raw text.
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    const struct {
        const char *op;
        QString value;
        // States in C++ what the SQL must select. Percent and underscore are ordinary characters
        // here: 50% under INICIADO has to find 50% and 50%x, but not x50%.
        std::function<bool(const QString &)> matches;
    } checks[] = {
        {"IGUAL", v, [&](const QString &n) { return n == v; }},
        {"DIFERENTE", v, [&](const QString &n) { return n != v; }},
        {"INICIADO", v, [&](const QString &n) { return n.startsWith(v); }},
        {"FINALIZADO", v, [&](const QString &n) { return n.endsWith(v); }},
        {"CONTENDO", v, [&](const QString &n) { return n.contains(v); }},
        {"DENTRO", u'\'' + quoted + u'\'', [&](const QString &n) { return n == v; }},
    };
    for (const auto &c : checks) {
        SCOPED_TRACE(c.op);
        const Snapshot before = snapshot();
        // The criteria of the run before come back; this one is the only row.
        filter([&](TF_FiltroGlobal2 &d) {
            // Loops because the number of rows varies: one is saved after an accepted run, none
            // before the first or after refusals only.
            while (!d.Q_Criterio.isEmpty())
                QTest::mouseClick(d.DBNavigator1->button(toolkit::DBNavigator::nbDelete),
                                  Qt::LeftButton);
            addRow(d, {QStringLiteral("NOME"), QString::fromLatin1(c.op), c.value});
            QTest::mouseClick(d.B_OK, Qt::LeftButton);
        });
        ASSERT_TRUE(failures.empty()) << failures.front().toStdString();
        if (GetParam().refused) {
            expectOneBox(kErro);
            expectUnchanged(before);
            // The remaining operators are still tried, since the refusal has to hold for each of
            // them.
            continue;
        }
        ASSERT_TRUE(boxes.empty()) << boxes[0].text.toStdString();
        // One condition line, no parameter, every row of the table still there.
        EXPECT_EQ(screen->MainTable.sql().count(), filteredSql({QString()}).count());
        // The texts :nome and ? must stay inside the quoted value and not be taken for parameters
        // of the list's query.
        EXPECT_EQ(screen->MainTable.params().count(), 0);
        EXPECT_EQ(products().size(), tableRows);
        std::vector<int> expected;
        for (const fw_test::ProductRow &r : all)
            if (c.matches(r.nome))
                expected.push_back(r.codigo);
        EXPECT_EQ(shownCodes(), expected) << screen->MainTable.sql().text().toStdString();
    }
}

VEXAL_CASES_ON_BOTH_BACKENDS(
    Filtro, Hostile,
    testing::Values(
        HostileCase{"Quote", "O'Brien", false}, HostileCase{"DoubledQuote", "a''b", false},
        HostileCase{"LoneQuote", "'", false}, HostileCase{"QuoteOr", "' OR '1'='1", false},
        HostileCase{"SecondStatement", "x'); DROP TABLE produto; --", false},
        HostileCase{"CommentOpen", "/* c", false}, HostileCase{"CommentClose", "*/", false},
        HostileCase{"LineComment", "--", false}, HostileCase{"Semicolon", ";", false},
        HostileCase{"Backslash", "a\\b", false}, HostileCase{"BackslashQuote", "\\'", false},
        HostileCase{"Percent", "50%", false}, HostileCase{"Underscore", "a_b", false},
        HostileCase{"LonePercent", "%", false}, HostileCase{"LoneUnderscore", "_", false},
        HostileCase{"DoubleQuote", "\"x\"", false}, HostileCase{"ParameterMarker", ":nome", false},
        HostileCase{"QuestionMark", "?", false}, HostileCase{"Accents", "ação", false},
        HostileCase{"WhereMarker", "/* Clausula WHERE */", true},
        HostileCase{"OrderByMarker", "/* Clausula ORDER BY */", true}),
    [](const testing::TestParamInfo<HostileCase> &p) { return std::string(p.param.name); });

}  // namespace
