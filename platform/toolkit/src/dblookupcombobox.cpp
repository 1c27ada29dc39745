/*
 * Combo box filled from a second dataset: an item shows the list field and carries the key field's
 * value as its data. With a data field set, the selection follows the key stored there. Without
 * one the key lives in m_key, and a choice also moves the list dataset to the chosen row. refresh
 * turns a key into an item, and choose turns an item into a key.
 */
#include "toolkit/dblookupcombobox.h"

#include "toolkit/datasource.h"
#include "toolkit/form.h"

#include <engine/dataset.h>

#include <QPointer>
#include <QTimer>

namespace toolkit {

DBLookupComboBox::DBLookupComboBox(QWidget *parent) : QComboBox(parent), DBControl(this)
{
    setEditable(false);
    connect(this, &QComboBox::activated, this, [this](int index) { choose(index); });
}

DataSource *DBLookupComboBox::listSource() const
{
    return static_cast<DataSource *>(m_list.data());
}

void DBLookupComboBox::setListSource(DataSource *source, const QString &keyField,
                                     const QString &listField)
{
    // Cuts the old source's connections to this box, so its events no longer reload the list.
    if (m_list)
        disconnect(m_list, nullptr, this, nullptr);
    m_list = source;
    m_keyField = keyField;
    m_listField = listField;
    if (source)
        connect(source, &DataSource::dataEvent, this, [this](int event, int) {
            // moveListTo scrolls the list dataset itself, so reloading on Scrolled would rebuild
            // the items after a choice.
            if (event != int(engine::DataEvent::Scrolled) &&
                event != int(engine::DataEvent::FieldChanged))
                reloadList();
        });
    reloadList();
}

void DBLookupComboBox::reloadList()
{
    m_refreshing = true;
    clear();
    engine::DataSet *ds = m_list ? listSource()->dataSet() : nullptr;
    if (ds && ds->active()) {
        const engine::Field *key = ds->findField(m_keyField);
        const engine::Field *text = ds->findField(m_listField);
        if (key && text) {
            // Batches are fetched until none is left, so that the rows counted below are the
            // complete list.
            while (ds->fetchNextBatch()) {
            }
            for (int r = 0; r < ds->viewCount(); ++r)
                addItem(ds->viewValue(r, text->index()).toString(), ds->viewValue(r, key->index()));
        }
    }
    m_refreshing = false;
    refresh();
}

int DBLookupComboBox::indexOfKey(const QVariant &key) const
{
    if (key.isNull() || !key.isValid())
        return -1;
    // Comparing as text too lets a number 7 in the list match a string "7" in the field. With
    // duplicate keys the first item wins.
    for (int i = 0; i < count(); ++i)
        if (itemData(i) == key || itemData(i).toString() == key.toString())
            return i;
    return -1;
}

void DBLookupComboBox::refresh()
{
    const bool was = m_refreshing;
    m_refreshing = true;
    if (dataField().isEmpty()) {
        setCurrentIndex(indexOfKey(m_key));
    } else {
        const engine::Field *f = field();
        setCurrentIndex(f && !f->isNull() ? indexOfKey(f->value()) : -1);
    }
    m_refreshing = was;
}

// The list was read in the list source's order, so an item's index is its row there.
void DBLookupComboBox::moveListTo(int index)
{
    engine::DataSet *ds = m_list ? listSource()->dataSet() : nullptr;
    if (ds && ds->active() && index >= 0 && index < ds->viewCount())
        ds->moveTo(index);
}

// With a data field set the key is only remembered, and the selection still follows the field.
// Without one, an unknown key selects nothing and leaves the list dataset where it is, since
// moveListTo ignores -1.
void DBLookupComboBox::setKeyValue(const QVariant &key)
{
    m_key = key;
    refresh();
    if (dataField().isEmpty())
        moveListTo(currentIndex());
}

void DBLookupComboBox::choose(int index)
{
    if (m_refreshing || index < 0)
        return;
    runHandler(this, [this, index] {
        if (dataField().isEmpty()) {
            m_key = itemData(index);
            moveListTo(index);
            return;
        }
        editableField().setValue(itemData(index));
    });
}

void DBLookupComboBox::showPopup()
{
    m_popupShown = true;
    QComboBox::showPopup();
}

void DBLookupComboBox::hidePopup()
{
    QComboBox::hidePopup();
    // hidePopup can be called with no list open; the flag limits OnCloseUp to one call per
    // opening.
    if (!m_popupShown)
        return;
    m_popupShown = false;
    // The combo box closes its list before it takes the item chosen there.
    QTimer::singleShot(0, this, [self = QPointer<DBLookupComboBox>(this)] {
        if (self && self->OnCloseUp)
            runHandler(self, [&] { self->OnCloseUp(self); });
    });
}

void DBLookupComboBox::focusInEvent(QFocusEvent *e)
{
    QComboBox::focusInEvent(e);
    focusEntered();
}

void DBLookupComboBox::focusOutEvent(QFocusEvent *e)
{
    QComboBox::focusOutEvent(e);
    focusLeft();
}

}  // namespace toolkit
