/*
 * Shows a wait cursor while an HourGlass lives and lets the user cancel a long statement. The
 * constructor installs a wait hook that passes the running time to poll(). Once that time reaches
 * kCancelAfterMs, poll() opens a small modal window with a cancel button, and from then on it
 * processes events and returns whether the user has cancelled.
 */
#include "toolkit/cursor.h"

#include <engine/interrupt.h>

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace toolkit {

struct HourGlass::Wait {
    QPointer<QDialog> window;
    bool cancelled = false;
    bool arrow = false;
    std::optional<engine::WaitHookScope> scope;

    ~Wait()
    {
        if (arrow)
            QGuiApplication::restoreOverrideCursor();
        delete window.data();
    }

    void show()
    {
        QString caption, text;
        switch (interfaceLanguage()) {
        case 2:
            caption = QStringLiteral("Cancelar");
            text = QStringLiteral("Procesando...");
            break;
        case 3:
            caption = QStringLiteral("Cancel");
            text = QStringLiteral("Working...");
            break;
        default:
            caption = QStringLiteral("Cancelar");
            text = QStringLiteral("Processando...");
            break;
        }
        auto *w = new QDialog(QApplication::activeWindow());
        w->setObjectName(QStringLiteral("HourGlassCancel"));
        w->setWindowTitle(text);
        // Only this window takes the user's input while the statement runs.
        w->setWindowModality(Qt::ApplicationModal);
        auto *layout = new QVBoxLayout(w);
        layout->addWidget(new QLabel(text, w));
        auto *button = new QPushButton(caption, w);
        button->setObjectName(QStringLiteral("B_Cancelar"));
        layout->addWidget(button);
        QObject::connect(button, &QPushButton::clicked, w, [this, button] {
            cancelled = true;
            button->setEnabled(false);
        });
        // Closing the window is a cancel too; nothing else closes it while the statement runs.
        QObject::connect(w, &QDialog::rejected, w, [this] { cancelled = true; });
        window = w;
        // Override cursors stack: the arrow lies over the wait cursor so that the button looks
        // clickable, and the flag makes the destructor pop it exactly once.
        QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
        arrow = true;
        w->show();
    }

    bool poll(std::chrono::milliseconds running)
    {
        if (running.count() < kCancelAfterMs)
            return false;
        // A closed window is only hidden, so the pointer stays set and the window is not opened
        // again.
        if (!window && !cancelled)
            show();
        // Clicks and repaints are delivered here, for about 50 ms at most per call; cancelled may
        // change meanwhile, so it is read afterwards.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return cancelled;
    }
};

HourGlass::HourGlass()
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        m_set = true;
    }
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        m_wait = std::make_unique<Wait>();
        // The callback holds a plain pointer to the Wait, which also owns the scope, so the two
        // end together.
        m_wait->scope.emplace(
            [w = m_wait.get()](std::chrono::milliseconds running) { return w->poll(running); });
    }
}

HourGlass::~HourGlass()
{
    // Must come first: it pops the arrow, if shown, leaving the wait cursor on top for the restore
    // below.
    m_wait.reset();
    if (m_set && qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::restoreOverrideCursor();
}

}  // namespace toolkit
