/*
 * Finds the running program's folder through Linux's /proc/self/exe; empty if that cannot be
 * resolved.
 */
#include "engine/paths.h"

#include <QFileInfo>

namespace engine {

QString executableFolder()
{
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    const QString path = exe.canonicalFilePath();
    return path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
}

}  // namespace engine
