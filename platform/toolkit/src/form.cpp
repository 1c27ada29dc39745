#include "toolkit/form.h"

#include "toolkit/dbcontrol.h"
#include "toolkit/messages.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QTimer>

namespace toolkit {

namespace {

// The window manager keeps a window above the one it belongs to only when it is told so
// (WM_TRANSIENT_FOR on X11), and Qt tells it for dialogs, not for plain windows: a form's
// window of its own is therefore a dialog, with the frame buttons a plain window has.
Qt::WindowFlags ownedWindowFlags(Qt::WindowFlags flags)
{
    const Qt::WindowFlags hints = flags & ~Qt::WindowType_Mask;
    const bool customised = flags.testFlag(Qt::CustomizeWindowHint) ||
                            (hints & ~(Qt::MSWindowsFixedSizeDialogHint |
                                       Qt::WindowStaysOnTopHint)) != Qt::WindowFlags();
    return Qt::Dialog | hints |
           (customised ? Qt::WindowFlags()
                       : Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                             Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
}

}  // namespace

Form::Form(Application &app, const QString &name, QWidget *owner)
    : QDialog(owner ? owner : app.mainWindow(), ownedWindowFlags(Qt::Window)), m_app(app)
{
    setObjectName(name);
    if (!owner)
        app.insertComponent(this);
}

Form::~Form()
{
    if (m_keyPreview && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

int Form::showModal()
{
    QPointer<QWidget> owner = parentWidget();
    QPointer<Form> self = this;
    setWindowModality(placeOverActiveWindow() ? Qt::WindowModal : Qt::ApplicationModal);
    m_closePending = false;
    struct RestoreOwner {
        QPointer<Form> &form;
        QPointer<QWidget> &owner;
        ~RestoreOwner()
        {
            if (form && owner && form->parentWidget() != owner)
                form->setParent(owner, form->windowFlags());
        }
    } restore{self, owner};
    return exec();
}

void Form::showFree()
{
    if (!isVisible())
        placeOverActiveWindow();
    setWindowModality(Qt::NonModal);
    show();
    raise();
    activateWindow();
}

void Form::Close()
{
    if (m_closePending)
        return;
    m_closePending = true;
    QTimer::singleShot(0, this, [this] {
        m_closePending = false;
        closeNow();
    });
}

void Form::closeNow()
{
    if (!isVisible() || m_closing)
        return;
    m_closing = true;
    bool allow = true;
    m_app.run([&] { closeQuery(allow); }, this);
    m_closing = false;
    // A failed question keeps the form open: the guard reported it and allow was not reached.
    if (allow)
        QDialog::done(result() != 0 ? result() : int(mrCancel));
}

void Form::closeQuery(bool &allow) { allow = true; }

void Form::reject() { Close(); }

void Form::closeEvent(QCloseEvent *e)
{
    e->ignore();
    Close();
}

void Form::setVisible(bool visible)
{
    // Derived forms set their frame with Qt::Window; they are made dialogs before they show.
    if (visible && !isVisible() && windowType() == Qt::Window)
        setWindowFlags(ownedWindowFlags(windowFlags()));
    QDialog::setVisible(visible);
}

void Form::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (e->spontaneous())
        return;
    if (OnShow)
        m_app.run([this] { OnShow(this); }, this);
    // The activation handler runs once the window is up, also where the platform never
    // reports an activation (offscreen, some window managers).
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            runActivate();
    });
}

bool Form::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate)
        runActivate();
    return QDialog::event(e);
}

void Form::runActivate()
{
    if (OnActivate)
        m_app.run([this] { OnActivate(this); }, this);
}

void Form::setKeyPreview(bool on)
{
    if (on == m_keyPreview)
        return;
    m_keyPreview = on;
    if (on)
        QCoreApplication::instance()->installEventFilter(this);
    else
        QCoreApplication::instance()->removeEventFilter(this);
}

bool Form::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() != QEvent::KeyPress || !watched->isWidgetType())
        return QDialog::eventFilter(watched, e);
    auto *target = static_cast<QWidget *>(watched);
    // Only the first delivery, to the focused control of this form: a key that the control
    // passes on to its parents must not be previewed twice.
    if (target->window() != this || target != QApplication::focusWidget() || !isActiveWindow())
        return QDialog::eventFilter(watched, e);
    const QString text = static_cast<QKeyEvent *>(e)->text();
    if (text.size() != 1 || text.at(0).unicode() > 0x7f)
        return QDialog::eventFilter(watched, e);
    char key = char(text.at(0).unicode());
    m_app.run([&] { keyPreviewPress(target, key); }, this);
    return key == 0;
}

void Form::keyPreviewPress(QWidget *, char &) {}

void Form::setPopupMenu(QMenu *menu)
{
    if (m_popupMenu)
        for (QAction *a : m_popupMenu->actions())
            removeAction(a);
    m_popupMenu = menu;
    if (!menu) {
        setContextMenuPolicy(Qt::DefaultContextMenu);
        return;
    }
    for (QAction *a : menu->actions()) {
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
    }
    setContextMenuPolicy(Qt::CustomContextMenu);
    disconnect(m_menuConnection);
    m_menuConnection =
        connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
            if (m_popupMenu)
                m_popupMenu->popup(mapToGlobal(p));
        });
}

QWidget *Form::activeControl() const
{
    QWidget *w = focusWidget();
    if (w && w != this)
        return w;
    return isVisible() ? nullptr : m_designedActive.data();
}

void Form::setActiveControl(QWidget *control)
{
    QWidget *current = activeControl();
    m_designedActive = control;
    if (control) {
        control->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (!current)
        return;
    if (DBControl *db = DBControl::of(current))
        db->updateRecord();
    current->clearFocus();
    // A window without an active state keeps its focus child; forget it too.
    if (focusWidget() == current)
        setFocus(Qt::OtherFocusReason);
}

Application *applicationOf(const QObject *object)
{
    for (const QObject *o = object; o; o = o->parent())
        if (auto *f = qobject_cast<const Form *>(o))
            return &f->application();
    return nullptr;
}

void runHandler(QObject *sender, const std::function<void()> &handler) noexcept
{
    if (Application *app = applicationOf(sender)) {
        app->run(handler, sender);
        return;
    }
    try {
        handler();
    } catch (const Abort &) {
    } catch (const std::exception &e) {
        try {
            messageDlg(QString::fromUtf8(e.what()), MsgDlgType::Error, MsgDlgButtons::OK);
        } catch (...) {
        }
    } catch (...) {
    }
}

QString componentClassName(const QObject *object)
{
    if (!object)
        return {};
    const QString name = QString::fromLatin1(object->metaObject()->className());
    const qsizetype colon = name.lastIndexOf(QLatin1Char(':'));
    return colon < 0 ? name : name.mid(colon + 1);
}

QWidget *Form::placeOverActiveWindow()
{
    if (windowType() == Qt::Window)
        setWindowFlags(ownedWindowFlags(windowFlags()));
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
        r.moveLeft(
            qBound(avail.left(), r.left(), qMax(avail.left(), avail.right() - r.width() + 1)));
        r.moveTop(qBound(avail.top(), r.top(), qMax(avail.top(), avail.bottom() - r.height() + 1)));
    }
    move(r.topLeft());
    return over;
}

}  // namespace toolkit
