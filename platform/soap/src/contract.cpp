/*
 * Holds the values of contracts and arrays and keeps them fitting the registered types. A contract
 * has one slot per member of its type; set() and Array::append() run checkValue() on what they are
 * given before storing it, so a misfit is reported at assignment with the element's name. A slot
 * starts with no value, which is distinct from nil: the typed getters throw on both, while
 * contract() and array() create the nested object on first use. Nested objects are held through
 * unique_ptr, so copying and comparing go through cloneValue() and valuesEqual(), which recurse by
 * way of Contract::clone() and operator==.
 */
#include "soap/contract.h"

#include <limits>

namespace soap {
namespace {

// Picks the words by the position of the alternative inside Value, so the cases have to follow the
// order in which Value declares them: 0 is the unset state, 1 is nil, 2 is a QString. Reordering
// the variant would still compile but give the wrong words.
QString kindOf(const Value &v)
{
    switch (v.index()) {
    case 0:
        return QStringLiteral("nothing");
    case 1:
        return QStringLiteral("nil");
    case 2:
        return QStringLiteral("text");
    case 3:
        return QStringLiteral("an integer");
    case 4:
        return QStringLiteral("a boolean");
    case 5:
        return QStringLiteral("a double");
    case 6:
        return QStringLiteral("a decimal");
    case 7:
        return QStringLiteral("a date and time");
    case 8:
        return QStringLiteral("bytes");
    case 9:
        return QStringLiteral("an anyType value");
    case 10:
        return QStringLiteral("a contract");
    case 11:
        return QStringLiteral("an array");
    }
    return {};
}

[[noreturn]] void wrongKind(const Type &type, const Value &v, QStringView element)
{
    throw Error(QStringLiteral("element \"%1\" is of type %2; %3 does not fit")
                    .arg(element, type.name, kindOf(v)));
}

// Both bounds are inclusive: with lo 0 and hi 255, the value 255 passes and 256 throws.
void checkRange(qint64 value, qint64 lo, qint64 hi, const Type &type, QStringView element)
{
    if (value < lo || value > hi)
        throw Error(QStringLiteral("element \"%1\": %2 is out of the range of %3")
                        .arg(element)
                        .arg(value)
                        .arg(type.name));
}

// Characters XML 1.0 cannot carry, even escaped: refused when assigned rather than written
// into a message no reader accepts.
void checkText(const QString &text, QStringView element)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        bool bad =
            (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0xFFFE || c == 0xFFFF;
        // A character above U+FFFF takes two units, for example U+1F600 as D83D DE00. The high
        // half must be followed by a low half; the extra increment then steps over that low half,
        // which the branch below would otherwise take for a lone one.
        if (QChar::isHighSurrogate(c)) {
            bad = i + 1 >= text.size() || !text[i + 1].isLowSurrogate();
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            bad = true;
        }
        if (bad)
            throw Error(QStringLiteral(
                            "element \"%1\": character U+%2 at position %3 cannot be sent in XML")
                            .arg(element)
                            .arg(uint(c), 4, 16, QLatin1Char('0'))
                            .arg(i));
    }
}

}  // namespace

// Returns when the value may be stored in an element of this type and throws Error otherwise. The
// kind of the type is settled first; only simple types go on to the second switch. No conversion
// takes place: an integer offered for a decimal element is refused.
void checkValue(const Type &type, unsigned flags, const Value &v, QStringView element)
{
    // No value at all passes for every type, because this function does not know whether the
    // member is required. Callers that need a value test for it themselves, as Array::append()
    // does.
    if (v.index() == 0)
        return;
    if (std::holds_alternative<Nil>(v)) {
        if (!(flags & efNillable))
            throw Error(QStringLiteral("element \"%1\" is not nillable").arg(element));
        return;
    }
    switch (type.kind) {
    case TypeKind::Complex: {
        auto *c = std::get_if<std::unique_ptr<Contract>>(&v);
        if (!c || !*c)
            wrongKind(type, v, element);
        // Types are compared by address, not by name. A contract built from another Type object is
        // refused even if its name and namespace are the same, so both sides have to take their
        // types from the same registry.
        if (&(*c)->type() != &type)
            throw Error(QStringLiteral("element \"%1\" takes %2 in %3, not %4 in %5")
                            .arg(element, type.name, type.ns, (*c)->type().name, (*c)->type().ns));
        return;
    }
    case TypeKind::Array: {
        auto *a = std::get_if<std::unique_ptr<Array>>(&v);
        if (!a || !*a)
            wrongKind(type, v, element);
        if ((*a)->type != &type)
            throw Error(QStringLiteral("element \"%1\" takes %2 in %3, not %4 in %5")
                            .arg(element, type.name, type.ns, (*a)->type->name, (*a)->type->ns));
        return;
    }
    case TypeKind::Enumeration: {
        auto *s = std::get_if<QString>(&v);
        if (!s)
            wrongKind(type, v, element);
        // The list is enforced only when the type has one. A type without listed values takes any
        // name that is not empty.
        if (!type.values.isEmpty() && !type.values.contains(*s))
            throw Error(QStringLiteral("element \"%1\": \"%2\" is not a value of %3")
                            .arg(element, s->left(64), type.name));
        if (s->isEmpty())
            throw Error(QStringLiteral("element \"%1\": an empty name is not a value of %2")
                            .arg(element, type.name));
        checkText(*s, element);
        return;
    }
    case TypeKind::Simple:
        break;
    }
    switch (type.simple) {
    case Simple::String:
    case Simple::Xml:
        if (!std::holds_alternative<QString>(v))
            wrongKind(type, v, element);
        checkText(std::get<QString>(v), element);
        return;
    case Simple::Int:
    case Simple::Long:
    case Simple::Short:
    case Simple::UnsignedByte: {
        auto *i = std::get_if<qint64>(&v);
        if (!i)
            wrongKind(type, v, element);
        // Long has no branch here because the stored qint64 already covers its whole range. For
        // Short, 32767 passes and 32768 throws.
        if (type.simple == Simple::Int)
            checkRange(*i, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(),
                       type, element);
        else if (type.simple == Simple::Short)
            checkRange(*i, -32768, 32767, type, element);
        else if (type.simple == Simple::UnsignedByte)
            checkRange(*i, 0, 255, type, element);
        return;
    }
    case Simple::Boolean:
        if (!std::holds_alternative<bool>(v))
            wrongKind(type, v, element);
        return;
    case Simple::Double:
        if (!std::holds_alternative<double>(v))
            wrongKind(type, v, element);
        return;
    case Simple::Decimal:
        if (!std::holds_alternative<Decimal>(v))
            wrongKind(type, v, element);
        return;
    case Simple::DateTime:
        if (!std::holds_alternative<DateTime>(v))
            wrongKind(type, v, element);
        return;
    case Simple::Base64:
        if (!std::holds_alternative<QByteArray>(v))
            wrongKind(type, v, element);
        return;
    case Simple::AnyType:
        if (!std::holds_alternative<AnyValue>(v))
            wrongKind(type, v, element);
        checkText(std::get<AnyValue>(v).text, element);
        return;
    case Simple::None:
        break;
    }
    // Reached for a type of kind Simple whose simple type is None, which no value fits.
    wrongKind(type, v, element);
}

// Compares by content. The alternatives must match first, so an integer 1 and a decimal 1 are
// different, as are nil and no value. Pointers are followed here because the variant's own
// comparison at the end would compare their addresses.
bool valuesEqual(const Value &a, const Value &b)
{
    if (a.index() != b.index())
        return false;
    if (auto *c = std::get_if<std::unique_ptr<Contract>>(&a)) {
        const auto &d = std::get<std::unique_ptr<Contract>>(b);
        return (!*c && !d) || (*c && d && **c == *d);
    }
    if (auto *x = std::get_if<std::unique_ptr<Array>>(&a)) {
        const auto &y = std::get<std::unique_ptr<Array>>(b);
        if (!*x || !y)
            return !*x && !y;
        if ((*x)->type != y->type || (*x)->items.size() != y->items.size())
            return false;
        for (std::size_t i = 0; i < y->items.size(); ++i)
            if (!valuesEqual((*x)->items[i], y->items[i]))
                return false;
        return true;
    }
    if (auto *d = std::get_if<double>(&a)) {
        const double e = std::get<double>(b);
        // NaN is unequal to itself, so that test detects it. Two NaNs count as equal here; without
        // this a contract holding one would differ from its own clone.
        return *d == e || (*d != *d && e != e);
    }
    return a == b;
}

// Makes a deep copy: nested contracts and arrays are duplicated, and the copy shares only the Type
// objects with its source. A null pointer is copied as a null pointer of the same alternative.
Value cloneValue(const Value &v)
{
    if (auto *c = std::get_if<std::unique_ptr<Contract>>(&v))
        return *c ? (*c)->clone() : std::unique_ptr<Contract>();
    if (auto *a = std::get_if<std::unique_ptr<Array>>(&v)) {
        if (!*a)
            return std::unique_ptr<Array>();
        auto copy = std::make_unique<Array>(*(*a)->type);
        copy->items.reserve((*a)->items.size());
        for (const Value &item : (*a)->items)
            copy->items.push_back(cloneValue(item));
        return copy;
    }
    return std::visit(
        [](const auto &x) -> Value {
            using T = std::decay_t<decltype(x)>;
            // The visitor has to compile for every alternative, and a unique_ptr cannot be copied.
            // This branch satisfies the compiler; both pointer kinds have already returned above.
            if constexpr (std::is_same_v<T, std::unique_ptr<Contract>> ||
                          std::is_same_v<T, std::unique_ptr<Array>>)
                return {};
            else
                return x;
        },
        v);
}

void Array::append(Value v)
{
    const Type &item = *type->item;
    // Nil is allowed only for items whose type is a reference, the same rule the reader applies to
    // array items.
    checkValue(item, item.isReference() ? efNillable : 0u, v, type->itemName);
    // checkValue() lets the unset state through, so it is refused here: an array position has no
    // meaning without a value.
    if (v.index() == 0)
        throw Error(QStringLiteral("an item of %1 must hold a value").arg(type->name));
    items.push_back(std::move(v));
}

// Adds an empty contract of the item type for the caller to fill in. The returned reference
// survives later appends, since a growing vector moves the unique_ptr and not the contract it
// points to.
Contract &Array::appendContract()
{
    if (type->item->kind != TypeKind::Complex)
        throw Error(QStringLiteral("the items of %1 are not contracts").arg(type->name));
    auto c = std::make_unique<Contract>(*type->item);
    Contract &ref = *c;
    items.push_back(std::move(c));
    return ref;
}

// Keeps only a pointer, so the Type has to outlive the contract. Slot i of m_values belongs to
// member i of the type, and each slot starts unset.
Contract::Contract(const Type &type) : m_type(&type)
{
    if (type.kind != TypeKind::Complex)
        throw Error(QStringLiteral("%1 is not a contract").arg(type.name));
    m_values.resize(type.members.size());
}

Contract::Contract(Contract &&) noexcept = default;
Contract &Contract::operator=(Contract &&) noexcept = default;
Contract::~Contract() = default;

// Throws on an unknown name, so callers can use the result as an index without testing it for -1.
int Contract::indexOf(QStringView name) const
{
    const int i = m_type->memberIndex(name);
    if (i < 0)
        throw Error(QStringLiteral("%1 has no member \"%2\"").arg(m_type->name, name));
    return i;
}

bool Contract::isNil(QStringView name) const { return std::holds_alternative<Nil>(value(name)); }

// The index is not checked and must come from the type's member list. The value is checked before
// it is moved in, so after an Error the member still has its old value.
void Contract::set(int index, Value v)
{
    const Member &m = m_type->members[std::size_t(index)];
    checkValue(*m.type, m.flags, v, m.name);
    m_values[std::size_t(index)] = std::move(v);
}

void Contract::unset(QStringView name) { m_values[std::size_t(indexOf(name))] = std::monostate{}; }

namespace {
// Returns the value only if the slot holds exactly T. Nil falls under "another kind of value", so
// callers that expect nil should ask isNil() first.
template <class T>
const T &typed(const Contract &c, QStringView name)
{
    const Value &v = c.value(name);
    if (auto *x = std::get_if<T>(&v))
        return *x;
    throw Error(QStringLiteral("member \"%1\" of %2 holds %3")
                    .arg(name, c.type().name,
                         v.index() == 0 ? QStringLiteral("no value")
                                        : QStringLiteral("another kind of value")));
}
}  // namespace

QString Contract::text(QStringView name) const { return typed<QString>(*this, name); }
qint64 Contract::integer(QStringView name) const { return typed<qint64>(*this, name); }
bool Contract::boolean(QStringView name) const { return typed<bool>(*this, name); }
Decimal Contract::decimal(QStringView name) const { return typed<Decimal>(*this, name); }
DateTime Contract::dateTime(QStringView name) const { return typed<DateTime>(*this, name); }

// Creates the nested contract when the slot holds none, so a plain call turns an unset or nil
// member into one with a value. Use contractOrNull() to look without changing anything. The
// reference lasts until the member is set or unset again.
Contract &Contract::contract(QStringView name)
{
    const int i = indexOf(name);
    Value &v = m_values[std::size_t(i)];
    if (auto *c = std::get_if<std::unique_ptr<Contract>>(&v); c && *c)
        return **c;
    const Member &m = m_type->members[std::size_t(i)];
    if (m.type->kind != TypeKind::Complex)
        throw Error(
            QStringLiteral("member \"%1\" of %2 is not a contract").arg(name, m_type->name));
    auto c = std::make_unique<Contract>(*m.type);
    Contract &ref = *c;
    v = std::move(c);
    return ref;
}

// Works as contract() does for array members. The reader relies on repeated calls returning the
// same array when it collects the items of an unbounded member.
Array &Contract::array(QStringView name)
{
    const int i = indexOf(name);
    Value &v = m_values[std::size_t(i)];
    if (auto *a = std::get_if<std::unique_ptr<Array>>(&v); a && *a)
        return **a;
    const Member &m = m_type->members[std::size_t(i)];
    if (m.type->kind != TypeKind::Array)
        throw Error(QStringLiteral("member \"%1\" of %2 is not an array").arg(name, m_type->name));
    auto a = std::make_unique<Array>(*m.type);
    Array &ref = *a;
    v = std::move(a);
    return ref;
}

// Gives nullptr for an unset, nil or otherwise typed member alike; only an unknown name can still
// be an error.
const Contract *Contract::contractOrNull(QStringView name) const
{
    auto *c = std::get_if<std::unique_ptr<Contract>>(&value(name));
    return c ? c->get() : nullptr;
}

const Array *Contract::arrayOrNull(QStringView name) const
{
    auto *a = std::get_if<std::unique_ptr<Array>>(&value(name));
    return a ? a->get() : nullptr;
}

// Slots are copied directly, without running checkValue() again, and the raw content of an open
// type goes along.
std::unique_ptr<Contract> Contract::clone() const
{
    auto c = std::make_unique<Contract>(*m_type);
    for (std::size_t i = 0; i < m_values.size(); ++i)
        c->m_values[i] = cloneValue(m_values[i]);
    c->m_raw = m_raw;
    return c;
}

// The types have to be the same object, which also gives both sides the same slots, so one index
// serves for both.
bool Contract::operator==(const Contract &other) const
{
    if (m_type != other.m_type || m_raw != other.m_raw)
        return false;
    for (std::size_t i = 0; i < m_values.size(); ++i)
        if (!valuesEqual(m_values[i], other.m_values[i]))
            return false;
    return true;
}

}  // namespace soap
