#pragma once
// Tool-bar pictures by freedesktop icon name ("document-new"), from the full-colour icons of
// the Adwaita theme (Debian's adwaita-icon-theme), found through the icon search paths so
// that they appear without a desktop's theme settings; otherwise from the desktop's theme.

#include <QIcon>
#include <QString>

namespace toolkit {

// A null icon when neither has the name.
QIcon toolIcon(const QString &name);

// The picture of a standard tool-bar button of the base forms and dialogs, by its component
// name ("B_Novo", "B_Grava", "B_OK", ...); a null icon for any other name.
QIcon glyphFor(const QString &buttonName);

}  // namespace toolkit
