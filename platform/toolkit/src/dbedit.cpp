/*
 * Line editor for one field: typing only marks the text as modified, and updateRecord writes it,
 * for instance when focus leaves. A focused box shows the editing form and an unfocused one the
 * display form; subclasses replace the conversions textOf and writeText.
 */
#include "toolkit/dbedit.h"

#include <engine/dataset.h>

#include <QFocusEvent>

namespace toolkit {

DBEdit::DBEdit(QWidget *parent) : QLineEdit(parent), DBControl(this)
{
    // Qt emits textEdited for typing but not for setText, so refresh does not mark the text.
    connect(this, &QLineEdit::textEdited, this, [this] { m_modified = true; });
}

DBEdit::~DBEdit() = default;

QString DBEdit::textOf(const engine::Field &f, bool editing) const
{
    if (f.isNull())
        return {};
    return editing ? f.asString() : f.displayText();
}

void DBEdit::writeText(engine::Field &f, const QString &text)
{
    try {
        f.setAsString(text);
    } catch (const engine::DatabaseError &) {
        refuse(f, text);
    }
}

void DBEdit::refresh()
{
    m_modified = false;
    const engine::Field *f = field();
    setText(f ? textOf(*f, hasFocus()) : QString());
}

void DBEdit::updateRecord()
{
    if (!m_modified)
        return;
    // Taken first: entering edit state shows the field again in every bound control.
    const QString typed = text();
    engine::Field &f = editableField();
    writeText(f, typed);
    // A refusal throws past this line, so the text stays marked and is tried again.
    m_modified = false;
    refresh();
}

void DBEdit::focusInEvent(QFocusEvent *e)
{
    QLineEdit::focusInEvent(e);
    if (!m_modified)
        refresh();
    focusEntered();
}

void DBEdit::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    focusLeft();
    if (!m_modified)
        refresh();
}

void DBEdit::changeEvent(QEvent *e)
{
    QLineEdit::changeEvent(e);
    if (e->type() == QEvent::ReadOnlyChange)
        showReadOnly(*this, isReadOnly());
}

}  // namespace toolkit
