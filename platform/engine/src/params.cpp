/*
 * Holds the lines of a SQL statement and the parameters that belong to it. Changes to the lines
 * end in the onChange callback, so that an owner can react to the new text. The parameters are
 * rebuilt by reset from a list of names, and values already bound are carried over by name, even
 * when a name is gone for a while and returns later. Names are compared without regard to case.
 */
#include "engine/dataset.h"

#include <algorithm>

namespace engine {

// ---------------------------------------------------------------------------------------
// SqlLines

void SqlLines::changed()
{
    // The mutators change m_lines first and call this last, so the callback sees the new text.
    // Having no callback is allowed.
    if (onChange)
        onChange();
}
void SqlLines::add(const QString &line)
{
    m_lines << line;
    changed();
}
void SqlLines::clear()
{
    m_lines.clear();
    changed();
}
void SqlLines::setText(const QString &text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Splitting an empty text would give one empty line, so it is turned into no lines. A final
    // line break is kept as an empty last line: "a\n" gives "a" and "", which text() joins back to
    // the same.
    m_lines = t.isEmpty() ? QStringList() : t.split(QLatin1Char('\n'));
    changed();
}
QString SqlLines::text() const { return m_lines.join(QLatin1Char('\n')); }
void SqlLines::insert(int index, const QString &line)
{
    m_lines.insert(index, line);
    changed();
}
void SqlLines::removeAt(int index)
{
    m_lines.removeAt(index);
    changed();
}
void SqlLines::set(int index, const QString &line)
{
    m_lines[index] = line;
    changed();
}
void SqlLines::assign(const QStringList &lines)
{
    m_lines = lines;
    changed();
}

// ---------------------------------------------------------------------------------------
// Params

bool Param::isNull() const
{
    // An empty string counts as null, as it does in Oracle.
    return m_value.isNull() ||
           (m_value.typeId() == QMetaType::QString && m_value.toString().isEmpty());
}

// Takes the type from the value only while none is known. The typed setters set m_type before they
// call this, so their choice stands, and a type once found stays for later values.
void Param::setValue(const QVariant &v)
{
    m_value = v;
    m_bound = true;
    if (m_type != ftUnknown)
        return;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
        m_type = ftInteger;
        break;
    case QMetaType::LongLong:
    // The upper half of an unsigned int does not fit a signed one, hence the larger type.
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        m_type = ftLargeint;
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        m_type = ftFloat;
        break;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        m_type = ftDateTime;
        break;
    case QMetaType::QByteArray:
        m_type = ftBlob;
        break;
    case QMetaType::Bool:
        m_type = ftBoolean;
        break;
    case QMetaType::QString:
        m_type = ftString;
        break;
    // The type stays unknown, for instance for a null variant, and a later value can still decide
    // it.
    default:
        break;
    }
}
void Param::setAsString(const QString &v)
{
    m_type = ftString;
    setValue(v);
}
void Param::setAsInteger(int v)
{
    m_type = ftInteger;
    setValue(v);
}
void Param::setAsLargeInt(qint64 v)
{
    m_type = ftLargeint;
    setValue(v);
}
void Param::setAsFloat(double v)
{
    m_type = ftFloat;
    setValue(v);
}
void Param::setAsCurrency(double v)
{
    m_type = ftCurrency;
    setValue(v);
}
void Param::setAsDateTime(const QDateTime &v)
{
    m_type = ftDateTime;
    setValue(naiveDateTime(v));
}
void Param::setAsBlob(const QByteArray &v)
{
    m_type = ftBlob;
    setValue(v);
}
// Null is a bound value too: reset keeps such a parameter. The type stays as it was.
void Param::clear()
{
    m_value = QVariant();
    m_bound = true;
}

// The pointer belongs to m_items. reset moves the owning pointers and not the objects, so a
// parameter that is kept has the same address afterwards.
Param *Params::find(const QString &name) const
{
    for (const auto &p : m_items)
        if (p->name().compare(name, Qt::CaseInsensitive) == 0)
            return p.get();
    return nullptr;
}

// For callers that need the parameter to exist: a missing one is an error here, where find gives
// nullptr.
Param &Params::byName(const QString &name) const
{
    if (Param *p = find(name))
        return *p;
    throw DatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
}

// Builds the new list in the order of names, taking a parameter from the current ones, then from
// those set aside, and creating it only if both lack it. If the names go from A, B to A and back
// to A, B, then B waits in m_dropped and returns with its value.
void Params::reset(const std::vector<std::string> &names)
{
    std::vector<std::unique_ptr<Param>> next;
    next.reserve(names.size());
    auto take = [](std::vector<std::unique_ptr<Param>> &from,
                   const QString &name) -> std::unique_ptr<Param> {
        auto it = std::find_if(from.begin(), from.end(), [&](const auto &p) {
            return p && p->name().compare(name, Qt::CaseInsensitive) == 0;
        });
        if (it == from.end())
            return nullptr;
        auto p = std::move(*it);
        from.erase(it);
        return p;
    };
    for (const std::string &n : names) {
        const QString name = QString::fromStdString(n);
        auto p = take(m_items, name);
        if (!p)
            p = take(m_dropped, name);
        next.push_back(p ? std::move(p) : std::make_unique<Param>(name));
    }
    // What is left here is no longer named. Bound parameters are set aside, the others are
    // destroyed when m_items is replaced below.
    for (auto &p : m_items)
        if (p->isBound()) {
            // Removes an older entry of the same name first, so m_dropped holds one at most. It
            // has to run before the move, which empties p.
            take(m_dropped, p->name());
            m_dropped.push_back(std::move(p));
        }
    m_items = std::move(next);
}

}  // namespace engine
