#include "toolkit/form.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>

namespace toolkit {

Form::Form(Application &app, const QString &name, QWidget *owner)
    : QDialog(owner ? owner : app.mainWindow(), Qt::Window), m_app(app) {
    setObjectName(name);
    if (!owner)
        app.insertComponent(this);
}

Form::~Form() = default;

int Form::showModal() {
    QPointer<QWidget> owner = parentWidget();
    QPointer<Form> self = this;
    setWindowModality(placeOverActiveWindow() ? Qt::WindowModal : Qt::ApplicationModal);
    struct RestoreOwner {
        QPointer<Form> &form;
        QPointer<QWidget> &owner;
        ~RestoreOwner() {
            if (form && owner && form->parentWidget() != owner)
                form->setParent(owner, form->windowFlags());
        }
    } restore{self, owner};
    return exec();
}

void Form::showFree() {
    if (!isVisible())
        placeOverActiveWindow();
    setWindowModality(Qt::NonModal);
    show();
    raise();
    activateWindow();
}

QWidget *Form::placeOverActiveWindow() {
    // A form of the application's own opens over the window the user works in, as its
    // transient child: it stays above it, and a modal one blocks that window only.
    if (parentWidget() == m_app.mainWindow()) {
        QWidget *active = QApplication::activeWindow();
        for (QWidget *w = active; w; w = w->parentWidget())
            if (w == this)
                active = nullptr;  // one of this form's own windows
        if (active && active->isVisible())
            setParent(active, windowFlags());
    }
    QWidget *over = parentWidget() ? parentWidget()->window() : nullptr;
    if (!over || !over->isVisible())
        return nullptr;
    ensurePolished();
    if (!testAttribute(Qt::WA_Resized))
        adjustSize();
    QRect r(QPoint(0, 0), frameSize());
    r.moveCenter(over->frameGeometry().center());
    if (QScreen *screen = over->screen()) {
        const QRect avail = screen->availableGeometry();
        r.moveLeft(qBound(avail.left(), r.left(), qMax(avail.left(), avail.right() - r.width() + 1)));
        r.moveTop(qBound(avail.top(), r.top(), qMax(avail.top(), avail.bottom() - r.height() + 1)));
    }
    move(r.topLeft());
    return over;
}

}  // namespace toolkit
