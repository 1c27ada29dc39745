#pragma once
// An item of a pop-up menu, with its shortcut and a click handler slot.

#include <QAction>

#include <functional>

namespace toolkit {

class TMenuItem : public QAction {
    Q_OBJECT
    Q_PROPERTY(QString caption READ text WRITE setText)

public:
    // A caption of "-" makes a separator.
    TMenuItem(const QString &name, const QString &caption, const QKeySequence &shortcut,
              QObject *parent);

    // Run under the application's guard when the item is chosen or its shortcut typed.
    std::function<void(QObject *sender)> OnClick;
};

}  // namespace toolkit
