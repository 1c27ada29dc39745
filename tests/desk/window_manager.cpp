/*
 * Runs Xvfb and then openbox as child processes, and learns what the window manager did from the
 * printed text of xprop. start() puts the display it got into the process environment, which is
 * how openbox, the tools and a QApplication created later all reach the same screen. The query
 * functions hold no X connection; each call runs a tool and parses its output afresh. OnNextBox
 * and answer() work inside the Qt application instead and depend on its event loop running.
 */
#include "window_manager.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace desk_test {
namespace {

// Blocks until the tool ends, for at most 10 seconds, and throws if it hangs or cannot be started.
// The exit status is not looked at: callers search the text and take a missing match as "none".
QString output(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
        throw std::runtime_error((program + QStringLiteral(" did not answer")).toStdString());
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// Asks politely first and kills after 5 seconds. A null or already ended process is left alone, so
// this can be called after a start that failed halfway.
void stop(std::unique_ptr<QProcess> &p)
{
    if (!p || p->state() == QProcess::NotRunning)
        return;
    p->terminate();
    if (!p->waitForFinished(5000)) {
        p->kill();
        p->waitForFinished(5000);
    }
}

}  // namespace

WindowManager::WindowManager()
{
    // On a loaded machine openbox has been seen to leave at once with status 1 and no message
    // while other tests started and stopped their own servers; a new server and window manager
    // then, before the test gives up.
    for (int attempt = 1;; ++attempt) {
        try {
            start();
            return;
        } catch (const std::exception &e) {
            // A constructor that throws gets no destructor call, so both processes are stopped
            // here. openbox goes first because it is a client of the server.
            stop(m_openbox);
            stop(m_xvfb);
            // Only the early exit of openbox is tried again, after attempts 1 and 2. The test
            // depends on the wording of the message thrown in start(); change both together.
            if (attempt == 3 || !std::string_view(e.what()).starts_with("openbox stopped"))
                throw;
        }
    }
}

void WindowManager::start()
{
    m_xvfb = std::make_unique<QProcess>();
    // Standard output must carry nothing but the display number; standard error is kept apart for
    // the failure message.
    m_xvfb->setProcessChannelMode(QProcess::SeparateChannels);
    m_xvfb->start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                   QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp")});
    if (!m_xvfb->waitForStarted(10000))
        throw std::runtime_error("Xvfb did not start (package xvfb)");
    // Xvfb writes the display number it took once it accepts clients.
    QByteArray number;
    // Waits up to 200 x 100 ms, 20 seconds, for the newline. The number can arrive in pieces:
    // stopping at "1" when "12\n" is on its way would name the wrong display.
    for (int i = 0; i < 200 && !number.contains('\n'); ++i) {
        m_xvfb->waitForReadyRead(100);
        number += m_xvfb->readAllStandardOutput();
        if (m_xvfb->state() == QProcess::NotRunning)
            break;
    }
    if (!number.contains('\n'))
        throw std::runtime_error("Xvfb gave no display: " +
                                 m_xvfb->readAllStandardError().toStdString());
    m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    qputenv("DISPLAY", m_display.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");

    m_openbox = std::make_unique<QProcess>();
    m_openbox->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_openbox->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!m_openbox->waitForStarted(10000))
        throw std::runtime_error("openbox did not start (package openbox)");
    // It manages the screen once it names itself on the root window; a loaded machine can
    // take many seconds (fonts, theme).
    for (int i = 0; i < 1200; ++i) {
        if (output(QStringLiteral("xprop"), {QStringLiteral("-root"),
                                             QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                .contains(QLatin1String("window id")))
            return;
        // No event loop runs here, so waitForFinished(0) is what lets QProcess notice that the
        // child has ended.
        if (m_openbox->waitForFinished(0) || m_openbox->state() == QProcess::NotRunning)
            throw std::runtime_error("openbox stopped with status " +
                                     std::to_string(m_openbox->exitCode()) + " on " +
                                     m_display.toStdString());
        QThread::msleep(50);
    }
    throw std::runtime_error("openbox did not take the display " + m_display.toStdString() +
                             " within a minute");
}

WindowManager::~WindowManager()
{
    stop(m_openbox);
    stop(m_xvfb);
}

QList<unsigned long> stacking()
{
    const QString text = output(QStringLiteral("xprop"),
                                {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    QList<unsigned long> ids;
    static const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
    // A line ending in "window id # 0x1400007, 0x1600003" gives two ids in that order; a property
    // that is not set gives an empty list.
    for (auto it = hex.globalMatch(text); it.hasNext();)
        ids << it.next().captured().toULong(nullptr, 16);
    return ids;
}

unsigned long activeWindow()
{
    const QString text = output(QStringLiteral("xprop"),
                                {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")});
    static const QRegularExpression id(QStringLiteral("window id # (0x[0-9a-fA-F]+)"));
    const QRegularExpressionMatch m = id.match(text);
    return m.hasMatch() ? m.captured(1).toULong(nullptr, 16) : 0;
}

unsigned long transientFor(unsigned long window)
{
    const QString text =
        output(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window),
                                         QStringLiteral("WM_TRANSIENT_FOR")});
    static const QRegularExpression id(QStringLiteral("window id # (0x[0-9a-fA-F]+)"));
    const QRegularExpressionMatch m = id.match(text);
    return m.hasMatch() ? m.captured(1).toULong(nullptr, 16) : 0;
}

unsigned long xid(const QWidget *w) { return static_cast<unsigned long>(w->winId()); }

void clickAt(QPoint global)
{
    // Both commands go in one run, so the move comes before the click. The click passes through
    // the window manager, which an event sent by QTest would not.
    output(QStringLiteral("xdotool"),
           {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
            QStringLiteral("click"), QStringLiteral("1")});
}

QString describeStacking(const QList<QPair<QString, const QWidget *>> &windows)
{
    QStringList top;
    const QList<unsigned long> order = stacking();
    // Walks the order backwards to put the topmost first. With 0xa below 0xb and only 0xb labelled
    // "editor", the result is "editor over 0xa".
    for (auto it = order.crbegin(); it != order.crend(); ++it) {
        QString name = QStringLiteral("0x%1").arg(*it, 0, 16);
        for (const auto &[label, w] : windows)
            if (w && xid(w) == *it)
                name = label;
        top << name;
    }
    return top.join(QStringLiteral(" over "));
}

OnNextBox::OnNextBox(std::function<void(QMessageBox &)> act)
{
    auto *timer = new QTimer(QApplication::instance());
    m_timer = timer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // Stopped before the wait below, which handles events and could otherwise fire this timer
        // again for the same box.
        timer->stop();
        timer->deleteLater();
        // A box that is not exposed is recorded as a failure, but act still runs, so the box can
        // be answered and its modal call can return.
        if (!QTest::qWaitForWindowExposed(box))
            ADD_FAILURE() << "the box never reached the screen";
        act(*box);
    });
    timer->start();
}

// Ends a wait that is still pending. Once the timer has deleted itself the QPointer is null, and
// deleting null does nothing.
OnNextBox::~OnNextBox() { delete m_timer.data(); }

void answer(QMessageBox &box, int result)
{
    auto *b = box.findChild<QPushButton *>(QStringLiteral("mr%1").arg(result));
    ASSERT_NE(b, nullptr) << box.text().toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
}

}  // namespace desk_test
