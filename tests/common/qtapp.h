#pragma once
// The QApplication every widget test needs, created once per test program.

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <ostream>

// Readable QStrings in GoogleTest's failure messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace testing_qt {

inline QApplication &app()
{
    static int argc = 1;
    static char name[] = "vexal_tests";
    static char *argv[] = {name, nullptr};
    static QApplication *a = new QApplication(argc, argv);
    return *a;
}

// Runs `act` on the first visible modal widget once one appears (polling from the event
// loop the modal call runs), so a test can answer a real dialog as a person would.
inline void whenModalShown(std::function<void(QWidget *)> act)
{
    auto *timer = new QTimer(&app());
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        QWidget *w = QApplication::activeModalWidget();
        if (w && w->isVisible()) {
            timer->stop();
            timer->deleteLater();
            act(w);
        }
    });
    timer->start();
}

}  // namespace testing_qt
