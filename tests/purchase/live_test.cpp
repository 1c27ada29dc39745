// The list's live columns (what each day owes now beside the stored figures, the difference and
// the available cash, highlighted when short) and "Recalcular", on both backends, driven by
// clicks and keys on the real screen.

#include "purchase_fixture.h"

#include <alcada_sql.h>

#include <toolkit/dbbandedtableview.h>
#include <toolkit/gridcolumn.h>
#include <toolkit/speedbutton.h>
#include <toolkit/translation.h>

#include <QHeaderView>
#include <QTableView>
#include <QTest>

using namespace purchase_test;

namespace {

// Compares the list's live columns with amounts the tests add themselves and with
// calculaValores(), the statement that works out a single day. Plans, debts and rights are stored
// before open(), because the screen reads them as it opens. The add helpers take currency units
// and return cents, and comparisons are made in cents or in text formatted from them, so no
// rounding enters. gridTexts() lists the newest day first while plans() lists the oldest first, so
// the same day has different indexes in the two. Replies to a question are put in `answers` before
// the click that raises it.
constexpr int Company = 2;  // the user's own company
// Columns 7, 8 and 9 hold what the day owes now, its difference to the stored figures and the cash
// left, addressed as Live, Live + 1 and Live + 2.
constexpr int Live = 7;     // the first live column

// Gives the text the grid shows, with a point for thousands and a comma for decimals: 100000 cents
// become "1.000,00".
QString brl(long long cents) { return engine::Money::fromCents(cents).format(); }

class LiveTest : public test_backend::OnBackends<PurchaseFixture> {
protected:
    // What calculaValores() says the company owes on the day, in cents.
    long long perDay(const QDate &day)
    {
        engine::Query q(host->db().session());
        q.setDatabaseName(host->alias());
        q.sql().assign(alcada_sql::calculaValores());
        q.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(Company);
        engine::Param &d = q.paramByName(QStringLiteral("data_base"));
        d.setDataType(engine::ftDate);
        d.setAsDateTime(engine::naiveDateTime(day));
        q.open();
        // What a day owes is the bought and the billed amount together, added as whole cents.
        return q.fieldByName(QStringLiteral("VALOR_COMPRADO")).asMoney().cents() +
               q.fieldByName(QStringLiteral("VALOR_FATURADO")).asMoney().cents();
    }

    // Follows the fixture's current screen, so it is valid only after open() and must be asked for
    // again when a test reopens the screen.
    QTableView &table() { return *screen->view_CompraDiaria->table(); }
    QModelIndex cell(int row, int column) { return table().model()->index(row, column); }

    // Clicks a row's date cell, with Ctrl to add it to the selection.
    void clickRow(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // A row outside the viewport has no place to click, so it is scrolled into view before its
        // rectangle is taken.
        table().scrollTo(cell(row, 1));
        QTest::mouseClick(table().viewport(), Qt::LeftButton, modifiers,
                          table().visualRect(cell(row, 1)).center());
        QApplication::processEvents();
    }

    // Sets the right for every user in the table. An open screen does not pick it up here, so
    // tests call this before open().
    void grantRecalcular() { execRaw("UPDATE vexal__usuario SET recalcula_alcada = 1"); }

    // Gives the updates in the order they were written, one line each: day, operation, bought
    // before->after, billed, available, reason and user. Other operations are left out, so the
    // plans' own insertion does not show.
    std::vector<std::string> history()
    {
        std::vector<std::string> out;
        engine::Query q(host->db().session());
        q.setDatabaseName(host->alias());
        q.sql().add(QStringLiteral(
            "select data, operacao, valor_comprado_anterior, valor_comprado, valor_faturado,"
            " caixa_disponivel, motivo, usuario from vexal_pec.alcada_historico"
            " where operacao = 'U' order by id_alcada_historico"));
        q.open();
        for (; !q.eof(); q.next())
            out.push_back((q.field(0).asDateTime().date().toString(Qt::ISODate) + ' ' +
                           q.field(1).asString() + ' ' + brl(q.field(2).asMoney().cents()) + "->" +
                           brl(q.field(3).asMoney().cents()) + ' ' +
                           brl(q.field(4).asMoney().cents()) + ' ' +
                           brl(q.field(5).asMoney().cents()) + ' ' + q.field(6).asString() + ' ' +
                           q.field(7).asString())
                              .toStdString());
        return out;
    }
};

VEXAL_ON_BOTH_BACKENDS(LiveTest);

// A day snapshotted before its orders and payables came: the live columns show what it owes
// now, as calculaValores counts it, the difference to the snapshot and the cash left.
TEST_P(LiveTest, EachDayShowsWhatItOwesNowTheDifferenceAndWhatIsLeft)
{
    const QDate day = today.addDays(1), other = today.addDays(2);
    addPlan(Company, day, 100000, 1000, 0);
    addPlan(Company, other, 5000, 0, 0);
    long long owed = addValuedInstalment(Company, day, 25000);
    owed += addSettledTitle(Company, day, 8000, 1500.25);
    owed += addManualConversion(Company, day, 3000, 3);
    addValuedInstalment(Company + 1, day, 99999);  // another company's
    // Checks the test's own sum against the statement first, so that a later mismatch points at
    // the grid. The other company's 99999 is not in `owed` and must not be in the statement's
    // result either.
    ASSERT_EQ(owed, perDay(day));
    open();
    const QList<QStringList> rows = gridTexts();
    ASSERT_EQ(rows.size(), 2);
    // The later day comes first. It owes nothing and had nothing stored, so all of its 5000 is
    // left.
    EXPECT_EQ(rows[0].mid(Live), QStringList({"0,00", "0,00", "5.000,00"}));
    // In cents: the stored 1000 is 100000 and the planned 100000 is 10000000.
    EXPECT_EQ(rows[1].mid(Live),
              QStringList({brl(owed), brl(owed - 100000), brl(10000000 - owed)}));
    EXPECT_EQ(rows[1][3], "1.000,00") << "the stored figures stay as they were taken";
}

// The cash left is `planned` less `instalment`. Below zero it is short; from zero up to just under
// the company's level it is a warning.
struct ShadeCase {
    const char *name;
    double planned, instalment;
    const char *warningLevel;  // the company's, NULL for none
    int shade;                 // 0 none, 1 warning, 2 short
};

// Both limits are tried to the cent: 10000 - 9000 = 1000 meets the level and stays plain, 10000 -
// 9000.01 = 999.99 warns; without a level 0 stays plain and -0.01 is short. At -2000 both
// conditions hold and short wins.
const ShadeCase shadeCases[] = {
    {"Plenty", 10000, 4000, "1000", 0},
    {"ExactlyAtTheWarningLevel", 10000, 9000, "1000", 0},
    {"OneCentBelowTheWarningLevel", 10000, 9000.01, "1000", 1},
    {"NoWarningLevelNothingLeft", 10000, 10000, nullptr, 0},
    {"OneCentShort", 10000, 10000.01, nullptr, 2},
    {"ShortBelowAWarningLevel", 10000, 12000, "1000", 2},
};

class ShadeTest : public test_backend::OnBackendsWithCases<PurchaseFixture, ShadeCase> {};

VEXAL_CASES_ON_BOTH_BACKENDS(Cases, ShadeTest, ::testing::ValuesIn(shadeCases),
                             [](const auto &i) { return std::string(i.param.name); });

TEST_P(ShadeTest, TheDifferenceAndTheCashLeftAreHighlightedWhenTheDayRunsShort)
{
    const ShadeCase &c = GetParam();
    // Without a level no row is inserted, so the list also has to work for a company that has none
    // in this table.
    if (c.warningLevel)
        execRaw((std::string("INSERT INTO vexal_pec__alcada_teto_empresa (codigo_empresa, modo,"
                             " nivel_aviso) VALUES (2, 'AVISO', ") +
                 c.warningLevel + ")")
                    .c_str());
    addPlan(Company, today.addDays(3), c.planned, 0, 0);
    addValuedInstalment(Company, today.addDays(3), c.instalment);
    TF_AlcadaCompraDiaria &s = open();
    ASSERT_EQ(gridTexts().size(), 1);
    QAbstractItemModel *m = s.view_CompraDiaria->table()->model();
    // The date cell of the same row serves as the reference, so the test does not depend on the
    // colour rows normally have. If the model gives no background, both sides are the same invalid
    // colour and still compare equal.
    const QColor plain = m->index(0, 1).data(Qt::BackgroundRole).value<QColor>();
    for (int column : {Live + 1, Live + 2}) {
        const QColor bg = m->index(0, column).data(Qt::BackgroundRole).value<QColor>();
        const QColor fg = m->index(0, column).data(Qt::ForegroundRole).value<QColor>();
        switch (c.shade) {
        case 0:
            EXPECT_EQ(bg, plain) << column;
            break;
        case 1:
            EXPECT_EQ(bg, QColor(0xff, 0xeb, 0x9c)) << column;
            EXPECT_EQ(fg, QColor(0x9c, 0x57, 0x00)) << column;
            break;
        default:
            EXPECT_EQ(bg, QColor(0xff, 0xc7, 0xce)) << column;
            EXPECT_EQ(fg, QColor(0x9c, 0x00, 0x06)) << column;
        }
    }
    EXPECT_EQ(m->index(0, Live).data(Qt::BackgroundRole).value<QColor>(), plain)
        << "what the day owes is not itself a warning";
}

// More days than one page: every row the list reads gets its figures, each equal to the
// per-day statement's, also the rows of pages fetched later.
TEST_P(LiveTest, EveryPageOfALongListGetsTheFiguresOfThePerDayStatement)
{
    const int days = 160;
    for (int k = 0; k < days; ++k) {
        addPlan(Company, today.addDays(-k), 50000, 0, 0);
        // Every seventh day owes an amount of its own, 1000 + k (1007 for k = 7), so a figure that
        // lands on the wrong row is noticed.
        if (k % 7 == 0)
            addValuedInstalment(Company, today.addDays(-k), 1000 + k);
    }
    // 150 = 21 * 7 + 3, so this day has no instalment and its 700 stands alone.
    addSettledTitle(Company, today.addDays(-150), 700, 0);
    TF_AlcadaCompraDiaria &s = open();
    QAbstractItemModel *m = s.view_CompraDiaria->table()->model();
    // Has to be checked before gridTexts(), which returns all 160 rows and so has the remaining
    // pages fetched.
    ASSERT_LT(m->rowCount(), days) << "the list reads its rows page by page";
    const QList<QStringList> rows = gridTexts();
    ASSERT_EQ(rows.size(), days);
    for (int k = 0; k < days; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(rows[k][Live], brl(perDay(today.addDays(-k))));
    }
    EXPECT_EQ(rows[150][Live], "700,00");
}

// A database that cannot give the live figures: the failure reaches the application's handler,
// the list keeps its days and stored figures with the live cells empty.
TEST_P(LiveTest, WhenTheLiveFiguresCannotBeReadTheListStaysAndSaysWhy)
{
    addPlan(Company, today, 1000, 100, 0);
    // Dropped before the screen opens, so its first reading of the live figures already fails.
    execRaw("DROP TABLE vexal_pec__alcada_total_dia");
    open();
    // One failure for the whole list, not one for each row or column.
    ASSERT_EQ(failures.size(), 1u);
    // The same Oracle code for a table that does not exist is expected on both backends.
    EXPECT_TRUE(failures.front().contains("ORA-00942")) << failures.front().toStdString();
    const QList<QStringList> rows = gridTexts();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][3], "100,00");
    // Empty rather than "0,00", so figures that could not be read do not look like a day that owes
    // nothing.
    EXPECT_EQ(rows[0].mid(Live), QStringList({"", "", ""}));
}

TEST_P(LiveTest, RecalcularNeedsItsRight)
{
    addPlan(Company, today, 1000, 0, 0);
    TF_AlcadaCompraDiaria &s = open();
    EXPECT_FALSE(s.B_Recalcular->isEnabled());
    // The button's state is settled when the screen opens, so each change of rights is followed by
    // a new open(). `s` refers to the first screen and is not used after this.
    s.close();
    grantRecalcular();
    open();
    EXPECT_TRUE(screen->B_Recalcular->isEnabled());
    screen->close();
    // The right to recalculate is still granted here, which shows that it is not enough by itself.
    setPermissions(false, true, false);
    open();
    EXPECT_FALSE(screen->B_Recalcular->isEnabled()) << "a user who may not change a plan";
}

// Two of three days selected with the mouse take what they owe now, in one transaction; the
// history records each with its reason and user; the third day keeps its snapshot.
TEST_P(LiveTest, RecalcularStoresTheSelectedDaysFiguresThroughTheHistory)
{
    grantRecalcular();
    const QDate d0 = today, d1 = today.addDays(-1), d2 = today.addDays(-2);
    for (const QDate &d : {d0, d1, d2})
        addPlan(Company, d, 10000, 100, 0);
    const long long b0 = addValuedInstalment(Company, d0, 2500);
    const long long f2 = addSettledTitle(Company, d2, 400, 0);
    // Gives the day that will not be selected a debt differing from its snapshot, so storing it by
    // mistake would show.
    addValuedInstalment(Company, d1, 300);
    TF_AlcadaCompraDiaria &s = open();
    ASSERT_EQ(gridTexts().size(), 3);
    // Rows 0 and 2 are d0 and d2. The plain click starts the selection and Ctrl adds to it,
    // leaving d1 in row 1 out.
    clickRow(0);
    clickRow(2, Qt::ControlModifier);
    answers = {toolkit::mrNo};
    click(s.B_Recalcular);
    EXPECT_EQ(plans()[2].bought, 10000) << "nothing stored when the user says no";
    answers = {toolkit::mrYes};
    click(s.B_Recalcular);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, "Gravar de novo os valores comprometidos de 2 dia(s)?");
    // The message is evaluated only when the expectation fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(failures.empty()) << failures.front().toStdString();
    const std::vector<Plan> p = plans();  // by day
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[2].bought, b0);
    // The planned 10000 is 1000000 cents; an instalment of 2500 leaves 7.500,00.
    EXPECT_EQ(p[2].available, 1000000 - b0);
    EXPECT_EQ(p[1].bought, 10000) << "a day not selected keeps its snapshot";
    // This day owes only a billed amount, so the stored 100 bought falls to zero: the figures are
    // replaced, not added to.
    EXPECT_EQ(p[0].bought, 0);
    EXPECT_EQ(p[0].billed, f2);
    EXPECT_EQ(p[0].available, 1000000 - f2);
    const std::string user = plant::userName();
    // The older day is written first although the newer one was clicked first.
    EXPECT_EQ(
        history(),
        (std::vector<std::string>{
            d2.toString(Qt::ISODate).toStdString() + " U 100,00->0,00 " + brl(f2).toStdString() +
                ' ' + brl(1000000 - f2).toStdString() + " Recalcular " + user,
            d0.toString(Qt::ISODate).toStdString() + " U 100,00->" + brl(b0).toStdString() +
                " 0,00 " + brl(1000000 - b0).toStdString() + " Recalcular " + user}));
    const QList<QStringList> rows = gridTexts();
    // Row 1 is left out of these checks because d1 kept its snapshot: 300 owed against 100 stored
    // still differ by 200.
    EXPECT_EQ(rows[0][Live + 1], "0,00") << "the list is read again: no difference left";
    EXPECT_EQ(rows[2][Live + 1], "0,00");
}

TEST_P(LiveTest, TheLiveCaptionsFollowTheLanguage)
{
    TF_AlcadaCompraDiaria &s = open();
    const QStringList expected[] = {
        {"Agora", "Comprometido", QString::fromUtf8("Diferença"), QString::fromUtf8("Disponível"),
         "&Recalcular"},
        {"Ahora", "Comprometido", "Diferencia", "Disponible", "&Recalcular"},
        {"Now", "Committed", "Difference", "Available", "&Recalculate"},
    };
    // The language changes while the screen is open, so captions must follow without a reopen.
    // Counting down ends on 1, the Portuguese set; expected[] starts at 0, hence language - 1.
    for (int language = 3; language >= 1; --language) {
        dm->siLangDispatcher_Main->setActiveLanguage(language);
        EXPECT_EQ(
            (QStringList{s.view_CompraDiaria->bands().value(3),
                         s.view_CompraDiariaComprometidoAgora->caption(),
                         s.view_CompraDiariaDiferenca->caption(),
                         s.view_CompraDiariaDisponivelAgora->caption(), s.B_Recalcular->text()}),
            expected[language - 1]);
        // each title whole in its column, and the button's caption whole on the button
        for (toolkit::GridColumn *c :
             {s.view_CompraDiariaComprometidoAgora, s.view_CompraDiariaDiferenca,
              s.view_CompraDiariaDisponivelAgora})
            EXPECT_LE(
                s.view_CompraDiaria->table()->horizontalHeader()->fontMetrics().horizontalAdvance(
                    c->caption()),
                c->width())
                << c->caption().toStdString();
        // The & marks the shortcut letter and is not drawn, so it is taken out before measuring.
        // text() returns a copy, so the button keeps its caption.
        EXPECT_LE(
            s.B_Recalcular->fontMetrics().horizontalAdvance(s.B_Recalcular->text().remove(u'&')),
            s.B_Recalcular->width());
    }
}

}  // namespace
