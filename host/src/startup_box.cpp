/*
 * Builds the box that shows a start-up failure: an error icon beside a bold sentence, the
 * technical detail below it and an OK button. The width is worked out from the text before the
 * layout is made, and the layout then fixes the size of the box.
 */
#include "startup_box.h"

#include "client_session.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

StartupBox::StartupBox(const QString &text, const QString &detail, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("StartupBox"));
    setWindowTitle(QStringLiteral("Vexal ERP"));
    auto *icon = new QLabel;
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this).pixmap(side));
    icon->setAlignment(Qt::AlignTop);
    // Plain text: they quote what the user typed (a file, a conninfo) and the database's words.
    m_text = new QLabel(text);
    m_text->setObjectName(QStringLiteral("lblTexto"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    QFont bold = m_text->font();
    bold.setBold(true);
    m_text->setFont(bold);
    m_detail = new QLabel(detail);
    m_detail->setObjectName(QStringLiteral("lblDetalhes"));
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setWordWrap(true);
    // Selectable by mouse and keyboard, so that the user can copy the detail for support.
    m_detail->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The sentences and the path set the width; the database's own text for support may wrap.
    QStringList plain;
    // Lines starting with "ORA-" are left out of the measurement only; the label still shows them.
    for (const QString &line : detail.split(QLatin1Char('\n')))
        if (!line.startsWith(QLatin1String("ORA-")))
            plain << line;
    // The widest of three values wins: a sentence of 280 pixels and a detail of 500 give 500,
    // while two short texts give the floor of 360. Both labels get the same width, so their edges
    // line up.
    const int width =
        std::max({360, linesWidth(m_text->fontMetrics(), text, screen()),
                  linesWidth(m_detail->fontMetrics(), plain.join(QLatin1Char('\n')), screen())});
    m_text->setMinimumWidth(width);
    m_detail->setMinimumWidth(width);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto *layout = new QGridLayout(this);
    // The icon spans both text rows, and the buttons span both columns.
    layout->addWidget(icon, 0, 0, 2, 1);
    layout->addWidget(m_text, 0, 1);
    layout->addWidget(m_detail, 1, 1);
    layout->addWidget(buttons, 2, 0, 1, 2);
    layout->setHorizontalSpacing(16);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}
