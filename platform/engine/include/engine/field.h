#pragma once
// One column of a dataset's current record.

#include "engine/money.h"
#include "engine/types.h"

#include <QByteArray>

#include <string_view>

namespace engine {

class DataSet;

class ENGINE_EXPORT Field {
public:
    Field(DataSet &ds, int index, const FieldDef &def);

    DataSet &dataSet() const { return m_ds; }
    int index() const { return m_index; }
    const QString &fieldName() const { return m_name; }
    TFieldType dataType() const { return m_type; }
    const char *className() const { return fieldClassName(m_type); }
    int size() const { return m_size; }
    bool isBlob() const { return isBlobType(m_type); }

    QVariant value() const;  // the current value (the edit buffer while editing)
    QVariant newValue() const { return value(); }
    QVariant oldValue() const;  // as read from the database; null for a record being inserted
    bool isNull() const;
    QString asString() const;
    int asInteger() const;
    qint64 asLargeInt() const;
    double asFloat() const;
    // Exact to the cent (halves away from zero past it); 0 when null; ORA-01426 past
    // Money's range, ORA-01722 for a text that is not a number.
    Money asMoney() const;
    bool asBoolean() const;
    QDateTime asDateTime() const;
    QByteArray asBytes() const;

    void setValue(const QVariant &v);
    void setAsString(const QString &v);
    void setAsInteger(int v) { setValue(v); }
    void setAsFloat(double v) { setValue(v); }
    void setAsMoney(Money v) { setValue(v.toDouble()); }
    void setAsDateTime(const QDateTime &v) { setValue(v); }
    void clear() { setValue(QVariant()); }

    // Blob "modified" mark: set by writing the field while editing, cleared by post/cancel.
    bool modified() const;

    const QString &displayFormat() const { return m_displayFormat; }
    void setDisplayFormat(const QString &f) { m_displayFormat = f; }
    QString displayText() const;

    // Value conversion as the field stores it (numbers, dates from their text form, ...).
    QVariant convert(const QVariant &v) const;

private:
    QString textOf(std::string_view bytes) const;

    DataSet &m_ds;
    int m_index;
    QString m_name;
    TFieldType m_type;
    int m_size;
    QString m_displayFormat;
    // The last text handed out; its buffer is written again once the caller has let go of it.
    mutable QString m_text;
};

}  // namespace engine
