// The daily purchase authority screen of the module's code, on a plant file, driven with
// clicks and keys: the company, the list, the editor's rules and the day's figures.

#include "purchase_fixture.h"

#include <toolkit/dbbandedtableview.h>
#include <toolkit/dbcurrencyedit.h>
#include <toolkit/dbdateedit.h>
#include <toolkit/dbedit.h>
#include <toolkit/dblookupcombobox.h>
#include <toolkit/dbtext.h>
#include <toolkit/gridcolumn.h>
#include <toolkit/speedbutton.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTest>

using namespace purchase_test;

namespace {

// Complete texts in UTF-8, compared whole with the warning shown, so a change of wording on the
// screen has to be repeated here.
const char *const previstoZero = "O valor do \"Caixa Previsto\" deve ser maior que zero!";
const char *const disponivelNegativo =
    "O valor do \"Caixa Disponível\" não pode ser menor que zero!";

// Takes cents: 5000050 becomes "50.000,50", -125050 becomes "-1.250,50" and 0 becomes "0,00".
QString brl(long long cents)
{
    // The screen's money format, written out here by hand: dots between thousands, comma, two decimals.
    const bool neg = cents < 0;
    // The sign is set aside first, because the remainder of a negative number is negative and
    // would put a second minus among the decimals.
    long long v = neg ? -cents : cents;
    QString whole = QString::number(v / 100);
    // Works from the right, so a dot already placed never shifts the next position: 1234567 gets
    // one at 4, then one at 1. The test i > 0 keeps a dot from leading a three-digit number.
    for (int i = int(whole.size()) - 3; i > 0; i -= 3)
        whole.insert(i, QLatin1Char('.'));
    return (neg ? QStringLiteral("-") : QString()) + whole + QLatin1Char(',') +
           QStringLiteral("%1").arg(v % 100, 2, 10, QLatin1Char('0'));
}

// This also serves the PurchaseTest cases further down, since Google Test expands parameterised
// tests at start-up, once all of them are registered.
VEXAL_ON_BOTH_BACKENDS(PurchaseTest);

// Company 1 has a plan too, so finding exactly two rows shows that the list is limited to company
// 2. The rows are planted oldest first and expected in reverse.
TEST_P(PurchaseTest, OpensOnTheUsersCompanyWithItsDaysLatestFirst)
{
    addPlan(2, today.addDays(-2), 150000, 1000, 250.5);
    addPlan(2, today.addDays(-1), 1234567.89, 0, 0);
    addPlan(1, today, 5000, 0, 0);
    TF_AlcadaCompraDiaria &s = open();
    EXPECT_EQ(s.windowTitle(), QString::fromUtf8("Alçada Compra Diária"));
    EXPECT_EQ(s.size(), QSize(1246, 615));
    EXPECT_TRUE(s.B_Print->isHidden());
    EXPECT_EQ(s.cbEmpresa->currentText(), QString::fromUtf8(" 02-frigorífico do sul s.a."));
    EXPECT_EQ(s.qryEmpresa.fieldByName("CODIGO_EMPRESA").asInteger(), 2);
    QStringList items;
    for (int i = 0; i < s.cbEmpresa->count(); ++i)
        items << s.cbEmpresa->itemText(i);
    EXPECT_EQ(items,
              QStringList({" 00-<Todas>", QString::fromUtf8(" 01-Frigorífico São Jorge Ltda"),
                           QString::fromUtf8(" 02-frigorífico do sul s.a."),
                           QString::fromUtf8(" 03-Matadouro Três")}));

    const QList<QStringList> rows = gridTexts();
    // An ASSERT, because the lines below index both rows.
    ASSERT_EQ(rows.size(), 2);
    // The first column is skipped, since the database chooses the identifier; a later check only
    // wants it filled in.
    EXPECT_EQ(rows[0].mid(1), QStringList({today.addDays(-1).toString("dd/MM/yyyy"), "1.234.567,89",
                                           "0,00", "0,00", "0,00", "1.234.567,89", "0,00",
                                           "0,00", "1.234.567,89"}));
    // The payable value is 1000 + 250.50, and the available cash is 150000 less that. No orders
    // were planted, so the committed value in the last band is 0, the difference is 0 - 1250.50
    // and the whole 150000 is available there.
    EXPECT_EQ(rows[1].mid(1), QStringList({today.addDays(-2).toString("dd/MM/yyyy"), "150.000,00",
                                           "1.000,00", "250,50", "1.250,50", "148.749,50",
                                           "0,00", "-1.250,50", "150.000,00"}));
    EXPECT_FALSE(rows[0][0].isEmpty());

    toolkit::DBBandedTableView &v = *s.view_CompraDiaria;
    EXPECT_EQ(v.bands(), QStringList({"", "Valor a Pagar", "", "Agora"}));
    QStringList captions;
    QList<int> bands;
    for (toolkit::GridColumn *c : v.columns()) {
        captions << c->caption();
        bands << c->band();
    }
    EXPECT_EQ(captions, QStringList({QString::fromUtf8("Alçada Compra"), "Data", "Caixa Previsto",
                                     "Valor Comprado", "Valor Faturado", "Valor a Pagar",
                                     QString::fromUtf8("Caixa Disponível"), "Comprometido",
                                     QString::fromUtf8("Diferença"),
                                     QString::fromUtf8("Disponível")}));
    // Each number is the band index of the column at the same position in the captions above; band
    // 2 has an empty title.
    EXPECT_EQ(bands, QList<int>({0, 0, 0, 1, 1, 1, 2, 3, 3, 3}));
    QAbstractItemModel *m = v.table()->model();
    EXPECT_NE(m->index(0, 0).data(Qt::BackgroundRole).value<QColor>(),
              m->index(1, 0).data(Qt::BackgroundRole).value<QColor>())
        << "alternating rows";
    EXPECT_EQ(v.table()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

// The combo box shows no choice while the company query stands on code 0. That code is matched
// like any other: company 1 has a plan, yet the list stays empty.
TEST_P(PurchaseTest, ACompanyNotAllowedShowsNoneAndWorksOnTheAllCompaniesRow)
{
    // Removed before the screen opens, so the user's own company is already missing when the
    // choices are loaded.
    execRaw("DELETE FROM vexal__usuario_empresa WHERE codigo_empresa = 2");
    addPlan(1, today, 5000, 0, 0);
    TF_AlcadaCompraDiaria &s = open();
    EXPECT_EQ(s.cbEmpresa->currentIndex(), -1);
    EXPECT_EQ(s.cbEmpresa->currentText(), QString());
    EXPECT_EQ(s.qryEmpresa.fieldByName("CODIGO_EMPRESA").asInteger(), 0);
    EXPECT_EQ(s.MainTable.paramByName("codigo_empresa").value().toDouble(), 0.0);
    EXPECT_TRUE(gridTexts().isEmpty());
    // No company has the code -1, so the check for 0 at the end cannot pass by accident if the
    // editor never ran.
    int company = -1;
    inEditor([&] { click(s.B_Novo); },
             [&](TF_AlcadaCompraDiariaDetalhe &e) {
                 company = s.MainTable.fieldByName("codigo_empresa").asInteger();
                 EXPECT_EQ(e.txtDestino->text(), " 00-<Todas>");
                 click(e.B_Sair);
             });
    EXPECT_EQ(company, 0);
}

// The list still holds the row of company 2 while the combo box stands on 3, which shows that a
// new row takes its company from the current choice and not from the list.
TEST_P(PurchaseTest, AnotherCompanyChosenByKeyIsTakenByANewRowBeforeTheListIsReadAgain)
{
    addPlan(2, today.addDays(-1), 5000, 0, 0);
    TF_AlcadaCompraDiaria &s = open();
    ASSERT_EQ(gridTexts().size(), 1);
    s.cbEmpresa->setFocus();
    // The arrow key changes the choice without opening the drop-down, so the read that follows its
    // closing does not take place.
    QTest::keyClick(s.cbEmpresa, Qt::Key_Down);
    EXPECT_EQ(s.cbEmpresa->currentText(), QString::fromUtf8(" 03-Matadouro Três"));
    EXPECT_EQ(s.qryEmpresa.fieldByName("CODIGO_EMPRESA").asInteger(), 3);
    EXPECT_EQ(gridTexts().size(), 1) << "not read again yet";
    int company = -1;
    inEditor([&] { click(s.B_Novo); },
             [&](TF_AlcadaCompraDiariaDetalhe &e) {
                 company = s.MainTable.fieldByName("codigo_empresa").asInteger();
                 click(e.B_Sair);
             });
    EXPECT_EQ(company, 3);
    // The search button is what brings the list up to date here; company 3 has no plans, so it
    // becomes empty.
    click(s.B_Localiza);
    EXPECT_TRUE(gridTexts().isEmpty());
}

// The user's own company has no plans, so the list starts empty and the two rows can come only
// from choosing company 1.
TEST_P(PurchaseTest, ClosingTheDropDownReadsTheListForTheCompanyChosen)
{
    addPlan(1, today.addDays(-3), 7000, 0, 0);
    addPlan(1, today.addDays(-4), 8000, 0, 0);
    TF_AlcadaCompraDiaria &s = open();
    EXPECT_TRUE(gridTexts().isEmpty());
    s.cbEmpresa->showPopup();
    QAbstractItemView *list = s.cbEmpresa->view();
    ASSERT_TRUE(fw_test::waitFor([&] { return list->isVisible(); }));
    // Row 0 is the entry for all companies, so row 1 is company 1.
    list->setCurrentIndex(list->model()->index(1, 0));
    QTest::keyClick(list, Qt::Key_Return);
    // The read follows the closing of the popup, which happens in the event loop, so the result is
    // waited for.
    ASSERT_TRUE(fw_test::waitFor([&] { return gridTexts().size() == 2; }))
        << "company 1 has two days";
    EXPECT_EQ(s.MainTable.paramByName("codigo_empresa").value().toDouble(), 1.0);
    // Closed without a new choice: read again all the same.
    execRaw("DELETE FROM vexal_pec__alcada_compra_diaria");
    // The rows were deleted behind the screen's back, so the grid can turn empty only if it is
    // read again.
    s.cbEmpresa->showPopup();
    ASSERT_TRUE(fw_test::waitFor([&] { return list->isVisible(); }));
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_TRUE(fw_test::waitFor([&] { return gridTexts().isEmpty(); }));
}

// One day goes through its whole life, and the debts planted on the way show which figures are
// computed afresh and which are kept.
TEST_P(PurchaseTest, ADayIsCreatedWithItsFiguresChangedAndDeleted)
{
    // Two instalments on one day have to be summed: 1250040 + 99960 gives 1350000 cents.
    const long long bought =
        addValuedInstalment(2, today, 12500.40) + addValuedInstalment(2, today, 999.60);
    // The title counts with its open balance, 649975 cents, and the conversion with its
    // destination alone, 300000, which makes 949975. Counting the conversion once per origin would
    // treble its part.
    const long long billed =
        addSettledTitle(2, today, 8000, 1500.25) + addManualConversion(2, today, 3000, 3);
    addValuedInstalment(2, today.addDays(1), 777);  // another day
    addSettledTitle(1, today, 555, 0);              // another company
    TF_AlcadaCompraDiaria &s = open();

    // New: the date is today's and writable, the figures follow Enter in the planned cash.
    QString total, available;
    inEditor([&] { click(s.B_Novo); },
             [&](TF_AlcadaCompraDiariaDetalhe &e) {
                 EXPECT_FALSE(e.cxDatalInicioVigencia->isReadOnly());
                 EXPECT_EQ(QApplication::focusWidget(), e.cxDatalInicioVigencia);
                 EXPECT_EQ(e.cxDatalInicioVigencia->text(), today.toString("dd/MM/yyyy"));
                 // A single decimal is enough: "50000,5" is stored as 5000050 cents.
                 type(e.edtCaixaPrevisto, "50000,5");
                 // Enter hands the typed amount to the record, and the two texts read next are
                 // computed from it.
                 QTest::keyClick(e.edtCaixaPrevisto, Qt::Key_Return);
                 total = e.DBText1->text();
                 available = e.DBText2->text();
                 click(e.B_Grava);
             });
    EXPECT_EQ(total, brl(bought + billed));
    // 5000050 - 1350000 - 949975 leaves 2700075 cents, shown as "27.000,75".
    EXPECT_EQ(available, brl(5000050 - bought - billed));
    std::vector<Plan> stored = plans();
    ASSERT_EQ(stored.size(), 1u);
    // The identifier is copied from the stored row, since it cannot be known beforehand; the other
    // members are real expectations.
    const Plan created{stored[0].id, 2,      today.toString(Qt::ISODate), 5000050,
                       bought,       billed, 5000050 - bought - billed};
    EXPECT_EQ(stored[0], created);
    // Listed again, with the identifier the database gave it.
    QList<QStringList> rows = gridTexts();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0], QString::number(created.id));

    // Changed after more was bought: the stored figures stay, the available cash follows the
    // new planned cash.
    addValuedInstalment(2, today, 4000);
    inEditor([&] { click(s.B_Altera); },
             [&](TF_AlcadaCompraDiariaDetalhe &e) {
                 EXPECT_TRUE(e.cxDatalInicioVigencia->isReadOnly());
                 EXPECT_EQ(QApplication::focusWidget(), e.edtCaixaPrevisto);
                 // A date that cannot be changed is drawn in a colour other than black.
                 EXPECT_NE(e.cxDatalInicioVigencia->palette().color(QPalette::Text),
                           QColor(Qt::black));
                 type(e.edtCaixaPrevisto, "60000");
                 click(e.B_Grava);
             });
    stored = plans();
    ASSERT_EQ(stored.size(), 1u);
    // The instalment of 4000 planted before this edit is left out: 6000000 - 1350000 - 949975
    // gives 3700025 cents.
    EXPECT_EQ(stored[0], (Plan{created.id, 2, created.day, 6000000, bought, billed,
                               6000000 - bought - billed}));

    // It owes something: the delete is refused and nothing is asked.
    boxes.clear();
    click(s.B_Exclui);
    EXPECT_EQ(warnings(),
              QStringList({QString::fromUtf8("Operação não Permitida! Essa data já possui Valor a "
                                             "Pagar e não pode ser excluída!")}));
    // A single box, the warning, means that no confirmation was asked before the refusal.
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(plans().size(), 1u);
}

// The latest day is listed first and is the one the delete button acts on. It owes nothing, while
// the day before it owes one cent, so both sides of the limit are met in turn.
TEST_P(PurchaseTest, ADayOwingExactlyNothingIsDeletedAfterTheQuestion)
{
    addPlan(2, today.addDays(-1), 1000, 0, 0);
    addPlan(2, today.addDays(-2), 1000, 0, 0.01);
    TF_AlcadaCompraDiaria &s = open();
    ASSERT_EQ(gridTexts().size(), 2);
    // One reply is queued and the first question uses it up, so the next click gets Yes.
    answers = {toolkit::mrNo};
    click(s.B_Exclui);
    EXPECT_EQ(plans().size(), 2u) << "answered No";
    click(s.B_Exclui);  // Yes
    ASSERT_EQ(plans().size(), 1u);
    EXPECT_EQ(plans()[0].day, today.addDays(-2).toString(Qt::ISODate));
    ASSERT_EQ(gridTexts().size(), 1);
    // Earlier questions are dropped, so the count below covers this click only; the remaining row
    // is now the current one.
    boxes.clear();
    click(s.B_Exclui);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].type, toolkit::MsgDlgType::Warning) << "a cent owed is above 0";
    EXPECT_EQ(plans().size(), 1u);
}

struct RefusedCase {
    // Becomes part of the test's name, where Google Test accepts only letters, digits and
    // underscores.
    const char *name;
    // As typed by the user, with a decimal comma. An empty text means that the box is left alone.
    const char *planned;
    const char *warning;
};
// Without this, Google Test would print the case as raw bytes.
void PrintTo(const RefusedCase &c, std::ostream *os) { *os << c.name; }

class RefusedSave : public test_backend::OnBackendsWithCases<PurchaseFixture, RefusedCase> {};

// The day already owes 900, so planned cash of zero or less breaks both rules at once. Exactly one
// warning is expected, the one on planned cash, which fixes the order of the two checks.
TEST_P(RefusedSave, WarnsKeepsTheRecordInTheEditorAndStoresNothing)
{
    addValuedInstalment(2, today, 900);
    TF_AlcadaCompraDiaria &s = open();
    QString kept;
    bool stillEditing = false;
    inEditor([&] { click(s.B_Novo); },
             [&](TF_AlcadaCompraDiariaDetalhe &e) {
                 // Skipped for the empty text, so that the default amount is tested and not a box
                 // that was cleared.
                 if (*GetParam().planned)
                     type(e.edtCaixaPrevisto, QString::fromUtf8(GetParam().planned));
                 click(e.B_Grava);
                 // Gives a wrongly accepted save the time to close the editor before its state is
                 // looked at.
                 QTest::qWait(20);
                 // Has to be taken here: after the exit button the editor is hidden and the row is
                 // no longer being inserted.
                 stillEditing = e.isVisible() && s.MainTable.state() == engine::dsInsert;
                 kept = s.MainTable.fieldByName("caixa_previsto").asString();
                 click(e.B_Sair);
             });
    EXPECT_EQ(warnings(), QStringList({QString::fromUtf8(GetParam().warning)}));
    EXPECT_TRUE(stillEditing);
    // The refusal comes from the screen's own rules, so no database error may be recorded beside
    // the warning.
    EXPECT_TRUE(failures.empty());
    EXPECT_TRUE(plans().empty());
    EXPECT_TRUE(gridTexts().isEmpty());
}

// The last case misses by one cent: 899.99 - 900 is -0.01. The others are stopped by the rule on
// planned cash.
VEXAL_CASES_ON_BOTH_BACKENDS(
    Cases, RefusedSave,
    testing::Values(RefusedCase{"DefaultPlannedCashOfZero", "", previstoZero},
                    RefusedCase{"NegativePlannedCash", "-10", previstoZero},
                    RefusedCase{"ZeroCentsTyped", "0,00", previstoZero},
                    RefusedCase{"AvailableCashBelowZero", "899,99", disponivelNegativo}),
    [](const testing::TestParamInfo<RefusedCase> &i) { return std::string(i.param.name); });

// The other side of that limit: 900 - 900 is 0, which is not below zero and must be saved. No
// Enter is pressed, so the save button alone has to take over the typed amount.
TEST_P(PurchaseTest, AvailableCashExactlyZeroIsSaved)
{
    const long long bought = addValuedInstalment(2, today, 900);
    TF_AlcadaCompraDiaria &s = open();
    inEditor([&] { click(s.B_Novo); },
             [&](TF_AlcadaCompraDiariaDetalhe &e) {
                 type(e.edtCaixaPrevisto, "900");
                 click(e.B_Grava);
             });
    ASSERT_EQ(plans().size(), 1u);
    EXPECT_EQ(plans()[0].available, 0);
    EXPECT_EQ(plans()[0].bought, bought);
}

// The figures on display are only a snapshot. The save computes them again, and 1000 - 900 - 150
// is -50, although the editor showed 100,00 a moment before.
TEST_P(PurchaseTest, WhatTheDayOwesGrowingBeforeTheSaveIsRefusedToo)
{
    addValuedInstalment(2, today, 900);
    TF_AlcadaCompraDiaria &s = open();
    QString shown;
    inEditor([&] { click(s.B_Novo); },
             [&](TF_AlcadaCompraDiariaDetalhe &e) {
                 type(e.edtCaixaPrevisto, "1000");
                 QTest::keyClick(e.edtCaixaPrevisto, Qt::Key_Return);
                 shown = e.DBText2->text();
                 // Another buyer's order for the same day arrives meanwhile.
                 addValuedInstalment(2, today, 150);
                 click(e.B_Grava);
                 QTest::qWait(20);
                 EXPECT_TRUE(e.isVisible());
                 click(e.B_Sair);
             });
    // Shows that the plan was within its limit when the amount was entered, so the refusal is due
    // to the later order.
    EXPECT_EQ(shown, "100,00");
    EXPECT_EQ(warnings(), QStringList({QString::fromUtf8(disponivelNegativo)}));
    EXPECT_TRUE(plans().empty());
}

// The screen has no rule of its own against a second plan for a company's day, so the insert
// reaches the database and fails there. The editor has to survive that and save the same row once
// its date is corrected.
TEST_P(PurchaseTest, ASecondPlanForTheSameDayIsRefusedByTheDatabaseAndNothingIsLost)
{
    addPlan(2, today, 1000, 0, 0);
    TF_AlcadaCompraDiaria &s = open();
    const std::vector<Plan> before = plans();
    const long long tomorrow = addValuedInstalment(2, today.addDays(1), 640.10);
    QString typed;
    bool stillOpen = false;
    std::vector<Plan> afterRefusal;
    inEditor([&] { click(s.B_Novo); },
             [&](TF_AlcadaCompraDiariaDetalhe &e) {
                 type(e.edtCaixaPrevisto, "2500");
                 click(e.B_Grava);
                 QTest::qWait(20);
                 stillOpen = e.isVisible();
                 // Read before anything is corrected, so it is the text left in the box by the
                 // refused save.
                 typed = e.edtCaixaPrevisto->text();
                 afterRefusal = plans();
                 // Corrected to another day, the row takes that day's figures and is saved.
                 type(e.cxDatalInicioVigencia, today.addDays(1).toString("dd/MM/yyyy"));
                 // Leaving the date box makes the new day count, so the row takes tomorrow's
                 // figures before it is saved.
                 QTest::keyClick(e.cxDatalInicioVigencia, Qt::Key_Tab);
                 click(e.B_Grava);
             });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(typed, "2500");
    // One failure in all, so the second save went through without another.
    ASSERT_EQ(failures.size(), 1u);
    // The backends word the violation differently; ORA-00001 is Oracle's code for a unique
    // constraint.
    EXPECT_TRUE(failures[0].contains("unique", Qt::CaseInsensitive) ||
                failures[0].contains("ORA-00001"))
        << failures[0].toStdString();
    EXPECT_EQ(afterRefusal, before);
    const std::vector<Plan> after = plans();
    ASSERT_EQ(after.size(), 2u);
    // The rows are ordered by day, so today's earlier plan is at 0 and the new one at 1, with
    // 250000 - 64010 = 185990 cents available.
    EXPECT_EQ(after[1].day, today.addDays(1).toString(Qt::ISODate));
    EXPECT_EQ(after[1].planned, 250000);
    EXPECT_EQ(after[1].bought, tomorrow);
    EXPECT_EQ(after[1].available, 250000 - tomorrow);
}

struct BadInput {
    const char *name;
    // Chooses the box that is typed into, and with it the field and the warning to check: the date
    // when true, the planned cash otherwise.
    bool date;
    const char *text;
};
void PrintTo(const BadInput &c, std::ostream *os) { *os << c.name; }

class BadInputTest : public test_backend::OnBackendsWithCases<PurchaseFixture, BadInput> {};

// The save button is clicked straight after typing, so the bad text has to be caught on that way
// too. The focus must remain in the box, and the field beneath it must keep its former value.
TEST_P(BadInputTest, IsRefusedWhereItWasTypedAndNothingReachesTheDatabase)
{
    TF_AlcadaCompraDiaria &s = open();
    bool focusStayed = false;
    QVariant fieldAfter;
    inEditor([&] { click(s.B_Novo); },
             [&](TF_AlcadaCompraDiariaDetalhe &e) {
                 QWidget *box = GetParam().date ? static_cast<QWidget *>(e.cxDatalInicioVigencia)
                                                : e.edtCaixaPrevisto;
                 type(box, QString::fromUtf8(GetParam().text));
                 click(e.B_Grava);
                 QTest::qWait(30);
                 focusStayed = QApplication::focusWidget() == box && e.isVisible();
                 // Read from the record and not from the box, which still holds the rejected text.
                 fieldAfter =
                     s.MainTable.fieldByName(GetParam().date ? "data" : "caixa_previsto").value();
                 click(e.B_Sair);
             });
    // An ASSERT, as the next line reads the first warning. More than one would mean that the same
    // text was complained about twice.
    ASSERT_EQ(warnings().size(), 1) << warnings().join('\n').toStdString();
    EXPECT_TRUE(warnings()[0].contains(GetParam().date ? "não é uma data válida"
                                                       : "valor aceito"))
        << warnings()[0].toStdString();
    EXPECT_TRUE(focusStayed);
    if (GetParam().date)
        EXPECT_EQ(fieldAfter.toDateTime().date(), today) << "the day as it was";
    else
        EXPECT_EQ(fieldAfter.toDouble(), 0.0) << "the planned cash as it was";
    EXPECT_TRUE(plans().empty());
    EXPECT_TRUE(failures.empty());
}

// "nan" is a case of its own because common C conversions accept it as a number. "31/02/2026" has
// the right form but names no day, and the text with a semicolon has to be refused whole, not cut
// after its leading 1.
VEXAL_CASES_ON_BOTH_BACKENDS(
    Cases, BadInputTest,
    testing::Values(BadInput{"Letters", false, "abc"}, BadInput{"Empty", false, " "},
                    BadInput{"TwoStatements", false,
                             "1; delete from vexal_pec.alcada_compra_diaria"},
                    BadInput{"Huge", false, "99999999999999999999"},
                    BadInput{"NotANumber", false, "nan"}, BadInput{"NoSuchDay", true, "31/02/2026"},
                    BadInput{"DateLetters", true, "amanhã"}),
    [](const testing::TestParamInfo<BadInput> &i) { return std::string(i.param.name); });

// The stored 300 and 200 count, not the later instalment of 999: 700 - 300 - 200 leaves 200.
// Computed from the instalment, the available cash would be below zero and the save refused.
TEST_P(PurchaseTest, EditingAnExistingDayByDoubleClickKeepsItsDayAndComputesFromTheStoredFigures)
{
    addPlan(2, today.addDays(-1), 1000, 300, 200);
    addValuedInstalment(2, today.addDays(-1), 999);  // bought after the plan was made
    TF_AlcadaCompraDiaria &s = open();
    QTableView *t = s.view_CompraDiaria->table();
    // Column 2 is the planned cash. The rectangle is in viewport coordinates, which is why the
    // mouse events below go to the viewport and not to the table.
    const QRect cell = t->visualRect(t->model()->index(0, 2));
    QString available;
    inEditor(
        [&] {
            QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, cell.center());
            // Opens the editor modally, so it has to be the last step of the start function.
            QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, cell.center());
        },
        [&](TF_AlcadaCompraDiariaDetalhe &e) {
            EXPECT_TRUE(e.cxDatalInicioVigencia->isReadOnly());
            // A read-only box alone is not enough: its clear button could still empty the day.
            EXPECT_FALSE(e.cxDatalInicioVigencia->clearButton()->isEnabled());
            type(e.edtCaixaPrevisto, "700");
            QTest::keyClick(e.edtCaixaPrevisto, Qt::Key_Tab);
            available = e.DBText2->text();
            click(e.B_Grava);
        });
    EXPECT_EQ(available, "200,00");
    ASSERT_EQ(plans().size(), 1u);
    EXPECT_EQ(plans()[0].available, 20000);
    EXPECT_EQ(plans()[0].bought, 30000);
}

// Leaving the editor with a changed amount asks nothing and drops the change, in the database as
// well as in the list.
TEST_P(PurchaseTest, SairDiscardsWhatWasTypedAndReadsTheListAgain)
{
    addPlan(2, today.addDays(-1), 1000, 0, 0);
    TF_AlcadaCompraDiaria &s = open();
    inEditor([&] { click(s.B_Altera); },
             [&](TF_AlcadaCompraDiariaDetalhe &e) {
                 type(e.edtCaixaPrevisto, "5000");
                 // Passes the 5000 on to the record, so there is a real change to discard and not
                 // just text in a box.
                 QTest::keyClick(e.edtCaixaPrevisto, Qt::Key_Tab);
                 // Tab has moved the focus on, so Escape goes to whichever control holds it now.
                 QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
             });
    EXPECT_TRUE(boxes.empty()) << "no save question";
    EXPECT_EQ(plans()[0].planned, 100000);
    EXPECT_EQ(gridTexts()[0][2], "1.000,00");
}

// Today owes nothing and tomorrow 321.09, so a total of "321,09" can come only from the newly
// typed day.
TEST_P(PurchaseTest, ChangingTheDateOfANewRowComputesThatDay)
{
    const long long tomorrow = addValuedInstalment(2, today.addDays(1), 321.09);
    TF_AlcadaCompraDiaria &s = open();
    QString total;
    inEditor([&] { click(s.B_Novo); },
             [&](TF_AlcadaCompraDiariaDetalhe &e) {
                 type(e.cxDatalInicioVigencia, today.addDays(1).toString("dd/MM/yyyy"));
                 QTest::keyClick(e.cxDatalInicioVigencia, Qt::Key_Tab);
                 // Read before any planned cash is typed: the change of date alone brings the
                 // total up to date.
                 total = e.DBText1->text();
                 type(e.edtCaixaPrevisto, "1000");
                 click(e.B_Grava);
             });
    EXPECT_EQ(total, brl(tomorrow));
    ASSERT_EQ(plans().size(), 1u);
    EXPECT_EQ(plans()[0].day, today.addDays(1).toString(Qt::ISODate));
    EXPECT_EQ(plans()[0].bought, tomorrow);
}

// Needs neither screen nor database, as the function is static and takes two day numbers. Exactly
// three hours, 0.125 of a day, is still accepted in both directions, and one second more is not.
TEST(ClockCheck, BothBoundsIncludedToTheMillisecond)
{
    const double server =
        engine::toDayNumber(engine::naiveDateTime(QDate(2026, 12, 15), QTime(10, 0, 0)));
    const double hour = 1.0 / 24, second = 1.0 / 86400;
    EXPECT_TRUE(TF_AlcadaCompraDiaria::RelogiosProximos(server, server + 3 * hour));
    EXPECT_TRUE(TF_AlcadaCompraDiaria::RelogiosProximos(server, server - 3 * hour));
    EXPECT_FALSE(TF_AlcadaCompraDiaria::RelogiosProximos(server, server + 3 * hour + second));
    EXPECT_FALSE(TF_AlcadaCompraDiaria::RelogiosProximos(server, server - 3 * hour - second));
}

}  // namespace

namespace {

// The screen lets a missing day through to the database, and the row it rejects must stay pending
// as an insert.
TEST_P(PurchaseTest, ANewRowWithoutADayIsRefusedByTheDatabaseAndStaysInTheEditor)
{
    TF_AlcadaCompraDiaria &s = open();
    bool stillOpen = false;
    inEditor([&] { click(s.B_Novo); },
             [&](TF_AlcadaCompraDiariaDetalhe &e) {
                 e.cxDatalInicioVigencia->setFocus();
                 // Triggers the button's action directly, so the day is emptied without typing.
                 e.cxDatalInicioVigencia->clearButton()->trigger();
                 // Any positive amount will do: it meets the rule on planned cash, so the missing
                 // day is what stops the save.
                 type(e.edtCaixaPrevisto, "100");
                 click(e.B_Grava);
                 QTest::qWait(20);
                 // Back in the editor on the row the database refused, still to be inserted.
                 stillOpen = e.isVisible() && s.MainTable.updateStatus() == engine::usInserted;
                 click(e.B_Sair);
             });
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(failures.size(), 1u) << QStringList(failures.begin(), failures.end()).join(" | ").toStdString();
    // The message has to name the column that was left empty, which tells this refusal from any
    // other.
    EXPECT_TRUE(failures[0].contains("DATA", Qt::CaseInsensitive)) << failures[0].toStdString();
    EXPECT_TRUE(plans().empty());
}

}  // namespace

// ---------------------------------------------------------------------------------------
// A day another buyer wrote while this one had it in the editor: the save must neither
// silently undo the other's change nor refuse one it does not touch.

struct OtherWrite {
    const char *name;
    bool nullFigures;   // the day stored by another client with its figures left empty
    int otherDayShift;  // the other buyer writes this many days before the edited day
    // Assignments placed as they stand in the set clause of the other buyer's update.
    const char *otherSets;
    // Whether this buyer's save has to fail because of that write.
    bool refused;
};
void PrintTo(const OtherWrite &c, std::ostream *os) { *os << c.name; }

class OtherBuyerTest : public test_backend::OnBackendsWithCases<PurchaseFixture, OtherWrite> {};

// The other buyer writes between the moment the editor reads the day and the moment it is saved. A
// refused save must leave the other's row and the typed 700 as they are, and the same edit must
// succeed once the day has been read again.
TEST_P(OtherBuyerTest, ASaveOverTheOthersChangeIsRefusedKeepsTheTypingAndSavesAfterARefresh)
{
    const OtherWrite &c = GetParam();
    const QDate day = today.addDays(-1);
    if (c.nullFigures)
        execRaw(("INSERT INTO vexal_pec__alcada_compra_diaria (codigo_empresa, data) VALUES (2, '" +
                 day.toString(Qt::ISODate).toStdString() + " 00:00:00')")
                    .c_str());
    else
        addPlan(2, day, 1000, 0, 0);
    // An earlier day is present in each case, so the edited one is element 1 of plans().
    addPlan(2, day.addDays(-1), 400, 0, 0);
    TF_AlcadaCompraDiaria &s = open();
    engine::Session otherSession;
    // A connection of its own under another user name, so the write does not pass through the
    // session the screen uses.
    plant::HostConnection other(*plant, otherSession, QStringLiteral("Outro_Comprador"));
    const auto otherWrites = [&] {
        engine::Query q(otherSession);
        q.setDatabaseName(other.alias());
        q.sql().add(QStringLiteral("update vexal_pec.alcada_compra_diaria set %1"
                                   " where codigo_empresa = 2 and data = trunc(:dia)")
                        .arg(QString::fromLatin1(c.otherSets)));
        q.paramByName(QStringLiteral("dia")).setAsDateTime(
            QDateTime(day.addDays(-c.otherDayShift), QTime(0, 0)));
        // Exactly one row has to match; an update that hit nothing would make the accepted cases
        // pass without proving anything.
        EXPECT_EQ(q.execSQL(), 1);
    };
    // Called on the spot, so that the table as the other buyer left it, before this save, can be
    // kept as a constant.
    const std::vector<Plan> otherWrote = [&] {
        std::vector<Plan> p;
        inEditor([&] { click(s.B_Altera); },
                 [&](TF_AlcadaCompraDiariaDetalhe &e) {
                     type(e.edtCaixaPrevisto, QStringLiteral("700"));
                     QTest::keyClick(e.edtCaixaPrevisto, Qt::Key_Return);
                     otherWrites();
                     p = plans();
                     click(e.B_Grava);
                     // An accepted save closes the editor, so the checks below apply only to a
                     // refused one.
                     if (!c.refused)
                         return;
                     EXPECT_TRUE(e.isVisible()) << "the refused save closed the editor";
                     // Enter has already formatted the amount, so it reads "700,00" and not "700".
                     EXPECT_EQ(e.edtCaixaPrevisto->text(), QStringLiteral("700,00"));
                     EXPECT_EQ(plans(), p) << "the other buyer's change is kept";
                     answers.push_back(toolkit::mrNo);
                     click(e.B_Sair);
                 });
        return p;
    }();
    if (!c.refused) {
        // The message is evaluated only when the check fails, so front() is never called on an
        // empty list.
        EXPECT_TRUE(failures.empty()) << failures.front().toStdString();
        EXPECT_EQ(plans()[1].planned, 70000);
        return;
    }
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(failures[0].contains(QLatin1String("changed by another user")))
        << failures[0].toStdString();
    // Checked again after leaving the editor: discarding the edit must not write anything either.
    EXPECT_EQ(plans(), otherWrote);
    // Read again, the day shows the other's change and takes this buyer's.
    inEditor([&] { click(s.B_Altera); },
             [&](TF_AlcadaCompraDiariaDetalhe &e) {
                 type(e.edtCaixaPrevisto, QStringLiteral("700"));
                 QTest::keyClick(e.edtCaixaPrevisto, Qt::Key_Return);
                 click(e.B_Grava);
             });
    // Still the one failure from before, so the second save raised none.
    EXPECT_EQ(failures.size(), 1u);
    const std::vector<Plan> after = plans();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[1].planned, 70000);
    // In the case that sets valor_comprado to 120.5 this is 12050 cents, which the first read of
    // the day could not have held.
    EXPECT_EQ(after[1].bought, otherWrote[1].bought) << "the other's figure, read again";
}

// A conflict depends on values, not on the row having been written: storing 1000 over 1000 passes.
// A figure that this buyer never typed, valor_comprado, still counts. For a day with empty
// figures, null against null must count as unchanged, although in SQL such a comparison is not
// true.
VEXAL_CASES_ON_BOTH_BACKENDS(
    Cases, OtherBuyerTest,
    testing::Values(
        OtherWrite{"PlannedCash", false, 0, "caixa_previsto = 1500", true},
        OtherWrite{"WhatTheDayOwes", false, 0, "valor_comprado = 120.5", true},
        OtherWrite{"SameValueWrittenAgain", false, 0, "caixa_previsto = 1000", false},
        OtherWrite{"AnotherDay", false, 1, "caixa_previsto = 900", false},
        OtherWrite{"DayWithEmptyFigures", true, 1, "caixa_previsto = 900", false},
        OtherWrite{"DayWithEmptyFiguresFilledIn", true, 0, "caixa_previsto = 300", true}),
    [](const testing::TestParamInfo<OtherWrite> &i) { return std::string(i.param.name); });
