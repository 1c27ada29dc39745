#pragma once
// A flat tool-bar button with its glyph above the caption and a click handler slot.

#include <QToolButton>

#include <functional>

namespace toolkit {

class TSpeedButton : public QToolButton {
    Q_OBJECT
    // The caption, as the translation components set it.
    Q_PROPERTY(QString caption READ text WRITE setText)
    Q_PROPERTY(QString hint READ toolTip WRITE setToolTip)

public:
    explicit TSpeedButton(const QString &name, QWidget *parent = nullptr);

    // Run under the application's guard on every click; none: the click does nothing.
    std::function<void(QObject *sender)> OnClick;
};

}  // namespace toolkit
