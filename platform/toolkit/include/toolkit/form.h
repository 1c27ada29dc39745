#pragma once
// Base of the module's forms: a window named after its component, owned by the application
// object (through its hidden window) or by another form, shown modally or free-standing,
// with show and activation handlers, a close question, key preview and a context menu whose
// shortcuts act anywhere on the form.

#include "toolkit/application.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QMenu;

namespace toolkit {

class Form : public QDialog {
    Q_OBJECT

public:
    // owner: the form that owns this one; none means the application object.
    Form(Application &app, const QString &name, QWidget *owner = nullptr);
    ~Form() override;

    Application &application() const { return m_app; }

    // The creation handler, run once by createForm() when every component exists.
    virtual void created() {}

    // Modal: runs until the form closes and returns its modal result.
    int showModal();
    // Free-standing: shows the form and returns at once; closing it only hides it.
    void showFree();
    // Both open the form centred over the window active at the call, as its transient child
    // (a form owned by another form: over its owner). Returns that window, or nullptr.
    QWidget *placeOverActiveWindow();

    // Ends a modal showing with the given result (mrOk, mrCancel, ...), asking nothing.
    void setModalResult(int result) { QDialog::done(result); }

    // Asks the form to close once the running handler has returned; closeQuery() decides.
    void Close();

    // Run under the guard when the form is shown and when it becomes the active window.
    std::function<void(QObject *sender)> OnShow, OnActivate;

    // With key preview on, keyPreview() sees every key typed in the form before the
    // control that has the focus.
    bool keyPreview() const { return m_keyPreview; }
    void setKeyPreview(bool on);

    // The context menu; its items' shortcuts work wherever the focus is on the form.
    void setPopupMenu(QMenu *menu);
    QMenu *popupMenu() const { return m_popupMenu; }

    // The control with the focus, or the one set to get it when the form is shown.
    QWidget *activeControl() const;
    // nullptr: no control keeps the focus; a data-aware control being edited first hands its
    // text to its field (a refused value throws and the focus stays).
    void setActiveControl(QWidget *control);

    // Moves the focus to the next control in tab order, as the dialog-navigation key does.
    void selectNextControl() { focusNextChild(); }

    // A slot body run under the application's guard.
    template <class F>
    auto guarded(F f)
    {
        return m_app.guard(std::move(f), this);
    }

protected:
    // The close question: clear allow to keep the form open. A failure keeps it open too
    // and reaches the application's handler.
    virtual void closeQuery(bool &allow);
    // Key preview: key is the character typed (13 for Enter); set it to 0 to swallow it.
    virtual void keyPreviewPress(QWidget *target, char &key);

    void setVisible(bool visible) override;
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void reject() override;

private:
    void closeNow();
    void runActivate();
    Application &m_app;
    bool m_keyPreview = false;
    bool m_closing = false;
    bool m_closePending = false;
    QMenu *m_popupMenu = nullptr;
    QPointer<QWidget> m_designedActive;
    QMetaObject::Connection m_menuConnection;
};

// Builds a form and runs its creation handler, as the platform does once a form and the
// components of every derived class are in place. A failing handler frees the form.
template <class T, class... Args>
T *createForm(Args &&...args)
{
    T *form = new T(std::forward<Args>(args)...);
    try {
        form->created();
    } catch (...) {
        delete form;
        throw;
    }
    return form;
}

// The application of the form that holds object, or nullptr.
Application *applicationOf(const QObject *object);
// Runs a handler of object under its application's guard (a plain box without one).
void runHandler(QObject *sender, const std::function<void()> &handler) noexcept;
// The class name a form's component is known by ("TSpeedButton"), without namespace.
QString componentClassName(const QObject *object);

}  // namespace toolkit
