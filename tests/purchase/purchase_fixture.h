#pragma once
// The screen of the static library on a plant (either backend), with every message box answered by the
// test: a company's orders, settlements and payables of today, and helpers that drive the
// list screen and its editor with clicks and keys.

#include <framework_fixture.h>

#include <U_AlcadaCompraDiaria.h>
#include <U_AlcadaCompraDiariaDetalhe.h>

#include <QDate>

#include <functional>
#include <memory>

namespace toolkit {
class DBTableView;
}

namespace purchase_test {

// Money in whole cents, so that expected figures compare exactly.
long long cents(double v);

struct Plan {
    long long id;
    int company;
    QString day;                                   // "YYYY-MM-DD"
    long long planned, bought, billed, available;  // cents
    friend bool operator==(const Plan &, const Plan &) = default;
};
void PrintTo(const Plan &p, std::ostream *os);

// Texts of a table's cells, row by row, every row fetched.
QList<QStringList> tableTexts(toolkit::DBTableView *view);
// Runs act on the first modal window shown above `below` (none: the first one).
void whenModalAbove(QWidget *below, std::function<void(QWidget *)> act);

class PurchaseFixture : public fw_test::FrameworkFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    TF_AlcadaCompraDiaria &open();
    TF_AlcadaCompraDiariaDetalhe &ed() { return *screen->Detalhe; }

    // Runs start (which shows the editor modally) and act inside the editor's loop; an
    // editor act leaves open is closed with a failure.
    void inEditor(const std::function<void()> &start,
                  const std::function<void(TF_AlcadaCompraDiariaDetalhe &)> &act);
    void type(QWidget *w, const QString &text);
    void click(QWidget *button);

    // Fixture rows for a company on a day (the file's names, through Plant::exec).
    // Returns the value they add to the day's purchased or billed figure, in cents, as
    // summed here from the rows themselves.
    long long addValuedInstalment(int company, const QDate &day, double value);
    long long addSettledTitle(int company, const QDate &due, double value, double paid);
    // Several open titles converted by hand into one destination that falls due on `due`.
    long long addManualConversion(int company, const QDate &due, double destination, int origins);
    void addPlan(int company, const QDate &day, double planned, double bought, double billed);
    // Thirty days from today for the pictures of the coming days: plans and instalments of
    // varied size, some days over their plan, some without one.
    void addComingDays(int company);

    std::vector<Plan> plans();  // by company, day
    // Texts of the grid's cells, row by row.
    QList<QStringList> gridTexts();
    QStringList warnings() const;

    QDate today;
    std::unique_ptr<TF_AlcadaCompraDiaria> screen;

private:
    int m_next = 100;
};

class PurchaseTest : public test_backend::OnBackends<PurchaseFixture> {};

}  // namespace purchase_test
