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

MessageHook setMessageHook(MessageHook h)
{
    MessageHook previous = std::move(hook());
    hook() = std::move(h);
    return previous;
}

int messageDlg(const QString &text, MsgDlgType type, MsgDlgButtons buttons, QWidget *parent,
               const QString &details)
{
    if (hook())
        return hook()(MessageCall{text, type, buttons, details});
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        throw std::runtime_error("A message box needs the host's QApplication: " +
                                 text.toStdString());

    QMessageBox box(iconOf(type), messageCaption(type), text, QMessageBox::NoButton, parent);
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
    std::vector<std::pair<QAbstractButton *, int>> map;
    for (const Choice &c : choices) {
        QPushButton *b = box.addButton(QString::fromUtf8(c.caption), c.role);
        b->setObjectName(QStringLiteral("mr%1").arg(c.result));
        map.emplace_back(b, c.result);
    }
    box.setDefaultButton(static_cast<QPushButton *>(map.front().first));
    box.setEscapeButton(map.back().first);
    box.exec();
    for (const auto &[button, result] : map)
        if (box.clickedButton() == button)
            return result;
    return map.back().second;
}

}  // namespace toolkit
