#pragma once
// A data-aware lookup combo box: lists the rows of a list source by one field and writes the
// chosen row's key into its own field. Without a field of its own it keeps the key itself and
// makes the chosen row the list source's current row.

#include "toolkit/dbcontrol.h"

#include <QComboBox>
#include <QVariant>

#include <functional>

namespace toolkit {

class DBLookupComboBox : public QComboBox, public DBControl {
    Q_OBJECT

public:
    explicit DBLookupComboBox(QWidget *parent = nullptr);

    void setListSource(DataSource *source, const QString &keyField, const QString &listField);
    DataSource *listSource() const;
    QVariant keyValue() const { return currentData(); }
    // Selects the row whose key equals key (none: no row shown). Without a field of its own
    // the row found also becomes the list source's current row.
    void setKeyValue(const QVariant &key);

    // The drop-down list closed, chosen or not; runs once the choice is in place.
    std::function<void(QObject *sender)> OnCloseUp;

    void showPopup() override;
    void hidePopup() override;

protected:
    void refresh() override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    void reloadList();
    void choose(int index);
    int indexOfKey(const QVariant &key) const;
    void moveListTo(int index);
    QPointer<QObject> m_list;  // a DataSource
    QString m_keyField, m_listField;
    QVariant m_key;  // the key when there is no field of its own
    bool m_refreshing = false;
    bool m_popupShown = false;
};

}  // namespace toolkit
