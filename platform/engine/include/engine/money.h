#pragma once
// Money: a whole number of cents. Amounts are added, compared, shown and typed as cents, so no
// binary fraction ever moves a total; a dataset carries the amount as the double nearest to
// it, which for every amount of at most 15 significant digits (a NUMERIC(15,2) column) reads
// back, and binds, as exactly the same decimal.

#include "engine/export.h"
#include "engine/formatsettings.h"

#include <QString>
#include <QVariant>

#include <compare>
#include <cstdint>
#include <optional>

namespace engine {

// How every amount of money is shown: the one definition of the display format.
inline constexpr char kMoneyFormat[] = "##,###,##0.00";
ENGINE_EXPORT QString moneyFormat();

class ENGINE_EXPORT Money {
public:
    constexpr Money() = default;
    static constexpr Money fromCents(std::int64_t cents) { return Money(cents); }
    // Nearest cent, halves away from zero; nullopt when not finite or past 15 digits.
    static std::optional<Money> fromDouble(double value);
    // Exact decimal text with '.' as its point ("-1500.75", "12", "0.125" rounds to 0.13).
    static std::optional<Money> fromDecimalText(QStringView text);
    // A dataset's or a parameter's value: numbers, decimal texts; nullopt when null or not one.
    static std::optional<Money> fromVariant(const QVariant &value);

    constexpr std::int64_t cents() const { return m_cents; }
    // The carrier a dataset stores (see above).
    double toDouble() const { return double(m_cents) / 100.0; }
    // "-1500.75": for binding as NUMERIC, JSON and logs.
    QString toDecimalText() const;
    // With a "##,###,##0.00"-style mask and the given separators.
    QString format(const QString &mask = moneyFormat(),
                   const FormatSettings &fs = formatSettings()) const;

    // Past the 15 digits the carrier holds exactly: ORA-01426.
    Money operator+(Money other) const;
    Money operator-(Money other) const;
    Money operator-() const;
    Money &operator+=(Money other) { return *this = *this + other; }
    Money &operator-=(Money other) { return *this = *this - other; }
    constexpr auto operator<=>(const Money &) const = default;

    // The largest amount the carrier holds exactly: 9.999.999.999.999,99.
    static constexpr std::int64_t kMaxCents = 999'999'999'999'999;

private:
    constexpr explicit Money(std::int64_t cents) : m_cents(cents) {}
    std::int64_t m_cents = 0;
};

// The separators of typed amounts: the plant's in Portuguese and Spanish ("1.500,75"), the
// English ones in English ("1,500.75").
struct NumberConventions {
    QChar decimal;
    QChar group;
};
ENGINE_EXPORT NumberConventions numberConventions(int language,
                                                  const FormatSettings &fs = formatSettings());

enum class MoneyTextError { None, Empty, Malformed, Grouping, TooManyDecimals, OutOfRange };

struct MoneyText {
    std::optional<Money> value;
    MoneyTextError error = MoneyTextError::None;
};

// A typed amount, read as meant or refused, never guessed: groups of exactly three digits
// between group separators, at most one decimal separator and at most two decimals (a third
// decimal is what "1,500" typed with the other convention's group looks like), an optional
// leading sign, blanks only around it all, at most `integerDigits` digits before the point.
ENGINE_EXPORT MoneyText parseMoney(const QString &typed, NumberConventions conventions,
                                   int integerDigits = 13);

}  // namespace engine
