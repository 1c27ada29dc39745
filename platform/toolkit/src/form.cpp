#include "toolkit/form.h"

namespace toolkit {

Form::Form(Application &app, const QString &name, QWidget *owner)
    : QDialog(owner ? owner : app.mainWindow(), Qt::Window), m_app(app) {
    setObjectName(name);
    if (!owner)
        app.insertComponent(this);
}

Form::~Form() = default;

int Form::showModal() {
    setWindowModality(Qt::ApplicationModal);
    return exec();
}

void Form::showFree() {
    setWindowModality(Qt::NonModal);
    show();
    raise();
    activateWindow();
}

}  // namespace toolkit
