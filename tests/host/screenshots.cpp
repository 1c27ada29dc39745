// Pictures of the client on a PostgreSQL server with "Alçada Compra Diária" open on the user's
// company, for a person to look at (not a test of CTest), under a real display server:
//   VEXAL_TEST_PG=... xvfb-run -a build/default/bin/host_screenshots <folder>

#include "client_session.h"
#include "client_window.h"
#include "module_library.h"
#include "pg_plant.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    // Exit code 2 means that no server was configured; a plant or a client that fails gives 1.
    if (hostpg::testServer().isEmpty()) {
        std::fputs("host_screenshots: VEXAL_TEST_PG names no PostgreSQL server\n", stderr);
        return 2;
    }
    hostpg::ServerPlant plant;
    if (!plant.failure().isEmpty()) {
        std::fprintf(stderr, "host_screenshots: %s\n", qPrintable(plant.failure()));
        return 1;
    }
    // ClientOptions gets a user but no password. Both passwords travel in the environment, equal
    // to those the demo generator was given, and are set before the session is made.
    setenv("VEXAL_PASSWORD", hostpg::userPassword(), 1);
    setenv("VEXAL_ROLE_PASSWORD", hostpg::rolePassword(), 1);
    ClientOptions options;
    options.postgres = plant.conninfo();
    options.user = QStringLiteral("GERENTE");
    options.modulePath = QStringLiteral(VEXAL_MODULE_FILE);
    int rc = 0;
    // Declared outside the try block so that it outlives the session and the window built on it,
    // whether they end normally or by an exception.
    ModuleLibrary module;
    try {
        ClientSession session(options);
        session.connect();
        module.load(options.modulePath);
        ClientWindow window(session, module);
        if (!window.synchronise())
            return 1;
        window.setGeometry(40, 40, 760, 420);
        window.show();
        // qWait() keeps the event loop running, so the window can be laid out and painted before
        // grab() copies it; a plain sleep would not do that.
        QTest::qWait(300);
        window.grab().save(QDir(folder).filePath(QStringLiteral("client_postgres.png")));
        window.freeAction()->trigger();
        QTest::qWait(800);
        // The form is a window of its own, so it is looked up by object name among the top-level
        // widgets.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("F_AlcadaCompraDiaria") && w->isVisible())
                rc = w->grab().save(QDir(folder).filePath(QStringLiteral("alcada_postgres.png")))
                         ? 0
                         : 1;
        for (QWidget *w : QApplication::topLevelWidgets())
            w->close();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "host_screenshots: %s\n", e.what());
        rc = 1;
    }
    // The session and the client window have left their scope by here, so the module goes after
    // them.
    module.unload();
    return rc;
}
