// vexal-client: the ERP desktop client stand-in that loads the daily purchase authority module.

#include "client_session.h"
#include "client_window.h"
#include "host_texts.h"
#include "module_library.h"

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
    try {
        session.ensureDatabase();
        session.connect();
        module.load(options.modulePath.isEmpty() ? ModuleLibrary::defaultPath()
                                                 : options.modulePath);
    } catch (const std::exception &e) {
        const QString text = hostText(HostText::FailureStart, options.language);
        std::fprintf(stderr, "%s: %s\n%s\n", qPrintable(program), qPrintable(text), e.what());
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            showFailureBox(nullptr, text, QString::fromUtf8(e.what()));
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
