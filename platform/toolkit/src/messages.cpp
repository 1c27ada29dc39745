/*
 * Asks the user a question in a modal box and returns the mr* result that belongs to the chosen
 * button, unless an installed hook answers instead. messageDlg tries the hook first, then finds an
 * owner window, builds the buttons of the requested set and maps the clicked one back to its
 * result. The hook sits in one slot shared by every caller, which setMessageHook swaps.
 */
#include "toolkit/messages.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <stdexcept>
#include <vector>

namespace toolkit {
namespace {

MessageHook &hook()
{
    // A function-local static is built on first use, so setMessageHook works even when called
    // while other files' statics are still being initialised.
    static MessageHook h;
    return h;
}

QMessageBox::Icon iconOf(MsgDlgType type)
{
    switch (type) {
    case MsgDlgType::Warning:
        return QMessageBox::Warning;
    case MsgDlgType::Error:
        return QMessageBox::Critical;
    case MsgDlgType::Information:
        return QMessageBox::Information;
    case MsgDlgType::Confirmation:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// The window a box belongs to: its parent's window when the user sees it; a hidden one (an
// editor not shown yet) hands over to the nearest shown window it belongs to, else the
// active one. A modal window that blocks that window is where the user looks: the box goes
// over it instead of falling behind it.
QWidget *ownerWindow(QWidget *parent)
{
    QWidget *owner = nullptr;
    // window() gives the top-level window and its parentWidget() the window it was opened over, so
    // each step climbs one window. For a hidden editor opened over a shown list, the list is
    // chosen.
    for (QWidget *w = parent ? parent->window() : nullptr; w;
         w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
        if (w->isVisible()) {
            owner = w;
            break;
        }
    if (!owner)
        owner = QApplication::activeWindow();
    QWidget *modal = QApplication::activeModalWidget();
    // Only a modal window that descends from the owner takes its place; an unrelated modal window
    // leaves the owner as it is.
    if (owner && modal && modal != owner && modal->isVisible()) {
        for (QWidget *w = modal->parentWidget(); w; w = w->parentWidget())
            if (w == owner) {
                owner = modal;
                break;
            }
    }
    return owner && owner->isVisible() ? owner : nullptr;
}

}  // namespace

QString messageCaption(MsgDlgType type)
{
    switch (type) {
    case MsgDlgType::Warning:
        return QStringLiteral("Aviso");
    case MsgDlgType::Error:
        return QStringLiteral("Erro");
    case MsgDlgType::Information:
        return QStringLiteral("Informação");
    case MsgDlgType::Confirmation:
        return QStringLiteral("Confirmação");
    }
    return {};
}

// Returns the hook it replaces so that a caller can put it back later. Passing an empty hook
// brings the real boxes back.
MessageHook setMessageHook(MessageHook h)
{
    MessageHook previous = std::move(hook());
    hook() = std::move(h);
    return previous;
}

int messageDlg(const QString &text, MsgDlgType type, MsgDlgButtons buttons, QWidget *parent,
               const QString &details)
{
    // The hook comes before the QApplication check, so a program without a graphical application
    // can still answer messages through it.
    if (hook())
        return hook()(MessageCall{text, type, buttons, details});
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        throw std::runtime_error("A message box needs the host's QApplication: " +
                                 text.toStdString());

    QWidget *owner = ownerWindow(parent);
    QMessageBox box(iconOf(type), messageCaption(type), text, QMessageBox::NoButton, owner);
    box.setObjectName(QStringLiteral("MessageDlg"));
    if (!details.isEmpty())
        box.setInformativeText(details);
    struct Choice {
        const char *caption;
        int result;
        QMessageBox::ButtonRole role;
    };
    std::vector<Choice> choices;
    switch (buttons) {
    case MsgDlgButtons::OK:
        choices = {{"OK", mrOk, QMessageBox::AcceptRole}};
        break;
    case MsgDlgButtons::YesNo:
        choices = {{"&Sim", mrYes, QMessageBox::YesRole}, {"&Não", mrNo, QMessageBox::NoRole}};
        break;
    case MsgDlgButtons::YesNoCancel:
        choices = {{"&Sim", mrYes, QMessageBox::YesRole},
                   {"&Não", mrNo, QMessageBox::NoRole},
                   {"Cancela", mrCancel, QMessageBox::RejectRole}};
        break;
    }
    // The order of the choices matters: the first becomes the default button and the last the one
    // for Escape. With YesNo, Enter answers mrYes and Escape mrNo; with YesNoCancel, Escape
    // answers mrCancel.
    std::vector<std::pair<QAbstractButton *, int>> map;
    for (const Choice &c : choices) {
        QPushButton *b = box.addButton(QString::fromUtf8(c.caption), c.role);
        b->setObjectName(QStringLiteral("mr%1").arg(c.result));
        map.emplace_back(b, c.result);
    }
    box.setDefaultButton(static_cast<QPushButton *>(map.front().first));
    box.setEscapeButton(map.back().first);
    // The dialog centres itself over a shown parent.
    if (owner)
        box.setWindowModality(Qt::WindowModal);
    box.exec();
    for (const auto &[button, result] : map)
        if (box.clickedButton() == button)
            return result;
    // When none of the listed buttons counts as clicked, the answer is the last choice, the same
    // as for Escape.
    return map.back().second;
}

}  // namespace toolkit
