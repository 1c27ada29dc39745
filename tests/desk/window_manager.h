#pragma once
// A display of the test's own with a real window manager: Xvfb on a display number it
// chooses itself (-displayfd) and openbox on it, started before the QApplication exists and
// stopped at the end. What the window manager was told and did is read back through the X
// tools a person would use (xprop, xdotool).

#include <QList>
#include <QPointer>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <memory>

#include <functional>

class QMessageBox;
class QProcess;
class QTimer;

namespace desk_test {

class WindowManager {
public:
    // Starts both and points DISPLAY and QT_QPA_PLATFORM (xcb) at them; throws
    // std::runtime_error with what failed.
    WindowManager();
    ~WindowManager();
    WindowManager(const WindowManager &) = delete;
    WindowManager &operator=(const WindowManager &) = delete;

    QString display() const { return m_display; }

private:
    void start();

    std::unique_ptr<QProcess> m_xvfb, m_openbox;
    QString m_display;
};

// Client windows from bottom to top (_NET_CLIENT_LIST_STACKING of the root window).
QList<unsigned long> stacking();
// The window the window manager gives the focus (_NET_ACTIVE_WINDOW), 0 when none.
unsigned long activeWindow();
// WM_TRANSIENT_FOR of a window, 0 when it has none.
unsigned long transientFor(unsigned long window);
// The X window of a shown top-level widget.
unsigned long xid(const QWidget *w);
// Moves the pointer to a point of the screen and clicks there, through the X server.
void clickAt(QPoint global);
// "a over b over c" as a person reads stacking(), for failure messages.
QString describeStacking(const QList<QPair<QString, const QWidget *>> &windows);

// Runs act on the next message box once it is on the screen (from the loop of whatever modal
// call shows it), so the test answers it as a person would. A box that never comes is
// waited for no longer than the object lives.
class OnNextBox {
public:
    explicit OnNextBox(std::function<void(QMessageBox &)> act);
    ~OnNextBox();
    OnNextBox(const OnNextBox &) = delete;
    OnNextBox &operator=(const OnNextBox &) = delete;

private:
    QPointer<QTimer> m_timer;
};

// Clicks the box's button of that result (mrOk, mrYes, mrNo: "mr<result>").
void answer(QMessageBox &box, int result);

}  // namespace desk_test
