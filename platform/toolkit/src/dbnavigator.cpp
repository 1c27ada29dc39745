/*
 * A bar of two buttons that insert and delete records in the source's dataset. Dataset events
 * recompute which buttons are enabled, and clicks reach BtnClick through runHandler.
 */
#include "toolkit/dbnavigator.h"

#include "toolkit/datasource.h"
#include "toolkit/dbcontrol.h"
#include "toolkit/form.h"

#include <engine/dataset.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QToolButton>

namespace toolkit {

namespace {

QToolButton *navButton(QWidget *parent, const QString &name, const QString &text,
                       const QString &hint)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    // A click leaves the focus in the control being edited, so that control's focusLeft does not
    // run and BtnClick has to write its text itself.
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedSize(23, 20);
    return b;
}

}  // namespace

DBNavigator::DBNavigator(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_insert = navButton(this, QStringLiteral("nbInsert"), QStringLiteral("+"),
                         QStringLiteral("Inserir registro"));
    m_delete = navButton(this, QStringLiteral("nbDelete"), QStringLiteral("-"),
                         QStringLiteral("Excluir registro"));
    row->addWidget(m_insert);
    row->addWidget(m_delete);
    connect(m_insert, &QToolButton::clicked, this,
            [this] { runHandler(this, [this] { BtnClick(nbInsert); }); });
    connect(m_delete, &QToolButton::clicked, this,
            [this] { runHandler(this, [this] { BtnClick(nbDelete); }); });
    updateButtons();
}

DataSource *DBNavigator::dataSource() const { return static_cast<DataSource *>(m_source.data()); }

void DBNavigator::setDataSource(DataSource *source)
{
    // Without this a replaced source would go on updating the buttons.
    disconnect(m_connection);
    m_source = source;
    if (source)
        m_connection = connect(source, &DataSource::dataEvent, this, [this] { updateButtons(); });
    updateButtons();
}

void DBNavigator::updateButtons()
{
    engine::DataSet *ds = m_source ? dataSource()->dataSet() : nullptr;
    const bool active = ds && ds->active();
    m_insert->setEnabled(active && ds->cachedUpdates());
    // A new record can be dropped while still being inserted, even if the view counts no rows;
    // otherwise there must be a row to delete.
    m_delete->setEnabled(active && ds->cachedUpdates() &&
                         (ds->state() == engine::dsInsert || ds->viewCount() > 0));
}

void DBNavigator::BtnClick(TNavigateBtn kind)
{
    engine::DataSet *ds = m_source ? dataSource()->dataSet() : nullptr;
    if (!ds)
        return;
    if (kind == nbInsert) {
        // Typing still in a control of this source belongs to the record being left.
        if (DBControl *c = DBControl::of(window()->focusWidget());
            c && c->dataSource() == dataSource())
            c->updateRecord();
        // The record being left is posted before the new one starts. If the typed text is refused,
        // the exception ends the click here and nothing is inserted.
        ds->post();
        ds->insert();
    } else {
        // Pending text is not written first, as its record is about to go.
        ds->deleteRecord();
    }
}

}  // namespace toolkit
