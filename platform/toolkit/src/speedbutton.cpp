#include "toolkit/speedbutton.h"

#include "toolkit/form.h"

#include <QPalette>

namespace toolkit {

TSpeedButton::TSpeedButton(const QString &name, QWidget *parent) : QToolButton(parent)
{
    setObjectName(name);
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setFixedSize(65, 26 + 14);
    setFocusPolicy(Qt::NoFocus);
    QFont f = font();
    f.setBold(true);
    setFont(f);
    // Navy captions through the palette, not a style sheet: a style sheet's colour holds in
    // every state, so a disabled button would look as clickable as the others.
    QPalette p = palette();
    for (const QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(g, QPalette::ButtonText, QColor(Qt::darkBlue));
        p.setColor(g, QPalette::WindowText, QColor(Qt::darkBlue));
    }
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(Qt::gray));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(Qt::gray));
    setPalette(p);
    setIconSize(QSize(20, 20));
    connect(this, &QToolButton::clicked, this, [this] {
        if (OnClick)
            runHandler(this, [this] { OnClick(this); });
    });
}

}  // namespace toolkit
