#pragma once
// Base of the module's forms: a window named after its component, owned by the application
// object (through its hidden window) or by another form, shown modally or free-standing.

#include "toolkit/application.h"

#include <QDialog>

namespace toolkit {

class Form : public QDialog {
    Q_OBJECT

public:
    // owner: the form that owns this one; none means the application object.
    Form(Application &app, const QString &name, QWidget *owner = nullptr);
    ~Form() override;

    Application &application() const { return m_app; }

    // Modal: runs until the form closes and returns its modal result.
    int showModal();
    // Free-standing: shows the form and returns at once; closing it only hides it.
    void showFree();
    // Both open the form centred over the window active at the call, as its transient child
    // (a form owned by another form: over its owner). Returns that window, or nullptr.
    QWidget *placeOverActiveWindow();

    // Ends a modal showing with the given result (mrOk, mrCancel, ...).
    void setModalResult(int result) { done(result); }

    // A slot body run under the application's guard.
    template <class F>
    auto guarded(F f) {
        return m_app.guard(std::move(f), this);
    }

private:
    Application &m_app;
};

}  // namespace toolkit
