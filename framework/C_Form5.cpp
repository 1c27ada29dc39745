/*
 * Adds the way out to the global frame: a button, a context menu entry with the Esc key, and the
 * key preview that handles Enter. Both exits end in B_SairClick, because Sair1Click presses the
 * button instead of closing by itself. The form hooks are virtual and empty or short, so derived
 * forms can override them.
 */
#include "C_Form5.h"

#include <toolkit/menuitem.h>
#include <toolkit/speedbutton.h>

#include <QApplication>
#include <QBoxLayout>
#include <QMenu>

TF_Single_Form5::TF_Single_Form5(toolkit::Application &app, const QString &name, QWidget *owner)
    : TF_Global_Form5(app, name, owner)
{
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    // Hooks the form into key presses meant for its controls, which is how keyPreviewPress gets to
    // see Enter.
    setKeyPreview(true);
    B_Sair = NovoBotao(m_strip, QStringLiteral("B_Sair"), QStringLiteral("&Sair"),
                       QStringLiteral("Fechar a tela"));
    m_strip.buttons->addStretch(1);
    B_Sair->OnClick = [this](QObject *s) { B_SairClick(s); };
    PopupMenu3 = new QMenu(this);
    PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
    Sair1 = new toolkit::TMenuItem(QStringLiteral("Sair1"), QStringLiteral("&Sair"),
                                   QKeySequence(Qt::Key_Escape), this);
    Sair1->OnClick = [this](QObject *s) { Sair1Click(s); };
    PopupMenu3->addAction(Sair1);
    setPopupMenu(PopupMenu3);
    OnShow = [this](QObject *s) { FormShow(s); };
}

TF_Single_Form5::~TF_Single_Form5()
{
    // At this point the derived part is already gone, so this calls the version of this class or
    // of a base, not a derived override. An exception leaving a destructor would end the program,
    // hence the catch.
    try {
        FormDestroy(this);
    } catch (...) {
    }
}

// Kept out of the constructor, where a virtual call would not reach a derived FormCreate.
void TF_Single_Form5::created() { FormCreate(this); }

void TF_Single_Form5::FormCreate(QObject *) { QApplication::processEvents(); }

void TF_Single_Form5::FormShow(QObject *) {}

void TF_Single_Form5::FormDestroy(QObject *) {}

void TF_Single_Form5::B_SairClick(QObject *) { Close(); }

void TF_Single_Form5::Sair1Click(QObject *) { B_Sair->click(); }

void TF_Single_Form5::keyPreviewPress(QWidget *, char &key) { FormKeyPress(this, key); }

// Key travels by reference all the way from keyPreviewPress, so a change made by TeclaEnter
// reaches the toolkit.
void TF_Single_Form5::FormKeyPress(QObject *, char &Key) { TeclaEnter(*this, Key, true); }
