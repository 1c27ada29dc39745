/*
 * Plants rows in the database with raw SQL, opens the daily purchase screen on them and works it
 * with simulated clicks and keys, then reads the outcome from the grid or straight from the table.
 * A test normally plants its rows, calls open, and edits through inEditor, whose callback runs
 * while the editor's modal loop is active. The helpers that plant a debt take their keys from the
 * shared counter m_next and return the cents they add to the day. Amounts enter the SQL as
 * two-decimal text and come back as whole cents, so expected figures compare exactly.
 */
#include "purchase_fixture.h"

#include <toolkit/dbbandedtableview.h>
#include <toolkit/speedbutton.h>

#include <QApplication>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <cmath>

namespace purchase_test {

// Rounds to the nearest cent instead of truncating: 0.29 * 100 is slightly below 29 in binary, and
// a plain cast would give 28.
long long cents(double v) { return std::llround(v * 100.0); }

// Google Test finds this by argument-dependent lookup, so it has to stay in the namespace of Plan.
// The amounts are printed in cents.
void PrintTo(const Plan &p, std::ostream *os)
{
    *os << "{id " << p.id << ", company " << p.company << ", " << p.day.toStdString()
        << ", planned " << p.planned << ", bought " << p.bought << ", billed " << p.billed
        << ", available " << p.available << "}";
}

namespace {
// The time is always midnight, so a planted date carries no hour of its own.
std::string iso(const QDate &d) { return d.toString(Qt::ISODate).toStdString() + " 00:00:00"; }
// QString::number ignores the locale, so the decimal sign is a point, as SQL needs, even though
// the screen itself shows commas.
std::string money(double v) { return QString::number(v, 'f', 2).toStdString(); }
}  // namespace

void PurchaseFixture::SetUp()
{
    // The base goes first because open builds the form from the application object that the base
    // provides.
    FrameworkFixture::SetUp();
    today = QDate::currentDate();
}

void PurchaseFixture::TearDown()
{
    // The form was created from the application, so it is destroyed while the base still keeps
    // that application up.
    screen.reset();
    FrameworkFixture::TearDown();
}

TF_AlcadaCompraDiaria &PurchaseFixture::open()
{
    // On a second call the new form is built before reset destroys the previous one.
    screen.reset(toolkit::createForm<TF_AlcadaCompraDiaria>(*app));
    F_AlcadaCompraDiaria = screen.get();
    screen->ExibeTela(false);
    // Clicks and focus need a window that is really on display. EXPECT is used because an ASSERT
    // cannot return from a function that has a result.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
    return *screen;
}

void PurchaseFixture::inEditor(const std::function<void()> &start,
                            const std::function<void(TF_AlcadaCompraDiariaDetalhe &)> &act)
{
    bool ran = false;
    // The callback is registered before start runs, because start does not return until the modal
    // editor closes. By then the callback has finished, so capturing locals by reference holds.
    testing_qt::whenModalShown([&](QWidget *w) {
        ran = true;
        EXPECT_EQ(w, screen->Detalhe);
        // Pending events are handled first, so that the editor has its initial focus when act
        // looks at it.
        QApplication::processEvents();
        act(ed());
        // Closing can take a few turns of the event loop, so the editor gets up to three seconds
        // before it counts as left open.
        if (!fw_test::waitFor([&] { return !w->isVisible(); }, 3000)) {
            ADD_FAILURE() << "the editor stayed open";
            screen->Detalhe->setModalResult(0);
        }
    });
    start();
    EXPECT_TRUE(ran) << "the editor was not shown";
}

void PurchaseFixture::type(QWidget *w, const QString &text)
{
    // Key events are sent to the widget itself, but its rules on entering and leaving depend on
    // the focus, so that is moved there first.
    w->setFocus();
    QApplication::processEvents();
    // Selecting all and deleting makes the text replace the old content instead of adding to it;
    // an empty text just clears the box.
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_Delete);
    for (const QChar ch : text) {
        // For "amanhã" the first five letters go as plain key clicks, and the last, above 0x80,
        // takes the other branch.
        if (ch.unicode() < 0x80)
            QTest::keyClick(w, char(ch.unicode()));
        else  // letters the test keyboard has no key for arrive as text
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

void PurchaseFixture::click(QWidget *button)
{
    // If the button opens a modal window, this call returns only after that window has closed.
    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();
}

void PurchaseFixture::addComingDays(int company)
{
    // Pairs of planned cash and instalment value. Zero means that no such row is planted, so the
    // fourth pair leaves its day empty and the third, 400000 against 512300, goes over its plan.
    const double plans[][2] = {{950000, 310250.40}, {780000, 265900.00}, {400000, 512300.00},
                               {0, 0},              {880000, 402600.80}, {1000000, 355000.00},
                               {0, 120000},         {640000, 700450.10}, {900000, 150000}};
    for (int k = 0; k < 30; ++k) {
        // The nine pairs repeat and grow with each round. Day 29 takes pair 2 in round 3: a plan
        // of 400000 + 30000 and an instalment of 512300 + 22050.
        const double *p = plans[k % 9];
        if (p[0] > 0)
            addPlan(company, today.addDays(k), p[0] + 10000 * (k / 9), 0, 0);
        if (p[1] > 0)
            addValuedInstalment(company, today.addDays(k), p[1] + 7350 * (k / 9));
    }
}

// Plants an order with a single instalment of the full value. The order is dated 2020-01-01, so
// the given day reaches the database only through the instalment.
long long PurchaseFixture::addValuedInstalment(int company, const QDate &day, double value)
{
    // One number serves as order key, order number and instalment key; the counter starts at 100,
    // so the first is 101.
    const int order = ++m_next;
    execRaw(("INSERT INTO vexal_pec__ordem_compra_gado (id_ordem_compra_gado, codigo_empresa, "
             "numero_ordem,"
             " data_ordem, nome_pecuarista, quantidade_cabecas, situacao, valor_total) VALUES (" +
             std::to_string(order) + ", " + std::to_string(company) + ", " + std::to_string(order) +
             ", '2020-01-01 08:00:00', 'Fazenda Teste', 40, 'LI', " + money(value) + ")")
                .c_str());
    execRaw(("INSERT INTO vexal_pec__forma_pagamento_ordem_compra (id_forma_pagamento_ordem, "
             "id_ordem_compra_gado,"
             " parcela, data, valor_parcela, porcentagem) VALUES (" +
             std::to_string(order) + ", " + std::to_string(order) + ", 1, '" + iso(day) + "', " +
             money(value) + ", NULL)")
                .c_str());
    return cents(value);
}

// Plants an order, its settlement, a payable title and the row that links the last two, all under
// one number. The result is what remains open: 8000 with 1500.25 paid gives 649975 cents.
long long PurchaseFixture::addSettledTitle(int company, const QDate &due, double value, double paid)
{
    const int id = ++m_next;
    const std::string n = std::to_string(id);
    execRaw(("INSERT INTO vexal_pec__ordem_compra_gado (id_ordem_compra_gado, codigo_empresa, "
             "numero_ordem,"
             " data_ordem, nome_pecuarista, quantidade_cabecas, situacao, valor_total) VALUES (" +
             n + ", " + std::to_string(company) + ", " + n +
             ", '2020-01-01 08:00:00', 'Fazenda Acerto', 30, 'AC', " + money(value) +
             ");"
             "INSERT INTO vexal_pec__acerto (id_acerto, id_ordem_compra_gado, data_acerto, "
             "encerrado, valor_acerto)"
             " VALUES (" +
             n + ", " + n + ", '2020-01-05 00:00:00', 1, " + money(value) +
             ");"
             "INSERT INTO vexal_fin__titulo_pagar (sequencial_titulo_pagar, codigo_empresa, "
             "numero_documento,"
             " nome_credor, origem, data_emissao, data_vencimento, valor) VALUES (" +
             n + ", " + std::to_string(company) + ", 'AC" + n +
             "', 'Fazenda Acerto', 'PEC', '2020-01-05 00:00:00', '" + iso(due) + "', " +
             money(value) +
             ");"
             "INSERT INTO vexal_pec__acerto_forma_pagamento (id_acerto_forma_pagamento, id_acerto,"
             " situacao_pagamento, forma, valor, sequencial_titulo_pagar) VALUES (" +
             n + ", " + n + ", 'C', 'BOLETO', " + money(value) + ", " + n + ");")
                .c_str());
    // A title with nothing paid gets no payment row at all, rather than one of zero.
    if (paid > 0)
        execRaw(("INSERT INTO vexal_fin__pagamento_titulo_pagar (sequencial_pagamento, "
                 "sequencial_titulo_pagar,"
                 " data_pagamento, valor) VALUES (" +
                 n + ", " + n + ", '2020-01-06 00:00:00', " + money(paid) + ")")
                    .c_str());
    // Both sides are rounded before subtracting, so no binary fraction enters the difference.
    return cents(value) - cents(paid);
}

// Each origin title has its own item row naming the same destination. The returned value counts
// the destination once, however many item rows point to it.
long long PurchaseFixture::addManualConversion(int company, const QDate &due, double destination,
                                            int origins)
{
    const int conversion = ++m_next;
    const int dest = ++m_next;
    const std::string c = std::to_string(company);
    std::string sql = "INSERT INTO vexal_fin__conversao_titulo_pagar (sequencial_conversao, "
                      "codigo_empresa, id_acerto,"
                      " data_conversao, observacao) VALUES (" +
                      std::to_string(conversion) + ", " + c +
                      ", NULL, '2020-02-01 00:00:00', 'Renegociação');"
                      "INSERT INTO vexal_fin__titulo_pagar (sequencial_titulo_pagar, "
                      "codigo_empresa, numero_documento,"
                      " nome_credor, origem, data_emissao, data_vencimento, valor) VALUES (" +
                      std::to_string(dest) + ", " + c + ", 'RN" + std::to_string(dest) +
                      "', 'Credor', 'CNV', '2020-02-01 00:00:00', '" + iso(due) + "', " +
                      money(destination) + ");";
    // The origins fall due on a fixed day in January 2020, so only the destination belongs to the
    // day under test. With 3000 and three origins, each is 1000.00.
    for (int k = 0; k < origins; ++k) {
        const std::string o = std::to_string(++m_next);
        sql += "INSERT INTO vexal_fin__titulo_pagar (sequencial_titulo_pagar, codigo_empresa, "
               "numero_documento,"
               " nome_credor, origem, data_emissao, data_vencimento, valor) VALUES (" +
               o + ", " + c + ", 'NF" + o +
               "', 'Credor', 'FIN', '2020-01-01 00:00:00', '2020-01-20 00:00:00', " +
               money(destination / origins) +
               ");"
               "INSERT INTO vexal_fin__item_conversao_pagar (sequencial_item_conversao, "
               "sequencial_conversao,"
               " sequencial_titulo_origem, sequencial_titulo_destino) VALUES (" +
               o + ", " + std::to_string(conversion) + ", " + o + ", " + std::to_string(dest) +
               ");";
    }
    execRaw(sql.c_str());
    return cents(destination);
}

// Stores the figures as given, without looking at planted orders or titles, and derives the
// available cash: 150000 - 1000 - 250.50 gives 148749.50. No identifier is supplied; the database
// assigns it.
void PurchaseFixture::addPlan(int company, const QDate &day, double planned, double bought,
                           double billed)
{
    execRaw(("INSERT INTO vexal_pec__alcada_compra_diaria (codigo_empresa, data, caixa_previsto, "
             "valor_comprado,"
             " valor_faturado, caixa_disponivel) VALUES (" +
             std::to_string(company) + ", '" + iso(day) + "', " + money(planned) + ", " +
             money(bought) + ", " + money(billed) + ", " + money(planned - bought - billed) + ")")
                .c_str());
}

// Reads the table itself, not the grid, so a test can tell what was stored from what is shown. The
// order by company and day lets tests index the result: for one company, element 1 is the later of
// two days.
std::vector<Plan> PurchaseFixture::plans()
{
    std::vector<Plan> out;
    engine::Query q(host->db().session());
    q.setDatabaseName(host->alias());
    q.sql().add(
        QStringLiteral("select id_alcada_compra_diaria, codigo_empresa, data,"
                       " caixa_previsto, valor_comprado, valor_faturado, caixa_disponivel"
                       " from vexal_pec.alcada_compra_diaria order by codigo_empresa, data"));
    q.open();
    for (q.first(); !q.eof(); q.next())
        out.push_back({q.field(0).asLargeInt(), q.field(1).asInteger(),
                       q.field(2).asDateTime().date().toString(Qt::ISODate),
                       cents(q.field(3).asFloat()), cents(q.field(4).asFloat()),
                       cents(q.field(5).asFloat()), cents(q.field(6).asFloat())});
    return out;
}

QList<QStringList> tableTexts(toolkit::DBTableView *view)
{
    QList<QStringList> out;
    QAbstractItemModel *m = view->table()->model();
    // The model may load its rows in portions, and rowCount tells only of those already loaded.
    while (m->canFetchMore({}))
        m->fetchMore({});
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < m->columnCount(); ++c)
            row << m->index(r, c).data().toString();
        out << row;
    }
    return out;
}

// Polls every 5 ms instead of waiting for an event, so it can be armed before the window exists.
// With a null `below` any visible modal window qualifies.
void whenModalAbove(QWidget *below, std::function<void(QWidget *)> act)
{
    auto *timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, below, act] {
        QWidget *w = QApplication::activeModalWidget();
        if (w && w != below && w->isVisible()) {
            // Stopped before act runs, since act may spin an event loop in which another tick
            // would call it again. Deletion is deferred because this code runs inside the timer's
            // own signal.
            timer->stop();
            timer->deleteLater();
            act(w);
        }
    });
    timer->start();
}

QList<QStringList> PurchaseFixture::gridTexts() { return tableTexts(screen->view_CompraDiaria); }

// Keeps the order in which the warnings appeared. It covers all the boxes recorded so far, so a
// test interested in one action clears boxes first.
QStringList PurchaseFixture::warnings() const
{
    QStringList out;
    for (const toolkit::MessageCall &b : boxes)
        if (b.type == toolkit::MsgDlgType::Warning)
            out << b.text;
    return out;
}

}  // namespace purchase_test
