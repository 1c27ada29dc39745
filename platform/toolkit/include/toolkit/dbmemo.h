#pragma once
// A data-aware memo: several lines of text; Enter makes a new line.

#include "toolkit/dbcontrol.h"

#include <QPlainTextEdit>

namespace toolkit {

class DBMemo : public QPlainTextEdit, public DBControl {
    Q_OBJECT

public:
    explicit DBMemo(QWidget *parent = nullptr);

    void updateRecord() override;
    bool modified() const override { return m_modified; }

protected:
    void refresh() override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    bool m_modified = false;
    bool m_refreshing = false;
};

}  // namespace toolkit
