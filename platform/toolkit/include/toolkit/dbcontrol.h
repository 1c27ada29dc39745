#pragma once
// What every data-aware control shares: the binding to a field of a data source, the enter
// and exit handlers, and the write of what the user typed into the field.

#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <functional>

class QObject;
class QWidget;
namespace engine {
class Field;
}

namespace toolkit {

class DataSource;

class DBControl {
public:
    virtual ~DBControl();
    DBControl(const DBControl &) = delete;
    DBControl &operator=(const DBControl &) = delete;

    DataSource *dataSource() const;
    void setDataSource(DataSource *source);
    const QString &dataField() const { return m_field; }
    void setDataField(const QString &name);
    // The bound field of the open dataset; nullptr when unbound or closed.
    engine::Field *field() const;

    // Writes what the user typed into the field, putting the dataset into edit state first.
    // A value the field refuses is shown to the user and ends the operation with the
    // silent abort; the typed text stays for correcting. Nothing typed: nothing written.
    virtual void updateRecord() {}
    // True while the control holds typing not yet written to its field.
    virtual bool modified() const { return false; }

    std::function<void(QObject *sender)> OnEnter, OnExit;

    static DBControl *of(QObject *object);

protected:
    explicit DBControl(QWidget *self);
    // Shows the field's value again (after a scroll, a re-read, a write of the field).
    virtual void refresh() = 0;
    // For subclasses' focus events: OnEnter; the write and OnExit, under the handler guard.
    void focusEntered();
    void focusLeft();
    // Edit state for a write; throws when the dataset cannot edit.
    engine::Field &editableField() const;
    [[noreturn]] void refuse(const engine::Field &f, const QString &typed) const;
    QWidget *widget() const { return m_self; }

private:
    void dataEvent(int event, int info);
    QWidget *m_self;
    QPointer<QObject> m_source;  // a DataSource
    QString m_field;
    QMetaObject::Connection m_connection;
};

// Gives a read-only box the colours of a disabled one (the window's face behind greyed text),
// or back the editable colours: a box the user cannot change must not look as if he could.
void showReadOnly(QWidget &box, bool readOnly);

}  // namespace toolkit
