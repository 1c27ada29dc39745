#pragma once
// Oracle's NUMBER on SQLite: a decimal of up to 38 significant digits, rounded half away from
// zero. SQLite holds a number as an integer, a double or a text; a value goes back to SQLite as
// an integer when it is whole and fits, as the double nearest to it when it has at most 15
// significant digits (every such decimal has its own nearest double, so comparing two of them
// as doubles orders them as decimals), and as its decimal text only beyond that.

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine::sqlite {

__extension__ typedef unsigned __int128 DecimalCoefficient;

class Decimal {
public:
    static constexpr int kDigits = 38;
    // Oracle's range: past 10^126 is an overflow, below 10^-130 is zero.
    static constexpr int kMaxTop = 126;
    static constexpr int kMinExponent = -130;

    enum class Status : std::uint8_t { Ok, Overflow, DivisionByZero };

    Decimal() = default;
    static Decimal fromInt(std::int64_t v);
    // The decimal of at most 15 significant digits whose nearest double is v; nullopt for
    // infinities and NaN.
    static std::optional<Decimal> fromDouble(double v);
    // "-12.50", "1e-3", " 7 "; nullopt when the text is no number.
    static std::optional<Decimal> parse(std::string_view text);
    // sign * coef * 10^exp, rounded to 38 digits; Overflow past Oracle's range.
    static Decimal make(bool negative, DecimalCoefficient coef, int exp, Status &st);

    bool isZero() const { return m_coef == 0; }
    bool negative() const { return m_neg; }
    int exponent() const { return m_exp; }
    DecimalCoefficient coefficient() const { return m_coef; }
    int digits() const;

    // Plain decimal text without exponent and without trailing zeros after the point.
    std::string text() const;
    int compare(const Decimal &other) const;
    Decimal negated() const;

    static Decimal add(const Decimal &a, const Decimal &b, Status &st);
    static Decimal sub(const Decimal &a, const Decimal &b, Status &st);
    static Decimal mul(const Decimal &a, const Decimal &b, Status &st);
    static Decimal div(const Decimal &a, const Decimal &b, Status &st);
    // ROUND (half away from zero) and TRUNC at `places` decimals, negative places to the left.
    Decimal rounded(int places, bool halfUp) const;

    // The value as the engine hands it to SQLite (see above).
    void result(sqlite3_context *ctx) const;
    // nullopt for NULL and the empty text; ok=false for a text that is no number.
    static std::optional<Decimal> fromValue(sqlite3_value *v, bool &ok);

private:
    friend struct DecimalWork;
    DecimalCoefficient m_coef = 0;  // below 10^38
    int m_exp = 0;
    bool m_neg = false;
};

}  // namespace engine::sqlite
