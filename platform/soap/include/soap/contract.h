#pragma once
// The generic data-contract object: one value per member of its registered type, each with a
// specified state; nested contracts, arrays, decimals and date-times are owned by it.

#include "soap/registry.h"
#include "soap/types.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <variant>
#include <vector>

namespace soap {

class Contract;
struct Array;

struct Nil {
    bool operator==(const Nil &) const = default;
};

// anyType: the xsi:type written with the value (may be empty) and its text.
struct AnyValue {
    QString type;
    QString text;
    bool operator==(const AnyValue &) const = default;
};

// std::monostate: not specified. Integers of every width are qint64; enumerations are their
// names; xml holds the document as written.
using Value = std::variant<std::monostate, Nil, QString, qint64, bool, double, Decimal, DateTime,
                           QByteArray, AnyValue, std::unique_ptr<Contract>, std::unique_ptr<Array>>;

bool valuesEqual(const Value &a, const Value &b);
Value cloneValue(const Value &v);
// Throws Error naming the element when v does not fit type (with the element's flags).
void checkValue(const Type &type, unsigned flags, const Value &v, QStringView element);

struct Array {
    explicit Array(const Type &arrayType) : type(&arrayType) {}
    const Type *type;
    std::vector<Value> items;

    void append(Value v);  // checked against the item type
    Contract &appendContract();
    std::size_t size() const { return items.size(); }
};

class Contract {
public:
    explicit Contract(const Type &type);
    Contract(Contract &&) noexcept;
    Contract &operator=(Contract &&) noexcept;
    ~Contract();

    const Type &type() const { return *m_type; }
    int memberCount() const { return int(m_values.size()); }
    // Throws Error for a name the type does not have.
    int indexOf(QStringView name) const;

    bool isSpecified(int index) const { return m_values[std::size_t(index)].index() != 0; }
    bool isSpecified(QStringView name) const { return isSpecified(indexOf(name)); }
    bool isNil(QStringView name) const;
    const Value &value(int index) const { return m_values[std::size_t(index)]; }
    const Value &value(QStringView name) const { return value(indexOf(name)); }

    // Assigning marks the member specified, whatever the value (a default one too).
    void set(int index, Value v);
    void set(QStringView name, Value v) { set(indexOf(name), std::move(v)); }
    void setText(QStringView name, const QString &text) { set(name, text); }
    void setInt(QStringView name, qint64 v) { set(name, v); }
    void setBool(QStringView name, bool v) { set(name, v); }
    void setNil(QStringView name) { set(name, Nil{}); }
    void unset(QStringView name);

    QString text(QStringView name) const;
    qint64 integer(QStringView name) const;
    bool boolean(QStringView name) const;
    Decimal decimal(QStringView name) const;
    DateTime dateTime(QStringView name) const;

    // The nested contract or array, created (and so specified) when absent or nil.
    Contract &contract(QStringView name);
    Array &array(QStringView name);
    const Contract *contractOrNull(QStringView name) const;
    const Array *arrayOrNull(QStringView name) const;

    // An open contract (members not registered) keeps its content as written.
    const QString &rawContent() const { return m_raw; }
    void setRawContent(const QString &xml) { m_raw = xml; }

    std::unique_ptr<Contract> clone() const;
    bool operator==(const Contract &other) const;

private:
    const Type *m_type;
    std::vector<Value> m_values;
    QString m_raw;
};

}  // namespace soap
