#include "toolkit/dblookupcombobox.h"

#include "toolkit/datasource.h"
#include "toolkit/form.h"

#include <engine/dataset.h>

namespace toolkit {

DBLookupComboBox::DBLookupComboBox(QWidget *parent) : QComboBox(parent), DBControl(this) {
    setEditable(false);
    connect(this, &QComboBox::activated, this, [this](int index) { choose(index); });
}

DataSource *DBLookupComboBox::listSource() const { return static_cast<DataSource *>(m_list.data()); }

void DBLookupComboBox::setListSource(DataSource *source, const QString &keyField, const QString &listField) {
    if (m_list)
        disconnect(m_list, nullptr, this, nullptr);
    m_list = source;
    m_keyField = keyField;
    m_listField = listField;
    if (source)
        connect(source, &DataSource::dataEvent, this, [this](int event, int) {
            if (event != int(engine::DataEvent::Scrolled) && event != int(engine::DataEvent::FieldChanged))
                reloadList();
        });
    reloadList();
}

void DBLookupComboBox::reloadList() {
    m_refreshing = true;
    clear();
    engine::DataSet *ds = m_list ? listSource()->dataSet() : nullptr;
    if (ds && ds->active()) {
        const engine::Field *key = ds->findField(m_keyField);
        const engine::Field *text = ds->findField(m_listField);
        if (key && text) {
            while (ds->fetchNextBatch()) {
            }
            for (int r = 0; r < ds->viewCount(); ++r)
                addItem(ds->viewValue(r, text->index()).toString(), ds->viewValue(r, key->index()));
        }
    }
    m_refreshing = false;
    refresh();
}

void DBLookupComboBox::refresh() {
    const engine::Field *f = field();
    const bool was = m_refreshing;
    m_refreshing = true;
    int found = -1;
    if (f && !f->isNull()) {
        const QVariant v = f->value();
        for (int i = 0; i < count() && found < 0; ++i)
            if (itemData(i) == v || itemData(i).toString() == v.toString())
                found = i;
    }
    setCurrentIndex(found);
    m_refreshing = was;
}

void DBLookupComboBox::choose(int index) {
    if (m_refreshing || index < 0)
        return;
    runHandler(this, [this, index] {
        editableField().setValue(itemData(index));
    });
}

void DBLookupComboBox::focusInEvent(QFocusEvent *e) {
    QComboBox::focusInEvent(e);
    focusEntered();
}

void DBLookupComboBox::focusOutEvent(QFocusEvent *e) {
    QComboBox::focusOutEvent(e);
    focusLeft();
}

}  // namespace toolkit
