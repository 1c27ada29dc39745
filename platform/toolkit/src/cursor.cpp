#include "toolkit/cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace toolkit {

HourGlass::HourGlass()
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        m_set = true;
    }
}

HourGlass::~HourGlass()
{
    if (m_set && qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::restoreOverrideCursor();
}

}  // namespace toolkit
