#pragma once
// A data-aware date editor ("dd/mm/yyyy") with a clear button that empties the field.

#include "toolkit/dbedit.h"

class QAction;

namespace toolkit {

class DBDateEdit : public DBEdit {
    Q_OBJECT

public:
    explicit DBDateEdit(QWidget *parent = nullptr);
    QAction *clearButton() const { return m_clear; }

protected:
    QString textOf(const engine::Field &f, bool editing) const override;
    void writeText(engine::Field &f, const QString &text) override;

private:
    QAction *m_clear;
};

}  // namespace toolkit
