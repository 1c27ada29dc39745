#include "toolkit/speedbutton.h"

#include "toolkit/form.h"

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
    setStyleSheet(QStringLiteral("color: navy;"));
    connect(this, &QToolButton::clicked, this, [this] {
        if (OnClick)
            runHandler(this, [this] { OnClick(this); });
    });
}

}  // namespace toolkit
