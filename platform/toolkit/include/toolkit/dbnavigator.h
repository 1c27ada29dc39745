#pragma once
// A small data-aware navigator: the insert and delete buttons of a data source's dataset.
// Insert first writes what the focused control of the same data source holds and posts the
// record being edited; delete removes the current record (or drops the one being inserted)
// and asks nothing.

#include <QPointer>
#include <QWidget>

class QToolButton;

namespace toolkit {

class DataSource;

class DBNavigator : public QWidget {
    Q_OBJECT

public:
    enum TNavigateBtn { nbInsert, nbDelete };

    explicit DBNavigator(QWidget *parent = nullptr);

    DataSource *dataSource() const;
    void setDataSource(DataSource *source);

    // The button of that kind (objectName "nbInsert", "nbDelete").
    QToolButton *button(TNavigateBtn kind) const { return kind == nbInsert ? m_insert : m_delete; }

    void BtnClick(TNavigateBtn kind);

private:
    void updateButtons();
    QToolButton *m_insert, *m_delete;
    QPointer<QObject> m_source;  // a DataSource
    QMetaObject::Connection m_connection;
};

}  // namespace toolkit
