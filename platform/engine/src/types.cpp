/*
 * Names field types and converts dates and numbers to and from text and day numbers. Dates and
 * times are built through naiveDateTime, or directly as UTC in the fast path of fromIsoUtf8, and
 * text that cannot be read comes back as a null QDateTime, not an exception. Number formatting has
 * two stages: NumberMask::of splits the mask into its parts, then render lays out digits that
 * formatFloat has already rounded to the mask's maxFrac.
 */
#include "engine/types.h"

#include "datetext.h"
#include "numbermask.h"

#include <cmath>

namespace engine {

// Returns literals with static lifetime, so callers may keep the pointer and must not free it.
// Without a default label a compiler can warn when a new enumerator has no name; ftUnknown and
// unlisted values reach the last return.
const char *fieldTypeName(TFieldType type)
{
    switch (type) {
    case ftString:
        return "ftString";
    case ftSmallint:
        return "ftSmallint";
    case ftInteger:
        return "ftInteger";
    case ftWord:
        return "ftWord";
    case ftBoolean:
        return "ftBoolean";
    case ftFloat:
        return "ftFloat";
    case ftCurrency:
        return "ftCurrency";
    case ftBCD:
        return "ftBCD";
    case ftDate:
        return "ftDate";
    case ftTime:
        return "ftTime";
    case ftDateTime:
        return "ftDateTime";
    case ftBlob:
        return "ftBlob";
    case ftMemo:
        return "ftMemo";
    case ftGraphic:
        return "ftGraphic";
    case ftLargeint:
        return "ftLargeint";
    case ftUnknown:
        break;
    }
    return "ftUnknown";
}

// Follows the same pattern as fieldTypeName, so a new field type needs an entry in both.
const char *fieldClassName(TFieldType type)
{
    switch (type) {
    case ftString:
        return "TStringField";
    case ftSmallint:
        return "TSmallintField";
    case ftInteger:
        return "TIntegerField";
    case ftWord:
        return "TWordField";
    case ftBoolean:
        return "TBooleanField";
    case ftFloat:
        return "TFloatField";
    case ftCurrency:
        return "TCurrencyField";
    case ftBCD:
        return "TBCDField";
    case ftDate:
        return "TDateField";
    case ftTime:
        return "TTimeField";
    case ftDateTime:
        return "TDateTimeField";
    case ftBlob:
        return "TBlobField";
    case ftMemo:
        return "TMemoField";
    case ftGraphic:
        return "TGraphicField";
    case ftLargeint:
        return "TLargeintField";
    case ftUnknown:
        break;
    }
    return "TField";
}

bool isBlobType(TFieldType type) { return type == ftBlob || type == ftMemo || type == ftGraphic; }

bool isNumericType(TFieldType type)
{
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftLargeint:
        return true;
    default:
        return false;
    }
}

// UTC has no daylight-saving jumps, so each wall-clock time exists exactly once and day arithmetic
// never shifts the hour.
QDateTime naiveDateTime(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, Qt::UTC);
}

// Relabels the clock reading and does not convert it: 14:00 at +02:00 becomes 14:00 UTC.
QDateTime naiveDateTime(const QDateTime &any)
{
    if (!any.isValid())
        return {};
    return naiveDateTime(any.date(), any.time());
}

// Only whole seconds are passed on; milliseconds are dropped.
QString toIsoText(const QDateTime &value)
{
    if (!value.isValid())
        return {};
    const QTime t = value.time();
    return QString::fromStdString(
        datetext::write(datetext::Parts::of(value.date(), t.hour(), t.minute(), t.second())));
}

namespace {
QDateTime toDateTime(const std::optional<datetext::Parts> &p)
{
    if (!p)
        return {};
    return naiveDateTime(p->date(), QTime(p->hour, p->minute, p->second));
}
}  // namespace

QDateTime fromIsoUtf8(std::string_view text)
{
    // The stored form is tried first and its milliseconds are read as UTC, to match what
    // naiveDateTime gives on the general path below.
    if (const auto ms = datetext::storedMSecs(text))
        return QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
    return toDateTime(datetext::read(text));
}

QDateTime fromIsoText(QStringView text) { return toDateTime(datetext::read(text)); }

// Day 0 of the day numbers, which makes 1 January 1900 day 2.
static const QDate kDayZero(1899, 12, 30);

double toDayNumber(const QDateTime &value)
{
    const double days = double(kDayZero.daysTo(value.date()));
    const double frac = value.time().msecsSinceStartOfDay() / 86400000.0;
    // Before day zero the time still counts away from zero: 29 December 1899 06:00 is day -1 and a
    // quarter, giving -1.25. fromDayNumber relies on this by taking the absolute fraction.
    return days >= 0 ? days + frac : days - frac;
}

QDateTime fromDayNumber(double days)
{
    const double whole = std::trunc(days);
    const double frac = std::fabs(days - whole);
    const int ms = int(std::llround(frac * 86400000.0));
    QDateTime dt = naiveDateTime(kDayZero.addDays(qint64(whole)), QTime(0, 0));
    // Rounding can yield a full 86400000 ms, which no QTime can hold; adding it to midnight rolls
    // over into the next day.
    return dt.addMSecs(ms);
}

FormatSettings &formatSettings()
{
    static FormatSettings settings;
    return settings;
}

// Splits a mask into literal prefix, digit rules and literal suffix. For a negative value
// "#,##0.00;(#,##0.00)" selects the second section: prefix "(", suffix ")", grouping on, minInt 1,
// minFrac 2 and maxFrac 2.
NumberMask NumberMask::of(const QString &format, bool negativeValue)
{
    NumberMask m;
    QString fmt = format;
    // A second section formats negative values (without their sign).
    const qsizetype semi = fmt.indexOf(QLatin1Char(';'));
    if (semi >= 0) {
        // An empty second section, as in "0.00;", falls back to the first one, and negSection
        // stays false so that render adds the minus sign.
        if (negativeValue && semi + 1 < fmt.size()) {
            fmt = fmt.mid(semi + 1);
            m.negSection = true;
        } else {
            fmt = fmt.left(semi);
        }
    }
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < fmt.size(); ++i) {
        const QChar c = fmt[i];
        if (c == QLatin1Char('#') || c == QLatin1Char('0') || c == QLatin1Char('.') ||
            c == QLatin1Char(',')) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    // With no digit placeholder the text itself is the result, whatever the value.
    if (first < 0) {
        m.literal = true;
        m.prefix = fmt;
        return m;
    }
    m.prefix = fmt.left(first);
    m.suffix = fmt.mid(last + 1);
    const QString body = fmt.mid(first, last - first + 1);
    const qsizetype point = body.indexOf(QLatin1Char('.'));
    const QString intPart = point >= 0 ? body.left(point) : body;
    const QString fracPart = point >= 0 ? body.mid(point + 1) : QString();
    m.grouping = intPart.contains(QLatin1Char(','));
    m.minInt = int(intPart.count(QLatin1Char('0')));
    m.minFrac = int(fracPart.count(QLatin1Char('0')));
    // Zeros are required decimals and hashes optional ones: "0.0#" gives minFrac 1 and maxFrac 2.
    m.maxFrac = m.minFrac + int(fracPart.count(QLatin1Char('#')));
    return m;
}

QString NumberMask::render(bool negativeValue, QString ip, QString fp,
                           const FormatSettings &fs) const
{
    if (literal)
        return prefix;
    // Optional decimals go only while they are zeros: under "0.0#", "50" becomes "5".
    while (fp.size() > minFrac && fp.endsWith(QLatin1Char('0')))
        fp.chop(1);
    // A mask without an integer 0 prints no leading zero, so 0.5 under "#.##" gives ".5".
    if (ip == QLatin1String("0") && minInt == 0)
        ip.clear();
    while (ip.size() < minInt)
        ip.prepend(QLatin1Char('0'));
    // Working from the right keeps the remaining positions valid after each insertion: 1234567
    // gets separators at 4, then at 1.
    if (grouping)
        for (qsizetype i = ip.size() - 3; i > 0; i -= 3)
            ip.insert(i, fs.thousandSeparator);
    QString out = ip;
    if (!fp.isEmpty())
        out += fs.decimalSeparator + fp;
    // The sign depends on the digits left after rounding, so -0.004 under "0.00" prints "0.00" and
    // not "-0.00".
    bool allZero = true;
    for (QChar c : out)
        if (c.isDigit() && c != QLatin1Char('0'))
            allZero = false;
    if (negativeValue && !negSection && !allZero)
        out.prepend(QLatin1Char('-'));
    return prefix + out + suffix;
}

QString formatFloat(const QString &format, double value, const FormatSettings &fs)
{
    // No mask means up to 15 significant digits, with an exponent for very large or small values.
    if (format.isEmpty())
        return QString::number(value, 'g', 15).replace(QLatin1Char('.'), fs.decimalSeparator);
    const NumberMask mask = NumberMask::of(format, value < 0);
    // Rounding happens here, before the split at the point, so a carry reaches the integer part:
    // 9.996 under "0.00" becomes "10.00".
    const QString digits = QString::number(std::fabs(value), 'f', mask.maxFrac);
    const qsizetype dot = digits.indexOf(QLatin1Char('.'));
    return mask.render(value < 0, dot >= 0 ? digits.left(dot) : digits,
                       dot >= 0 ? digits.mid(dot + 1) : QString(), fs);
}

QString formatDateTime(const QString &format, const QDateTime &value)
{
    if (!value.isValid())
        return {};
    const QDate d = value.date();
    const QTime t = value.time();
    QString out;
    // Tells minutes from months for the letter m. Spaces and colons keep the flag and anything
    // else resets it, so "hh:mm" prints minutes, while the mm in "dd/mm/yyyy" or "hh.mm" prints
    // the month.
    bool afterHour = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i].toLower();
        qsizetype run = 1;
        while (i + run < format.size() && format[i + run].toLower() == c)
            ++run;
        auto two = [](int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
        if (c == QLatin1Char('d')) {
            out += run >= 2 ? two(d.day()) : QString::number(d.day());
        } else if (c == QLatin1Char('m')) {
            if (afterHour)
                out += run >= 2 ? two(t.minute()) : QString::number(t.minute());
            else
                out += run >= 2 ? two(d.month()) : QString::number(d.month());
        } else if (c == QLatin1Char('y')) {
            out += run >= 3 ? QString::number(d.year()).rightJustified(4, QLatin1Char('0'))
                            : two(d.year() % 100);
        } else if (c == QLatin1Char('h')) {
            out += run >= 2 ? two(t.hour()) : QString::number(t.hour());
        } else if (c == QLatin1Char('n')) {
            out += run >= 2 ? two(t.minute()) : QString::number(t.minute());
        } else if (c == QLatin1Char('s')) {
            out += run >= 2 ? two(t.second()) : QString::number(t.second());
        } else {
            // Other characters are copied from the original format, so their case survives the
            // lowercase comparison.
            out += format.mid(i, run);
        }
        if (c != QLatin1Char(' ') && c != QLatin1Char(':'))
            afterHour = (c == QLatin1Char('h'));
        i += run;
    }
    return out;
}

QDateTime parseDate(const QString &text, const QString &format)
{
    // Day, month and year appear in the format's order; any non-digit separates them.
    QList<QChar> order;
    for (QChar c : format) {
        const QChar l = c.toLower();
        if ((l == QLatin1Char('d') || l == QLatin1Char('m') || l == QLatin1Char('y')) &&
            !order.contains(l))
            order << l;
    }
    QList<int> parts;
    QList<int> widths;
    QString cur;
    const QString t = text.trimmed();
    // The extra pass at t.size() flushes a number that ends the text.
    for (qsizetype i = 0; i <= t.size(); ++i) {
        if (i < t.size() && t[i].isDigit()) {
            cur += t[i];
        } else {
            if (!cur.isEmpty()) {
                // Digits too many for an int convert to 0, which QDate rejects as day, month or
                // year.
                parts << cur.toInt();
                widths << int(cur.size());
            }
            cur.clear();
            if (i < t.size() && t[i].isLetter())
                return {};
        }
    }
    if (parts.size() != 3 || order.size() != 3)
        return {};
    int day = 0, month = 0, year = 0;
    for (int i = 0; i < 3; ++i) {
        if (order[i] == QLatin1Char('d'))
            day = parts[i];
        else if (order[i] == QLatin1Char('m'))
            month = parts[i];
        else {
            year = parts[i];
            // The typed width decides, not the value: "24" means 2024, but "0024" stays year 24.
            if (widths[i] <= 2)
                year += 2000;
        }
    }
    const QDate d(year, month, day);
    if (!d.isValid())
        return {};
    return naiveDateTime(d);
}

}  // namespace engine
