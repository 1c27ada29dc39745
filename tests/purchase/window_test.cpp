// The coming days' window, the editor's ceiling mode, warning and reason, and the day's
// history, on a plant of either backend, driven with clicks and keys; printouts read back.

#include "purchase_fixture.h"

#include <U_AlcadaCompraDiariaHistorico.h>
#include <U_AlcadaCompraProximosDias.h>
#include <U_Listagem5.h>

#include <pdf_reader.h>

#include <toolkit/dbbandedtableview.h>
#include <toolkit/dbcurrencyedit.h>
#include <toolkit/dbdateedit.h>
#include <toolkit/dblookupcombobox.h>
#include <toolkit/dbtableview.h>
#include <toolkit/dbtext.h>
#include <toolkit/gridcolumn.h>
#include <toolkit/messages.h>
#include <toolkit/speedbutton.h>
#include <toolkit/translation.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QStackedBarSeries>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace purchase_test;

namespace {

// Writes an amount of whole cents as the text the tables and labels are expected to show. The
// cases keep their amounts in cents, as the fixture's add functions return them, so sums and
// differences such as plan minus owed are exact and are turned into text only for the comparison.
QString brl(long long cents) { return engine::Money::fromCents(cents).format(); }

// Helpers shared by every case here. inWindow, inModal and printFrom follow one pattern: register
// a callback for the modal window, trigger it with a click, then check through a flag that the
// callback really ran. Without that flag, a window that never appeared would let a case pass with
// none of its inner checks made.
class WindowFixture : public PurchaseFixture {
protected:
    // Opens the list screen, clicks its button for the coming days and runs act in the
    // window's loop; the window is closed afterwards.
    void inWindow(const std::function<void(TF_AlcadaCompraProximosDias &)> &act)
    {
        // Reuses the list screen when the case has already opened it, and opens it otherwise, so a
        // case may prepare the list before calling this.
        TF_AlcadaCompraDiaria &s = screen ? *screen : open();
        auto *botao = s.findChild<QPushButton *>(QStringLiteral("B_ProximosDias"));
        ASSERT_NE(botao, nullptr);
        bool ran = false;
        whenModalAbove(nullptr, [&](QWidget *w) {
            ran = true;
            auto *janela = qobject_cast<TF_AlcadaCompraProximosDias *>(w);
            if (!janela) {
                // A window of another type is reported and closed at once. Left open, it would
                // keep its modal loop running and the click below would not return.
                ADD_FAILURE() << "another window: " << w->objectName().toStdString();
                w->close();
                return;
            }
            // Handles the events still pending from the window's opening, so act finds it laid out
            // and filled.
            QApplication::processEvents();
            act(*janela);
            click(janela->B_Sair);
            // The wait is bounded: a window that ignores B_Sair becomes a failure after three
            // seconds instead of a test that hangs.
            if (!fw_test::waitFor([&] { return !w->isVisible(); }, 3000)) {
                ADD_FAILURE() << "the window stayed open";
                janela->setModalResult(0);
            }
        });
        click(botao);
        EXPECT_TRUE(ran) << "the window was not shown";
        // Errors the fixture gathered during the clicks are turned into failures of the case here;
        // cases that don't go through inWindow have to check the list themselves.
        for (const QString &f : failures)
            ADD_FAILURE() << "reached the handler: " << f.toStdString();
    }

    // Runs start and act on the modal window it shows above `below`.
    template <class T>
    void inModal(QWidget *below, const std::function<void()> &start,
                 const std::function<void(T &)> &act)
    {
        // Unlike inWindow, this doesn't press any button to leave: act is expected to close the
        // window itself, usually with B_Sair or B_Grava. The type T is checked by the cast, so act
        // never receives a window of another class.
        bool ran = false;
        whenModalAbove(below, [&](QWidget *w) {
            ran = true;
            QApplication::processEvents();
            if (auto *t = qobject_cast<T *>(w))
                act(*t);
            else
                ADD_FAILURE() << "another window: " << w->objectName().toStdString();
            // The window gets three seconds to disappear after act. One of the wrong type goes
            // through the same wait, then is reported and closed, so start can return.
            if (w->isVisible() && !fw_test::waitFor([&] { return !w->isVisible(); }, 3000)) {
                ADD_FAILURE() << "the window stayed open";
                w->close();
            }
        });
        start();
        EXPECT_TRUE(ran) << "no window was shown";
    }

    // The preview a print button opens, printed to a PDF of the test's folder and closed.
    QString printFrom(QWidget *window, QPushButton *button, const char *name)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        bool seen = false;
        whenModalAbove(window, [&](QWidget *preview) {
            seen = true;
            // The PDF is made from the report of the listing form, not from the preview widget, so
            // this has to happen while the preview is still open and the listing is alive.
            if (F_Listagem5)
                F_Listagem5->QuickRep.printToPdf(path);
            else
                ADD_FAILURE() << "no listing behind the preview";
            preview->close();
        });
        click(button);
        // The preview may come up after the click has returned. Waiting here also keeps path and
        // seen alive for the callback, which holds them by reference.
        EXPECT_TRUE(fw_test::waitFor([&] { return seen; }));
        return path;
    }

    static QList<QStringList> texts(toolkit::DBTableView *v) { return tableTexts(v); }

    // Types a day into a date box as a person does, section by section: the first of the
    // month, the month and the year, then the day, so that no day in between is impossible.
    void typeDate(QDateEdit *e, const QDate &d)
    {
        e->setFocus();
        QApplication::processEvents();
        e->setCurrentSection(QDateTimeEdit::DaySection);
        QTest::keyClick(e, Qt::Key_Home);
        e->setSelectedSection(QDateTimeEdit::DaySection);
        // For 15/02/2024 the keys are 01022024 and then 15. Had the box held 31/01 and the month
        // been typed first, it would have passed through 31/02, which a date box refuses.
        QTest::keyClicks(e, QStringLiteral("01") + d.toString(QStringLiteral("MMyyyy")));
        e->setSelectedSection(QDateTimeEdit::DaySection);
        QTest::keyClicks(e, d.toString(QStringLiteral("dd")));
    }

    // The result comes back as text whatever the column's type, so counts are compared with
    // strings such as "1" or passed through std::stoll.
    std::string scalar(const std::string &sql) { return plant->scalar(sql); }
    std::string iso(const QDate &d) const { return d.toString(Qt::ISODate).toStdString(); }

    // Holds the printed PDFs. The folder is removed together with the fixture, so a case has to
    // read its files before it ends.
    QTemporaryDir dir;
};

// Cases of this class take the backend as their only parameter. The classes further down add a
// table of cases, each entry of which runs on both backends.
class WindowTest : public test_backend::OnBackends<WindowFixture> {};
VEXAL_ON_BOTH_BACKENDS(WindowTest);

// Columns of the window's table.
enum { cEmpresa, cData, cPrevisto, cComprometido, cDisponivel, cPercentual, cSituacao };

// Seeds plans and debts first, then reads the whole table as text. Company 1 has a plan on the
// same day as company 2, so a query that ignored the company would show up in row 1.
TEST_P(WindowTest, ListsEachDayOfTheNext30WithItsPlanWhatItOwesNowAndWhatIsLeft)
{
    const QDate d1 = today.addDays(1), d3 = today.addDays(3), d5 = today.addDays(5);
    addPlan(2, d1, 100000, 0, 0);
    addPlan(2, d3, 10000, 0, 0);
    addPlan(1, d1, 999, 0, 0);  // another company
    // The returned value is what the day owes in cents: 30000 and 20000 add up to 5000000.
    // Expectations are built on it rather than on the amounts passed in.
    const long long owes1 = addValuedInstalment(2, d1, 30000) + addValuedInstalment(2, d1, 20000);
    const long long owes3 = addValuedInstalment(2, d3, 25000);
    const long long owes5 = addValuedInstalment(2, d5, 7000);
    // The range takes in today and ends at today plus 29, which makes 30 days, so this instalment
    // falls on the first day outside it.
    addValuedInstalment(2, today.addDays(30), 5);  // past the range
    inWindow([&](TF_AlcadaCompraProximosDias &w) {
        EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Próximos Dias — Caixa Previsto"));
        EXPECT_EQ(w.cbEmpresa->currentText(), QString::fromUtf8(" 02-frigorífico do sul s.a."));
        EXPECT_EQ(w.cxInicio->date(), today);
        EXPECT_EQ(w.cxFim->date(), today.addDays(29));
        // With a single company chosen, the company column would repeat one name on every row, so
        // it is expected to be hidden.
        EXPECT_FALSE(w.view_DiasEmpresa->visible());
        const QList<QStringList> rows = texts(w.view_Dias);
        ASSERT_EQ(rows.size(), 30);
        for (int i = 0; i < 30; ++i)
            EXPECT_EQ(rows[i][cData], today.addDays(i).toString("dd/MM/yyyy")) << i;
        // mid(cPrevisto) drops company and date. Row 1 is tomorrow: 100000 planned and 50000 owed
        // leave 50000, and 50,0 percent is used.
        EXPECT_EQ(rows[1].mid(cPrevisto), QStringList({brl(10000000), brl(owes1),
                                                       brl(10000000 - owes1), "50,0",
                                                       "Dentro do previsto"}));
        // 25000 owed against a plan of 10000 gives 250,0 percent and a negative remainder of
        // 15000; the remainder is shown below zero, not cut at it.
        EXPECT_EQ(rows[3].mid(cPrevisto),
                  QStringList({brl(1000000), brl(owes3), brl(1000000 - owes3),
                               QString::number(owes3 * 100.0 / 1000000, 'f', 1).replace('.', ','),
                               "Acima do previsto"}));
        // Without a plan there is nothing to compare with, so plan, remainder and percentage stay
        // empty while the debt is still listed. Row 0 owes nothing and shows a formatted zero, not
        // an empty cell.
        EXPECT_EQ(rows[5].mid(cPrevisto), QStringList({"", brl(owes5), "", "", "Sem plano"}));
        EXPECT_EQ(rows[0].mid(cPrevisto), QStringList({"", brl(0), "", "", "Sem plano"}));
    });
}

// Checks the chart's data instead of its pixels: the two bar sets, which divide the days by
// whether they pass their plan, and the points of the plan's line.
TEST_P(WindowTest, ChartsTheDaysWithTheOverPlanOnesInRedAndThePlanAsALineThatBreaksWithoutAPlan)
{
    const QDate d1 = today.addDays(1), d2 = today.addDays(2), d4 = today.addDays(4);
    addPlan(2, d1, 100000, 0, 0);
    addPlan(2, d2, 10000, 0, 0);
    addPlan(2, d4, 50000, 0, 0);
    const long long owes1 = addValuedInstalment(2, d1, 30000);
    const long long owes2 = addValuedInstalment(2, d2, 25000);
    const long long owes3 = addValuedInstalment(2, today.addDays(3), 1234.56);
    inWindow([&](TF_AlcadaCompraProximosDias &w) {
        QChart *chart = w.chtDias->chart();
        ASSERT_NE(chart, nullptr);
        QStackedBarSeries *bars = nullptr;
        QList<QLineSeries *> lines;
        // Series are told apart by type and not by position, since the number of line pieces
        // depends on where days without a plan fall.
        for (QAbstractSeries *s : chart->series()) {
            if (auto *b = qobject_cast<QStackedBarSeries *>(s))
                bars = b;
            if (auto *l = qobject_cast<QLineSeries *>(s))
                lines << l;
        }
        ASSERT_NE(bars, nullptr);
        ASSERT_EQ(bars->count(), 2);
        // The order of the sets matters to the checks below: the first holds the days within their
        // plan, the second those over it, which are drawn in red.
        QBarSet *within = bars->barSets()[0], *over = bars->barSets()[1];
        EXPECT_EQ(within->label(), "Comprometido");
        EXPECT_EQ(over->color(), QColor(204, 0, 0));
        ASSERT_EQ(within->count(), 30);
        // Pairs of cents, within and over, for days 0 to 4. A day's debt goes whole into one set:
        // day 2 owes 25000 against 10000, so the over set gets all 25000, not the excess of 15000.
        // Day 3 has no plan and counts as within.
        const std::vector<std::pair<long long, long long>> expected = {
            {0, 0}, {owes1, 0}, {0, owes2}, {owes3, 0}, {0, 0}};
        for (int i = 0; i < int(expected.size()); ++i) {
            // Bars hold currency units as floating point. Multiplying by 100 and rounding gives
            // exact cents to compare, so 1234.56 becomes 123456.
            EXPECT_EQ(qRound64(within->at(i) * 100), expected[i].first) << i;
            EXPECT_EQ(qRound64(over->at(i) * 100), expected[i].second) << i;
        }
        // Days 1-2 planned, day 3 not, day 4 again: two pieces of the one line.
        ASSERT_EQ(lines.size(), 2);
        // x is the day's position counted from today and y its plan in currency units. The single
        // planned day 4 forms a piece with just one point.
        EXPECT_EQ(lines[0]->points(), QList<QPointF>({{1, 100000}, {2, 10000}}));
        EXPECT_EQ(lines[1]->points(), QList<QPointF>({{4, 50000}}));
    });
}

// One pair of dates for the window's range, given as offsets so that the cases don't depend on the
// day they run.
struct Range {
    const char *name;
    int firstOffset, lastOffset;  // from today
    const char *refusal;          // none: accepted
};

// GoogleTest finds this overload by argument type and prints the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const Range &r, std::ostream *os) { *os << r.name; }

class WindowRangeTest : public test_backend::OnBackendsWithCases<WindowFixture, Range> {};

TEST_P(WindowRangeTest, ARangeReversedOrOverAYearIsRefusedAndTheTableStays)
{
    const Range r = GetParam();
    inWindow([&](TF_AlcadaCompraProximosDias &w) {
        // The size is taken before any date is touched, so a refused range can be shown to have
        // left the table's number of rows as it was.
        const qsizetype before = texts(w.view_Dias).size();
        typeDate(w.cxFim, today.addDays(r.lastOffset));
        typeDate(w.cxInicio, today.addDays(r.firstOffset));
        // Confirms that the typing produced the intended dates, including a reversed pair, before
        // anything is concluded about how the range is treated.
        ASSERT_EQ(w.cxInicio->date(), today.addDays(r.firstOffset));
        ASSERT_EQ(w.cxFim->date(), today.addDays(r.lastOffset));
        // Message boxes seen so far are forgotten, so warnings() below reports only what the click
        // on B_Atualiza brings up.
        boxes.clear();
        click(w.B_Atualiza);
        const QList<QStringList> rows = texts(w.view_Dias);
        if (r.refusal) {
            EXPECT_EQ(warnings(), QStringList({QString::fromUtf8(r.refusal)}));
            EXPECT_EQ(rows.size(), before);
        } else {
            EXPECT_TRUE(warnings().isEmpty()) << warnings().join('|').toStdString();
            // Both ends count: offsets 0 and 365 make 366 rows, and 7 and 7 make a single row.
            ASSERT_EQ(rows.size(), r.lastOffset - r.firstOffset + 1);
            EXPECT_EQ(rows.first()[cData], today.addDays(r.firstOffset).toString("dd/MM/yyyy"));
            EXPECT_EQ(rows.last()[cData], today.addDays(r.lastOffset).toString("dd/MM/yyyy"));
        }
    });
}

// The limit is tested from both sides. Offsets 0 to 365 are exactly 366 days and pass, while 0 to
// 366 are 367 days and are refused. The past is allowed: -40 to -10 lists 31 days.
const Range ranges[] = {
    {"Reversed", 5, 4, "A data final é anterior à data inicial."},
    {"OverAYear", 0, 366, "O período pode ter no máximo 366 dias."},
    {"AYear", 0, 365, nullptr},
    {"OneDay", 7, 7, nullptr},
    {"Past", -40, -10, nullptr},
};

VEXAL_CASES_ON_BOTH_BACKENDS(Cases, WindowRangeTest, testing::ValuesIn(ranges),
                             [](const testing::TestParamInfo<Range> &i) { return i.param.name; });

// Company 1 has only a plan and company 3 only a debt, so each block of rows can be recognised by
// a different column.
TEST_P(WindowTest, AllCompaniesListEachAllowedCompanysDays)
{
    addPlan(1, today.addDays(2), 5000, 0, 0);
    const long long owes = addValuedInstalment(3, today.addDays(2), 800);
    inWindow([&](TF_AlcadaCompraProximosDias &w) {
        w.cbEmpresa->setFocus();
        // Home moves the combo to its first entry, which stands for all companies. The table is
        // not expected to change until B_Atualiza is clicked.
        QTest::keyClick(w.cbEmpresa, Qt::Key_Home);
        ASSERT_EQ(w.cbEmpresa->currentText(), " 00-<Todas>");
        click(w.B_Atualiza);
        EXPECT_TRUE(w.view_DiasEmpresa->visible());
        const QList<QStringList> rows = texts(w.view_Dias);
        // The rows come in blocks of 30 per company, in order of company. The day two days from
        // now is therefore row 2 for company 1 and row 2 * 30 + 2 = 62 for company 3.
        ASSERT_EQ(rows.size(), 3 * 30);
        EXPECT_EQ(rows[2][cEmpresa], QString::fromUtf8(" 01-Frigorífico São Jorge Ltda"));
        EXPECT_EQ(rows[2][cPrevisto], brl(500000));
        EXPECT_EQ(rows[30][cEmpresa], QString::fromUtf8(" 02-frigorífico do sul s.a."));
        EXPECT_EQ(rows[62][cEmpresa], QString::fromUtf8(" 03-Matadouro Três"));
        EXPECT_EQ(rows[62][cComprometido], brl(owes));
        EXPECT_EQ(rows[62][cSituacao], "Sem plano");
    });
}

// Both double clicks happen in one opening of the window, so the second part also shows that the
// table is still usable after an editor was opened and left.
TEST_P(WindowTest, DoubleClickOpensAPlannedDayInTheEditorAndADayWithoutOneAsANewPlan)
{
    const QDate d1 = today.addDays(1), d2 = today.addDays(2);
    addPlan(2, d1, 100000, 0, 0);
    const long long owes2 = addValuedInstalment(2, d2, 3000);
    inWindow([&](TF_AlcadaCompraProximosDias &w) {
        QTableView *t = w.view_Dias->table();
        // visualRect gives viewport coordinates, so the events go to the viewport and not to the
        // table. The single click comes first, as with a real mouse, and makes the row current
        // before the double click acts on it.
        auto dblClick = [&](int row) {
            const QRect r = t->visualRect(t->model()->index(row, cData));
            QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, r.center());
            QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, r.center());
        };
        inModal<TF_AlcadaCompraDiariaDetalhe>(
            &w, [&] { dblClick(1); },
            [&](TF_AlcadaCompraDiariaDetalhe &e) {
                EXPECT_EQ(e.cxDatalInicioVigencia->text(), d1.toString("dd/MM/yyyy"));
                // A planned day opens for change with its date locked. The day without a plan,
                // further down, opens as a new plan whose date is already filled in but can still
                // be edited.
                EXPECT_TRUE(e.cxDatalInicioVigencia->isReadOnly());
                EXPECT_EQ(e.DBText2->text(), brl(10000000));
                click(e.B_Sair);
            });
        inModal<TF_AlcadaCompraDiariaDetalhe>(
            &w, [&] { dblClick(2); },
            [&](TF_AlcadaCompraDiariaDetalhe &e) {
                EXPECT_EQ(e.cxDatalInicioVigencia->text(), d2.toString("dd/MM/yyyy"));
                EXPECT_FALSE(e.cxDatalInicioVigencia->isReadOnly());
                EXPECT_EQ(e.DBText1->text(), brl(owes2));
                type(e.edtCaixaPrevisto, "8000");
                click(e.B_Grava);
            });
        // B_Atualiza is not clicked here: the window has to show the saved plan by itself. 3000
        // owed of 8000 planned is 37,5 percent.
        const QList<QStringList> rows = texts(w.view_Dias);
        ASSERT_EQ(rows.size(), 30);
        EXPECT_EQ(rows[2].mid(cPrevisto),
                  QStringList({brl(800000), brl(owes2), brl(800000 - owes2), "37,5",
                               "Dentro do previsto"}));
    });
    // Read from the database after the window is closed, to show that the plan was stored and not
    // just displayed. The first entry is the plan added at the start.
    const std::vector<Plan> stored = plans();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1].day, d2.toString(Qt::ISODate));
    EXPECT_EQ(stored[1].planned, 800000);
}

// Covers the other way in, without a list screen behind the window: it is not modal, so inWindow
// can't be used and the case waits, clicks and closes by itself.
TEST_P(WindowTest, FreeStandingFromTheMenuOpensADayInTheListsEditorWhichItOpensFirst)
{
    const QDate d1 = today.addDays(1);
    addPlan(2, d1, 4321, 0, 0);
    AbreProximosDias(*app, nullptr, false);
    // A QPointer becomes null if the window is destroyed, so the checks below can't read through a
    // dangling pointer.
    QPointer<TF_AlcadaCompraProximosDias> w = F_AlcadaCompraProximosDias.data();
    ASSERT_FALSE(w.isNull());
    // A window that isn't modal returns control at once, so the case waits until it is on screen;
    // the rows have no usable positions to click before that.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.data()));
    EXPECT_FALSE(w->isModal());
    // From the menu again: the window on view, not a second one.
    AbreProximosDias(*app, nullptr, false);
    EXPECT_EQ(F_AlcadaCompraProximosDias.data(), w.data());
    QTableView *t = w->view_Dias->table();
    const QRect r = t->visualRect(t->model()->index(1, cData));
    // An index outside the model gives an invalid rectangle. Stopping here avoids clicking at a
    // meaningless point and then blaming the editor.
    ASSERT_TRUE(r.isValid()) << "no second day in the table";
    // No window below is named, because the editor belongs to the list screen, which is itself
    // opened only by this double click.
    inModal<TF_AlcadaCompraDiariaDetalhe>(
        nullptr,
        [&] {
            QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, r.center());
            QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, r.center());
        },
        [&](TF_AlcadaCompraDiariaDetalhe &e) {
            EXPECT_EQ(e.cxDatalInicioVigencia->text(), d1.toString("dd/MM/yyyy"));
            EXPECT_EQ(e.DBText2->text(), brl(432100));
            click(e.B_Sair);
        });
    // The list has to remain on view after its editor was left, although nobody opened it
    // directly.
    ASSERT_FALSE(F_AlcadaCompraDiaria.isNull());
    EXPECT_TRUE(F_AlcadaCompraDiaria->isVisible()) << "the list the editor belongs to";
    for (const QString &f : failures)
        ADD_FAILURE() << "reached the handler: " << f.toStdString();
    w->close();
}

// The plan is exceeded on purpose, so the printout has to carry a negative remainder and a
// percentage over 100: 120000 of 100000 is 120,0.
TEST_P(WindowTest, PrintsTheTableThroughTheListing)
{
    const QDate d1 = today.addDays(1);
    addPlan(2, d1, 100000, 0, 0);
    const long long owes = addValuedInstalment(2, d1, 120000);
    inWindow([&](TF_AlcadaCompraProximosDias &w) {
        const QString file = printFrom(&w, w.B_Imprime, "proximos.pdf");
        const QString text = pdf::text(file);
        QString missing;
        // The strings are looked for in this sequence: title, column headings, today's row without
        // a plan, tomorrow's row and the last day. The order proves more than their presence,
        // since a date or "Sem plano" could stand in other places too.
        EXPECT_TRUE(pdf::inOrder(
            text,
            {QString::fromUtf8("Listagem Próximos Dias — Caixa Previsto"), "Data",
             "Caixa Previsto", "Comprometido Agora", QString::fromUtf8("Caixa Disponível"),
             "% Usado", QString::fromUtf8("Situação"), today.toString("dd/MM/yyyy"), "Sem plano",
             d1.toString("dd/MM/yyyy"), brl(10000000), brl(owes), brl(10000000 - owes), "120,0",
             "Acima do previsto", today.addDays(29).toString("dd/MM/yyyy")},
            &missing))
            << missing.toStdString() << "\n"
            << text.toStdString();
        // The window's cursor is back on the first day after the print.
        EXPECT_EQ(w.qryDias.fieldByName("DATA").asDateTime().date(), today);
    });
}

// --- The editor -------------------------------------------------------------------------

struct Mode {
    const char *name;
    const char *stored;  // none: the company has no row
    const char *shown;
};

void PrintTo(const Mode &m, std::ostream *os) { *os << m.name; }

class EditorModeTest : public test_backend::OnBackendsWithCases<WindowFixture, Mode> {};

// The mode is read from the company's own row, and a company without one has to behave as if the
// ceiling were switched off.
TEST_P(EditorModeTest, ShowsTheCompanysCeilingMode)
{
    const Mode m = GetParam();
    if (m.stored)
        execRaw((std::string("INSERT INTO vexal_pec__alcada_teto_empresa (codigo_empresa, modo) "
                             "VALUES (2, '") +
                 m.stored + "')")
                    .c_str());
    // Company 1 gets the strictest mode, so a lookup that didn't filter by company would show
    // "bloqueio" in cases that expect something else.
    execRaw("INSERT INTO vexal_pec__alcada_teto_empresa (codigo_empresa, modo) VALUES (1, "
            "'BLOQUEIO')");  // another company's
    TF_AlcadaCompraDiaria &s = open();
    inEditor([&] { click(s.B_Novo); },
             [&](TF_AlcadaCompraDiariaDetalhe &e) {
                 EXPECT_EQ(e.lblModoTeto->text(),
                           QString::fromUtf8("Teto de caixa da empresa: ") + m.shown);
                 click(e.B_Sair);
             });
}

// The first two entries expect the same label from different data: no row at all, and a row that
// says so explicitly.
const Mode modes[] = {
    {"NoRow", nullptr, "desligado"},
    {"Off", "DESLIGADO", "desligado"},
    {"Warn", "AVISO", "aviso"},
    {"Block", "BLOQUEIO", "bloqueio"},
};

VEXAL_CASES_ON_BOTH_BACKENDS(Cases, EditorModeTest, testing::ValuesIn(modes),
                             [](const testing::TestParamInfo<Mode> &i) { return i.param.name; });

// The warning follows the text of the box at each key, before anything is saved, so the checks
// alternate between typing and reading the label.
TEST_P(WindowTest, EditorWarnsWhileThePlanTypedIsBelowWhatTheDayOwes)
{
    // The debt comes from two kinds of entries, an instalment and a settled title, so the editor's
    // comparison has to count both.
    const long long owes = addValuedInstalment(2, today, 500) + addSettledTitle(2, today, 300, 100);
    TF_AlcadaCompraDiaria &s = open();
    inEditor([&] { click(s.B_Novo); },
             [&](TF_AlcadaCompraDiariaDetalhe &e) {
                 // A new plan starts at zero, below what the day owes.
                 EXPECT_TRUE(e.lblAvisoTeto->isVisible());
                 const QString aviso = QString::fromUtf8(
                                           "Caixa previsto abaixo do já comprometido no dia (%1).")
                                           .arg(brl(owes));
                 // Key by key: "7" is below, "7000" is not.
                 e.edtCaixaPrevisto->setFocus();
                 // Selecting everything first makes the 7 replace the initial amount instead of
                 // being added to it; the three zeros then extend it to 7000.
                 QTest::keyClick(e.edtCaixaPrevisto, Qt::Key_A, Qt::ControlModifier);
                 QTest::keyClick(e.edtCaixaPrevisto, Qt::Key_7);
                 EXPECT_TRUE(e.lblAvisoTeto->isVisible());
                 EXPECT_EQ(e.lblAvisoTeto->text(), aviso);
                 QTest::keyClicks(e.edtCaixaPrevisto, "000");
                 EXPECT_TRUE(e.lblAvisoTeto->isHidden());
                 // Exactly what the day owes is not below it; a cent less is.
                 type(e.edtCaixaPrevisto, brl(owes));
                 EXPECT_TRUE(e.lblAvisoTeto->isHidden());
                 type(e.edtCaixaPrevisto, brl(owes - 1));
                 EXPECT_TRUE(e.lblAvisoTeto->isVisible());
                 // Text that is no amount says nothing of the ceiling (the box refuses it).
                 type(e.edtCaixaPrevisto, "abc");
                 EXPECT_TRUE(e.lblAvisoTeto->isHidden());
                 click(e.B_Sair);
             });
}

// The reason typed is piece repeated repeat times, which keeps long inputs short in the table;
// stored tells whether saving has to succeed.
struct Reason {
    const char *name;
    int repeat;
    const char *piece;
    bool stored;
};

void PrintTo(const Reason &r, std::ostream *os) { *os << r.name; }

class EditorReasonTest : public test_backend::OnBackendsWithCases<WindowFixture, Reason> {};

// Each case goes through the same steps up to saving and then splits: an accepted reason must come
// back from the history unchanged, a refused one must leave neither plan nor history row.
TEST_P(EditorReasonTest, AReasonTooLongIsRefusedWithAMessageAndNothingIsStored)
{
    const Reason r = GetParam();
    const QString motivo = QString::fromUtf8(r.piece).repeated(r.repeat);
    TF_AlcadaCompraDiaria &s = open();
    inEditor([&] { click(s.B_Novo); },
             [&](TF_AlcadaCompraDiariaDetalhe &e) {
                 type(e.edtCaixaPrevisto, "1000");
                 e.edtMotivo->setFocus();
                 // A real key goes in first to show that the box accepts typing. The text is then
                 // selected, so the insertion replaces it and the x isn't counted in the length.
                 QTest::keyClicks(e.edtMotivo, QStringLiteral("x"));
                 e.edtMotivo->selectAll();
                 e.edtMotivo->insert(motivo);  // as pasted
                 click(e.B_Grava);
                 // A refusal keeps the editor open with what was typed, so the case has to leave
                 // it itself. After a successful save B_Grava has already closed it.
                 if (!r.stored) {
                     EXPECT_TRUE(e.isVisible());
                     click(e.B_Sair);
                 }
             });
    // Counted before the extra plan and the deletion below, so it reflects this save alone.
    const long long historyRows = std::stoll(scalar("SELECT count(*) FROM vexal_pec__alcada_historico"));
    if (r.stored) {
        EXPECT_TRUE(warnings().isEmpty()) << warnings().join('|').toStdString();
        ASSERT_EQ(plans().size(), 1u);
        EXPECT_EQ(historyRows, 1);
        EXPECT_EQ(QString::fromStdString(scalar("SELECT motivo FROM vexal_pec__alcada_historico")),
                  motivo);
    } else {
        // The message counts characters as Unicode code points, not bytes: 201 times "ã" is
        // reported as 201. For 100000 characters the box has already cut the text to the line
        // edit's default maximum, so that number is expected instead.
        EXPECT_EQ(warnings(),
                  QStringList({QString::fromUtf8("O motivo pode ter no máximo 200 caracteres "
                                                 "(digitados: %1).")
                                   .arg(std::min<qsizetype>(motivo.toUcs4().size(),
                                                            QLineEdit().maxLength()))}));
        EXPECT_TRUE(plans().empty());
        EXPECT_EQ(historyRows, 0);
    }
    // A refused reason is not lent to the screen's next write: deleting another day.
    addPlan(2, today.addDays(9), 10, 0, 0);
    // The plan was added directly to the database, so the list is read again and placed on that
    // day before B_Exclui acts on it.
    s.RelerMantendoDia(today.addDays(9));
    answers = {toolkit::mrYes};
    click(s.B_Exclui);
    EXPECT_EQ(scalar("SELECT count(*) FROM vexal_pec__alcada_historico WHERE operacao = 'D'"), "1");
    // The deletion must add no reason of its own: the total stays at 1 when the first save stored
    // one and at 0 when it was refused. One more would mean that the old reason was carried over.
    EXPECT_EQ(scalar("SELECT count(*) FROM vexal_pec__alcada_historico WHERE motivo IS NOT NULL"),
              r.stored ? "1" : "0");
}

// 200 is accepted and 201 refused, each with plain and accented letters. "ç" takes two bytes in
// UTF-8, so 200 of them are 400 bytes and still fit: the limit is in characters. The entry with
// quotes has to be stored as plain text and not run as SQL.
const Reason reasons[] = {
    {"AtTheLimit", 200, "x", true},
    {"AccentedAtTheLimit", 200, "ç", true},
    {"QuotesAndAStatement", 1, "'); DELETE FROM vexal_pec.alcada_compra_diaria; --", true},
    {"OneOver", 201, "x", false},
    {"AccentedOneOver", 201, "ã", false},
    {"Huge", 100000, "y", false},  // the box keeps what a line edit holds
};

VEXAL_CASES_ON_BOTH_BACKENDS(Cases, EditorReasonTest, testing::ValuesIn(reasons),
                             [](const testing::TestParamInfo<Reason> &i) { return i.param.name; });

// Makes an inclusion and two changes through the editor, then compares the history window row by
// row and its printout by order.
TEST_P(WindowTest, HistoryListsTheDaysChangesWithTheirReasonsAndPrintsThem)
{
    const long long owes = addValuedInstalment(2, today, 400);
    TF_AlcadaCompraDiaria &s = open();
    inEditor([&] { click(s.B_Novo); },
             [&](TF_AlcadaCompraDiariaDetalhe &e) {
                 type(e.edtCaixaPrevisto, "1000");
                 type(e.edtMotivo, "plano inicial");
                 click(e.B_Grava);
             });
    inEditor([&] { click(s.B_Altera); },
             [&](TF_AlcadaCompraDiariaDetalhe &e) {
                 // The reason of the earlier save must not be offered again, or a later change
                 // could be recorded with an explanation that isn't its own.
                 EXPECT_TRUE(e.edtMotivo->text().isEmpty());
                 type(e.edtCaixaPrevisto, "800");
                 type(e.edtMotivo, QString::fromUtf8("leilão adiado"));
                 click(e.B_Grava);
             });
    // A change without a reason records none.
    inEditor([&] { click(s.B_Altera); },
             [&](TF_AlcadaCompraDiariaDetalhe &e) {
                 type(e.edtCaixaPrevisto, "900");
                 click(e.B_Grava);
             });
    addPlan(2, today.addDays(1), 5, 0, 0);  // another day's
    // Declared out here because the path is produced inside two nested callbacks and used after
    // both windows have closed.
    QString file;
    inEditor([&] { click(s.B_Altera); },
             [&](TF_AlcadaCompraDiariaDetalhe &e) {
                 inModal<TF_AlcadaCompraDiariaHistorico>(
                     &e, [&] { click(e.B_Historico); },
                     [&](TF_AlcadaCompraDiariaHistorico &h) {
                         EXPECT_EQ(h.windowTitle(), QString::fromUtf8("Histórico do Caixa Previsto"));
                         // The heading repeats the editor's own description of the record, which
                         // ties the window to the day it was opened from.
                         EXPECT_EQ(h.lblDia->text(), e.DescricaoRegistro());
                         const QList<QStringList> rows = texts(h.view_Historico);
                         ASSERT_EQ(rows.size(), 3);
                         // After the user and the operation come three pairs of before and after,
                         // for plan, debt and remainder, and then the reason. With 400 owed, the
                         // remainder goes from empty to 600, from 600 to 400 and from 400 to 500.
                         // An inclusion has no earlier values, so its three "before" cells are
                         // empty.
                         const QStringList expected[] = {
                             {"COMPRADOR", QString::fromUtf8("Inclusão"), "", brl(100000), "",
                              brl(owes), "", brl(100000 - owes), "plano inicial"},
                             {"COMPRADOR", QString::fromUtf8("Alteração"), brl(100000), brl(80000),
                              brl(owes), brl(owes), brl(100000 - owes), brl(80000 - owes),
                              QString::fromUtf8("leilão adiado")},
                             {"COMPRADOR", QString::fromUtf8("Alteração"), brl(80000), brl(90000),
                              brl(owes), brl(owes), brl(80000 - owes), brl(90000 - owes), ""},
                         };
                         for (int i = 0; i < 3; ++i) {
                             EXPECT_EQ(rows[i].mid(1), expected[i]) << i;
                             // The time of day can't be predicted, so only the date at the start
                             // of the first column is checked; the comparison above skips that
                             // column.
                             EXPECT_TRUE(rows[i][0].startsWith(today.toString("dd/MM/yyyy ")))
                                 << rows[i][0].toStdString();
                         }
                         file = printFrom(&h, h.B_Imprime, "historico.pdf");
                         click(h.B_Sair);
                     });
                 click(e.B_Sair);
             });
    const QString text = pdf::text(file);
    QString missing;
    EXPECT_TRUE(pdf::inOrder(text,
                             {QString::fromUtf8("Listagem Histórico do Caixa Previsto"),
                              "Data/Hora", QString::fromUtf8("Usuário"), "Motivo",
                              QString::fromUtf8("Inclusão"), "plano inicial",
                              QString::fromUtf8("Alteração"), QString::fromUtf8("leilão adiado"),
                              brl(90000 - owes)},
                             &missing))
        << missing.toStdString() << "\n"
        << text.toStdString();
}

// The language changes while the window is open, so title, column caption and cell contents all
// have to be renewed without opening it again.
TEST_P(WindowTest, TextsFollowTheLanguage)
{
    addPlan(2, today.addDays(1), 100, 0, 0);
    inWindow([&](TF_AlcadaCompraProximosDias &w) {
        // Portuguese comes last: it checks the way back from a translation and leaves the first
        // language active at the end.
        const std::tuple<int, const char *, const char *, const char *> cases[] = {
            {2, "Próximos Días — Caja Prevista", "Comprometido Ahora", "Sin plan"},
            {3, "Coming Days — Planned Cash", "Committed Now", "No plan"},
            {1, "Próximos Dias — Caixa Previsto", "Comprometido Agora", "Sem plano"},
        };
        for (const auto &[language, title, column, none] : cases) {
            dm->siLangDispatcher_Main->setActiveLanguage(language);
            EXPECT_EQ(w.windowTitle(), QString::fromUtf8(title));
            EXPECT_EQ(w.view_DiasComprometido->caption(), QString::fromUtf8(column));
            // Only tomorrow has a plan, so row 0, today, shows the text for a day without one. The
            // situation is a translated text as well, not a value fixed when the rows were read.
            EXPECT_EQ(texts(w.view_Dias)[0][cSituacao], QString::fromUtf8(none));
        }
    });
}

// The editor's own labels in each language, also when the language changes while it is open.
TEST_P(WindowTest, EditorTextsFollowTheLanguage)
{
    struct Language {
        int number;
        const char *title, *company, *day, *planned, *payable, *available, *reason, *history,
            *dayName;
    };
    const Language languages[] = {
        {2, "Detalles del Límite Diario de Compra", "Empresa", "Fecha", "Caja Prevista",
         "Total a Pagar", "Caja Disponible", "Motivo", "&Historial", "Día %1"},
        {3, "Daily Purchase Limit Details", "Company", "Date", "Planned Cash", "Total Payable",
         "Available Cash", "Reason", "&History", "Day %1"},
        {1, "Detalhes Alçada Compra Diária", "Empresa", "Data", "Caixa Previsto", "Total a Pagar",
         "Caixa Disponível", "Motivo", "&Histórico", "Dia %1"},
    };
    addPlan(2, today, 100, 0, 0);
    // Shared by both rounds below, so an editor opened in a language and one switched to it while
    // open are held to the same texts.
    auto check = [&](TF_AlcadaCompraDiariaDetalhe &e, const Language &l) {
        // The label texts are copied when this array is built, so it has to be filled anew at each
        // call, after the language has changed.
        const std::pair<QString, const char *> shown[] = {
            {e.windowTitle(), l.title},
            {e.lblTitEmpresa->text(), l.company},
            {e.lblInicioVigencia->text(), l.day},
            {e.lblLimitePesoGeral->text(), l.planned},
            {e.Label1->text(), l.payable},
            {e.Label2->text(), l.available},
            {e.lblMotivo->text(), l.reason},
            {e.B_Historico->text(), l.history},
        };
        for (const auto &[text, expected] : shown)
            EXPECT_EQ(text, QString::fromUtf8(expected)) << "language " << l.number;
        EXPECT_TRUE(e.DescricaoRegistro().startsWith(
            QString::fromUtf8(l.dayName).arg(today.toString("dd/MM/yyyy"))))
            << e.DescricaoRegistro().toStdString();
    };
    TF_AlcadaCompraDiaria &s = open();
    // First round: the language is set before the editor opens, which tests the texts given to a
    // newly opened form.
    for (const Language &l : languages) {
        dm->siLangDispatcher_Main->setActiveLanguage(l.number);
        inEditor([&] { click(s.B_Altera); },
                 [&](TF_AlcadaCompraDiariaDetalhe &e) {
                     check(e, l);
                     click(e.B_Sair);
                 });
    }
    // Second round: a single editor stays open through all the languages, which tests the renewal
    // of texts already on view.
    inEditor([&] { click(s.B_Altera); },
             [&](TF_AlcadaCompraDiariaDetalhe &e) {
                 for (const Language &l : languages) {
                     dm->siLangDispatcher_Main->setActiveLanguage(l.number);
                     check(e, l);
                 }
                 click(e.B_Sair);
             });
}

// --- Attacked as a hostile user would ----------------------------------------------------

// Text typed or pasted into the range's date boxes: what a date box cannot hold never reaches
// the statement; the days at the ends of what the box holds are read like any other.
struct TypedRange {
    const char *name;
    const char *first, *last;  // typed; "=dd/MM/yyyy" sets the box to that day as typed digits
    int rows;                  // -1: the range's refusal
};

void PrintTo(const TypedRange &r, std::ostream *os) { *os << r.name; }

class WindowTypedRangeTest : public test_backend::OnBackendsWithCases<WindowFixture, TypedRange> {};

// Letters, brackets and endless digits go through the keyboard into both boxes. The boxes must end
// with a valid date, and the listing that follows must match it without any error.
TEST_P(WindowTypedRangeTest, WhatTheBoxesCannotHoldNeverReachesTheStatement)
{
    const TypedRange r = GetParam();
    inWindow([&](TF_AlcadaCompraProximosDias &w) {
        // Kept for comparison: text that isn't a date has to leave each box on the day it showed
        // before.
        const QDate before[] = {w.cxInicio->date(), w.cxFim->date()};
        QDateEdit *boxes[] = {w.cxInicio, w.cxFim};
        const char *typed[] = {r.first, r.last};
        for (int i : {1, 0}) {
            const QString t = QString::fromLatin1(typed[i]);
            if (t.startsWith('='))
                typeDate(boxes[i], QDate::fromString(t.mid(1), QStringLiteral("dd/MM/yyyy")));
            else {
                boxes[i]->setFocus();
                boxes[i]->selectAll();
                QTest::keyClicks(boxes[i], t);
                // Leaving the box with Tab makes it settle its contents, so the date read below is
                // the one the window will use and not a half-typed state.
                QTest::keyClick(boxes[i], Qt::Key_Tab);
            }
            EXPECT_TRUE(boxes[i]->date().isValid());
            if (!t.startsWith('=')) {
                EXPECT_EQ(boxes[i]->date(), before[i]) << "a box took " << typed[i];
            }
        }
        // this-> is needed because the local array of date boxes hides the fixture's list of
        // message boxes, which is the one to be emptied.
        this->boxes.clear();
        click(w.B_Atualiza);
        EXPECT_TRUE(failures.empty()) << (failures.empty() ? "" : failures.front().toStdString());
        if (r.rows < 0) {
            EXPECT_EQ(warnings().size(), 1);
        } else {
            EXPECT_TRUE(warnings().isEmpty()) << warnings().join('|').toStdString();
            EXPECT_EQ(texts(w.view_Dias).size(), r.rows);
        }
    });
}

// Unusable text leaves the initial range of 30 days. The two ends of what the box holds are read
// as ordinary weeks: 25 to 31 December is 7 rows. Both ends together far exceed 366 days and are
// refused.
const TypedRange typedRanges[] = {
    {"Huge", "9999999999999999999999999999999999999999", "12121212121212121212121212121212", 30},
    {"Nested", "((((((((((((((((((((", "[[[{{{'\");--", 30},
    {"Letters", "abc", "zzz", 30},
    {"LastDaysTheBoxHolds", "=25/12/9999", "=31/12/9999", 7},
    {"EarlyDaysTheBoxHolds", "=01/10/1752", "=07/10/1752", 7},
    {"WholeRangeOfTheBox", "=01/10/1752", "=31/12/9999", -1},
};

VEXAL_CASES_ON_BOTH_BACKENDS(Cases, WindowTypedRangeTest, testing::ValuesIn(typedRanges),
                             [](const testing::TestParamInfo<TypedRange> &i) { return i.param.name; });

// Reasons a hostile user types: what the history cannot keep as typed is refused with a
// message and nothing is stored; what it can is kept exactly.
struct HostileReason {
    const char *name;
    QString typed;
    const char *stored;  // the history's reason; nullptr: none; "!": refused
};

void PrintTo(const HostileReason &r, std::ostream *os) { *os << r.name; }

class EditorHostileReasonTest
    : public test_backend::OnBackendsWithCases<WindowFixture, HostileReason> {};

// Three outcomes are possible: refused with nothing written, saved with no reason, or saved with
// the text given in the table.
TEST_P(EditorHostileReasonTest, IsKeptAsTypedOrRefusedWithNothingStored)
{
    const HostileReason &r = GetParam();
    TF_AlcadaCompraDiaria &s = open();
    inEditor([&] { click(s.B_Novo); },
             [&](TF_AlcadaCompraDiariaDetalhe &e) {
                 type(e.edtCaixaPrevisto, "1000");
                 e.edtMotivo->setFocus();
                 e.edtMotivo->insert(r.typed);  // as pasted
                 click(e.B_Grava);
                 // The same steps serve all outcomes: an accepted save has closed the editor,
                 // while a refusal leaves it open and it is left here.
                 if (e.isVisible())
                     click(e.B_Sair);
             });
    EXPECT_TRUE(failures.empty()) << (failures.empty() ? "" : failures.front().toStdString());
    const std::string count = scalar("SELECT count(*) FROM vexal_pec__alcada_historico");
    // qstrcmp accepts a null pointer and finds it different from "!", so entries that expect no
    // reason go on to the checks for a saved plan.
    if (qstrcmp(r.stored, "!") == 0) {
        EXPECT_EQ(warnings(), QStringList({QString::fromUtf8(
                                  "O motivo não pode conter tabulações, quebras de linha nem "
                                  "outros caracteres de controle.")}));
        EXPECT_TRUE(plans().empty());
        EXPECT_EQ(count, "0");
        return;
    }
    EXPECT_TRUE(warnings().isEmpty()) << warnings().join('|').toStdString();
    ASSERT_EQ(plans().size(), 1u);
    EXPECT_EQ(count, "1");
    // A reason that comes to nothing must be stored as NULL, not as an empty string, so the count
    // is 1 when none is expected and 0 otherwise.
    EXPECT_EQ(scalar("SELECT count(*) FROM vexal_pec__alcada_historico WHERE motivo IS NULL"),
              r.stored ? "0" : "1");
    if (r.stored) {
        EXPECT_EQ(QString::fromStdString(scalar("SELECT motivo FROM vexal_pec__alcada_historico")),
                  QString::fromUtf8(r.stored));
    }
}

// Spaces at the ends are removed, so six spaces count as no reason and "  leilão  " is kept as
// "leilão". Quotes, SQL and backslashes are kept as they are; the \\x00 of the backslash entry is
// four visible characters, while the Nul entry holds a real null character and is refused like the
// tab, the escape and the bell.
const HostileReason hostileReasons[] = {
    {"OnlySpaces", QStringLiteral("      "), nullptr},
    {"SpacesAround", QStringLiteral("  leilão  "), "leilão"},
    {"SecondStatement", QStringLiteral("x'); end; begin delete from vexal_pec.alcada_compra_diaria; end; --"),
     "x'); end; begin delete from vexal_pec.alcada_compra_diaria; end; --"},
    {"Backslashes", QStringLiteral("C:\\dir\\'\\\"; \\x00"), "C:\\dir\\'\\\"; \\x00"},
    {"Tab", QStringLiteral("antes\tdepois"), "!"},
    {"Nul", QStringLiteral("antes") + QChar(0) + QStringLiteral("depois"), "!"},
    {"Escape", QStringLiteral("antes\x1b[2Jdepois"), "!"},
    {"Bell", QStringLiteral("\x07\x07"), "!"},
};

VEXAL_CASES_ON_BOTH_BACKENDS(Cases, EditorHostileReasonTest, testing::ValuesIn(hostileReasons),
                             [](const testing::TestParamInfo<HostileReason> &i) {
                                 return std::string(i.param.name);
                             });

// Amounts typed with group separators while the day owes 1.234,57: the warning reads the text
// as the language means it; an ambiguous text is no amount, so it warns of nothing.
struct TypedAmount {
    const char *name;
    int language;
    const char *typed;
    bool below;  // the warning shows
};

void PrintTo(const TypedAmount &a, std::ostream *os) { *os << a.name; }

class EditorTypedAmountTest : public test_backend::OnBackendsWithCases<WindowFixture, TypedAmount> {};

// The same digits mean different amounts in different languages, so each case sets the language
// before the editor opens and then types one text.
TEST_P(EditorTypedAmountTest, TheWarningReadsTheAmountAsTheLanguageMeansIt)
{
    const TypedAmount &a = GetParam();
    // The cases differ by a single cent around 1234.57, so the debt is first confirmed to be
    // exactly 123457 cents; otherwise their expected results would mean nothing.
    ASSERT_EQ(addValuedInstalment(2, today, 1234.57), 123457);
    dm->siLangDispatcher_Main->setActiveLanguage(a.language);
    TF_AlcadaCompraDiaria &s = open();
    inEditor([&] { click(s.B_Novo); },
             [&](TF_AlcadaCompraDiariaDetalhe &e) {
                 // Starts from an amount far above the debt, with the warning hidden, so a warning
                 // seen afterwards can come only from the text typed next.
                 type(e.edtCaixaPrevisto, "999999");
                 ASSERT_TRUE(e.lblAvisoTeto->isHidden());
                 type(e.edtCaixaPrevisto, QString::fromLatin1(a.typed));
                 EXPECT_EQ(e.lblAvisoTeto->isVisible(), a.below);
                 // The amount it quotes is written as the box writes amounts.
                 if (a.below) {
                     EXPECT_TRUE(e.lblAvisoTeto->text().contains(
                         a.language == 3 ? "(1,234.57)" : "(1.234,57)"))
                         << e.lblAvisoTeto->text().toStdString();
                 }
                 click(e.B_Sair);
             });
}

// In Portuguese "1.234,56" is one cent short and warns, "1.234,57" matches and doesn't, and
// "1.234" is 1234,00, which is below. "1,234" could be a decimal or a thousand, so it counts as no
// amount. English mirrors this with point and comma exchanged.
const TypedAmount typedAmounts[] = {
    {"PtGroupedACentBelow", 1, "1.234,56", true},
    {"PtGroupedExactly", 1, "1.234,57", false},
    {"PtGroupedThousandIsBelow", 1, "1.234", true},
    {"PtCommaThousandIsAmbiguous", 1, "1,234", false},
    {"EsGroupedACentBelow", 2, "1.234,56", true},
    {"EsEnglishFormIsNoAmount", 2, "1,234.56", false},
    {"EnGroupedACentBelow", 3, "1,234.56", true},
    {"EnGroupedExactly", 3, "1,234.57", false},
    {"EnGroupedThousandIsBelow", 3, "1,234", true},
    {"EnPointThousandIsAmbiguous", 3, "1.234", false},
    {"EnPlantFormIsNoAmount", 3, "1.234,56", false},
};

VEXAL_CASES_ON_BOTH_BACKENDS(Cases, EditorTypedAmountTest, testing::ValuesIn(typedAmounts),
                             [](const testing::TestParamInfo<TypedAmount> &i) {
                                 return std::string(i.param.name);
                             });

// "Recalcular" on no day, on every day of a long list, and on days one of which another
// session deleted after the user chose them.
struct Selection {
    const char *name;
    int days;          // plans in the list
    bool all;          // every row chosen (Ctrl+A); otherwise none
    bool deleteOne;    // another session deletes a chosen day before the user confirms
};

void PrintTo(const Selection &c, std::ostream *os) { *os << c.name; }

class RecalcularSelectionTest : public test_backend::OnBackendsWithCases<WindowFixture, Selection> {};

// Compares three records after the recalculation: how many plans remain, how many history rows
// carry its reason, and the amount now held by each plan.
TEST_P(RecalcularSelectionTest, StoresExactlyTheChosenDaysThatStillExist)
{
    const Selection &c = GetParam();
    // Grants the permission in the database before the screen opens; every user row gets it, so it
    // doesn't matter which user the fixture signs in.
    execRaw("UPDATE vexal__usuario SET recalcula_alcada = 1");
    // One plan per day going back from today, each stored with a bought amount of 1. That stale
    // value later shows which days were written again.
    for (int i = 0; i < c.days; ++i)
        addPlan(2, today.addDays(-i), 10000, 1, 0);
    const long long owes = addValuedInstalment(2, today.addDays(-1), 250);
    TF_AlcadaCompraDiaria &s = open();
    QTableView *t = s.view_CompraDiaria->table();
    t->setFocus();
    if (c.all) {
        // The model may load its rows in batches, and Ctrl+A selects only the rows already loaded.
        // Fetching until nothing is left makes the selection cover all 400 days.
        QAbstractItemModel *m = t->model();
        while (m->canFetchMore({}))
            m->fetchMore({});
        QTest::keyClick(t, Qt::Key_A, Qt::ControlModifier);
    } else {
        // Clears the current row as well as the selection, so the screen has no day left that it
        // could take as chosen.
        t->selectionModel()->clear();
    }
    const QDate deleted = today.addDays(-1);
    long long deletedId = 0;
    // The id is looked up beforehand because the deletion runs inside the message hook, at the
    // moment the question is asked.
    for (const Plan &p : plans())
        if (p.day == deleted.toString(Qt::ISODate))
            deletedId = p.id;
    toolkit::MessageHook previous;
    // The wrapper deletes the day between the user's choice and the confirmation, then passes the
    // call on to the hook it replaced, so the fixture still records the message and answers it.
    // previous is declared before the call because the wrapper refers to it.
    previous = toolkit::setMessageHook([&](const toolkit::MessageCall &m) {
        if (c.deleteOne && m.buttons == toolkit::MsgDlgButtons::YesNo)
            execRaw(("DELETE FROM vexal_pec__alcada_compra_diaria WHERE id_alcada_compra_diaria = " +
                     std::to_string(deletedId))
                        .c_str());
        return previous(m);
    });
    boxes.clear();
    click(s.B_Recalcular);
    // Has to be put back before the case ends: the wrapper refers to local variables and would
    // otherwise be called after they are gone.
    toolkit::setMessageHook(previous);
    EXPECT_TRUE(failures.empty()) << (failures.empty() ? "" : failures.front().toStdString());
    const long long chosen = c.all ? c.days : 0;
    // With nothing chosen the button must do nothing at all, so not even the question may appear.
    if (chosen == 0) {
        EXPECT_TRUE(boxes.empty()) << "asked about no day";
    } else {
        ASSERT_EQ(boxes.size(), 1u);
        // The question counts the days chosen, including the one deleted while it is on screen: it
        // says 5 although 4 will be stored.
        EXPECT_EQ(boxes[0].text, QString::fromUtf8("Gravar de novo os valores comprometidos de %1 "
                                                   "dia(s)?")
                                     .arg(chosen));
    }
    const long long left = c.deleteOne ? c.days - 1 : c.days;
    EXPECT_EQ(std::stoll(scalar("SELECT count(*) FROM vexal_pec__alcada_compra_diaria")), left)
        << "a deleted day came back";
    // Traced for the case with a deletion: 5 chosen, 1 removed, so 4 plans remain and 4 history
    // rows are written. With 400 days it is 400 and 400; with none chosen, 3 plans remain and no
    // row is written.
    const long long stored =
        chosen == 0 ? 0 : (c.deleteOne ? chosen - 1 : chosen);
    EXPECT_EQ(std::stoll(scalar("SELECT count(*) FROM vexal_pec__alcada_historico "
                                "WHERE motivo = 'Recalcular'")),
              stored);
    for (const Plan &p : plans()) {
        const bool owing = p.day == deleted.toString(Qt::ISODate);
        // Untouched plans keep the seeded 1,00, that is 100 cents. Recalculated ones drop to 0,
        // except yesterday's, which takes the 250 really owed; where that day was deleted, every
        // plan left is at 0.
        EXPECT_EQ(p.bought, chosen == 0 ? 100 : (owing ? owes : 0)) << p.day.toStdString();
    }
    // The reason of the recalculation is not lent to the screen's next write (a day the
    // recalculation emptied may be deleted).
    if (chosen == 0)
        return;
    const char *const deletes = "SELECT count(*) FROM vexal_pec__alcada_historico WHERE operacao = 'D'";
    const long long before = std::stoll(scalar(deletes));
    // A plain click on the first row replaces the selection of all rows, so the deletion below
    // concerns that one day.
    QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier,
                      t->visualRect(t->model()->index(0, 1)).center());
    answers = {toolkit::mrYes};
    click(s.B_Exclui);
    EXPECT_TRUE(failures.empty()) << (failures.empty() ? "" : failures.front().toStdString());
    // Compared with the count taken before, since the day deleted directly in the database may or
    // may not have left a row of its own.
    EXPECT_EQ(std::stoll(scalar(deletes)), before + 1);
    EXPECT_EQ(scalar(std::string(deletes) + " AND motivo IS NOT NULL"), "0");
}

// No day, a list of 400 days that is meant to be longer than one load of rows, and a short list
// that loses a day during the question.
const Selection selections[] = {
    {"None", 3, false, false},
    {"EveryDayOfALongList", 400, true, false},
    {"ADayDeletedMeanwhile", 5, true, true},
};

VEXAL_CASES_ON_BOTH_BACKENDS(Cases, RecalcularSelectionTest, testing::ValuesIn(selections),
                             [](const testing::TestParamInfo<Selection> &i) {
                                 return std::string(i.param.name);
                             });

}  // namespace
