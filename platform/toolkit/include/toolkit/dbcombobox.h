#pragma once
// A data-aware drop-down list: shows its field's text when it is one of the items (no
// selection otherwise) and writes the item the user picks into the field.

#include "toolkit/dbcontrol.h"

#include <QComboBox>

namespace toolkit {

class DBComboBox : public QComboBox, public DBControl {
    Q_OBJECT

public:
    explicit DBComboBox(QWidget *parent = nullptr);

    // The items, kept in order or sorted as the list says.
    void setItems(const QStringList &items);
    QStringList items() const;
    bool sorted() const { return m_sorted; }
    void setSorted(bool on);

    // Run under the handler guard after a pick by the user was written to the field.
    std::function<void(QObject *sender)> OnChange;

protected:
    void refresh() override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    void choose(int index);
    bool m_sorted = false;
    bool m_refreshing = false;
};

}  // namespace toolkit
