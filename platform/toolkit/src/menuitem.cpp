/*
 * Builds a menu entry whose trigger runs OnClick through runHandler, if a handler is set then; a
 * caption of "-" makes it a separator.
 */
#include "toolkit/menuitem.h"

#include "toolkit/form.h"

namespace toolkit {

TMenuItem::TMenuItem(const QString &name, const QString &caption, const QKeySequence &shortcut,
                     QObject *parent)
    : QAction(caption, parent)
{
    setObjectName(name);
    if (caption == QLatin1String("-"))
        setSeparator(true);
    if (!shortcut.isEmpty())
        setShortcut(shortcut);
    connect(this, &QAction::triggered, this, [this] {
        if (OnClick)
            runHandler(this, [this] { OnClick(this); });
    });
}

}  // namespace toolkit
