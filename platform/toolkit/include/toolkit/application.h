#pragma once
// The application object of one module: owner of the module-wide instances, of the hidden
// window that owns the module's forms, and of the exception handler every event handler of
// the module runs under. A module never creates a QApplication: the host owns it.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <exception>
#include <functional>
#include <utility>
#include <vector>

class QWidget;

namespace toolkit {

// The silent-abort exception: ends an operation whose refusal was already shown to the user.
// The application object drops it without a word.
class Abort : public std::exception {
public:
    const char *what() const noexcept override { return "Operation aborted"; }
};

class Application : public QObject {
    Q_OBJECT
    // For introspection from outside the module (tests, diagnostics): the owned components
    // in the order they were created, and whether a handler replaced the default box.
    Q_PROPERTY(QVariantList components READ componentList)
    Q_PROPERTY(bool hasExceptionHandler READ hasExceptionHandler)
    Q_PROPERTY(bool finalized READ finalized)

public:
    using ExceptionHandler = std::function<void(QObject *sender, const std::exception &e)>;

    explicit Application(const QString &name, QObject *parent = nullptr);
    ~Application() override;

    // The hidden window that owns the module's forms; created on first use.
    QWidget *mainWindow();
    bool hasMainWindow() const { return !m_mainWindow.isNull(); }

    // Registers an owned component. Widgets are parented to the hidden window by their
    // creator; other objects become children of the application. Components still alive
    // when the application goes are destroyed last-created first.
    void insertComponent(QObject *component);
    QList<QObject *> components() const;
    QVariantList componentList() const;

    void setExceptionHandler(ExceptionHandler handler) { m_handler = std::move(handler); }
    bool hasExceptionHandler() const { return bool(m_handler); }

    // Routes the exception being handled (call only inside a catch block) to the handler,
    // or shows it in a plain message box when none is installed. Never throws.
    void handleCurrentException(QObject *sender = nullptr) noexcept;
    // The platform's default: a plain error box with the exception's text.
    void showException(const std::exception &e) noexcept;

    // The guard every event handler of the module runs in: Qt cannot carry an exception
    // through its event loop, so none may leave this call.
    template <class F>
    void run(F &&handler, QObject *sender = nullptr) noexcept
    {
        try {
            std::forward<F>(handler)();
        } catch (...) {
            handleCurrentException(sender);
        }
    }
    // A callable for connect(): runs f through run().
    template <class F>
    auto guard(F f, QObject *sender = nullptr)
    {
        return [this, f = std::move(f), sender]() mutable { run(f, sender); };
    }

    // Library finalisation: routines registered by the toolkit's parts, run last registered
    // first by finalize(). An application destroyed with routines pending reports it.
    void addFinalization(std::function<void()> routine);
    void finalize();
    bool finalized() const { return m_finalizations.empty(); }

private:
    QPointer<QWidget> m_mainWindow;
    std::vector<QPointer<QObject>> m_components;
    ExceptionHandler m_handler;
    std::vector<std::function<void()>> m_finalizations;
};

}  // namespace toolkit
