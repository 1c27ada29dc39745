/*
 * Shows and reads a date in the application's short date format and adds a button that empties the
 * field. DBEdit decides when text is shown or written.
 */
#include "toolkit/dbdateedit.h"

#include "toolkit/form.h"

#include <engine/dataset.h>

#include <QAction>
#include <QStyle>

namespace toolkit {

namespace {
QString dateFormat() { return engine::formatSettings().shortDateFormat; }
}  // namespace

DBDateEdit::DBDateEdit(QWidget *parent) : DBEdit(parent)
{
    setPlaceholderText(QStringLiteral("dd/mm/aaaa"));
    m_clear = addAction(style()->standardIcon(QStyle::SP_LineEditClearButton),
                        QLineEdit::TrailingPosition);
    m_clear->setObjectName(QStringLiteral("ClearButton"));
    m_clear->setToolTip(QStringLiteral("Limpar"));
    connect(m_clear, &QAction::triggered, this, [this] {
        runHandler(this, [this] {
            // Goes straight to the field; the refresh then discards text typed but not yet
            // written.
            editableField().clear();
            refresh();
        });
    });
}

QString DBDateEdit::textOf(const engine::Field &f, bool) const
{
    if (f.isNull())
        return {};
    return engine::formatDateTime(dateFormat(), f.asDateTime());
}

void DBDateEdit::writeText(engine::Field &f, const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        f.clear();
        return;
    }
    // Parsed with the same format textOf uses, so an untouched date reads back.
    const QDateTime d = engine::parseDate(t, dateFormat());
    // refuse throws, so an invalid date does not reach the field.
    if (!d.isValid())
        refuse(f, text);
    f.setAsDateTime(d);
}

}  // namespace toolkit
