#pragma once
// A data-aware edit box: shows its field, and writes what was typed into the field when the
// focus leaves it.

#include "toolkit/dbcontrol.h"

#include <QLineEdit>

namespace toolkit {

class DBEdit : public QLineEdit, public DBControl {
    Q_OBJECT

public:
    explicit DBEdit(QWidget *parent = nullptr);
    ~DBEdit() override;

    void updateRecord() override;
    bool modified() const override { return m_modified; }

protected:
    void refresh() override;
    // The field as the box shows it, and the write of the typed text (refuse() on bad input).
    virtual QString textOf(const engine::Field &f, bool editing) const;
    virtual void writeText(engine::Field &f, const QString &text);

    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    bool m_modified = false;
};

}  // namespace toolkit
