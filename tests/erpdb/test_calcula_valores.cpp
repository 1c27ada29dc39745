// The statement of CalculaValores, the screen's own text, run through the engine on
// hand-made plants: one case per thing it counts or leaves out, then all of them together.

#include "erpdb_fixture.h"

#include <alcada_sql.h>

#include <cmath>
#include <functional>
#include <optional>

using namespace erpdb_test;

// The list is filled once at program start, from the same function that gives the screen its
// statement, so a change to that text reaches these cases without a copy to update. The order of
// static initialisers across source files is not fixed, so one in another file must not read it.
const QStringList erpdb_test::calculaValoresSql = alcada_sql::calculaValores();

namespace {

// The day every case is asked about, the day after, and a later day for titles that must
// stay out of both.
const char *const D = "2025-06-10 00:00:00";
const char *const D1 = "2025-06-11 00:00:00";
const char *const Later = "2025-07-20 00:00:00";

// Fixture rows with identifiers offset per case, so that all cases fit in one plant too.
class Rows {
public:
    // The connection is borrowed: this class never closes it, and it must stay open while rows are
    // being added.
    Rows(sqlite3 *db, int base) : m_db(db), m_base(base) {}

    // Cases number their rows from small n, and the base moves them apart: n = 20 is 1020 under
    // base 1000 and 2020 under base 2000. Bases are 1000 apart, so n must stay below 1000. The
    // same n may serve in two tables, but not twice in one table within a case.
    int id(int n) const { return m_base + n; }

    // Returns the offset identifier, which is what the other methods expect as their order;
    // passing the bare n would point at another row or none. Text arguments are pasted between
    // quotes as they come, so they must not contain a quote themselves.
    int order(int n, int company, const char *situation, double total = 100000)
    {
        run("INSERT INTO vexal_pec__ordem_compra_gado VALUES (" + num(id(n)) + ", " + num(company) +
            ", " + num(id(n)) + ", '2025-05-01 09:30:00', 'Fazenda Teste', 50, '" + situation +
            "', " + num(total) + ")");
        return id(n);
    }
    // A missing value or percentage is written as NULL, while zero is written as 0.00, which is
    // why the two have separate cases. The n also goes in unshifted as the third column, next to
    // the offset identifier.
    void instalment(int n, int order, const char *date, std::optional<double> value,
                    std::optional<double> percent)
    {
        run("INSERT INTO vexal_pec__forma_pagamento_ordem_compra VALUES (" + num(id(n)) + ", " +
            num(order) + ", " + num(n) + ", '" + date + "', " + opt(value) + ", " + opt(percent) +
            ")");
    }
    int settlement(int n, int order, bool closed)
    {
        run("INSERT INTO vexal_pec__acerto VALUES (" + num(id(n)) + ", " + num(order) +
            ", '2025-05-20 00:00:00', " + num(closed) + ", 100000)");
        return id(n);
    }
    // The document text is built from the offset identifier, so it differs between cases as well.
    // The value is the full amount; what is still open comes from the payment rows added against
    // it.
    int title(int n, int company, const char *due, double value)
    {
        run("INSERT INTO vexal_fin__titulo_pagar VALUES (" + num(id(n)) + ", " + num(company) +
            ", 'DOC" + num(id(n)) + "', 'Credor', 'PEC', '2025-05-20 00:00:00', '" + due + "', " +
            num(value) + ")");
        return id(n);
    }
    void payment(int n, int title, double value)
    {
        run("INSERT INTO vexal_fin__pagamento_titulo_pagar VALUES (" + num(id(n)) + ", " +
            num(title) + ", '2025-05-25 00:00:00', " + num(value) + ")");
    }
    // The form's own amount is fixed at 1000 whatever its title is worth. A case that expects 7500
    // from a title of 10000 therefore shows that the title and its payments are counted, not the
    // form.
    void form(int n, int settlement, const char *situation, std::optional<int> title)
    {
        run("INSERT INTO vexal_pec__acerto_forma_pagamento VALUES (" + num(id(n)) + ", " +
            num(settlement) + ", '" + situation + "', 'BOLETO', 1000, " +
            (title ? num(*title) : "NULL") + ")");
    }
    // Without a settlement the column is NULL, which is what the manual conversion cases use; with
    // one, the conversion belongs to the automatic cases.
    int conversion(int n, int company, std::optional<int> settlement)
    {
        run("INSERT INTO vexal_fin__conversao_titulo_pagar VALUES (" + num(id(n)) + ", " +
            num(company) + ", " + (settlement ? num(*settlement) : "NULL") +
            ", '2025-05-30 00:00:00', NULL)");
        return id(n);
    }
    // Both title arguments are plain integers, so swapping them compiles. The order matters:
    // automatic conversions are expected on the origin's due day, manual ones on the
    // destination's.
    void item(int n, int conversion, int origin, int destination)
    {
        run("INSERT INTO vexal_fin__item_conversao_pagar VALUES (" + num(id(n)) + ", " +
            num(conversion) + ", " + num(origin) + ", " + num(destination) + ")");
    }

private:
    // Amounts are written with two decimals, so anything finer than a cent is rounded before it
    // reaches the plant.
    static std::string num(double v)
    {
        char out[32];
        std::snprintf(out, sizeof out, "%.2f", v);
        return out;
    }
    static std::string num(int v) { return std::to_string(v); }
    // This overload keeps a flag such as closed as a bare 1 or 0 in the statement.
    static std::string num(bool v) { return v ? "1" : "0"; }
    static std::string opt(std::optional<double> v) { return v ? num(*v) : "NULL"; }
    void run(const std::string &sql) { erpdb::exec(m_db, sql.c_str()); }

    sqlite3 *m_db;
    int m_base;
};

// The rows are a function and not ready data, so that the test running the case chooses the plant
// and the identifier base.
struct Case {
    const char *name;
    std::function<void(Rows &)> rows;
    double bought;  // company 1 on day D
    double billed;
};

// GoogleTest finds this through the namespace of Case, so it must stay beside the type. Without it
// a failure would show the parameter as raw bytes.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

// A closed settlement of an order of `company`, paid by confirmed forms whose titles fall due
// long after D; the automatic-conversion cases hang their conversions on it.
int closedSettlementWithConfirmedForms(Rows &r, int company, int confirmedForms)
{
    // Takes order 1, settlement 2, forms from 10 and titles from 20. Callers number their own
    // titles from 31, so more than eleven forms would collide with them.
    const int o = r.order(1, company, "AC");
    const int s = r.settlement(2, o, true);
    for (int k = 0; k < confirmedForms; ++k)
        r.form(10 + k, s, "C", r.title(20 + k, company, Later, 1000));
    return s;
}

// Expected values cover company 1 on day D only. Each case also feeds the test that loads them all
// together, so a new one that counts something changes the totals written there, and one with rows
// for the next day or company 2 may change those too.
const std::vector<Case> cases = {
    {"ValuedInstalmentOnTheDayCounts",
     [](Rows &r) { r.instalment(2, r.order(1, 1, "LI"), D, 1000, 10); }, 1000, 0},
    {"InstalmentWithATimeOfDayCountsOnItsDay",
     [](Rows &r) {
         // The time of 15:30 makes a comparison with midnight fail, so the statement has to match
         // the whole day.
         r.instalment(2, r.order(1, 1, "RE"), "2025-06-10 15:30:00", 250.50, std::nullopt);
     },
     250.50, 0},
    {"PercentageInstalmentWithoutValueIsLeftOut",
     [](Rows &r) { r.instalment(2, r.order(1, 1, "LI"), D, std::nullopt, 20); }, 0, 0},
    {"InstalmentOfZeroIsLeftOut", [](Rows &r) { r.instalment(2, r.order(1, 1, "LI"), D, 0, 30); },
     0, 0},
    {"ValuedInstalmentIgnoresItsPercentage",
     [](Rows &r) { r.instalment(2, r.order(1, 1, "LI", 100000), D, 300, 50); }, 300, 0},
    {"OrderPendingApprovalIsLeftOut",
     [](Rows &r) { r.instalment(2, r.order(1, 1, "PE"), D, 2000, 10); }, 0, 0},
    {"CancelledOrderIsLeftOut", [](Rows &r) { r.instalment(2, r.order(1, 1, "CA"), D, 4000, 10); },
     0, 0},
    {"OrderWithAnOpenSettlementCounts",
     [](Rows &r) {
         const int o = r.order(1, 1, "RE");
         r.instalment(2, o, D, 700, 10);
         r.settlement(3, o, false);
     },
     700, 0},
    {"OrderWithAClosedSettlementIsLeftOut",
     [](Rows &r) {
         const int o = r.order(1, 1, "AC");
         r.instalment(2, o, D, 8000, 10);
         r.settlement(3, o, true);
     },
     0, 0},
    {"InstalmentOnAnotherDayIsLeftOut",
     [](Rows &r) { r.instalment(2, r.order(1, 1, "LI"), D1, 5000, 10); }, 0, 0},
    {"InstalmentOfAnotherCompanyIsLeftOut",
     [](Rows &r) { r.instalment(2, r.order(1, 2, "LI"), D, 16000, 10); }, 0, 0},
    {"ConfirmedTitleOfAClosedSettlementCountsWhatIsOpen",
     [](Rows &r) {
         // Two payments against one title: 10000 - 2000 - 500 leaves 7500, so the payments must be
         // summed without repeating the title's value for each.
         const int s = r.settlement(2, r.order(1, 1, "AC"), true);
         const int t = r.title(3, 1, D, 10000);
         r.payment(4, t, 2000);
         r.payment(5, t, 500);
         r.form(6, s, "C", t);
     },
     0, 7500},
    {"TitlePaidInFullCountsNothing",
     [](Rows &r) {
         const int s = r.settlement(2, r.order(1, 1, "AC"), true);
         const int t = r.title(3, 1, D, 400);
         r.payment(4, t, 400);
         r.form(5, s, "C", t);
     },
     0, 0},
    {"PaymentFormNotConfirmedIsLeftOut",
     [](Rows &r) {
         // The inner calls finish before the form is inserted, so its settlement and title already
         // exist. C++ does not fix which of those two goes first, and neither refers to the other.
         r.form(4, r.settlement(2, r.order(1, 1, "AC"), true), "P", r.title(3, 1, D, 600));
     },
     0, 0},
    {"ConfirmedTitleOfAnOpenSettlementIsLeftOut",
     [](Rows &r) {
         r.form(4, r.settlement(2, r.order(1, 1, "RE"), false), "C", r.title(3, 1, D, 1200));
     },
     0, 0},
    {"SettlementTitleDueAnotherDayIsLeftOut",
     [](Rows &r) {
         r.form(4, r.settlement(2, r.order(1, 1, "AC"), true), "C", r.title(3, 1, D1, 900));
     },
     0, 0},
    {"SettlementOfAnotherCompanysOrderIsLeftOut",
     [](Rows &r) {
         r.form(4, r.settlement(2, r.order(1, 2, "AC"), true), "C", r.title(3, 2, D, 3200));
     },
     0, 0},
    {"AutomaticConversionCountsEachDestinationOnce",
     [](Rows &r) {
         // Three confirmed forms multiply the joined rows; each destination counts once.
         const int s = closedSettlementWithConfirmedForms(r, 1, 3);
         const int c = r.conversion(30, 1, s);
         // The origin falls due on D and is fully paid, yet the conversion counts: the origin only
         // picks the day. The amount is what its destinations still owe, (3000 - 1000) + 2000 =
         // 4000, although both fall due later. Counted once per confirmed form it would be 12000.
         const int origin = r.title(31, 1, D, 5000);
         r.payment(32, origin, 5000);
         const int first = r.title(33, 1, "2025-06-30 00:00:00", 3000);
         r.payment(34, first, 1000);
         const int second = r.title(35, 1, "2025-07-10 00:00:00", 2000);
         r.item(36, c, origin, first);
         r.item(37, c, origin, second);
     },
     0, 4000},
    {"AutomaticConversionWithOriginDueAnotherDayIsLeftOut",
     [](Rows &r) {
         const int s = closedSettlementWithConfirmedForms(r, 1, 1);
         // The destination falls due on D itself, which must not matter here, because the origin's
         // day decides.
         r.item(32, r.conversion(30, 1, s), r.title(31, 1, D1, 777), r.title(33, 1, D, 777));
     },
     0, 0},
    {"AutomaticConversionOfAnOpenSettlementIsLeftOut",
     [](Rows &r) {
         const int s = r.settlement(2, r.order(1, 1, "RE"), false);
         r.form(3, s, "C", r.title(4, 1, Later, 1000));
         r.item(32, r.conversion(30, 1, s), r.title(31, 1, D, 555), r.title(33, 1, Later, 555));
     },
     0, 0},
    {"AutomaticConversionOfASettlementWithoutConfirmedFormsIsLeftOut",
     [](Rows &r) {
         const int s = r.settlement(2, r.order(1, 1, "AC"), true);
         // The settlement is closed but its only form is 'P', so this case differs from the
         // counted one in the missing confirmation.
         r.form(3, s, "P", r.title(4, 1, Later, 1000));
         r.item(32, r.conversion(30, 1, s), r.title(31, 1, D, 444), r.title(33, 1, Later, 444));
     },
     0, 0},
    {"ManualConversionCountsItsDestinationDueOnTheDay",
     [](Rows &r) {
         // Here the destination's own due date picks the day, the reverse of the automatic
         // conversion: 1500 - 500 leaves 1000 on D, though the origin fell due in May.
         const int dest = r.title(2, 1, D, 1500);
         r.payment(3, dest, 500);
         r.item(5, r.conversion(4, 1, std::nullopt), r.title(6, 1, "2025-05-30 00:00:00", 1500),
                dest);
     },
     0, 1000},
    {"ManualConversionOfSeveralOriginsCountsItsDestinationOnce",
     [](Rows &r) {
         // Four item rows in two conversions lead to this one title. It owes 2400 - 400 = 2000;
         // adding it up per item would give 8000.
         const int dest = r.title(2, 1, D, 2400);
         r.payment(3, dest, 400);
         const int c = r.conversion(4, 1, std::nullopt);
         r.item(5, c, r.title(6, 1, "2025-05-30 00:00:00", 800), dest);
         r.item(7, c, r.title(8, 1, "2025-05-30 00:00:00", 800), dest);
         r.item(9, c, r.title(10, 1, "2025-05-30 00:00:00", 800), dest);
         // A second renegotiation that names the same destination again.
         r.item(12, r.conversion(11, 1, std::nullopt), r.title(13, 1, "2025-05-31 00:00:00", 50),
                dest);
     },
     0, 2000},
    {"ManualConversionOfAnotherCompanyIsLeftOut",
     [](Rows &r) {
         r.item(5, r.conversion(4, 2, std::nullopt), r.title(6, 2, Later, 800),
                r.title(2, 2, D, 800));
     },
     0, 0},
    {"ManualConversionWithDestinationDueAnotherDayIsLeftOut",
     [](Rows &r) {
         // The origin falls due on D and the destination a day later, so a statement that used the
         // automatic rule for manual conversions would wrongly count 333 here.
         r.item(5, r.conversion(4, 1, std::nullopt), r.title(6, 1, D, 333), r.title(2, 1, D1, 333));
     },
     0, 0},
    {"ADayWithNothingDueGivesZeroNotEmpty", [](Rows &) {}, 0, 0},
};

long long cents(double v) { return std::llround(v * 100); }

class CalculaValores : public PlantTest {
protected:
    struct Values {
        double bought, billed;
    };

    // Rows must be in the plant before this is called. The references point into fields of the
    // query, so the numbers are copied into the result before the query and then the connection
    // are released, in reverse order of declaration.
    Values run(int company, const QDate &day)
    {
        auto db = connect(QString::fromUtf8(fullUser), userPassword());
        auto q = query(calculaValoresSql);
        q->paramByName(QStringLiteral("codigo_empresa")).setAsFloat(company);
        q->paramByName(QStringLiteral("data_base")).setAsDateTime(engine::naiveDateTime(day));
        q->open();
        // These checks are EXPECT because ASSERT can only be used in a function returning void; a
        // failure is recorded and the run goes on. One row with two non-null values is required
        // even when nothing is due.
        EXPECT_EQ(q->recordCount(), 1);
        const auto &bought = q->fieldByName(QStringLiteral("VALOR_COMPRADO"));
        const auto &billed = q->fieldByName(QStringLiteral("VALOR_FATURADO"));
        EXPECT_FALSE(bought.isNull());
        EXPECT_FALSE(billed.isNull());
        return {bought.asFloat(), billed.asFloat()};
    }
};

// The parameter is added in a subclass so that the combined test can use the plain fixture without
// one.
class CalculaValoresCase : public CalculaValores, public ::testing::WithParamInterface<Case> {};

TEST_P(CalculaValoresCase, GivesTheValuesComputedByHand)
{
    Rows rows(builder(), 1000);
    GetParam().rows(rows);
    const Values v = run(1, QDate(2025, 6, 10));
    EXPECT_EQ(cents(v.bought), cents(GetParam().bought)) << "valor_Comprado";
    EXPECT_EQ(cents(v.billed), cents(GetParam().billed)) << "valor_faturado";
}

INSTANTIATE_TEST_SUITE_P(Statement, CalculaValoresCase, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case> &p) {
                             // The name becomes the last part of the test's name, so GoogleTest
                             // requires it to be unique and made of letters, digits and
                             // underscores.
                             return std::string(p.param.name);
                         });

// All cases in one plant: the day's values are the sums of the cases', and the rows they
// left out show up where they belong (the next day, the other company).
TEST_F(CalculaValores, AllCasesTogetherAddUpPerCompanyAndDay)
{
    double bought = 0, billed = 0;
    int base = 1000;
    for (const Case &c : cases) {
        Rows rows(builder(), base);
        c.rows(rows);
        bought += c.bought;
        billed += c.billed;
        base += 1000;
    }
    // Checks the table against totals worked out by hand before the database is asked: 1000 +
    // 250.50 + 300 + 700 bought, and 7500 + 4000 + 1000 + 2000 billed. ASSERT stops here, since
    // later comparisons would mean little if the table itself had changed.
    ASSERT_EQ(cents(bought), cents(2250.50));
    ASSERT_EQ(cents(billed), cents(14500));

    const Values day = run(1, QDate(2025, 6, 10));
    EXPECT_EQ(cents(day.bought), cents(bought));
    EXPECT_EQ(cents(day.billed), cents(billed));

    // The next day: the instalment of 5000; the settlement title of 900, the destination of
    // 777 whose origin falls due then, and the manual destination of 333.
    const Values next = run(1, QDate(2025, 6, 11));
    EXPECT_EQ(cents(next.bought), cents(5000));
    EXPECT_EQ(cents(next.billed), cents(900 + 777 + 333));

    // Company 2 on the day: its order's instalment, its settlement title, its manual
    // conversion.
    const Values other = run(2, QDate(2025, 6, 10));
    EXPECT_EQ(cents(other.bought), cents(16000));
    EXPECT_EQ(cents(other.billed), cents(3200 + 800));
}

}  // namespace
