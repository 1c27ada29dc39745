/*
 * Runs the log-on conversation: logOnInteractively picks a starting user and language, opens the
 * dialog and hands it a callback that connects the session. tryLogon calls that callback with what
 * was typed and turns its result into one of three endings: accepted, still open with a refusal,
 * or closed as Failed with the exception kept for the caller to rethrow. The refusal sentence and
 * the seconds left to wait are shared state that showMessage turns into the message label and the
 * log-on button, so code that changes either calls it afterwards. User and language are stored
 * only after a successful log-on.
 */
#include "logon_dialog.h"

#include "client_session.h"
#include "host_texts.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// QSettings cannot be copied; returning it as a temporary builds it directly in the caller's
// variable. Reading and writing both come through here, so they use the same store.
QSettings userSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vexal"),
                     QStringLiteral("vexal-client"));
}

}  // namespace

// A language outside 1..3 becomes 1, which also keeps the combo box index, language minus one,
// within its three entries.
LogonDialog::LogonDialog(const QString &user, int language, Attempt attempt, QWidget *parent)
    : QDialog(parent), m_attempt(std::move(attempt)),
      m_language(language >= 1 && language <= 3 ? language : 1)
{
    setObjectName(QStringLiteral("LogonDialog"));
    m_prompt = new QLabel;
    m_userLabel = new QLabel;
    m_passwordLabel = new QLabel;
    m_languageLabel = new QLabel;
    m_message = new QLabel;
    m_prompt->setObjectName(QStringLiteral("lblInstrucao"));
    m_userLabel->setObjectName(QStringLiteral("lblUsuario"));
    m_passwordLabel->setObjectName(QStringLiteral("lblSenha"));
    m_languageLabel->setObjectName(QStringLiteral("lblIdioma"));
    m_message->setObjectName(QStringLiteral("lblMensagem"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setStyleSheet(QStringLiteral("color: #b00020;"));
    m_user = new QLineEdit(user);
    m_user->setObjectName(QStringLiteral("edtUsuario"));
    m_user->setMaxLength(64);
    // Wide enough for the window manager to show the whole title in every language.
    m_user->setMinimumWidth(300);
    m_password = new QLineEdit;
    m_password->setObjectName(QStringLiteral("edtSenha"));
    m_password->setEchoMode(QLineEdit::Password);
    m_languages = new QComboBox;
    m_languages->setObjectName(QStringLiteral("cbIdioma"));
    // The entries go in as 1, 2, 3, so index and language always differ by one; the change handler
    // below relies on that order.
    for (int l = 1; l <= 3; ++l)
        m_languages->addItem(languageName(l), l);
    m_languages->setCurrentIndex(m_language - 1);
    m_userLabel->setBuddy(m_user);
    m_passwordLabel->setBuddy(m_password);
    m_languageLabel->setBuddy(m_languages);

    auto *buttons = new QDialogButtonBox;
    // Both buttons start without text; retranslate and showMessage fill it in at the end of the
    // constructor.
    m_ok = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    m_ok->setObjectName(QStringLiteral("B_Entrar"));
    m_ok->setDefault(true);
    m_cancel = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    m_cancel->setObjectName(QStringLiteral("B_Cancelar"));
    // The accept button leads to tryLogon and not to accept, so the dialog closes as accepted only
    // once an attempt has succeeded.
    connect(buttons, &QDialogButtonBox::accepted, this, &LogonDialog::tryLogon);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *form = new QFormLayout;
    form->addRow(m_userLabel, m_user);
    form->addRow(m_passwordLabel, m_password);
    form->addRow(m_languageLabel, m_languages);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_prompt);
    layout->addLayout(form);
    layout->addWidget(m_message);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetMinimumSize);

    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &LogonDialog::tick);
    // Connected after the index was set above, so the initial selection does not run this handler
    // while the dialog is half built.
    connect(m_languages, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_language = index + 1;
        retranslate();
    });
    retranslate();

    (user.isEmpty() ? m_user : m_password)->setFocus();
}

QString LogonDialog::user() const { return m_user->text().trimmed(); }

// Sets every fixed text in the current language, then lets showMessage rebuild the button and the
// waiting line. A refusal already on view keeps its old language, since only its finished sentence
// is stored.
void LogonDialog::retranslate()
{
    auto text = [this](HostText t) { return hostText(t, m_language); };
    setWindowTitle(text(HostText::LogonTitle));
    m_prompt->setText(text(HostText::LogonPrompt));
    m_userLabel->setText(text(HostText::LogonUser));
    m_passwordLabel->setText(text(HostText::LogonPassword));
    m_languageLabel->setText(text(HostText::LogonLanguage));
    m_cancel->setText(text(HostText::LogonCancel));
    showMessage();
}

// With 7 seconds left the button reads its text plus " (7)" and is disabled, and the waiting
// sentence goes on a new line below the refusal. With no wait and no refusal the label is hidden.
void LogonDialog::showMessage()
{
    QString ok = hostText(HostText::LogonOk, m_language);
    QString message = m_refusal;
    if (m_waitLeft > 0) {
        ok += QStringLiteral(" (%1)").arg(m_waitLeft);
        message += (message.isEmpty() ? QString() : QStringLiteral("\n")) +
                   hostText(HostText::LogonWait, m_language).arg(m_waitLeft);
    }
    m_ok->setText(ok);
    m_ok->setEnabled(m_waitLeft == 0);
    m_message->setText(message);
    m_message->setVisible(!message.isEmpty());
}

// Runs once a second during a wait. When the count reaches 0 the timer stops, the focus returns to
// the password, and showMessage enables the button again.
void LogonDialog::tick()
{
    if (--m_waitLeft <= 0) {
        m_waitLeft = 0;
        m_timer->stop();
        m_password->setFocus();
    }
    showMessage();
}

// Checks the input, empties the password field, makes the attempt and sorts its outcome. Missing
// input sets a message but leaves the count of refusals alone.
void LogonDialog::tryLogon()
{
    // Enter in a field reaches here even while the button is disabled.
    if (m_waitLeft > 0)
        return;
    const QString name = user();
    if (name.isEmpty()) {
        m_refusal = hostText(HostText::LogonNeedsUser, m_language);
        showMessage();
        m_user->setFocus();
        return;
    }
    // No account has an empty password; a second click on the button reaches here with the
    // field already emptied, and must not count as one more refusal.
    if (m_password->text().isEmpty()) {
        m_refusal = hostText(HostText::LogonNeedsPassword, m_language);
        showMessage();
        m_password->setFocus();
        return;
    }
    QString password = m_password->text();
    // setText forgets the field's undo history as well as its text.
    m_password->setText(QString());
    std::optional<QString> refusal;
    try {
        refusal = m_attempt(name, password, m_language);
    } catch (...) {
        wipe(password);
        // The exception is kept instead of being thrown on through Qt's event loop, which does not
        // support that. done(Failed) makes exec return 2, distinct from Rejected (0) and Accepted
        // (1).
        m_failure = std::current_exception();
        done(Failed);
        return;
    }
    wipe(password);
    if (!refusal) {
        m_refusals = 0;
        accept();
        return;
    }
    m_refusal = *refusal;
    // The count is not reset when a wait ends: with the defaults the third refusal starts 10
    // seconds, and so does the fourth. A wait of 0 seconds turns the delay off.
    if (++m_refusals >= refusalsBeforeWait && m_waitSeconds > 0) {
        m_waitLeft = m_waitSeconds;
        m_timer->start();
    }
    showMessage();
    m_password->setFocus();
}

// A missing, non-numeric or out-of-range language reads as 0, which callers take as none
// remembered.
RememberedLogon RememberedLogon::read()
{
    QSettings settings = userSettings();
    RememberedLogon r;
    r.user = settings.value(QStringLiteral("logon/user")).toString().trimmed();
    bool ok = false;
    const int language = settings.value(QStringLiteral("logon/language")).toInt(&ok);
    r.language = ok && language >= 1 && language <= 3 ? language : 0;
    return r;
}

void RememberedLogon::write(const QString &user, int language)
{
    QSettings settings = userSettings();
    settings.setValue(QStringLiteral("logon/user"), user);
    settings.setValue(QStringLiteral("logon/language"), language);
    settings.sync();
}

bool logOnInteractively(ClientSession &session, QWidget *parent, int waitSeconds)
{
    const ClientOptions &o = session.options();
    const RememberedLogon remembered = RememberedLogon::read();
    QString user = o.userGiven ? o.user : remembered.user;
    if (user.isEmpty())
        user = QString::fromLocal8Bit(qgetenv("VEXAL_USER_NAME")).trimmed();
    // The remembered language wins only when none was given as an option and one is stored: with 3
    // remembered and no option the dialog opens in 3; with 0 remembered it opens in the option's
    // default.
    const int language =
        o.languageGiven || remembered.language == 0 ? o.language : remembered.language;
    LogonDialog dialog(
        user, language,
        [&session](const QString &name, const QString &password,
                   int lang) -> std::optional<QString> {
            // connect receives only the password, so the user and language must be in the session
            // before it. They stay there after a refusal too, and the next try overwrites them.
            session.setUser(name);
            session.setLanguage(lang);
            try {
                session.connect(password);
            } catch (const LogonRefusal &r) {
                return r.userText();
            }
            return std::nullopt;
        },
        parent);
    dialog.setWaitSeconds(waitSeconds);
    const int result = dialog.exec();
    // Checked before the test for Accepted, or a failure would look like the user giving up.
    if (result == LogonDialog::Failed)
        std::rethrow_exception(dialog.failure());
    if (result != QDialog::Accepted)
        return false;
    RememberedLogon::write(dialog.user(), dialog.language());
    return true;
}
