/*
 * Keeps amounts as a whole number of cents and converts them from doubles, database variants and
 * text, and back to plain or masked text. Input that cannot be taken comes back as nullopt or an
 * error code, while + and - throw when the result leaves plus or minus kMaxCents. There are two
 * readers of text: fromDecimalText takes a plain form with a point and rounds further decimals,
 * parseMoney takes the user's separators and refuses them. Where rounding happens, halves go away
 * from zero.
 */
#include "engine/money.h"

#include "engine/databaseerror.h"
#include "numbermask.h"

#include <cmath>
#include <cstdlib>

namespace engine {

namespace {

// Shared by the two binary operators, so a result out of range surfaces as a DatabaseError with
// Oracle's own message.
[[noreturn]] void overflow() { throw DatabaseError(std::string("ORA-01426: numeric overflow")); }

// Both bounds are inclusive and mirror each other, which is what lets unary minus go without a
// check.
bool inRange(std::int64_t cents) { return cents >= -Money::kMaxCents && cents <= Money::kMaxCents; }

bool isBlank(QChar c) { return c.isSpace() || c == QChar(0x00A0) || c == QChar(0x202F); }

}  // namespace

QString moneyFormat() { return QString::fromLatin1(kMoneyFormat); }

// NaN has to be refused first, because it would pass the range comparison below. That comparison
// comes before the cast, as converting a double too large for int64 is undefined.
std::optional<Money> Money::fromDouble(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // 0.125 scales to 12.5 and gives 13 cents, -0.125 gives -13. The binary product is what gets
    // rounded: 1.005 scales to just under 100.5 and gives 100 cents, while the text "1.005" gives
    // 101 in fromDecimalText.
    const double scaled = std::round(value * 100.0);  // halves away from zero
    if (std::fabs(scaled) > double(kMaxCents))
        return std::nullopt;
    return Money(std::int64_t(scaled));
}

// Collects the digits into one integer and applies the sign last, so no double is involved. For
// "-1.005" units goes 1, 10, 100, the third decimal sets roundUp, and the result is -101 cents.
// Group separators, exponents and text without a digit give nullopt.
std::optional<Money> Money::fromDecimalText(QStringView text)
{
    text = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        negative = text[i++] == QLatin1Char('-');
    std::int64_t units = 0;
    // fraction is -1 until the point is met and then counts the decimals seen.
    int digits = 0, fraction = -1;
    bool roundUp = false, any = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        // A second point fails this test and is refused by the digit check below.
        if (c == QLatin1Char('.') && fraction < 0) {
            fraction = 0;
            continue;
        }
        // isDigit also accepts the digits of other scripts, for which subtracting '0' would not
        // give the value.
        if (!c.isDigit() || c.unicode() > '9')
            return std::nullopt;
        any = true;
        const int d = c.unicode() - '0';
        // The third decimal alone decides the rounding. Later ones are still checked to be digits
        // but change nothing, so 0.9949 stays 99 cents.
        if (fraction >= 2) {
            if (fraction == 2)
                roundUp = d >= 5;
            ++fraction;
            continue;
        }
        if (fraction >= 0)
            ++fraction;
        // Zeros in front of the whole part are not counted in digits. Zeros after the point are,
        // since 0.05 needs them in place.
        if (units == 0 && d == 0 && fraction < 0)
            continue;
        if (++digits > 17)
            return std::nullopt;
        units = units * 10 + d;
    }
    if (!any)
        return std::nullopt;
    // Brings the number to cents: "12" becomes 1200, "12.5" becomes 1250.
    for (int f = std::max(fraction, 0); f < 2; ++f)
        units *= 10;
    // roundUp needs a third decimal, so units is already in cents here, and the carry runs
    // through: 9.999 gives 999 + 1 = 1000.
    if (roundUp)
        ++units;
    if (units > kMaxCents)
        return std::nullopt;
    return Money(negative ? -units : units);
}

// Integers are scaled directly and strings go through the decimal reader, so neither picks up
// binary rounding. Other types go through double, and one that does not convert gives nullopt.
std::optional<Money> Money::fromVariant(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
        bool ok = false;
        const qlonglong n = value.toLongLong(&ok);
        // Compared in whole units before the multiplication, so n * 100 stays within kMaxCents.
        if (!ok || n > kMaxCents / 100 || n < -kMaxCents / 100)
            return std::nullopt;
        return Money(n * 100);
    }
    case QMetaType::QString:
        return fromDecimalText(value.toString());
    default: {
        bool ok = false;
        const double d = value.toDouble(&ok);
        return ok ? fromDouble(d) : std::nullopt;
    }
    }
}

// Writes the shortest form, with a point whatever the locale: 1250 gives "12.5", 1200 gives "12",
// -5 gives "-0.05". fromDecimalText reads this form back.
QString Money::toDecimalText() const
{
    const std::uint64_t a = m_cents < 0 ? std::uint64_t(-m_cents) : std::uint64_t(m_cents);
    QString out = QString::number(a / 100);
    const unsigned frac = unsigned(a % 100);
    if (frac != 0)
        out += QLatin1Char('.') + QString::number(frac).rightJustified(2, QLatin1Char('0'));
    // Without the test for 0 an amount of 10.00 would lose a digit of its whole part and print as
    // "1".
    if (frac % 10 == 0 && frac != 0)
        out.chop(1);
    return m_cents < 0 ? QLatin1Char('-') + out : out;
}

// Rounds the magnitude to the decimals of the mask and hands render the digits and the sign
// separately. The sign is that of the stored amount, also when the digits round to 0.
QString Money::format(const QString &mask, const FormatSettings &fs) const
{
    const NumberMask m = NumberMask::of(mask, m_cents < 0);
    std::uint64_t a = m_cents < 0 ? std::uint64_t(-m_cents) : std::uint64_t(m_cents);
    QString fp;
    if (m.maxFrac >= 2) {
        fp = QString::number(a % 100).rightJustified(2, QLatin1Char('0'));
        // Cents hold two decimals, so a longer mask is filled with zeros: 12.34 with three
        // decimals gives "340".
        fp += QString(m.maxFrac - 2, QLatin1Char('0'));
    } else if (m.maxFrac == 1) {
        // Rounding the whole amount, not just its cents, lets the carry reach the units: 1995
        // becomes 2000 and prints as 20 and "0".
        a = (a + 5) / 10 * 10;  // halves away from zero
        fp = QString::number((a % 100) / 10);
    } else {
        // 1250 becomes 1300, so the units are 13 and the fraction stays empty.
        a = (a + 50) / 100 * 100;
    }
    return m.render(m_cents < 0, QString::number(a / 100), fp, fs);
}

Money Money::operator+(Money other) const
{
    std::int64_t r = 0;
    // The builtin reports a sum that does not fit 64 bits; only a sum that fits goes on to the
    // narrower range check.
    if (__builtin_add_overflow(m_cents, other.m_cents, &r) || !inRange(r))
        overflow();
    return Money(r);
}

Money Money::operator-(Money other) const
{
    std::int64_t r = 0;
    if (__builtin_sub_overflow(m_cents, other.m_cents, &r) || !inRange(r))
        overflow();
    return Money(r);
}

Money Money::operator-() const { return Money(-m_cents); }

// Language 3 has a fixed point and comma whatever the settings say; other languages take both
// characters from fs. parseMoney expects its conventions in this form.
NumberConventions numberConventions(int language, const FormatSettings &fs)
{
    if (language == 3)
        return {QLatin1Char('.'), QLatin1Char(',')};
    return {fs.decimalSeparator, fs.thousandSeparator};
}

// Checks the typed text step by step and reports the first thing wrong, with no value beside the
// error. With a comma as decimal and a point as group, "1.234,5" becomes 123450 cents. Nothing is
// rounded here.
MoneyText parseMoney(const QString &typed, NumberConventions conventions, int integerDigits)
{
    QStringView t(typed);
    while (!t.isEmpty() && isBlank(t.front()))
        t = t.mid(1);
    while (!t.isEmpty() && isBlank(t.back()))
        t.chop(1);
    if (t.isEmpty())
        return {std::nullopt, MoneyTextError::Empty};
    bool negative = false;
    // U+2212 is the typographic minus sign, which pasted text may hold instead of the hyphen.
    if (t.front() == QLatin1Char('-') || t.front() == QChar(0x2212) ||
        t.front() == QLatin1Char('+')) {
        negative = t.front() != QLatin1Char('+');
        t = t.mid(1);
    }
    if (t.isEmpty())
        return {std::nullopt, MoneyTextError::Malformed};
    // The later steps rely on this: once it passes, what is neither separator is an ASCII digit,
    // so subtracting '0' gives its value.
    for (QChar c : t)
        if (!(c.isDigit() && c.unicode() <= '9') && c != conventions.decimal &&
            c != conventions.group)
            return {std::nullopt, MoneyTextError::Malformed};

    const qsizetype point = t.indexOf(conventions.decimal);
    if (point >= 0 && t.indexOf(conventions.decimal, point + 1) >= 0)
        return {std::nullopt, MoneyTextError::Malformed};
    const QStringView whole = point >= 0 ? t.left(point) : t;
    const QStringView fraction = point >= 0 ? t.mid(point + 1) : QStringView();
    // Tested before the length, so "1,234.567" typed where the comma is the decimal reports its
    // grouping and not too many decimals.
    if (fraction.contains(conventions.group))
        return {std::nullopt, MoneyTextError::Grouping};
    if (fraction.size() > 2)
        return {std::nullopt, MoneyTextError::TooManyDecimals};
    // Refuses a lone decimal character, while ",5" and "5," both pass.
    if (whole.isEmpty() && fraction.isEmpty())
        return {std::nullopt, MoneyTextError::Malformed};

    QString digits;
    if (whole.contains(conventions.group)) {
        const auto groups = whole.split(conventions.group);
        for (qsizetype g = 0; g < groups.size(); ++g) {
            const qsizetype n = groups[g].size();
            // The first group has one to three digits and no leading zero, the others exactly
            // three. So "0.123" is refused where the point groups, and not read as 123. The length
            // is tested before front(), which needs a character.
            if (g == 0 ? (n < 1 || n > 3 || groups[0].front() == QLatin1Char('0')) : n != 3)
                return {std::nullopt, MoneyTextError::Grouping};
            digits += groups[g];
        }
    } else {
        digits = whole.toString();
    }
    // Leading zeros dropped in one step: a pasted run of them stays linear.
    qsizetype zeros = 0;
    // Keeps the last digit, so "000" ends as "0"; an empty whole part, as in ",5", stays empty.
    while (zeros + 1 < digits.size() && digits[zeros] == QLatin1Char('0'))
        ++zeros;
    digits.remove(0, zeros);
    // Counted after the zeros are gone. Thirteen digits of units stay below 10^15 in cents, well
    // inside 64 bits, and integerDigits can only narrow that.
    if (digits.size() > integerDigits || digits.size() > 13)
        return {std::nullopt, MoneyTextError::OutOfRange};

    std::int64_t cents = 0;
    for (QChar c : digits)
        cents = cents * 10 + (c.unicode() - '0');
    cents *= 100;
    // A single decimal means tenths: "7,5" gives 700 + 50, "7,05" gives 700 + 0 + 5.
    if (!fraction.isEmpty())
        cents += (fraction[0].unicode() - '0') * 10 +
                 (fraction.size() > 1 ? fraction[1].unicode() - '0' : 0);
    return {Money::fromCents(negative ? -cents : cents), MoneyTextError::None};
}

}  // namespace engine
