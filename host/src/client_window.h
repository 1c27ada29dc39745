#pragma once
// The client's main window: who is logged on where, and the menu that opens the module's
// screen modally or free-standing. Failures of the module's exports are shown and the
// client keeps running.

#include "client_session.h"
#include "host_texts.h"
#include "module_library.h"

#include <QMainWindow>

class QAction;
class QLabel;

// The client's box for a failure: what could not be done, in the user's language, and the
// technical text beneath it.
void showFailureBox(QWidget *parent, const QString &text, const QString &detail);

class ClientWindow : public QMainWindow {
    Q_OBJECT

public:
    ClientWindow(ClientSession &session, ModuleLibrary &module);

    QAction *modalAction() const { return m_modal; }
    QAction *freeAction() const { return m_free; }
    QAction *syncAction() const { return m_sync; }

    // Hands the session to the module: writes the "*BDE*" rows, then DBSync. Shows a failure
    // and returns false.
    bool synchronise();
    void openScreen(bool modal);

signals:
    // A failure of the module was shown to the user (text as shown), for the tests and logs.
    void failureShown(const QString &text);

private:
    void showFailure(HostText what, const std::exception &e);
    void refreshStatus();

    ClientSession &m_session;
    ModuleLibrary &m_module;
    QAction *m_modal = nullptr;
    QAction *m_free = nullptr;
    QAction *m_sync = nullptr;
    QLabel *m_summary = nullptr;
};
