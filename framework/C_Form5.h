#pragma once
// The single form: the global frame with an exit button, Esc to close and Enter to move on.

#include "C_Global_Form5.h"

class QMenu;
namespace toolkit {
class TMenuItem;
class TSpeedButton;
}  // namespace toolkit

class TF_Single_Form5 : public TF_Global_Form5 {
    Q_OBJECT

public:
    explicit TF_Single_Form5(toolkit::Application &app,
                             const QString &name = QStringLiteral("F_Single_Form5"),
                             QWidget *owner = nullptr);
    ~TF_Single_Form5() override;

    toolkit::TSpeedButton *B_Sair;
    QMenu *PopupMenu3;
    toolkit::TMenuItem *Sair1;

    virtual void FormCreate(QObject *Sender);
    virtual void FormShow(QObject *Sender);
    virtual void FormDestroy(QObject *Sender);
    virtual void FormKeyPress(QObject *Sender, char &Key);
    virtual void B_SairClick(QObject *Sender);
    virtual void Sair1Click(QObject *Sender);

    void created() override;

protected:
    void keyPreviewPress(QWidget *target, char &key) override;
};
