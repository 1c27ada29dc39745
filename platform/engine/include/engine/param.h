#pragma once
// One named parameter of a query: its type and value.

#include "engine/types.h"

#include <QByteArray>

namespace engine {

class ENGINE_EXPORT Param {
public:
    explicit Param(QString name) : m_name(std::move(name)) {}
    const QString &name() const { return m_name; }
    TFieldType dataType() const { return m_type; }
    void setDataType(TFieldType t) { m_type = t; }
    const QVariant &value() const { return m_value; }
    bool isNull() const;
    bool isBound() const { return m_bound; }

    void setValue(const QVariant &v);  // type follows the value unless one was set
    void setAsString(const QString &v);
    void setAsInteger(int v);
    void setAsLargeInt(qint64 v);
    void setAsFloat(double v);
    void setAsCurrency(double v);
    void setAsDateTime(const QDateTime &v);
    void setAsBlob(const QByteArray &v);
    void clear();  // bound as null

private:
    QString m_name;
    TFieldType m_type = ftUnknown;
    QVariant m_value;
    bool m_bound = false;
};

}  // namespace engine
