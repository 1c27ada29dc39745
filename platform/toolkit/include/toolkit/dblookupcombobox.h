#pragma once
// A data-aware lookup combo box: lists the rows of a list source by one field and writes the
// chosen row's key into its own field.

#include "toolkit/dbcontrol.h"

#include <QComboBox>
#include <QVariant>

namespace toolkit {

class DBLookupComboBox : public QComboBox, public DBControl {
    Q_OBJECT

public:
    explicit DBLookupComboBox(QWidget *parent = nullptr);

    void setListSource(DataSource *source, const QString &keyField, const QString &listField);
    DataSource *listSource() const;
    QVariant keyValue() const { return currentData(); }

protected:
    void refresh() override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    void reloadList();
    void choose(int index);
    QPointer<QObject> m_list;  // a DataSource
    QString m_keyField, m_listField;
    bool m_refreshing = false;
};

}  // namespace toolkit
