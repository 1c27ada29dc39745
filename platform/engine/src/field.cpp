/*
 * Reads, converts and formats one column of a dataset's current record. Most typed reads first
 * look for a decoded cell, through the inline cellOf() and then DataSet::currentCell(), and fall
 * back to the QVariant from value(); a change to one path usually needs its match in the other.
 * Writes go to the dataset through setValue(), and convert() brings a value to the field's
 * declared type. Null reads as empty text, zero, false or an invalid date, while text that cannot
 * be read as a number throws DatabaseError.
 */
#include "dataset_p.h"
#include "driver.h"

#include <QRegularExpression>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace engine {

namespace {
// Being noreturn, it lets callers go on without a dummy return value after a failure.
[[noreturn]] void fail(const QString &message) { throw DatabaseError(message); }

// Text typed the way the plant writes numbers ("1.234,56", "1500,5"): a group separator only
// between groups of three digits, so "1.500" is one thousand five hundred and never 1,5. A
// text the plant's way cannot read ("12.5", "1e3") is taken as the C locale writes numbers.
double parseNumber(const QString &text, bool *ok)
{
    const QString t = text.trimmed();
    const FormatSettings &fs = formatSettings();
    // The separators come from settings and may be special characters in a pattern, as the dot is,
    // so they are escaped.
    const QString grp = QRegularExpression::escape(QString(fs.thousandSeparator));
    const QString dec = QRegularExpression::escape(QString(fs.decimalSeparator));
    // A grouped number must start with 1 to 9. With a dot for groups and a comma for decimals,
    // "0.123" therefore does not match and is read below as the C locale's 0.123, while "1.234" is
    // 1234. The whole part may be missing, as in ",5".
    const QRegularExpression re(
        QStringLiteral("^[-+]?(\\d+|[1-9]\\d{0,2}(%1\\d{3})+)?(%2\\d+)?$").arg(grp, dec));
    // The pattern also matches an empty text, hence the separate test.
    if (!t.isEmpty() && re.match(t).hasMatch()) {
        QString c = t;
        // Groups go before the decimal separator is replaced. The other way round, a dot that had
        // just become the decimal point would be removed as a group separator: "1.234,56" must
        // become "1234,56" and then "1234.56".
        c.remove(fs.thousandSeparator);
        c.replace(fs.decimalSeparator, QLatin1Char('.'));
        const double v = c.toDouble(ok);
        if (*ok)
            return v;
    }
    // A text holding the plant's decimal separator that did not parse above, such as "1,5e3", is
    // refused rather than tried as C locale text.
    if (t.contains(fs.decimalSeparator) && fs.decimalSeparator != QLatin1Char('.')) {
        *ok = false;
        return 0;
    }
    return t.toDouble(ok);
}
// The cursor's cells of its record, when they are at hand: the common read, without a call.
inline bool cellOf(const DataSetPrivate &d, int col, driver::Cell &cell)
{
    // Null means the cells do not stand for the current record, and the caller must take the
    // slower way.
    const driver::Cell *cells = d.cursorCells();
    if (!cells)
        return false;
    cell = cells[col];
    return true;
}
}  // namespace

// ---------------------------------------------------------------------------------------
// Field

Field::Field(DataSet &ds, int index, const FieldDef &def)
    : m_ds(ds), m_index(index), m_name(QString::fromStdString(def.name)), m_type(def.type),
      m_size(def.size)
{}

QVariant Field::value() const { return m_ds.currentValue(m_index); }

QVariant Field::oldValue() const
{
    // A record being inserted has no earlier value, and neither has a position outside the
    // records; both give a null QVariant.
    if (m_ds.state() == dsInsert || m_ds.d->m_pos < 0 ||
        m_ds.d->m_pos >= int(m_ds.d->m_order.size()))
        return {};
    const DataSet::RowRef row = m_ds.currentRow();
    // A row with a cached change keeps its earlier values in the log, found through m_logIndex.
    // Other rows have no entry, and their stored value is the old one.
    if (const auto it = m_ds.d->m_logIndex.find(row); it != m_ds.d->m_logIndex.end())
        return m_ds.d->m_log[it->second].original.at(m_index);
    return m_ds.storedValue(row, m_index);
}

bool Field::isNull() const
{
    // The order matters for speed: cellOf() is inline and answers the common case, and
    // currentCell() is called only when it fails. The other typed reads use the same test.
    if (driver::Cell c; cellOf(*m_ds.d, m_index, c) || m_ds.currentCell(m_index, c))
        return c.kind == driver::CellKind::Null;
    const QVariant v = value();
    // Without a cell, an empty text counts as null, as in Oracle, unless the field is a blob.
    return v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty() && !isBlob());
}

// Reading a column row after row hands out one text per row that the caller mostly drops
// before the next; writing into the last one's buffer saves an allocation and a free each time.
// Only plain ASCII takes that way; anything else is decoded by Qt.
QString Field::textOf(std::string_view bytes) const
{
    constexpr std::size_t kReused = 1024;
    const char *const p = bytes.data();
    const std::size_t n = bytes.size();
    // Longer texts get a string of their own, so one long value does not leave a large buffer
    // behind in the field.
    if (n > kReused)
        return QString::fromUtf8(p, qsizetype(n));
    // If the caller still holds the last text, the buffer is shared. Starting a new one leaves
    // that text alone and avoids copying old characters that are about to be overwritten. The
    // minimum of 32 lets short texts of varying length reuse one buffer.
    if (!m_text.isDetached() || m_text.capacity() < qsizetype(n)) {
        m_text = QString();
        m_text.reserve(std::max<qsizetype>(qsizetype(n), 32));
    }
    m_text.resize(qsizetype(n));
    char16_t *const out = reinterpret_cast<char16_t *>(m_text.data());
    // Widened as Latin-1 while the high bits are gathered: a text with any is UTF-8 that Qt
    // decodes, and what was written here is left for the next text to write over.
    bool ascii = true;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const auto widen8 = [&](std::size_t at) {  // bytes [at, at + 8)
        const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p + at));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + at), _mm_unpacklo_epi8(b, zero));
        return b;
    };
    if (n >= 16) {
        // Collects the bits of all the bytes read, so one test after the loop tells whether any
        // byte was above 127.
        __m128i high = zero;
        const auto widen16 = [&](std::size_t at) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + at));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + at), _mm_unpacklo_epi8(b, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + at + 8), _mm_unpackhi_epi8(b, zero));
            high = _mm_or_si128(high, b);
        };
        for (std::size_t i = 0; i + 16 <= n; i += 16)
            widen16(i);
        // Covers the tail without a byte loop. With n = 20 the loop handles bytes 0 to 15 and this
        // call bytes 4 to 19. It needs n >= 16, or n - 16 would wrap around.
        widen16(n - 16);  // the last bytes again, overlapping: the same characters
        ascii = _mm_movemask_epi8(high) == 0;
    } else if (n >= 8) {
        // Two overlapping halves cover 8 to 15 bytes: with n = 11 they start at 0 and 3.
        ascii = _mm_movemask_epi8(_mm_or_si128(widen8(0), widen8(n - 8))) == 0;
    } else
#endif
    {
        // Serves texts under 8 bytes, and all lengths up to the limit where SSE2 is not available.
        unsigned high = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const auto c = static_cast<unsigned char>(p[i]);
            high |= c;
            out[i] = char16_t(c);
        }
        ascii = (high & 0x80) == 0;
    }
    if (!ascii)
        return QString::fromUtf8(p, qsizetype(n));
    // The copy shares the buffer. Once the caller drops it, the next call finds m_text detached
    // and can write into it again.
    return m_text;
}

QString Field::asString() const
{
    if (driver::Cell c; cellOf(*m_ds.d, m_index, c) || m_ds.currentCell(m_index, c)) {
        if (c.kind == driver::CellKind::Null)
            return {};
        // Only text fields may take the cell's bytes as they are; numbers and dates of other field
        // types need the formatting below.
        if ((c.kind == driver::CellKind::Text || c.kind == driver::CellKind::DateTime) &&
            (m_type == ftString || m_type == ftMemo)) {
            // The bytes may lie in this buffer, so it has to live until textOf() has copied them.
            char buf[driver::dateTextLength + 1];
            const std::string_view bytes = driver::cellBytes(c, buf);
            return textOf(bytes);
        }
    }
    const QVariant v = value();
    if (v.isNull())
        return {};
    switch (m_type) {
    case ftFloat:
    case ftCurrency:
    case ftBCD:
        // Fifteen significant digits hide the binary rounding of a double: 0.1 + 0.2 shows as 0.3,
        // not 0.30000000000000004. The number is written with a dot first, which then becomes the
        // configured separator.
        return QString::number(v.toDouble(), 'g', 15)
            .replace(QLatin1Char('.'), formatSettings().decimalSeparator);
    case ftDateTime:
    case ftDate:
    case ftTime: {
        const QDateTime dt = v.toDateTime();
        QString f = formatSettings().shortDateFormat;
        // Midnight is shown as a date alone, so a time of exactly 00:00:00 cannot be told from no
        // time in this text.
        if (dt.time() != QTime(0, 0))
            f += QStringLiteral(" hh:nn:ss");
        return formatDateTime(f, dt);
    }
    case ftBlob:
    case ftGraphic:
    case ftMemo:
        return QString::fromUtf8(v.toByteArray());
    default:
        return v.toString();
    }
}

// Narrows the 64-bit result, so only values that fit an int come out unchanged.
int Field::asInteger() const { return int(asLargeInt()); }

qint64 Field::asLargeInt() const
{
    if (driver::Cell c; cellOf(*m_ds.d, m_index, c) || m_ds.currentCell(m_index, c)) {
        if (c.kind == driver::CellKind::Int)
            return c.i;
        if (c.kind == driver::CellKind::Null)
            return 0;
    }
    const QVariant v = value();
    if (v.isNull())
        return 0;
    // Rounds to the nearest whole number, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    // Text is stricter: "2.5" is not an integer and throws.
    if (v.typeId() == QMetaType::Double)
        return qint64(std::llround(v.toDouble()));
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        const qint64 r = v.toString().trimmed().toLongLong(&ok);
        if (!ok)
            fail(QStringLiteral("'%1' is not a valid integer value").arg(v.toString()));
        return r;
    }
    return v.toLongLong();
}

double Field::asFloat() const
{
    if (driver::Cell c; cellOf(*m_ds.d, m_index, c) || m_ds.currentCell(m_index, c)) {
        if (c.kind == driver::CellKind::Float)
            return c.d;
        if (c.kind == driver::CellKind::Int)
            return double(c.i);
        if (c.kind == driver::CellKind::Null)
            return 0.0;
    }
    const QVariant v = value();
    if (v.isNull())
        return 0.0;
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        // Text goes through parseNumber(), so it may be written the plant's way or the C locale's.
        const double r = parseNumber(v.toString(), &ok);
        if (!ok)
            fail(QStringLiteral("'%1' is not a valid floating point value").arg(v.toString()));
        return r;
    }
    // A date reads as its day number, the form that convert() accepts back for date fields.
    if (v.typeId() == QMetaType::QDateTime)
        return toDayNumber(v.toDateTime());
    return v.toDouble();
}

// Tries the most exact source first: decimal text from the server, then the cell's number or the
// QVariant, and last typed text by way of a double. Null gives a default Money.
Money Field::asMoney() const
{
    std::optional<Money> m;
    QVariant v;
    if (driver::Cell c; cellOf(*m_ds.d, m_index, c) || m_ds.currentCell(m_index, c)) {
        switch (c.kind) {
        case driver::CellKind::Null:
            return {};
        case driver::CellKind::Float:
            v = c.d;
            break;
        case driver::CellKind::Int:
            v = qlonglong(c.i);
            break;
        case driver::CellKind::Text:
            // a server's exact decimal digits
            if ((m = Money::fromDecimalText(QString::fromUtf8(c.p, qsizetype(c.len)))))
                return *m;
            // Text that is no plain decimal may still be a number typed the plant's way, so it
            // goes on to the steps below instead of failing here.
            v = value();
            break;
        default:
            v = value();
            break;
        }
    } else {
        v = value();
    }
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDateTime)
        fail(QStringLiteral("ORA-00932: inconsistent datatypes: expected NUMBER got DATE"));
    m = Money::fromVariant(v);
    // Reached when fromVariant() could not read the text. A double comes in only now because it
    // may not hold all the decimal digits.
    if (!m && v.typeId() == QMetaType::QString) {
        // Text typed the plant's way: "1.234,56".
        bool ok = false;
        const double d = parseNumber(v.toString(), &ok);
        if (!ok)
            fail(QStringLiteral("ORA-01722: invalid number"));
        m = Money::fromDouble(d);
    }
    // By now unreadable text has already thrown ORA-01722, so what remains is reported as
    // overflow.
    if (!m)
        fail(QStringLiteral("ORA-01426: numeric overflow"));
    return *m;
}

bool Field::asBoolean() const
{
    const QVariant v = value();
    // QVariant takes a text as false when it is empty, "0" or "false", and as true otherwise.
    return !v.isNull() && v.toBool();
}

QDateTime Field::asDateTime() const
{
    if (driver::Cell c; cellOf(*m_ds.d, m_index, c) || m_ds.currentCell(m_index, c)) {
        if (c.kind == driver::CellKind::Null)
            return {};
        // The cell counts seconds and Qt wants milliseconds. UTC keeps the clock reading as
        // stored, with no shift for the local time zone.
        if (c.kind == driver::CellKind::DateTime)
            return QDateTime::fromMSecsSinceEpoch(c.i * 1000, Qt::UTC);
        // Text that is not an ISO date is no error yet; the conversion below gets its turn.
        if (c.kind == driver::CellKind::Text)
            if (QDateTime dt = fromIsoUtf8(std::string_view(c.p, c.len)); dt.isValid())
                return dt;
    }
    const QVariant v = value();
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    const QVariant c = convert(v);
    // convert() gives a date only for date fields. For other types the result has another type,
    // and the caller gets an invalid QDateTime instead of an exception.
    return c.typeId() == QMetaType::QDateTime ? c.toDateTime() : QDateTime();
}

QByteArray Field::asBytes() const
{
    const QVariant v = value();
    // Text is handed out as UTF-8, matching how asString() decodes bytes and convert() encodes
    // text for blobs.
    if (v.typeId() == QMetaType::QString)
        return v.toString().toUtf8();
    return v.toByteArray();
}

void Field::setValue(const QVariant &v) { m_ds.setFieldValue(m_index, v); }

void Field::setAsString(const QString &v)
{
    // An empty text clears a number, date or blob field, while string and memo fields are given
    // the empty text itself.
    if (v.isEmpty() && m_type != ftString && m_type != ftMemo)
        setValue(QVariant());
    else
        setValue(v);
}

bool Field::modified() const
{
    // The flags may be fewer than the fields, for instance empty when nothing has filled them; a
    // field without a flag counts as not modified.
    return m_index < int(m_ds.d->m_blobModified.size()) && m_ds.d->m_blobModified[m_index];
}

QString Field::displayText() const
{
    if (isNull())
        return {};
    if (!m_displayFormat.isEmpty()) {
        // The money format goes through Money and so keeps exact decimals; other numeric formats
        // work on a double. For types that are neither numeric nor dates the format is ignored.
        if (isNumericType(m_type))
            return m_displayFormat == moneyFormat() ? asMoney().format(m_displayFormat)
                                                    : formatFloat(m_displayFormat, asFloat());
        if (m_type == ftDateTime || m_type == ftDate || m_type == ftTime)
            return formatDateTime(m_displayFormat, asDateTime());
    }
    return asString();
}

// The type of the result follows the field, not the input. Null stays null, and blank text becomes
// null for numbers and dates. Text that does not fit a numeric or date field throws, so a wrong
// entry is not turned into zero.
QVariant Field::convert(const QVariant &v) const
{
    if (v.isNull())
        return {};
    const bool isText = v.typeId() == QMetaType::QString;
    switch (m_type) {
    case ftString:
    case ftMemo:
        // Dates put into text fields take the ISO form, which asDateTime() can read back whatever
        // the display settings are.
        if (v.typeId() == QMetaType::QDateTime)
            return toIsoText(v.toDateTime());
        if (v.typeId() == QMetaType::QByteArray)
            return QString::fromUtf8(v.toByteArray());
        return v.toString();
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint: {
        if (isText) {
            const QString t = v.toString().trimmed();
            if (t.isEmpty())
                return {};
            bool ok = false;
            const qint64 r = t.toLongLong(&ok);
            if (!ok)
                fail(QStringLiteral("'%1' is not a valid integer value").arg(v.toString()));
            // Only ftLargeint keeps 64 bits; the smaller integer types share int.
            return m_type == ftLargeint ? QVariant(r) : QVariant(int(r));
        }
        // Rounds as asLargeInt() does, where a plain cast would cut off the fraction: 2.7 becomes
        // 3.
        if (v.typeId() == QMetaType::Double)
            return m_type == ftLargeint ? QVariant(qint64(std::llround(v.toDouble())))
                                        : QVariant(int(std::lround(v.toDouble())));
        return m_type == ftLargeint ? QVariant(v.toLongLong()) : QVariant(v.toInt());
    }
    case ftFloat:
    case ftCurrency:
    case ftBCD: {
        if (isText) {
            if (v.toString().trimmed().isEmpty())
                return {};
            bool ok = false;
            const double r = parseNumber(v.toString(), &ok);
            if (!ok)
                fail(QStringLiteral("'%1' is not a valid floating point value").arg(v.toString()));
            return r;
        }
        bool ok = false;
        const double r = v.toDouble(&ok);
        // Catches values that are not text and have no numeric reading, which would otherwise be
        // stored as 0.
        if (!ok)
            fail(QStringLiteral("'%1' is not a valid floating point value").arg(v.toString()));
        return r;
    }
    case ftDateTime:
    case ftDate:
    case ftTime: {
        if (v.typeId() == QMetaType::QDateTime)
            return naiveDateTime(v.toDateTime());
        if (v.typeId() == QMetaType::QDate)
            return naiveDateTime(v.toDate());
        if (v.typeId() == QMetaType::Double)
            return fromDayNumber(v.toDouble());
        const QString t = v.toString().trimmed();
        if (t.isEmpty())
            return {};
        // The ISO form is tried before the configured short format, so stored text reads the same
        // under any settings. The error comes only when both fail.
        QDateTime dt = fromIsoText(t);
        if (!dt.isValid())
            dt = parseDate(t, formatSettings().shortDateFormat);
        if (!dt.isValid())
            fail(QStringLiteral("'%1' is not a valid date and time").arg(t));
        return dt;
    }
    case ftBoolean:
        return v.toBool();
    case ftBlob:
    case ftGraphic:
        // Text becomes UTF-8 bytes, the encoding asString() expects when it reads a blob back.
        return isText ? v.toString().toUtf8() : v.toByteArray();
    // A field without a known type takes the value unchanged.
    case ftUnknown:
        break;
    }
    return v;
}

}  // namespace engine
