/*
 * Holds the settings of one grid column and announces their changes by signal. Display settings
 * emit changed even when the value stays the same, while a different field name emits
 * fieldChanged, on which the model looks up its fields again.
 */
#include "toolkit/gridcolumn.h"

namespace toolkit {

// The field name serves as the caption until another is set.
GridColumn::GridColumn(const QString &name, const QString &fieldName, QObject *parent)
    : QObject(parent), m_fieldName(fieldName), m_caption(fieldName)
{
    setObjectName(name);
}

void GridColumn::setFieldName(const QString &name)
{
    if (name == m_fieldName)
        return;
    m_fieldName = name;
    emit fieldChanged();
}
void GridColumn::setCaption(const QString &c)
{
    m_caption = c;
    emit changed();
}
void GridColumn::setVisible(bool on)
{
    m_visible = on;
    emit changed();
}
void GridColumn::setWidth(int w)
{
    m_width = w;
    emit changed();
}
void GridColumn::setCheckBox(bool on, const QVariant &checkedValue, const QVariant &uncheckedValue)
{
    m_checkBox = on;
    m_checked = checkedValue;
    m_unchecked = uncheckedValue;
    emit changed();
}
void GridColumn::setDisplayFormat(const QString &f)
{
    m_displayFormat = f;
    emit changed();
}
void GridColumn::setBand(int band)
{
    m_band = band;
    emit changed();
}
void GridColumn::setSummary(Summary kind, const QString &format)
{
    m_summary = kind;
    m_summaryFormat = format;
    emit changed();
}
// Other columns keep their marks; the caller clears them.
void GridColumn::setSortOrder(SortOrder order)
{
    m_sortOrder = order;
    emit changed();
}

}  // namespace toolkit
