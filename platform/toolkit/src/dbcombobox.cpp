/*
 * Binds a fixed list of choices to a dataset field: refresh selects the item that matches the
 * field, and a user's pick is written to the field at once instead of on leaving the box.
 */
#include "toolkit/dbcombobox.h"

#include "toolkit/form.h"

#include <engine/dataset.h>

namespace toolkit {

DBComboBox::DBComboBox(QWidget *parent) : QComboBox(parent), DBControl(this)
{
    setEditable(false);
    connect(this, &QComboBox::activated, this, [this](int index) { choose(index); });
}

void DBComboBox::setItems(const QStringList &items)
{
    QStringList list = items;
    if (m_sorted)
        list.sort(Qt::CaseInsensitive);
    m_refreshing = true;
    clear();
    addItems(list);
    m_refreshing = false;
    refresh();
}

QStringList DBComboBox::items() const
{
    QStringList out;
    for (int i = 0; i < count(); ++i)
        out << itemText(i);
    return out;
}

void DBComboBox::setSorted(bool on)
{
    m_sorted = on;
    setItems(items());
}

void DBComboBox::refresh()
{
    const engine::Field *f = field();
    // Restored at the end instead of set to false, so a nested refresh does not lift an outer
    // guard.
    const bool was = m_refreshing;
    m_refreshing = true;
    // The match ignores case and surrounding blanks, so "sp  " selects "SP". A null or unlisted
    // value selects nothing.
    setCurrentIndex(f && !f->isNull() ? findText(f->asString().trimmed(), Qt::MatchFixedString)
                                      : -1);
    m_refreshing = was;
}

void DBComboBox::choose(int index)
{
    if (m_refreshing || index < 0)
        return;
    runHandler(this, [this, index] {
        const QString text = itemText(index);
        engine::Field &f = editableField();
        if (f.isNull() || f.asString() != text)
            f.setAsString(text);
        // Runs after the write, and also when the picked text equals the field's and nothing was
        // stored.
        if (OnChange)
            OnChange(this);
    });
}

void DBComboBox::focusInEvent(QFocusEvent *e)
{
    QComboBox::focusInEvent(e);
    focusEntered();
}

void DBComboBox::focusOutEvent(QFocusEvent *e)
{
    QComboBox::focusOutEvent(e);
    focusLeft();
}

}  // namespace toolkit
