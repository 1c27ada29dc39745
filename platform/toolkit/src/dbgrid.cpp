/*
 * Table view over a dataset, built from two helpers: the model holds the data source, columns and
 * read-only state, and the binding handles the current column and applies column settings to the
 * view. The grid itself forwards calls and adds title clicks and edit triggers.
 */
#include "toolkit/dbgrid.h"

#include "gridbinding.h"
#include "toolkit/form.h"
#include "toolkit/gridcolumn.h"
#include "toolkit/gridmodel.h"

#include <QHeaderView>
#include <QPointer>

namespace toolkit {

TDBGrid::TDBGrid(QWidget *parent) : QTableView(parent), m_model(new GridModel(this))
{
    m_binding = new GridBinding(this, m_model);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        QPointer<GridColumn> column = m_model->column(section);
        if (column && OnTitleClick)
            runHandler(this, [&] { OnTitleClick(column); });
        // Comes after the handler, which may have changed columns, and runs without one too.
        m_binding->applyColumns();
    });
}

TDBGrid::~TDBGrid() = default;

DataSource *TDBGrid::dataSource() const { return m_model->dataSource(); }

void TDBGrid::setDataSource(DataSource *source) { m_model->setDataSource(source); }

GridColumn *TDBGrid::addColumn(const QString &fieldName, const QString &caption, int width)
{
    // The object name joins grid and field names, so "Grid1" and "CODE" give "Grid1CODE"; name the
    // grid before adding columns.
    auto *c = new GridColumn(objectName() + fieldName, fieldName, this);
    c->setCaption(caption);
    c->setWidth(width);
    m_declared.append(c);
    m_model->setColumns(m_declared);
    return c;
}

QList<GridColumn *> TDBGrid::columns() const { return m_model->columns(); }

int TDBGrid::selectedIndex() const { return m_binding->currentColumn(); }

void TDBGrid::setSelectedIndex(int column) { m_binding->setCurrentColumn(column); }

bool TDBGrid::readOnly() const { return m_model->readOnly(); }

void TDBGrid::setReadOnly(bool on)
{
    m_model->setReadOnly(on);
    // Turning read-only off sets the constructor's triggers again, replacing others set meanwhile.
    setEditTriggers(on ? QAbstractItemView::NoEditTriggers
                       : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
}

}  // namespace toolkit
