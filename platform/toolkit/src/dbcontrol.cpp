/*
 * Ties a widget to one field of a dataset: it looks the field up, refreshes the widget on dataset
 * events and brings the dataset into edit state before a write. Controls inherit it beside their
 * Qt class and supply the refreshing and writing. When focus leaves, the typed text is written
 * first and OnExit follows; a refused value skips OnExit and brings the focus back.
 */
#include "toolkit/dbcontrol.h"

#include "toolkit/application.h"
#include "toolkit/datasource.h"
#include "toolkit/form.h"
#include "toolkit/messages.h"

#include <engine/dataset.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace toolkit {

DBControl::DBControl(QWidget *self) : m_self(self) {}

DBControl::~DBControl() { QObject::disconnect(m_connection); }

DataSource *DBControl::dataSource() const { return static_cast<DataSource *>(m_source.data()); }

// The cast crosses from the QObject side of a widget to its DBControl side; a null pointer or an
// unbound widget gives null.
DBControl *DBControl::of(QObject *object) { return dynamic_cast<DBControl *>(object); }

void DBControl::setDataSource(DataSource *source)
{
    // Dropped first, so a control moved to another source does not go on reacting to the old one.
    QObject::disconnect(m_connection);
    m_source = source;
    if (source)
        m_connection = QObject::connect(source, &DataSource::dataEvent, m_self,
                                        [this](int event, int info) { dataEvent(event, info); });
    refresh();
}

void DBControl::setDataField(const QString &name)
{
    m_field = name;
    refresh();
}

engine::Field *DBControl::field() const
{
    engine::DataSet *ds = m_source ? dataSource()->dataSet() : nullptr;
    if (!ds || !ds->active() || m_field.isEmpty())
        return nullptr;
    return ds->findField(m_field);
}

void DBControl::dataEvent(int event, int info)
{
    // For this event info holds a field index, so a change to field 3 leaves a control bound to
    // field 5 alone.
    if (event == int(engine::DataEvent::FieldChanged)) {
        const engine::Field *f = field();
        if (!f || f->index() != info)
            return;
    }
    // Typing not yet written survives the dataset entering or leaving edit state; a move to
    // another record or a re-read replaces it.
    if (event == int(engine::DataEvent::StateChanged) && modified())
        return;
    refresh();
}

engine::Field &DBControl::editableField() const
{
    engine::Field *f = field();
    if (!f)
        throw std::runtime_error(QStringLiteral("%1: no field \"%2\" to write to")
                                     .arg(m_self->objectName(), m_field)
                                     .toStdString());
    engine::DataSet &ds = f->dataSet();
    // A dataset that is already editing or inserting keeps its state; only browsing needs the
    // switch.
    if (ds.state() == engine::dsBrowse)
        ds.edit();
    return *f;
}

void DBControl::refuse(const engine::Field &f, const QString &typed) const
{
    QString text;
    switch (f.dataType()) {
    case engine::ftDate:
    case engine::ftDateTime:
    case engine::ftTime:
        text = QStringLiteral(
                   "\"%1\" não é uma data válida para o campo %2. Use o formato dd/mm/aaaa.")
                   .arg(typed, f.fieldName());
        break;
    default:
        if (engine::isNumericType(f.dataType()))
            text = QStringLiteral("\"%1\" não é um número válido para o campo %2.")
                       .arg(typed, f.fieldName());
        else
            text = QStringLiteral("\"%1\" não é um valor válido para o campo %2.")
                       .arg(typed, f.fieldName());
        break;
    }
    messageDlg(text, MsgDlgType::Warning, MsgDlgButtons::OK, m_self->window());
    // Ends the write before anything is stored; focusLeft catches it to return the focus.
    throw Abort();
}

void DBControl::focusEntered()
{
    if (OnEnter)
        runHandler(m_self, [this] { OnEnter(m_self); });
}

void DBControl::focusLeft()
{
    runHandler(m_self, [this] {
        // The focus change is still in progress here, so the way back is queued on a zero timer
        // instead of taken at once.
        try {
            updateRecord();
        } catch (const Abort &) {
            // Back to the refused text, so the user corrects it where it was typed.
            QTimer::singleShot(0, m_self, [w = m_self] { w->setFocus(Qt::OtherFocusReason); });
            // Passed on so that OnExit does not run for a refused value.
            throw;
        }
        if (OnExit)
            OnExit(m_self);
    });
}

void showReadOnly(QWidget &box, bool readOnly)
{
    // Normal colours are taken from the application palette, not from the box, which may already
    // carry the read-only ones; that is how switching back restores them.
    const QPalette app = QApplication::palette(&box);
    QPalette p = box.palette();
    for (const QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(g, QPalette::Base,
                   readOnly ? app.color(g, QPalette::Window) : app.color(g, QPalette::Base));
        p.setColor(g, QPalette::Text,
                   readOnly ? app.color(QPalette::Disabled, QPalette::Text)
                            : app.color(g, QPalette::Text));
    }
    box.setPalette(p);
}

}  // namespace toolkit
