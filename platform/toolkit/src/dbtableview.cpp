/*
 * Combines a table view, a grid model and the binding between them into one widget, with an
 * optional line of column summaries under the rows. Columns declared here are handed to the model,
 * which reads the records through its data source; the model's signals then drive both the binding
 * and the footer. A header click runs the caller's handler first and moves the sort mark
 * afterwards; no rows are sorted here.
 */
#include "toolkit/dbtableview.h"

#include "gridbinding.h"
#include "toolkit/form.h"
#include "toolkit/gridcolumn.h"
#include "toolkit/gridmodel.h"

#include <QHeaderView>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

namespace toolkit {

// One line under the columns with their summaries, kept in step with the header sections.
class DBTableView::Footer : public QWidget {
public:
    Footer(QTableView *table, GridModel *model, QWidget *parent)
        : QWidget(parent), m_table(table), m_model(model)
    {
        setObjectName(QStringLiteral("Footer"));
        // The 8 extra pixels leave 4 above and 4 below the centred text: a font 16 high gives a
        // line of 24.
        setFixedHeight(fontMetrics().height() + 8);
        auto repaint = [this] { update(); };
        // New totals, a resized section and a sideways scroll all make the painted line stale;
        // update() merges several of them into one paint.
        connect(model, &GridModel::summariesChanged, this, repaint);
        connect(table->horizontalHeader(), &QHeaderView::sectionResized, this, repaint);
        connect(table->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaint);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        const QHeaderView *h = m_table->horizontalHeader();
        // Section positions count from the header's viewport, so the table's position and that of
        // its viewport are added. With the viewport at 31 and the table at 0, a section at 100 is
        // painted from 131.
        const int offset = m_table->viewport()->x() + m_table->x();
        for (int c = 0; c < m_model->columnCount(); ++c) {
            if (h->isSectionHidden(c))
                continue;
            const QRect r(offset + h->sectionViewportPosition(c), 0, h->sectionSize(c), height());
            p.setPen(palette().mid().color());
            // An outline one pixel wide reaches one pixel past the rectangle's size, so it is
            // shrunk to stay inside its section.
            p.drawRect(r.adjusted(0, 0, -1, -1));
            p.setPen(palette().text().color());
            p.drawText(r.adjusted(4, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter,
                       m_model->summaryText(c));
        }
    }

private:
    QTableView *m_table;
    GridModel *m_model;
};

DBTableView::DBTableView(const QString &name, QWidget *parent)
    : QWidget(parent), m_table(new QTableView(this)), m_model(new GridModel(this))
{
    setObjectName(name);
    m_table->setObjectName(name + QStringLiteral("_Site"));
    // The binding is a child of the table and is destroyed with it.
    m_binding = new GridBinding(m_table, m_model);
    m_footer = new Footer(m_table, m_model, this);
    m_footer->setVisible(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_footer);
    setFocusProxy(m_table);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    connect(m_table->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        // The handler may destroy the column, so it is held weakly and tested again before its
        // order is set.
        QPointer<GridColumn> column = m_model->column(section);
        if (column && OnColumnHeaderClick) {
            runHandler(this, [&] {
                // Read before the handler runs, so the toggle depends on the mark the user
                // clicked: none or descending becomes ascending, ascending becomes descending.
                const GridColumn::SortOrder before = column->sortOrder();
                OnColumnHeaderClick(this, column);
                for (GridColumn *c : columns())
                    if (c != column)
                        c->setSortOrder(GridColumn::soNone);
                if (column)
                    column->setSortOrder(before == GridColumn::soAscending
                                             ? GridColumn::soDescending
                                             : GridColumn::soAscending);
            });
        }
        // Sets the header's indicator from the columns again, also when no handler is set and the
        // click changed no column.
        m_binding->applyColumns();
    });
}

DBTableView::~DBTableView() = default;

DataSource *DBTableView::dataSource() const { return m_model->dataSource(); }
void DBTableView::setDataSource(DataSource *source) { m_model->setDataSource(source); }

GridColumn *DBTableView::addColumn(const QString &name, const QString &fieldName,
                                   const QString &caption, int width)
{
    // The view is the column's parent and so owns it; the model keeps only a weak pointer.
    auto *c = new GridColumn(name, fieldName, this);
    c->setCaption(caption);
    c->setWidth(width);
    m_declared.append(c);
    m_model->setColumns(m_declared);
    return c;
}

QList<GridColumn *> DBTableView::columns() const { return m_model->columns(); }

GridColumn *DBTableView::focusedColumn() const
{
    return m_model->column(m_binding->currentColumn());
}

void DBTableView::setFocusedColumn(GridColumn *column)
{
    // A null or foreign column gives -1 here, which the binding turns into column 0.
    m_binding->setCurrentColumn(m_model->columnOf(column));
}

bool DBTableView::readOnly() const { return m_model->readOnly(); }

void DBTableView::setReadOnly(bool on)
{
    m_model->setReadOnly(on);
    m_table->setEditTriggers(on ? QAbstractItemView::NoEditTriggers
                                : QAbstractItemView::DoubleClicked |
                                      QAbstractItemView::EditKeyPressed);
}

void DBTableView::setFooterVisible(bool on) { m_footer->setVisible(on); }
// Asks for the hidden flag, since isVisible() would be false until the window itself is shown.
bool DBTableView::footerVisible() const { return !m_footer->isHidden(); }

void DBTableView::setRowStyles(const QColor &content, const QColor &contentEven)
{
    // The model now supplies the row colours, in place of the alternation that the binding
    // switched on.
    m_table->setAlternatingRowColors(false);
    m_model->setRowStyles(content, contentEven);
}

void DBTableView::setCellHook(std::function<void(int, GridColumn *, QColor &, QColor &)> hook)
{
    m_model->setCellHook(std::move(hook));
}

void DBTableView::setHeaderStrip(QWidget *strip)
{
    // Position 0 is above the table; a second strip would go above the first.
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, strip);
}

}  // namespace toolkit
