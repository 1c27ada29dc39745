#pragma once
// The log-on dialog of the client: user, password and interface language, in the language
// chosen there. A refusal keeps the dialog open with the user name; after three refusals in
// a row each further try waits a few seconds, counted down on the log-on button.

#include <QDialog>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

class ClientSession;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class LogonDialog : public QDialog {
    Q_OBJECT

public:
    // Logs on; returns the sentence of a refusal the user can answer, nothing on success, and
    // throws for a failure that ends the start-up.
    using Attempt = std::function<std::optional<QString>(const QString &user,
                                                         const QString &password, int language)>;

    static constexpr int refusalsBeforeWait = 3;
    static constexpr int defaultWaitSeconds = 10;
    // exec() gives it when an attempt threw; failure() holds what.
    static constexpr int Failed = 2;

    LogonDialog(const QString &user, int language, Attempt attempt, QWidget *parent = nullptr);

    QString user() const;
    int language() const { return m_language; }
    std::exception_ptr failure() const { return m_failure; }
    int refusalsInARow() const { return m_refusals; }
    // Seconds a try waits after three refusals in a row (tests shorten it).
    void setWaitSeconds(int seconds) { m_waitSeconds = seconds; }
    bool waiting() const { return m_waitLeft > 0; }

private:
    void tryLogon();
    void retranslate();
    void showMessage();
    void tick();

    Attempt m_attempt;
    int m_language;
    int m_refusals = 0;
    int m_waitSeconds = defaultWaitSeconds;
    int m_waitLeft = 0;
    QString m_refusal;  // the last refusal's sentence, in the language it was told
    std::exception_ptr m_failure;
    QLabel *m_prompt, *m_userLabel, *m_passwordLabel, *m_languageLabel, *m_message;
    QLineEdit *m_user, *m_password;
    QComboBox *m_languages;
    QPushButton *m_ok, *m_cancel;
    QTimer *m_timer;
};

// The user and language last logged on with, from the user's settings (never the password).
struct RememberedLogon {
    QString user;
    int language = 0;  // 0: none remembered
    static RememberedLogon read();
    static void write(const QString &user, int language);
};

// Asks until the session is logged on: the user from --user, else the one remembered, the
// language from --language, else the one remembered. Remembers both after a log-on. False
// when the user gives up; a failure that is no refusal propagates.
bool logOnInteractively(ClientSession &session, QWidget *parent = nullptr,
                        int waitSeconds = LogonDialog::defaultWaitSeconds);
