/*
 * Shows the bound field's display text as plain text, or nothing without a field.
 */
#include "toolkit/dbtext.h"

#include <engine/dataset.h>

namespace toolkit {

DBText::DBText(QWidget *parent) : QLabel(parent), DBControl(this) { setTextFormat(Qt::PlainText); }

void DBText::refresh()
{
    const engine::Field *f = field();
    setText(f ? f->displayText() : QString());
}

}  // namespace toolkit
