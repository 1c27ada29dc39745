/*
 * Keeps the objects and clean-up routines of one application and takes them down newest first.
 * finalize() runs the queued routines; the destructor calls it if some are left, then deletes the
 * registered components and finally the hidden main window, which is made on first request.
 * Components are held by guarded pointers, so one deleted elsewhere reads as null and is skipped.
 * Failures go through handleCurrentException, which drops an Abort and hands other exceptions to
 * the installed handler, or to a message box without one.
 */
#include "toolkit/application.h"

#include "toolkit/gridlocalizer.h"
#include "toolkit/messages.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <stdexcept>

namespace toolkit {

Application::Application(const QString &name, QObject *parent) : QObject(parent)
{
    setObjectName(name);
    // Queued first and therefore run last, since finalize() takes routines from the back.
    addFinalization([] { GridLocalizer::deactivateCurrent(); });
}

Application::~Application()
{
    if (!m_finalizations.empty()) {
        std::fprintf(stderr, "%s: unloaded without its exit call; releasing what is left\n",
                     qPrintable(objectName()));
        finalize();
    }
    // Without a QApplication no widget may be touched any more: leaving them is the lesser harm.
    const bool widgetsAlive = qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
    for (auto it = m_components.rbegin(); it != m_components.rend(); ++it) {
        QObject *c = it->data();
        if (c && (widgetsAlive || !c->isWidgetType()))
            delete c;
    }
    m_components.clear();
    if (widgetsAlive)
        delete m_mainWindow.data();
}

QWidget *Application::mainWindow()
{
    if (!m_mainWindow) {
        m_mainWindow = new QWidget(nullptr, Qt::Window);
        m_mainWindow->setObjectName(objectName() + QStringLiteral("_MainWindow"));
    }
    return m_mainWindow;
}

void Application::insertComponent(QObject *component)
{
    if (!component)
        return;
    // A widget can only have a widget as parent, so it stays parentless here and is tracked by the
    // list alone.
    if (!component->isWidgetType() && !component->parent())
        component->setParent(this);
    std::erase_if(m_components, [](const QPointer<QObject> &p) { return p.isNull(); });
    m_components.emplace_back(component);
}

QList<QObject *> Application::components() const
{
    QList<QObject *> out;
    for (const auto &p : m_components)
        if (p)
            out.append(p.data());
    return out;
}

QVariantList Application::componentList() const
{
    QVariantList out;
    for (QObject *c : components())
        out.append(QVariant::fromValue(c));
    return out;
}

void Application::handleCurrentException(QObject *sender) noexcept
{
    try {
        try {
            // Rethrows the exception in flight to sort it by type, so call this only from within a
            // catch block: with none active the program terminates.
            throw;
        } catch (const Abort &) {
            return;
        } catch (const std::exception &e) {
            if (!m_handler) {
                showException(e);
                return;
            }
            m_handler(sender, e);
        } catch (...) {
            const std::runtime_error unknown("Unknown failure");
            if (m_handler)
                m_handler(sender, unknown);
            else
                showException(unknown);
        }
    } catch (const Abort &) {
    } catch (const std::exception &e) {
        // The handler itself failed (for instance its own query): the default box shows why.
        showException(e);
    } catch (...) {
        showException(std::runtime_error("Unknown failure"));
    }
}

void Application::showException(const std::exception &e) noexcept
{
    try {
        QString text = QString::fromUtf8(e.what());
        // "Disk full" is shown as "Disk full."; an empty text or one already ending in a full stop
        // stays as it is.
        if (!text.isEmpty() && !text.endsWith(QLatin1Char('.')))
            text += QLatin1Char('.');
        messageDlg(text, MsgDlgType::Error, MsgDlgButtons::OK);
    } catch (...) {
        std::fprintf(stderr, "%s\n", e.what());
    }
}

void Application::addFinalization(std::function<void()> routine)
{
    m_finalizations.push_back(std::move(routine));
}

void Application::finalize()
{
    while (!m_finalizations.empty()) {
        // Taken off the queue before it runs, so a routine that throws is not run twice, and one
        // it adds still runs in this loop.
        auto routine = std::move(m_finalizations.back());
        m_finalizations.pop_back();
        routine();
    }
}

}  // namespace toolkit
