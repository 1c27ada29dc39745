// Pictures of the client's start-up for a person to look at (not a CTest test): the log-on
// dialog fresh, waiting after three refusals and telling a locked user so, the first start's
// progress dialog and the box for a file that is no database, in Portuguese, Spanish and
// English, with the window manager's frames:
//   xvfb-run -a sh -c 'openbox & sleep 1; build/default/bin/desk_logon_screenshots <folder>'

#include "client_session.h"
#include "host_texts.h"
#include "logon_dialog.h"
#include "startup_box.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

QString g_folder;
int g_failures = 0;

// The window with the frame the window manager drew around it.
void shoot(QWidget *w, const QString &name)
{
    QTest::qWait(900);
    const QRect frame = w->frameGeometry();
    const QPixmap picture =
        w->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    const QString file = QDir(g_folder).filePath(name + QStringLiteral(".png"));
    if (!picture.save(file)) {
        std::fprintf(stderr, "desk_logon_screenshots: cannot write %s\n", qPrintable(file));
        ++g_failures;
    }
}

void logonDialog(int language)
{
    LogonDialog dialog(QStringLiteral("COMPRADOR"), language,
                       [](const QString &, const QString &, int lang) -> std::optional<QString> {
                           return hostText(HostText::LogonRefused, lang);
                       });
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog))
        ++g_failures;
    shoot(&dialog, QStringLiteral("logon_%1").arg(language));
    auto *password = dialog.findChild<QLineEdit *>(QStringLiteral("edtSenha"));
    for (int i = 0; i < LogonDialog::refusalsBeforeWait; ++i) {
        QTest::keyClicks(password, QStringLiteral("errada"));
        QTest::keyClick(password, Qt::Key_Return);
    }
    QTest::keyClicks(password, QStringLiteral("senha"));
    shoot(&dialog, QStringLiteral("logon_wait_%1").arg(language));
}

// What a user locked out by his refusals sees when he types his right password.
void lockedUser(int language)
{
    LogonDialog dialog(QStringLiteral("COMPRADOR"), language,
                       [](const QString &user, const QString &, int lang) -> std::optional<QString> {
                           return hostText(HostText::AccountLocked, lang).arg(user);
                       });
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog))
        ++g_failures;
    auto *password = dialog.findChild<QLineEdit *>(QStringLiteral("edtSenha"));
    QTest::keyClicks(password, QStringLiteral("senha"));
    QTest::keyClick(password, Qt::Key_Return);
    shoot(&dialog, QStringLiteral("logon_locked_%1").arg(language));
}

void notADatabase(int language, const QString &folder)
{
    const QString path =
        QDir(folder).filePath(QStringLiteral("Compras de Gado/Planejamento Diario/plant.db"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write("Empresa;Caixa Previsto\n2;1500,00\n");
    f.close();
    ClientOptions o;
    o.database = path;
    o.language = language;
    try {
        ClientSession(o).checkDatabaseFile();
    } catch (const std::exception &e) {
        StartupBox box(hostText(HostText::FailureStart, language), QString::fromUtf8(e.what()));
        box.show();
        if (!QTest::qWaitForWindowExposed(&box))
            ++g_failures;
        shoot(&box, QStringLiteral("not_a_database_%1").arg(language));
    }
}

void progress(int language, const QString &folder)
{
    ClientOptions o;
    o.database = QDir(folder).filePath(QStringLiteral("Fabrica Sao Jorge/demo/plant.db"));
    o.language = language;
    QTimer::singleShot(1200, [language] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<QProgressDialog *>(w) && w->isVisible())
                shoot(w, QStringLiteral("progress_%1").arg(language));
    });
    try {
        ClientSession(o).ensureDatabase();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "desk_logon_screenshots: %s\n", e.what());
        ++g_failures;
    }
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    g_folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(g_folder);
    // The demo plant's own passwords, as scripts/run.sh gives them.
    setenv("VEXAL_PASSWORD", "demo", 0);
    setenv("VEXAL_ROLE_PASSWORD", "DEMOROLE", 0);
    for (int language = 1; language <= 3; ++language) {
        QTemporaryDir dir;
        logonDialog(language);
        lockedUser(language);
        notADatabase(language, dir.path());
        progress(language, dir.path());
    }
    return g_failures == 0 ? 0 : 1;
}
