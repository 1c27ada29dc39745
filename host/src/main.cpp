// vexal-client: the ERP desktop client stand-in that loads the daily purchase authority module.

#include "client_session.h"
#include "client_window.h"
#include "host_texts.h"
#include "logon_dialog.h"
#include "module_library.h"
#include "startup_box.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char **argv)
{
    // The command line first: --help and a mistyped option need no display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const QString program =
        QFileInfo(arguments.value(0, QStringLiteral("vexal-client"))).fileName();
    ClientOptions options;
    try {
        options = ClientOptions::parse(arguments);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s: %s\n\n%s", qPrintable(program), e.what(),
                     qPrintable(ClientOptions::helpText(ClientOptions::requestedLanguage(arguments),
                                                        program)));
        return 2;
    }
    if (options.help) {
        std::fputs(qPrintable(ClientOptions::helpText(options.language, program)), stdout);
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vexal-client"));

    ClientSession session(options);
    ModuleLibrary module;
    const bool offscreen = QGuiApplication::platformName() == QLatin1String("offscreen");
    try {
        session.ensureDatabase();
        session.checkDatabaseFile();
        if (ClientSession::passwordFromSettings()) {
            session.connect();
        } else {
            // Nobody could see the dialog, and the client would wait for ever.
            if (offscreen)
                throw std::runtime_error(
                    hostText(HostText::PasswordNeedsDisplay, options.language).toStdString());
            if (!logOnInteractively(session))
                return 1;
        }
        module.load(options.modulePath.isEmpty() ? ModuleLibrary::defaultPath()
                                                 : options.modulePath);
    } catch (const std::exception &e) {
        // The dialog may have changed the language.
        const QString text = hostText(HostText::FailureStart, session.options().language);
        std::fprintf(stderr, "%s: %s\n%s\n", qPrintable(program), qPrintable(text), e.what());
        if (!offscreen) {
            StartupBox box(text, QString::fromUtf8(e.what()));
            box.exec();
        }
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
