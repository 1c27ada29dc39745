/*
 * Builds the client's main window and carries its menu actions to the module. The constructor lays
 * out the menus and labels once; refreshStatus() then fills the summary table and the status bar
 * from the session and the module. Handing over the session and opening a screen both catch
 * exceptions here and pass them to showFailure(), which emits a signal and then blocks in a
 * message box, so a failed action leaves the window usable. The session's handle goes to the
 * module only after the session rows are written.
 */
#include "client_window.h"

#include "host_texts.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QVBoxLayout>

// Keeps references to both arguments, so the caller must keep the session and the module alive
// longer than the window. Nothing is handed to the module here: that takes a call of
// synchronise().
ClientWindow::ClientWindow(ClientSession &session, ModuleLibrary &module)
    : m_session(session), m_module(module)
{
    setObjectName(QStringLiteral("ClientWindow"));
    setWindowTitle(QStringLiteral("Vexal ERP"));
    resize(1000, 640);

    // Copied once: the menu captions, heading and hint keep the language of construction, while
    // refreshStatus() reads it again on each call.
    const int lang = session.options().language;
    auto text = [lang](HostText t) { return hostText(t, lang); };
    QMenu *file = menuBar()->addMenu(text(HostText::MenuFile));
    file->setObjectName(QStringLiteral("menuArquivo"));
    m_sync = file->addAction(text(HostText::MenuResync));
    m_sync->setObjectName(QStringLiteral("actSync"));
    file->addSeparator();
    QAction *quit = file->addAction(text(HostText::MenuQuit));
    quit->setObjectName(QStringLiteral("actSair"));
    quit->setShortcut(QKeySequence::Quit);

    QMenu *purchase = menuBar()->addMenu(text(HostText::MenuPurchasing));
    purchase->setObjectName(QStringLiteral("menuCompras"));
    m_modal = purchase->addAction(text(HostText::ActionModal));
    m_modal->setObjectName(QStringLiteral("actAlcadaModal"));
    m_modal->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    m_free = purchase->addAction(text(HostText::ActionFree));
    m_free->setObjectName(QStringLiteral("actAlcadaLivre"));
    m_free->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D));

    connect(m_modal, &QAction::triggered, this, [this] { openScreen(true); });
    connect(m_free, &QAction::triggered, this, [this] { openScreen(false); });
    connect(m_sync, &QAction::triggered, this, [this] { synchronise(); });
    connect(quit, &QAction::triggered, this, &QWidget::close);

    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    auto *title =
        new QLabel(QStringLiteral("<h2>%1</h2>").arg(text(HostText::Heading).toHtmlEscaped()));
    title->setObjectName(QStringLiteral("lblTitle"));
    m_summary = new QLabel;
    m_summary->setObjectName(QStringLiteral("lblSummary"));
    m_summary->setTextFormat(Qt::RichText);
    auto *hint = new QLabel(text(HostText::Hint));
    hint->setObjectName(QStringLiteral("lblHint"));
    layout->addWidget(title);
    layout->addWidget(m_summary);
    layout->addWidget(hint);
    layout->addStretch();
    setCentralWidget(central);
    // Must come after m_summary is created, which it writes to.
    refreshStatus();
}

void ClientWindow::refreshStatus()
{
    const ClientOptions &o = m_session.options();
    auto text = [&o](HostText t) { return hostText(t, o.language); };
    QString company;
    try {
        // The code goes in first: 7 gives "7 — %2", and the name then fills %2. A failure puts its
        // error text in the company row instead of keeping the window from opening.
        company =
            QStringLiteral("%1 — %2").arg(m_session.companyCode()).arg(m_session.companyName());
    } catch (const std::exception &e) {
        company = QString::fromUtf8(e.what());
    }
    auto row = [](const QString &label, const QString &value) {
        return QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>")
            .arg(label.toHtmlEscaped(), value.toHtmlEscaped());
    };
    m_summary->setText(
        QStringLiteral("<table cellspacing=6>") +
        row(text(o.onServer() ? HostText::LabelServer : HostText::LabelDatabase), o.where()) +
        row(text(HostText::LabelUser), o.user) + row(text(HostText::LabelCompany), company) +
        row(text(HostText::LabelLanguage), languageName(o.language)) +
        row(text(HostText::LabelModule),
            text(m_module.loaded() ? HostText::ModuleLoaded : HostText::ModuleNotLoaded)) +
        QStringLiteral("</table>"));
    // On a server the whole conninfo is shown; for a file just its name, so /data/plant.db appears
    // as plant.db.
    statusBar()->showMessage(
        text(HostText::StatusUserOnDatabase)
            .arg(o.user, o.onServer() ? o.postgres : QFileInfo(o.database).fileName()));
}

bool ClientWindow::synchronise()
{
    bool reconnected = false;
    try {
        if (!m_session.connected()) {
            m_session.reconnect();
            reconnected = true;
        }
        try {
            m_session.writeSessionRows();
        } catch (const std::exception &e) {
            // A server that dropped the connection gets a new one, with a new log-on; the
            // module gives up the old handle when it adopts the new.
            if (!ClientSession::isConnectionLost(e))
                throw;
            // Tried once: if the new log-on or the second write fails, the outer handler shows it
            // and the method returns false.
            m_session.reconnect();
            reconnected = true;
            m_session.writeSessionRows();
        }
        // handle() is read after any reconnect, so that the module gets the current connection and
        // not the dropped one.
        m_module.dbSync(m_session.handle());
        if (reconnected)
            refreshStatus();
        return true;
    } catch (const std::exception &e) {
        showFailure(HostText::FailureSync, e);
        return false;
    }
}

void ClientWindow::openScreen(bool modal)
{
    // Caught here because Qt does not support exceptions that leave a slot through its event loop.
    try {
        m_module.openScreen(modal ? 1u : 0u);
    } catch (const std::exception &e) {
        showFailure(HostText::FailureOpenScreen, e);
    }
}

void ClientWindow::showFailure(HostText what, const std::exception &e)
{
    const QString detail = QString::fromUtf8(e.what());
    // Emitted before the box, since exec() there returns only when the box is closed.
    emit failureShown(detail);
    const int lang = m_session.options().language;
    showFailureBox(this,
                   ClientSession::isConnectionLost(e) ? hostText(what, lang) + QLatin1Char('\n') +
                                                            hostText(HostText::ConnectionLost, lang)
                                                      : hostText(what, lang),
                   detail);
}

void showFailureBox(QWidget *parent, const QString &text, const QString &detail)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Vexal ERP"), text, QMessageBox::Ok,
                    parent);
    box.setObjectName(QStringLiteral("ClientFailure"));
    // The texts quote what the user typed (a file, a conninfo) and the database's words.
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(detail);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    // Without a parent there is no window to block, so the box blocks the whole application.
    box.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    box.exec();
}
