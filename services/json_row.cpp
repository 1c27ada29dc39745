/*
 * Turns the current record of a dataset into a JSON object by walking a mapping table entry by
 * entry. jsonFromRow checks that a record exists, settles the key and column of an entry, writes
 * nulls itself and hands other fields to valueOf, which picks a writer by type code. The writers
 * then go by the column's own data type; several share decimalOf for decimal digits, and the date
 * writers share dateOf. A value that does not fit raises ValueError, which jsonFromRow catches and
 * rethrows with the key, entry number and column added.
 */
#include "json_row.h"

#include <engine/dataset.h>
#include <engine/money.h>

#include <QDate>
#include <QJsonValue>
#include <QLocale>
#include <QSet>

#include <cmath>

namespace {

// Used only in the wording of the refusal in asMoney. The limit itself is applied by
// engine::Money::fromDecimalText, so changing this number does not change what is accepted.
constexpr int kMoneyIntegerDigits = 13;  // NUMBER(15,2): every cent exact in a double
// From 2^53 on a double can no longer tell neighbouring whole numbers apart: 9007199254740993 is
// held as 9007199254740992. asInteger therefore refuses the limit itself as well.
constexpr double kExactIntegerLimit = 9007199254740992.0;  // 2^53

// Thrown inside one entry; the caller adds the key and the column.
struct ValueError {
    QString reason;
};

[[noreturn]] void refuse(const QString &reason) { throw ValueError{reason}; }

bool isIntegerType(engine::TFieldType t)
{
    return t == engine::ftSmallint || t == engine::ftInteger || t == engine::ftWord ||
           t == engine::ftLargeint;
}

bool isRealType(engine::TFieldType t)
{
    return t == engine::ftFloat || t == engine::ftCurrency || t == engine::ftBCD;
}

bool isDateType(engine::TFieldType t)
{
    return t == engine::ftDate || t == engine::ftTime || t == engine::ftDateTime;
}

bool isBinaryType(engine::TFieldType t) { return t == engine::ftBlob || t == engine::ftGraphic; }

QString shortestDecimal(double d)
{
    if (!std::isfinite(d))
        refuse(QStringLiteral("the value is not a finite number"));
    // The 'f' format keeps exponents out of the text, and the shortest form gives "0.1" rather
    // than a long tail of digits. Negative zero comes out as "-0", hence the test below.
    QString s = QString::number(d, 'f', QLocale::FloatingPointShortest);
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}

// "[+-]digits[.digits]" with a '.' point and nothing else; normalised without the '+'.
bool parseDecimalText(QString text, QString &out)
{
    text = text.trimmed();
    if (text.startsWith(QLatin1Char('+')))
        text.remove(0, 1);
    const qsizetype start = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    qsizetype digits = 0;
    bool point = false;
    for (qsizetype i = start; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            ++digits;
        } else if (c == QLatin1Char('.') && !point && digits > 0 && i + 1 < text.size()) {
            // A point needs a digit before it and something after it, so "0.5" passes while ".5",
            // "5." and "1.2.3" are refused.
            point = true;
        } else {
            return false;
        }
    }
    // An empty text or a lone sign gets through the loop without a digit.
    if (digits == 0)
        return false;
    out = text;
    return true;
}

// Tries the ISO reader first, then the formats with a time, then those without; the first match
// wins. In the slashed forms the day comes first, so "05/03/2024" is 5 March.
QDateTime parseDateText(const QString &raw)
{
    const QString text = raw.trimmed();
    if (QDateTime dt = engine::fromIsoText(text); dt.isValid())
        return dt;
    static const char *const dateTimeFormats[] = {"yyyy-MM-ddTHH:mm:ss", "dd/MM/yyyy HH:mm:ss"};
    for (const char *f : dateTimeFormats) {
        const QDateTime dt = QDateTime::fromString(text, QLatin1String(f));
        // fromString gives a local-time value, so date and time are taken out and rebuilt through
        // naiveDateTime, as the date-only branch below does.
        if (dt.isValid())
            return engine::naiveDateTime(dt.date(), dt.time());
    }
    static const char *const dateFormats[] = {"yyyy-MM-dd", "dd/MM/yyyy"};
    for (const char *f : dateFormats) {
        const QDate d = QDate::fromString(text, QLatin1String(f));
        if (d.isValid())
            return engine::naiveDateTime(d);
    }
    refuse(QStringLiteral("the text is not a date (yyyy-MM-dd or dd/mm/yyyy)"));
}

QDateTime dateOf(const engine::Field &f)
{
    if (isDateType(f.dataType())) {
        const QDateTime dt = f.asDateTime();
        if (!dt.isValid())
            refuse(QStringLiteral("the stored value is not a date"));
        return dt;
    }
    if (f.dataType() == engine::ftString || f.dataType() == engine::ftMemo)
        return parseDateText(f.asString());
    refuse(QStringLiteral("a %1 column cannot give a date")
               .arg(QLatin1String(engine::fieldTypeName(f.dataType()))));
}

QString isoDate(const QDate &d)
{
    const QString s = d.toString(Qt::ISODate);
    // Qt gives an empty text for an invalid date and for years past 9999; the year test adds the
    // years before 1.
    if (s.isEmpty() || d.year() < 1)
        refuse(QStringLiteral("the date is outside the years 1 to 9999"));
    return s;
}

// The value as decimal text, for numbers and texts holding numbers.
QString decimalOf(const engine::Field &f)
{
    const engine::TFieldType t = f.dataType();
    if (isIntegerType(t))
        return QString::number(f.asLargeInt());
    if (isRealType(t))
        return shortestDecimal(f.asFloat());
    if (t == engine::ftBoolean)
        return f.asBoolean() ? QStringLiteral("1") : QStringLiteral("0");
    if (t == engine::ftString || t == engine::ftMemo) {
        QString out;
        if (!parseDecimalText(f.asString(), out))
            refuse(QStringLiteral("the text is not a number with a '.' decimal point"));
        return out;
    }
    refuse(QStringLiteral("a %1 column cannot give a number")
               .arg(QLatin1String(engine::fieldTypeName(t))));
}

QJsonValue numberFromDecimal(const QString &text)
{
    bool ok = false;
    const double d = text.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        refuse(QStringLiteral("the number is out of range"));
    // Turns the -0.0 read from a text such as "-0.00" into plain 0.
    return QJsonValue(d == 0.0 ? 0.0 : d);
}

QJsonValue asText(const engine::Field &f)
{
    const engine::TFieldType t = f.dataType();
    if (isBinaryType(t))
        refuse(QStringLiteral("binary data cannot be written as text"));
    if (isIntegerType(t) || isRealType(t))
        return decimalOf(f);
    if (isDateType(t)) {
        const QDateTime dt = f.asDateTime();
        QString s = dt.date().toString(QStringLiteral("dd/MM/yyyy"));
        if (dt.time() != QTime(0, 0))
            s += dt.time().toString(QStringLiteral(" HH:mm:ss"));
        return s;
    }
    if (t == engine::ftBoolean)
        return f.asBoolean() ? QStringLiteral("S") : QStringLiteral("N");
    return f.asString();
}

QJsonValue asInteger(const engine::Field &f)
{
    const engine::TFieldType t = f.dataType();
    if (isIntegerType(t))
        return QJsonValue(f.asLargeInt());
    if (t == engine::ftBoolean)
        return QJsonValue(f.asBoolean() ? 1 : 0);
    if (isRealType(t)) {
        const double d = f.asFloat();
        // NaN and infinity fail the first test and get this message too. 12.0 passes as 12, and
        // 12.5 is refused.
        if (!std::isfinite(d) || d != std::trunc(d))
            refuse(QStringLiteral("the number has a fraction"));
        if (std::fabs(d) >= kExactIntegerLimit)
            refuse(QStringLiteral("the number is too large for a whole number"));
        // The two tests above make this conversion exact.
        return QJsonValue(qint64(d));
    }
    if (t == engine::ftString || t == engine::ftMemo) {
        bool ok = false;
        // Unlike a real column, a text must look whole: "12" passes, but "12.0" is refused, and so
        // is a number beyond 64 bits.
        const qint64 v = f.asString().trimmed().toLongLong(&ok);
        if (!ok)
            refuse(QStringLiteral("the text is not a whole number"));
        return QJsonValue(v);
    }
    refuse(QStringLiteral("a %1 column cannot give a whole number")
               .arg(QLatin1String(engine::fieldTypeName(t))));
}

QJsonValue asBoolean(const engine::Field &f)
{
    const engine::TFieldType t = f.dataType();
    if (t == engine::ftBoolean)
        return f.asBoolean();
    if (isIntegerType(t) || isRealType(t)) {
        const double d = f.asFloat();
        // Another number, such as 2 or -1, is refused rather than taken as true.
        if (d == 0.0 || d == 1.0)
            return d == 1.0;
        refuse(QStringLiteral("only 0 and 1 stand for false and true"));
    }
    if (t == engine::ftString || t == engine::ftMemo) {
        const QString s = f.asString().trimmed().toLower();
        static const char *const yes[] = {"s", "sim", "y", "yes", "t", "true", "1"};
        static const char *const no[] = {"n", "não", "nao", "no", "f", "false", "0"};
        for (const char *w : yes)
            if (s == QString::fromUtf8(w))
                return true;
        for (const char *w : no)
            if (s == QString::fromUtf8(w))
                return false;
        refuse(QStringLiteral("the text is not a yes/no flag"));
    }
    refuse(QStringLiteral("a %1 column cannot give true or false")
               .arg(QLatin1String(engine::fieldTypeName(t))));
}

// Works on the digits from decimalOf instead of the double. The double nearest to 2.675 lies just
// below it, so rounding the binary value would give 2.67, whereas the text "2.675" rounds to 2.68.
QJsonValue asMoney(const engine::Field &f)
{
    // Rounded to the cent half away from zero, as the amount is stored.
    const std::optional<engine::Money> m = engine::Money::fromDecimalText(decimalOf(f));
    if (!m)
        refuse(
            QStringLiteral("the amount has more than %1 integer digits").arg(kMoneyIntegerDigits));
    return numberFromDecimal(m->toDecimalText());
}

QJsonValue valueOf(const engine::Field &f, TJSONTipoCampo tipo)
{
    switch (tipo) {
    case tpString:
        return asText(f);
    case tpNumeric:
        return numberFromDecimal(decimalOf(f));
    case tpInteger:
        return asInteger(f);
    case tpBoolean:
        return asBoolean(f);
    case tpDate:
        return isoDate(dateOf(f).date());
    case tpDateTime: {
        const QDateTime dt = dateOf(f);
        return isoDate(dt.date()) + QLatin1Char('T') +
               dt.time().toString(QStringLiteral("HH:mm:ss"));
    }
    case tpMoney:
        return asMoney(f);
    }
    // Reached only by a code outside the cases above, since each of them returns.
    refuse(QStringLiteral("unknown type code %1").arg(int(tipo)));
}

}  // namespace

QJsonObject jsonFromRow(const engine::DataSet &dataSet, const TMapaDadosJSON &mapa,
                        const JsonRowOptions &options)
{
    // An edit or insert state is enough on its own, so recNo() is checked only outside those
    // states.
    const bool editing = dataSet.state() == engine::dsEdit || dataSet.state() == engine::dsInsert;
    if (!dataSet.active() || (!editing && dataSet.recNo() < 1))
        throw JsonRowError(
            QStringLiteral("%1: no current row to write as JSON").arg(dataSet.name).toStdString());

    QJsonObject object;
    // Kept apart from object because entries left out under omitNulls do not reach it; a repeated
    // key is thus caught even when both values are NULL.
    QSet<QString> keys;
    for (int i = 0; i < mapa.count(); ++i) {
        const TDeDadosParaJSON &r = mapa.record(i);
        const bool keyOnly = r.NomeColunaAPI().isEmpty();
        const QString key = keyOnly ? mapa.key(i) : r.NomeColunaAPI();
        const QString column = keyOnly ? mapa.key(i) : r.NomeColunaDataSet();
        const auto fail = [&](const QString &reason) {
            return JsonRowError(QStringLiteral("JSON key \"%1\" (entry %2, column \"%3\"): %4")
                                    .arg(key)
                                    .arg(i + 1)
                                    .arg(column, reason)
                                    .toStdString());
        };
        if (key.isEmpty())
            throw fail(QStringLiteral("the entry names no JSON key"));
        if (keys.contains(key))
            throw fail(QStringLiteral("the key is written twice"));
        keys.insert(key);

        const engine::Field *field = column.isEmpty() ? nullptr : dataSet.findField(column);
        // Has to come before the null branch below, which would otherwise turn a misspelt column
        // into a silent null.
        if (!field && !column.isEmpty() && !keyOnly)
            throw fail(QStringLiteral("the dataset has no such column"));
        if (!field || field->isNull()) {
            if (!options.omitNulls)
                object.insert(key, QJsonValue(QJsonValue::Null));
            continue;
        }
        // Only ValueError and engine::DatabaseError are translated; another exception type passes
        // through unchanged. As object is local, a throw discards the entries already written.
        try {
            object.insert(key, valueOf(*field, r.TipoDoCampoJSON()));
        } catch (const ValueError &e) {
            throw fail(e.reason);
        } catch (const engine::DatabaseError &e) {
            throw fail(e.message());
        }
    }
    return object;
}
