#include "client_window.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

const char *languageName(int language) {
    switch (language) {
    case 2: return "Español";
    case 3: return "English";
    default: return "Português";
    }
}

}  // namespace

ClientWindow::ClientWindow(ClientSession &session, ModuleLibrary &module)
    : m_session(session), m_module(module) {
    setObjectName(QStringLiteral("ClientWindow"));
    setWindowTitle(QStringLiteral("Vexal ERP"));
    resize(1000, 640);

    QMenu *file = menuBar()->addMenu(QStringLiteral("&Arquivo"));
    m_sync = file->addAction(QStringLiteral("&Reenviar sessão ao módulo"));
    m_sync->setObjectName(QStringLiteral("actSync"));
    file->addSeparator();
    QAction *quit = file->addAction(QStringLiteral("&Sair"));
    quit->setShortcut(QKeySequence::Quit);

    QMenu *purchase = menuBar()->addMenu(QStringLiteral("&Compras"));
    m_modal = purchase->addAction(QStringLiteral("&Alçada Compra Diária"));
    m_modal->setObjectName(QStringLiteral("actAlcadaModal"));
    m_modal->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    m_free = purchase->addAction(QStringLiteral("Alçada Compra Diária (janela &livre)"));
    m_free->setObjectName(QStringLiteral("actAlcadaLivre"));
    m_free->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D));

    connect(m_modal, &QAction::triggered, this, [this] { openScreen(true); });
    connect(m_free, &QAction::triggered, this, [this] { openScreen(false); });
    connect(m_sync, &QAction::triggered, this, [this] { synchronise(); });
    connect(quit, &QAction::triggered, this, &QWidget::close);

    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    auto *title = new QLabel(QStringLiteral("<h2>Vexal ERP — Frigorífico</h2>"));
    m_summary = new QLabel;
    m_summary->setObjectName(QStringLiteral("lblSummary"));
    m_summary->setTextFormat(Qt::RichText);
    auto *hint = new QLabel(QStringLiteral("Abra <b>Compras › Alçada Compra Diária</b> para planejar o caixa de compra de gado do dia."));
    layout->addWidget(title);
    layout->addWidget(m_summary);
    layout->addWidget(hint);
    layout->addStretch();
    setCentralWidget(central);
    refreshStatus();
}

void ClientWindow::refreshStatus() {
    const ClientOptions &o = m_session.options();
    QString company;
    try {
        company = QStringLiteral("%1 — %2").arg(m_session.companyCode()).arg(m_session.companyName());
    } catch (const std::exception &e) {
        company = QString::fromUtf8(e.what());
    }
    m_summary->setText(QStringLiteral("<table cellspacing=6>"
                                      "<tr><td><b>Banco de dados</b></td><td>%1</td></tr>"
                                      "<tr><td><b>Usuário</b></td><td>%2</td></tr>"
                                      "<tr><td><b>Empresa</b></td><td>%3</td></tr>"
                                      "<tr><td><b>Idioma</b></td><td>%4</td></tr>"
                                      "<tr><td><b>Módulo</b></td><td>%5</td></tr></table>")
                           .arg(o.database.toHtmlEscaped(), o.user.toHtmlEscaped(), company.toHtmlEscaped(),
                                QString::fromUtf8(languageName(o.language)),
                                m_module.loaded() ? QStringLiteral("carregado") : QStringLiteral("não carregado")));
    statusBar()->showMessage(QStringLiteral("%1 em %2").arg(o.user, QFileInfo(o.database).fileName()));
}

bool ClientWindow::synchronise() {
    try {
        m_session.writeSessionRows();
        m_module.dbSync(m_session.handle());
        return true;
    } catch (const std::exception &e) {
        showFailure(QStringLiteral("DBSync"), e);
        return false;
    }
}

void ClientWindow::openScreen(bool modal) {
    try {
        m_module.openScreen(modal ? 1u : 0u);
    } catch (const std::exception &e) {
        showFailure(QStringLiteral("Alçada Compra Diária"), e);
    }
}

void ClientWindow::showFailure(const QString &what, const std::exception &e) {
    const QString text = QString::fromUtf8(e.what());
    emit failureShown(text);
    QMessageBox box(QMessageBox::Critical, what, text, QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("ClientFailure"));
    box.exec();
}
