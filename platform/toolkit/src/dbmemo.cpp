/*
 * Multi-line editor for a text field: typing marks it modified, and updateRecord writes it back,
 * for instance when focus leaves.
 */
#include "toolkit/dbmemo.h"

#include <engine/dataset.h>

namespace toolkit {

DBMemo::DBMemo(QWidget *parent) : QPlainTextEdit(parent), DBControl(this)
{
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        // setPlainText also emits textChanged, so the flag tells a refresh from typing.
        if (!m_refreshing)
            m_modified = true;
    });
}

void DBMemo::refresh()
{
    m_refreshing = true;
    const engine::Field *f = field();
    setPlainText(f ? f->asString() : QString());
    m_refreshing = false;
    m_modified = false;
}

void DBMemo::updateRecord()
{
    if (!m_modified)
        return;
    // Taken before editableField, which may start an edit and set off dataset events that reach
    // this control.
    const QString typed = toPlainText();
    engine::Field &f = editableField();
    try {
        f.setAsString(typed);
    } catch (const engine::DatabaseError &) {
        refuse(f, typed);
    }
    // Skipped when refuse throws, so refused text still counts as modified.
    m_modified = false;
}

void DBMemo::focusInEvent(QFocusEvent *e)
{
    QPlainTextEdit::focusInEvent(e);
    focusEntered();
}

void DBMemo::focusOutEvent(QFocusEvent *e)
{
    QPlainTextEdit::focusOutEvent(e);
    focusLeft();
}

void DBMemo::changeEvent(QEvent *e)
{
    QPlainTextEdit::changeEvent(e);
    if (e->type() == QEvent::ReadOnlyChange)
        showReadOnly(*this, isReadOnly());
}

}  // namespace toolkit
