/*
 * Keeps a table view and a dataset on the same record, in both directions. A move in the dataset
 * arrives as currentRowChanged and sets the current cell; a cell the user picks moves the dataset,
 * after posting a pending edit. Each direction would set off the other, so m_syncing is raised
 * while one of them runs. The current column is remembered here, because the model's signal
 * carries only a row.
 */
#include "gridbinding.h"

#include "toolkit/form.h"
#include "toolkit/gridcolumn.h"
#include "toolkit/gridmodel.h"

#include <engine/dataset.h>

#include <QHeaderView>
#include <QTableView>

namespace toolkit {

GridBinding::GridBinding(QTableView *table, GridModel *model)
    : QObject(table), m_table(table), m_model(model)
{
    table->setModel(model);
    table->setSelectionBehavior(QAbstractItemView::SelectItems);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setAlternatingRowColors(true);
    table->setWordWrap(false);
    // Fixed row heights: nothing is measured per row, however long the list.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    table->horizontalHeader()->setSectionsClickable(true);
    table->horizontalHeader()->setHighlightSections(false);
    table->horizontalHeader()->setSortIndicatorShown(false);
    connect(model, &GridModel::currentRowChanged, this, &GridBinding::followDataSet);
    connect(model, &GridModel::columnsChanged, this, &GridBinding::applyColumns);
    connect(model, &QAbstractItemModel::modelReset, this, &GridBinding::applyColumns);
    // setModel gives the table a new selection model, so this connection has to come after it.
    connect(table->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current, const QModelIndex &) {
                if (current.isValid())
                    userMoved(current.row(), current.column());
            });
    applyColumns();
}

void GridBinding::applyColumns()
{
    QHeaderView *header = m_table->horizontalHeader();
    int sorted = -1;
    Qt::SortOrder order = Qt::AscendingOrder;
    const QList<GridColumn *> cols = m_model->columns();
    for (int i = 0; i < cols.size(); ++i) {
        const GridColumn *c = cols.at(i);
        m_table->setColumnHidden(i, !c->visible());
        // A width of 0 or less leaves the section as wide as it is.
        if (c->width() > 0)
            m_table->setColumnWidth(i, c->width());
        if (c->sortOrder() != GridColumn::soNone) {
            // If several columns carry a mark the last one wins; -1 means none and hides the
            // indicator.
            sorted = i;
            order = c->sortOrder() == GridColumn::soAscending ? Qt::AscendingOrder
                                                              : Qt::DescendingOrder;
        }
    }
    header->setSortIndicatorShown(sorted >= 0);
    header->setSortIndicator(sorted, order);
}

void GridBinding::setCurrentColumn(int column)
{
    // Remembered even when no row is current, so that the next followDataSet uses it.
    m_column = std::max(0, column);
    const QModelIndex cur = m_table->currentIndex();
    const int row = cur.isValid() ? cur.row() : -1;
    if (row >= 0 && m_column < m_model->columnCount()) {
        m_syncing = true;
        m_table->setCurrentIndex(m_model->index(row, m_column));
        m_syncing = false;
    }
}

void GridBinding::followDataSet(int row)
{
    if (m_syncing)
        return;
    m_syncing = true;
    if (row >= 0 && row < m_model->rowCount() && m_model->columnCount() > 0) {
        // Only the cell is limited, not m_column: a remembered column 5 shows as 2 while there are
        // three columns, and as 5 again once there are enough.
        const int col = std::min(m_column, m_model->columnCount() - 1);
        m_table->setCurrentIndex(m_model->index(row, col));
        m_table->scrollTo(m_model->index(row, col));
    }
    m_syncing = false;
}

void GridBinding::userMoved(int row, int column)
{
    if (m_syncing)
        return;
    m_column = column;
    engine::DataSet *ds = m_model->dataSet();
    if (!ds || ds->viewPosition() == row)
        return;
    m_syncing = true;
    runHandler(m_table, [ds, row] {
        // If the post throws, moveTo is not reached and runHandler reports the error.
        if (ds->state() != engine::dsBrowse)
            ds->post();
        ds->moveTo(row);
    });
    // Lowered before the check below, because followDataSet returns at once while it is raised.
    m_syncing = false;
    // A refused move (the record did not post) puts the cursor back where the dataset is.
    if (ds->active() && ds->viewPosition() != row)
        followDataSet(ds->viewPosition());
}

}  // namespace toolkit
