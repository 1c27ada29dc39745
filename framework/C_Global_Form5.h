#pragma once
// The frame of the framework's windows that are neither a list nor a record editor: the
// white tool-bar strip and nothing else.

#include "U_Framework5.h"

#include <toolkit/form.h>

class TF_Global_Form5 : public toolkit::Form {
    Q_OBJECT

public:
    explicit TF_Global_Form5(toolkit::Application &app,
                             const QString &name = QStringLiteral("F_Global_Form5"),
                             QWidget *owner = nullptr);
    ~TF_Global_Form5() override;

    QFrame *Panel_ToolBar;
    QFrame *Panel_TopToolBar;
    QFrame *ToolBar1;
    QFrame *Panel_Separator_1;
    QFrame *Bevel_Panel;
    // Where derived forms put their controls, under the strip.
    QWidget *ClientArea;

protected:
    TToolStrip m_strip;
};
