/*
 * Builds the tool-bar strip and stacks an empty client area under it, which takes all the
 * remaining height.
 */
#include "C_Global_Form5.h"

#include <QFrame>
#include <QVBoxLayout>

TF_Global_Form5::TF_Global_Form5(toolkit::Application &app, const QString &name, QWidget *owner)
    : toolkit::Form(app, name, owner), m_strip(MontaToolStrip(this))
{
    setWindowTitle(QStringLiteral("<Inserir um Título>"));
    resize(398, 210 + 14);
    // The public pointers name the same widgets m_strip holds; the strip itself is kept because
    // derived forms pass it on to add their buttons.
    Panel_ToolBar = m_strip.Panel_ToolBar;
    Panel_TopToolBar = m_strip.Panel_TopToolBar;
    ToolBar1 = m_strip.ToolBar1;
    Bevel_Panel = m_strip.Bevel_Panel;
    Panel_Separator_1 = NovoSeparador(m_strip, QStringLiteral("Panel_Separator_1"), 1);
    ClientArea = new QWidget(this);
    ClientArea->setObjectName(QStringLiteral("ClientArea"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel_ToolBar);
    layout->addWidget(ClientArea, 1);
}

TF_Global_Form5::~TF_Global_Form5() = default;
