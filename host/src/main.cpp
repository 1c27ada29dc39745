// vexal-client: the ERP desktop client stand-in that loads the daily purchase authority module.

#include "client_session.h"
#include "client_window.h"
#include "module_library.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vexal-client"));

    ClientOptions options;
    try {
        options = ClientOptions::parse(QApplication::arguments());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "vexal-client: %s\n%s", e.what(), qPrintable(ClientOptions::usage()));
        return 2;
    }

    ClientSession session(options);
    ModuleLibrary module;
    try {
        session.ensureDatabase();
        session.connect();
        module.load(options.modulePath.isEmpty() ? ModuleLibrary::defaultPath() : options.modulePath);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "vexal-client: %s\n", e.what());
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            QMessageBox::critical(nullptr, QStringLiteral("Vexal ERP"), QString::fromUtf8(e.what()));
        return 1;
    }

    int rc = 0;
    {
        ClientWindow window(session, module);
        window.synchronise();
        window.show();
        rc = QApplication::exec();
    }
    // LibExit, then unload, while the QApplication still stands.
    module.unload();
    return rc;
}
