/*
 * Shows a dataset as a stack of equal panels of which just one is live: the widget holding the
 * real controls moves to the current record's row, and paintEvent draws likenesses of those
 * controls in the other rows. m_top is the record in the first row. After dataset events sync
 * brings m_top, the live panel and the scroll bar in line with the dataset's position. Mouse,
 * wheel and scroll bar all go through goToRecord, which writes pending input, posts and then moves
 * the dataset.
 */
#include "toolkit/dbctrlgrid.h"

#include "toolkit/datasource.h"
#include "toolkit/dbcontrol.h"
#include "toolkit/form.h"

#include <engine/dataset.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOption>

#include <algorithm>

namespace toolkit {

DBCtrlGrid::DBCtrlGrid(QWidget *parent) : QWidget(parent)
{
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("DBCtrlPanel"));
    m_panel->setAutoFillBackground(true);
    m_scroll = new QScrollBar(Qt::Vertical, this);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    connect(m_scroll, &QScrollBar::valueChanged, this, [this](int value) {
        if (!m_syncing)
            goToRecord(value);
    });
    layoutChildren();
    sync();
}

DataSource *DBCtrlGrid::dataSource() const { return static_cast<DataSource *>(m_source.data()); }

void DBCtrlGrid::setDataSource(DataSource *source)
{
    disconnect(m_connection);
    m_source = source;
    if (source)
        m_connection = connect(source, &DataSource::dataEvent, this, [this](int event, int) {
            // A changed field leaves the position as it was, so a repaint is enough; other events
            // may move or resize the record set.
            if (event != int(engine::DataEvent::FieldChanged))
                sync();
            else
                update();
        });
    sync();
}

void DBCtrlGrid::setRowCount(int rows)
{
    m_rows = std::max(1, rows);
    layoutChildren();
    sync();
}

void DBCtrlGrid::setPanelSize(const QSize &size)
{
    m_panelSize = size;
    layoutChildren();
    sync();
}

void DBCtrlGrid::layoutChildren()
{
    const int bar = m_scroll->sizeHint().width();
    setMinimumSize(m_panelSize.width() + bar, m_panelSize.height() * m_rows);
    m_panel->resize(m_panelSize);
    m_scroll->setGeometry(width() - bar, 0, bar, height());
}

void DBCtrlGrid::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    layoutChildren();
}

QRect DBCtrlGrid::panelRect(int row) const
{
    return QRect(QPoint(0, row * m_panelSize.height()), m_panelSize);
}

// Gives -1 for a row without a record: with 2 records, 3 rows and m_top 0, row 2 would be record 2
// and is rejected.
int DBCtrlGrid::recordAt(int row) const
{
    engine::DataSet *ds = m_source ? dataSource()->dataSet() : nullptr;
    if (!ds || !ds->active() || row < 0 || row >= m_rows)
        return -1;
    const int record = m_top + row;
    return record < ds->viewCount() ? record : -1;
}

int DBCtrlGrid::panelIndex() const
{
    engine::DataSet *ds = m_source ? dataSource()->dataSet() : nullptr;
    if (!ds || !ds->active() || ds->viewPosition() < 0)
        return -1;
    return ds->viewPosition() - m_top;
}

void DBCtrlGrid::sync()
{
    engine::DataSet *ds = m_source ? dataSource()->dataSet() : nullptr;
    const bool active = ds && ds->active();
    const int count = active ? ds->viewCount() : 0;
    const int pos = active ? ds->viewPosition() : -1;
    // Scrolls no further than needed. With 3 rows and m_top 4, records 4 to 6 show; moving to
    // record 7 makes m_top 5, and moving to record 2 makes it 2.
    if (pos >= 0) {
        if (pos < m_top)
            m_top = pos;
        else if (pos >= m_top + m_rows)
            m_top = pos - m_rows + 1;
    }
    // After records disappear this pulls the window back, so rows do not stay blank while earlier
    // records could fill them. With fewer records than rows m_top becomes 0.
    m_top = std::clamp(m_top, 0, std::max(0, count - m_rows));
    m_panel->move(panelRect(pos >= 0 ? pos - m_top : 0).topLeft());
    m_panel->setEnabled(pos >= 0);
    // Setting the range or value can emit valueChanged, which would otherwise call goToRecord and
    // move the dataset during a mere refresh.
    m_syncing = true;
    // The bar stands for the current record, not the first row shown, so it runs to count - 1.
    m_scroll->setRange(0, std::max(0, count - 1));
    m_scroll->setPageStep(m_rows);
    m_scroll->setValue(std::max(0, pos));
    m_syncing = false;
    update();
}

void DBCtrlGrid::goToRecord(int record)
{
    // The order matters: text still in a focused control goes into the record first, the record is
    // posted next, and only then does the dataset move. An exception in an earlier step keeps the
    // later ones from running.
    runHandler(this, [this, record] {
        engine::DataSet *ds = m_source ? dataSource()->dataSet() : nullptr;
        if (!ds || !ds->active() || record == ds->viewPosition())
            return;
        if (DBControl *c = DBControl::of(window()->focusWidget());
            c && c->dataSource() == dataSource())
            c->updateRecord();
        ds->post();
        // The wheel can ask for record -1 or one past the end. The count is read after the post,
        // which may have changed it.
        ds->moveTo(std::clamp(record, 0, std::max(0, ds->viewCount() - 1)));
    });
    // Also runs after an early return, so the scroll bar goes back to the dataset's real position
    // instead of the requested one.
    sync();
}

// Needs an active dataset and a bound control, both checked by paintEvent before the call. A
// fixed-list combo box shows blank for a value that is not among its items.
QString DBCtrlGrid::shownText(QWidget *control, int record) const
{
    engine::DataSet *ds = dataSource()->dataSet();
    const engine::Field *f = ds->findField(DBControl::of(control)->dataField());
    if (!f)
        return {};
    const QVariant v = ds->viewValue(record, f->index());
    const QString text = v.isNull() ? QString() : v.toString();
    if (auto *combo = qobject_cast<QComboBox *>(control); combo && !combo->isEditable())
        return combo->findText(text.trimmed(), Qt::MatchFixedString) >= 0 ? text.trimmed()
                                                                          : QString();
    return text;
}

void DBCtrlGrid::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int current = panelIndex();
    const QList<QWidget *> controls = m_panel->findChildren<QWidget *>();
    for (int row = 0; row < m_rows; ++row) {
        const int record = recordAt(row);
        // The live panel covers the current row, and rows past the last record stay empty.
        if (record < 0 || row == current)
            continue;
        const QRect panel = panelRect(row);
        p.fillRect(panel, palette().window());
        for (QWidget *w : controls) {
            if (!DBControl::of(w) || !w->isVisibleTo(m_panel))
                continue;
            // mapTo adds up the offsets of containers in between, so controls nested inside the
            // panel land in the right place.
            const QRect r(panel.topLeft() + w->mapTo(m_panel, QPoint(0, 0)), w->size());
            const QString text = shownText(w, record);
            if (auto *combo = qobject_cast<QComboBox *>(w)) {
                QStyleOptionComboBox opt;
                opt.initFrom(combo);
                opt.rect = r;
                opt.currentText = text;
                // The option is filled from the live control, whose focus and hover look would
                // otherwise be repeated in other rows.
                opt.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
                style()->drawComplexControl(QStyle::CC_ComboBox, &opt, &p, combo);
                style()->drawControl(QStyle::CE_ComboBoxLabel, &opt, &p, combo);
            } else {
                QStyleOptionFrame opt;
                opt.initFrom(w);
                opt.rect = r;
                opt.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, w);
                opt.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
                style()->drawPrimitive(QStyle::PE_PanelLineEdit, &opt, &p, w);
                p.setPen(palette().color(QPalette::Text));
                p.drawText(r.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
            }
        }
    }
}

void DBCtrlGrid::mousePressEvent(QMouseEvent *e)
{
    // With panels 60 high, y 130 falls in row 2; max keeps a zero height from dividing by zero.
    const int row = e->position().toPoint().y() / std::max(1, m_panelSize.height());
    const int record = recordAt(row);
    if (record < 0 || e->position().x() >= m_panelSize.width()) {
        QWidget::mousePressEvent(e);
        return;
    }
    goToRecord(record);
    // The live panel may not have arrived under the mouse, for instance when the move failed or
    // sync scrolled the rows. Focus is passed on only when it did.
    if (panelIndex() == row) {
        const QPoint inPanel = e->position().toPoint() - panelRect(row).topLeft();
        if (QWidget *w = m_panel->childAt(inPanel); w && w->focusPolicy() != Qt::NoFocus)
            w->setFocus(Qt::MouseFocusReason);
    }
}

void DBCtrlGrid::wheelEvent(QWheelEvent *e)
{
    // One wheel notch is 120 units and moves one record; turning up is positive and goes back. A
    // delta of -240 gives -2 steps, so two records forward, while deltas below 120 round to 0 and
    // do nothing.
    const int steps = e->angleDelta().y() / 120;
    const int current = panelIndex();
    if (steps != 0 && current >= 0)
        goToRecord(m_top + current - steps);
    e->accept();
}

}  // namespace toolkit
