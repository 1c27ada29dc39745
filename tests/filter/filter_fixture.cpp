/*
 * Works the product list screen and its filter dialog through simulated mouse and keyboard events,
 * so the focus changes and signals of real use take part. A test calls open first, then filter or
 * filterRows; the helpers for lists, boxes and rows act on the dialog from inside the callback
 * given to filter. The click that opens the dialog does not return until the dialog closes, so a
 * timer started beforehand runs that callback. shownCodes and rowsOf read the outcome back from
 * the datasets.
 */
#include "filter_fixture.h"

#include <toolkit/datasource.h>
#include <toolkit/dbcombobox.h>
#include <toolkit/dbedit.h>
#include <toolkit/dbnavigator.h>
#include <toolkit/speedbutton.h>

#include <qtapp.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QToolButton>


namespace filter_test {

void FilterTest::TearDown()
{
    // The screen was created from the base fixture's app, so it is destroyed before the base takes
    // anything down.
    screen.reset();
    FrameworkFixture::TearDown();
}

TF_Produto &FilterTest::open(const QStringList &sql,
                             const std::function<void(TF_Produto &)> &before)
{
    screen.reset(toolkit::createForm<TF_Produto>(*app, sql, false));
    // The callback runs between creation and showing, so it can still set what the first display
    // depends on, such as a query parameter.
    if (before)
        before(*screen);
    screen->showFree();
    EXPECT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    return *screen;
}

void FilterTest::insertProduct(int codigo, const QString &nome, const QVariant &validade)
{
    engine::Query q(host->db().session());
    q.setDatabaseName(host->alias());
    q.sql().add(QStringLiteral("INSERT INTO produto (codigo, nome, preco, validade, ativo)"
                               " VALUES (:codigo, :nome, 1, :validade, 1)"));
    q.paramByName(QStringLiteral("codigo")).setAsInteger(codigo);
    q.paramByName(QStringLiteral("nome")).setAsString(nome);
    // toString would turn a null variant into an empty text, so the parameter is cleared instead.
    if (validade.isNull())
        q.paramByName(QStringLiteral("validade")).clear();
    else
        q.paramByName(QStringLiteral("validade")).setAsString(validade.toString());
    try {
        q.execSQL();
    } catch (const std::exception &e) {
        ADD_FAILURE() << e.what();
    }
}

void FilterTest::filter(const std::function<void(TF_FiltroGlobal2 &)> &drive)
{
    dialogShown = false;
    // Polls from the dialog's own loop until it is shown, then acts on it.
    QPointer<QTimer> timer = new QTimer(&testing_qt::app());
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [this, &drive, timer] {
        auto *d = qobject_cast<TF_FiltroGlobal2 *>(QApplication::activeModalWidget());
        if (!d || !d->isVisible())
            return;
        // The wait below and drive both process events, so a running timer would fire again and
        // start drive a second time on the same dialog.
        timer->stop();
        dialogShown = true;
        // A late activation of the list screen may still arrive on the offscreen platform;
        // keys and focus changes need the dialog itself active.
        d->activateWindow();
        EXPECT_TRUE(fw_test::waitFor([d] { return QApplication::activeWindow() == d; }));
        drive(*d);
    });
    timer->start();
    QTest::mouseClick(screen->B_Filtro, Qt::LeftButton);
    // If no dialog came up, the timer is still running here; deleting it ends the polling, and
    // dialogShown stays false.
    delete timer.data();
}

void FilterTest::filterRows(const std::vector<Row> &rows, bool ok)
{
    filter([&](TF_FiltroGlobal2 &d) {
        // The navigator inserts above the current row: the last row goes in first.
        for (auto r = rows.rbegin(); r != rows.rend(); ++r)
            addRow(d, *r);
        QTest::mouseClick(ok ? d.B_OK : d.B_Cancela, Qt::LeftButton);
    });
}

void FilterTest::pick(QComboBox *combo, const QString &text)
{
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << text.toStdString() << " is not an item of "
                        << combo->objectName().toStdString();
    combo->setFocus(Qt::TabFocusReason);
    // Home selects item 0, so as many presses of Down as the index reach the item: ENTRE, fourth
    // in the operator list, takes three.
    QTest::keyClick(combo, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(combo->currentText(), text);
}

void FilterTest::pickWithMouse(QComboBox *combo, const QString &text)
{
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << text.toStdString() << " is not an item of "
                        << combo->objectName().toStdString();
    QTest::mouseClick(combo, Qt::LeftButton);
    QAbstractItemView *view = combo->view();
    ASSERT_TRUE(fw_test::waitFor([view] { return view->isVisible(); }));
    const QModelIndex item = view->model()->index(index, 0);
    view->scrollTo(item);
    // The list takes no release that comes as quickly as the click that opened it.
    QTest::mouseMove(view->viewport(), view->visualRect(item).center());
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(item).center());
    ASSERT_TRUE(fw_test::waitFor([view] { return !view->isVisible(); }));
    EXPECT_EQ(combo->currentText(), text);
}

void FilterTest::type(QLineEdit *edit, const QString &text)
{
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Backspace);
    for (QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClicks(edit, QString(c));
        } else {
            // QTest maps only ASCII characters to keys, so a letter like ç is sent as the text of
            // an unknown key.
            QTest::sendKeyEvent(QTest::Press, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
}

// Touches only what differs from a new row's defaults. The operator comes before the values
// because changing it can empty the value boxes, and the second box accepts typing only under
// ENTRE.
void FilterTest::addRow(TF_FiltroGlobal2 &d, const Row &row)
{
    QTest::mouseClick(d.DBNavigator1->button(toolkit::DBNavigator::nbInsert), Qt::LeftButton);
    if (row.conector != QLatin1String("E"))
        pick(d.DBComboBox3, row.conector);
    if (!row.campo.isEmpty())
        pick(d.DBComboBox1, row.campo);
    if (row.operador != QLatin1String("IGUAL"))
        pick(d.DBComboBox2, row.operador);
    if (!row.valor1.isEmpty())
        type(d.DBEdit1, row.valor1);
    if (!row.valor2.isEmpty())
        type(d.DBEdit2, row.valor2);
}

// Leaves the query at its end. A closed query gives the same empty list as one without rows.
std::vector<int> FilterTest::shownCodes()
{
    std::vector<int> out;
    engine::Query &q = screen->MainTable;
    if (!q.active())
        return out;
    for (q.first(); !q.eof(); q.next())
        out.push_back(q.fieldByName(QStringLiteral("CODIGO")).asInteger());
    return out;
}

QStringList FilterTest::rowsOf(engine::DataSet &ds)
{
    QStringList out;
    if (!ds.active())
        return out;
    for (ds.first(); !ds.eof(); ds.next()) {
        QStringList fields;
        // Trimming drops padding spaces. An empty VALOR2 still adds a piece, so the line keeps its
        // last bar, as in E|NOME|CONTENDO|o|.
        for (int i = 0; i < ds.fieldCount(); ++i)
            fields << ds.field(i).asString().trimmed();
        out << fields.join(u'|');
    }
    return out;
}

}  // namespace filter_test
