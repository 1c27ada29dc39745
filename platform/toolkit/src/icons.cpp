#include "toolkit/icons.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

namespace toolkit {

QIcon toolIcon(const QString &name)
{
    // The theme's full-colour pictures: a disabled button greys them visibly, where the
    // one-colour symbolic ones would hardly change.
    static const int sizes[] = {24, 32, 48, 64};
    // Qt's own search paths depend on the platform plugin (offscreen has none of the XDG
    // folders), so the XDG data folders are searched as well.
    QStringList roots = QIcon::themeSearchPaths();
    for (const QString &data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        roots << QDir(data).filePath(QStringLiteral("icons"));
    roots.removeDuplicates();
    QIcon icon;
    for (const QString &root : roots) {
        for (const int size : sizes) {
            const QString file = QDir(root).filePath(
                QStringLiteral("Adwaita/%1x%1/legacy/%2.png").arg(size).arg(name));
            if (QFileInfo(file).isFile())
                icon.addFile(file, QSize(size, size));
        }
        if (!icon.isNull())
            return icon;
    }
    return QIcon::fromTheme(name);
}

QIcon glyphFor(const QString &buttonName)
{
    static const struct {
        const char *button, *icon;
    } glyphs[] = {
        {"B_Novo", "document-new"},          {"B_Altera", "accessories-text-editor"},
        {"B_Exclui", "edit-delete"},         {"B_Localiza", "edit-find"},
        {"B_Pesquisa_Principal", "system-search"}, {"B_Filtro", "edit-find-replace"},
        {"B_Print", "document-print"},       {"B_Imprime", "document-print"},
        {"B_Grava", "document-save"},        {"B_Sair", "application-exit"},
        {"B_OK", "emblem-default"},          {"B_Cancela", "process-stop"},
    };
    for (const auto &g : glyphs)
        if (buttonName == QLatin1String(g.button))
            return toolIcon(QString::fromLatin1(g.icon));
    return {};
}

}  // namespace toolkit
