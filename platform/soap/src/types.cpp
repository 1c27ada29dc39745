/*
 * Parses and formats decimal numbers and date-times in their XML text form. Each parse() returns
 * an empty optional for malformed input, and fromString() turns that into an exception. Decimal
 * holds a normalised string, so no digits are lost to rounding, while DateTime holds separate
 * fields plus the fraction length and zone kind, from which toString() rebuilds the text.
 */
#include "soap/types.h"

#include <cstdio>

namespace soap {
namespace {

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Reads exactly count digits. It only clears ok and never sets it, so several calls can share one
// flag that is tested at the end.
int digits(QStringView s, qsizetype pos, int count, bool &ok)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        if (pos + i >= s.size() || !isDigit(s[pos + i])) {
            ok = false;
            return 0;
        }
        value = value * 10 + (s[pos + i].unicode() - u'0');
    }
    return value;
}

// month must be 1 to 12, as it indexes the table. The century rule gives February 28 days in 1900
// and 29 in 2000.
int daysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0))
        return 29;
    return days[month - 1];
}

}  // namespace

// Accepts an optional sign and digits with at most one point, but no exponent, and reduces equal
// values to one spelling: "+007.50" becomes 7.5, ".5" becomes 0.5 and "-0.00" becomes 0. A lone
// point is rejected.
std::optional<Decimal> Decimal::parse(QStringView text)
{
    text = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    const qsizetype intStart = i;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    QStringView intPart = text.mid(intStart, i - intStart);
    QStringView fracPart;
    if (i < text.size() && text[i] == u'.') {
        const qsizetype fracStart = ++i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        fracPart = text.mid(fracStart, i - fracStart);
    }
    if (i != text.size() || (intPart.isEmpty() && fracPart.isEmpty()))
        return std::nullopt;
    while (intPart.size() > 1 && intPart[0] == u'0')
        intPart = intPart.mid(1);
    while (!fracPart.isEmpty() && fracPart.back() == u'0')
        fracPart.chop(1);
    QString out;
    out.reserve(intPart.size() + fracPart.size() + 2);
    if (intPart.isEmpty())
        out += u'0';
    else
        out += intPart;
    if (!fracPart.isEmpty()) {
        out += u'.';
        out += fracPart;
    }
    if (negative && out != u"0")
        out.prepend(u'-');
    Decimal d;
    d.m_text = out;
    return d;
}

Decimal Decimal::fromString(QStringView text)
{
    if (auto d = parse(text))
        return *d;
    throw Error(QStringLiteral("\"%1\" is not a decimal number").arg(text.left(64)));
}

Decimal Decimal::fromInt(qint64 value)
{
    Decimal d;
    d.m_text = QString::number(value);
    return d;
}

std::optional<DateTime> DateTime::parse(QStringView s)
{
    s = s.trimmed();
    bool ok = true;
    DateTime d;
    // YYYY-MM-DDThh:mm:ss
    if (s.size() < 19 || s[4] != u'-' || s[7] != u'-' || s[10] != u'T' || s[13] != u':' ||
        s[16] != u':')
        return std::nullopt;
    d.year = digits(s, 0, 4, ok);
    d.month = digits(s, 5, 2, ok);
    d.day = digits(s, 8, 2, ok);
    d.hour = digits(s, 11, 2, ok);
    d.minute = digits(s, 14, 2, ok);
    d.second = digits(s, 17, 2, ok);
    // The order matters: month is checked before daysInMonth() uses it as an index. Hour 24 and
    // second 60 are rejected.
    if (!ok || d.year < 1 || d.month < 1 || d.month > 12 || d.day < 1 ||
        d.day > daysInMonth(d.year, d.month) || d.hour > 23 || d.minute > 59 || d.second > 59)
        return std::nullopt;
    qsizetype i = 19;
    if (i < s.size() && s[i] == u'.') {
        ++i;
        int n = 0;
        int value = 0;
        while (i < s.size() && isDigit(s[i])) {
            if (n == 9)
                return std::nullopt;
            value = value * 10 + (s[i].unicode() - u'0');
            ++n;
            ++i;
        }
        if (n == 0)
            return std::nullopt;
        // Scales the fraction to nanoseconds: .25 gives value 25 and n 2, and seven more factors
        // of ten make 250000000. The limit of nine digits keeps value within int.
        for (int k = n; k < 9; ++k)
            value *= 10;
        d.nanosecond = value;
        d.fractionDigits = n;
    }
    if (i < s.size()) {
        if (s[i] == u'Z' && i + 1 == s.size()) {
            d.zone = Zone::Utc;
        } else if ((s[i] == u'+' || s[i] == u'-') && i + 6 == s.size() && s[i + 3] == u':') {
            // The branch condition demands exactly six characters, so these positions exist. For
            // example, -05:30 gives -330 minutes.
            const int hours = digits(s, i + 1, 2, ok);
            const int minutes = digits(s, i + 4, 2, ok);
            if (!ok || hours > 14 || minutes > 59)
                return std::nullopt;
            d.zone = Zone::Offset;
            d.offsetMinutes = (hours * 60 + minutes) * (s[i] == u'-' ? -1 : 1);
        } else {
            return std::nullopt;
        }
    }
    return d;
}

DateTime DateTime::fromString(QStringView text)
{
    if (auto d = parse(text))
        return *d;
    throw Error(
        QStringLiteral("\"%1\" is not a date and time (YYYY-MM-DDThh:mm:ss)").arg(text.left(64)));
}

DateTime DateTime::of(int year, int month, int day, int hour, int minute, int second)
{
    DateTime d;
    d.year = year;
    d.month = month;
    d.day = day;
    d.hour = hour;
    d.minute = minute;
    d.second = second;
    // Formatting and parsing again applies the rules of parse(): 30 February throws, and so does
    // year 12345, whose fifth digit stands where a dash is expected.
    if (!parse(d.toString()))
        throw Error(QStringLiteral("%1 is not a valid date and time").arg(d.toString()));
    return d;
}

QString DateTime::toString() const
{
    char buf[48];
    int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour,
                          minute, second);
    if (fractionDigits > 0) {
        char frac[16];
        // Padding to nine digits before the cut keeps leading zeros: 5000000 with three fraction
        // digits gives 005000000, then 005.
        std::snprintf(frac, sizeof frac, "%09d", nanosecond);
        frac[fractionDigits] = '\0';
        n += std::snprintf(buf + n, sizeof buf - size_t(n), ".%s", frac);
    }
    if (zone == Zone::Utc) {
        n += std::snprintf(buf + n, sizeof buf - size_t(n), "Z");
    } else if (zone == Zone::Offset) {
        // Splitting the magnitude keeps the sign out of both parts: -330 gives -05:30, and -30
        // gives -00:30.
        const int m = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
        n += std::snprintf(buf + n, sizeof buf - size_t(n), "%c%02d:%02d",
                           offsetMinutes < 0 ? '-' : '+', m / 60, m % 60);
    }
    return QString::fromLatin1(buf, n);
}

}  // namespace soap
