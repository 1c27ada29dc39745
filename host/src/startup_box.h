#pragma once
// The client's box for what stops it at start-up: the sentence in the user's language above the
// technical text for support, as wide as their longest line (a file path stays on one line)
// as far as the screen allows; only the database's ORA text wraps to that width.

#include <QDialog>

class QLabel;

class StartupBox : public QDialog {
    Q_OBJECT

public:
    StartupBox(const QString &text, const QString &detail, QWidget *parent = nullptr);

    QLabel *textLabel() const { return m_text; }
    QLabel *detailLabel() const { return m_detail; }

private:
    QLabel *m_text;
    QLabel *m_detail;
};
