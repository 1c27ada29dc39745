#pragma once
// The one message dialog of the toolkit. Every box a module shows goes through messageDlg, so
// a test can install a hook that sees each call and answers it instead of a person.

#include <QString>

#include <functional>

class QWidget;

namespace toolkit {

enum class MsgDlgType { Warning, Error, Information, Confirmation };
enum class MsgDlgButtons { OK, YesNo, YesNoCancel };

// The numbers the callers compare with.
enum ModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

struct MessageCall {
    QString text;
    MsgDlgType type;
    MsgDlgButtons buttons;
    QString details;  // what the question is about, beneath the text (e.g. the record's day)
};

using MessageHook = std::function<int(const MessageCall &)>;

// Shows the box modally and returns the button pressed (Esc: Cancel where there is one,
// otherwise No, otherwise OK).
int messageDlg(const QString &text, MsgDlgType type, MsgDlgButtons buttons,
               QWidget *parent = nullptr, const QString &details = QString());

// Replaces the box by the hook; an empty hook restores the box. Returns the previous hook.
MessageHook setMessageHook(MessageHook hook);

// The title of a box of that type, as the user sees it.
QString messageCaption(MsgDlgType type);

}  // namespace toolkit
