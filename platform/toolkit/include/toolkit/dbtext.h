#pragma once
// A data-aware text label: shows its field, formatted, and never writes.

#include "toolkit/dbcontrol.h"

#include <QLabel>

namespace toolkit {

class DBText : public QLabel, public DBControl {
    Q_OBJECT

public:
    explicit DBText(QWidget *parent = nullptr);

protected:
    void refresh() override;
};

}  // namespace toolkit
