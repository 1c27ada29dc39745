/*
 * Does decimal arithmetic on a sign, a coefficient of up to 38 digits and a power of ten. Values
 * come in from SQLite integers, doubles and text through fromValue; add, sub, mul and div work
 * exactly or with spare digits, in the 320-bit Wide where 128 bits are too few, and
 * DecimalWork::normalize cuts the outcome to 38 digits and checks its range. result then hands
 * SQLite an integer, a double or text, in that order of preference. A status is written only on
 * failure, so the caller must set it to Ok beforehand.
 */
#include "decimal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace engine::sqlite {

using U128 = DecimalCoefficient;

namespace {

// 10^38 is the last power that fits in 128 bits, hence 39 entries counting 10^0.
constexpr std::array<U128, 39> makePowers()
{
    std::array<U128, 39> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i)
        p[i] = p[i - 1] * 10;
    return p;
}
constexpr std::array<U128, 39> kPow10 = makePowers();

// A double holds powers of ten exactly up to 10^22; the table stops there because the conversions
// below depend on exact factors.
constexpr double kPow10d[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Returns 1 for zero. The bound of 39 stops the search before it would need 10^39.
int digits128(U128 c)
{
    int n = 1;
    while (n < 39 && c >= kPow10[std::size_t(n)])
        ++n;
    return n;
}

// An unsigned integer of 320 bits, little-endian limbs: room for a product of two coefficients
// and for two operands aligned on one exponent.
struct Wide {
    std::uint64_t w[5] = {};

    static Wide of(U128 v)
    {
        Wide x;
        x.w[0] = std::uint64_t(v);
        x.w[1] = std::uint64_t(v >> 64);
        return x;
    }
    bool isZero() const
    {
        return std::all_of(std::begin(w), std::end(w), [](std::uint64_t l) { return l == 0; });
    }
    bool fits128() const { return w[2] == 0 && w[3] == 0 && w[4] == 0; }
    U128 low() const { return (U128(w[1]) << 64) | w[0]; }
    // Carries run up through the limbs; one out of the top limb would be lost, so callers have to
    // keep the value below 2^320.
    void mulSmall(std::uint64_t m)
    {
        U128 carry = 0;
        for (std::uint64_t &l : w) {
            const U128 p = U128(l) * m + carry;
            l = std::uint64_t(p);
            carry = p >> 64;
        }
    }
    void addSmall(std::uint64_t a)
    {
        for (std::uint64_t &l : w) {
            const std::uint64_t before = l;
            l += a;
            if (l >= before)
                return;
            a = 1;
        }
    }
    // Returns the remainder.
    std::uint64_t divSmall(std::uint64_t d)
    {
        U128 rem = 0;
        for (int i = 4; i >= 0; --i) {
            const U128 cur = (rem << 64) | w[i];
            w[i] = std::uint64_t(cur / d);
            rem = cur % d;
        }
        return std::uint64_t(rem);
    }
    void mulPow10(int k)
    {
        // 10^19 is the largest power of ten in 64 bits, so larger shifts go in steps: 45 runs as
        // 19, 19 and 7.
        for (; k > 0; k -= 19)
            mulSmall(std::uint64_t(kPow10[std::size_t(std::min(k, 19))]));
    }
    // Divides by 10^k; true when anything nonzero was dropped.
    bool divPow10(int k)
    {
        bool dropped = false;
        for (; k > 0; k -= 19)
            dropped |= divSmall(std::uint64_t(kPow10[std::size_t(std::min(k, 19))])) != 0;
        return dropped;
    }
    int digits() const
    {
        Wide c = *this;
        int n = 0;
        while (!c.fits128() || c.low() >= kPow10[38]) {
            c.divSmall(std::uint64_t(kPow10[19]));
            n += 19;
        }
        return n + digits128(c.low());
    }
    int compare(const Wide &o) const
    {
        for (int i = 4; i >= 0; --i)
            if (w[i] != o.w[i])
                return w[i] < o.w[i] ? -1 : 1;
        return 0;
    }
    void add(const Wide &o)
    {
        unsigned carry = 0;
        for (int i = 0; i < 5; ++i) {
            const U128 s = U128(w[i]) + o.w[i] + carry;
            w[i] = std::uint64_t(s);
            carry = unsigned(s >> 64);
        }
    }
    void sub(const Wide &o)  // *this >= o
    {
        unsigned borrow = 0;
        for (int i = 0; i < 5; ++i) {
            const U128 s = U128(w[i]) - o.w[i] - borrow;
            w[i] = std::uint64_t(s);
            borrow = (s >> 64) != 0 ? 1 : 0;
        }
    }
};

Wide product(U128 a, U128 b)
{
    const std::uint64_t x[2] = {std::uint64_t(a), std::uint64_t(a >> 64)};
    const std::uint64_t y[2] = {std::uint64_t(b), std::uint64_t(b >> 64)};
    Wide r;
    for (int i = 0; i < 2; ++i) {
        U128 carry = 0;
        for (int j = 0; j < 2; ++j) {
            // The largest case, (2^64 - 1)^2 + 2 * (2^64 - 1), is 2^128 - 1, so the sum cannot
            // overflow.
            const U128 p = U128(x[i]) * y[j] + r.w[i + j] + carry;
            r.w[i + j] = std::uint64_t(p);
            carry = p >> 64;
        }
        r.w[i + 2] = std::uint64_t(carry);
    }
    return r;
}

std::string digitText(U128 c)
{
    char buf[48];
    int n = 0;
    do {
        buf[n++] = char('0' + int(c % 10));
        c /= 10;
    } while (c != 0);
    std::string s(std::size_t(n), '0');
    for (int i = 0; i < n; ++i)
        s[std::size_t(i)] = buf[n - 1 - i];
    return s;
}

}  // namespace

struct DecimalWork {
    // sign * c * 10^exp rounded half away from zero to 38 digits.
    static Decimal normalize(bool neg, Wide c, long exp, Decimal::Status &st)
    {
        Decimal d;
        if (c.isZero())
            return d;
        const int n = c.digits();
        if (n > Decimal::kDigits) {
            const int k = n - Decimal::kDigits;
            // Stops one digit early so that the next division yields the first dropped digit,
            // which alone decides rounding half away from zero. With 40 digits k is 2: the 40th
            // goes here and the 39th becomes r.
            c.divPow10(k - 1);
            const std::uint64_t r = c.divSmall(10);
            if (r >= 5)
                c.addSmall(1);
            exp += k;
        }
        U128 coef = c.low();
        // Rounding up 38 nines gives 10^38, one digit too many; 10^37 with the exponent raised is
        // the same value.
        if (coef == kPow10[38]) {
            coef = kPow10[37];
            ++exp;
        }
        // top is the number of digits before the decimal point, 3 for 123 and 0 for 0.5. Too large
        // is an overflow; too small becomes zero without touching the status.
        const long top = exp + digits128(coef);
        if (top > Decimal::kMaxTop) {
            st = Decimal::Status::Overflow;
            return d;
        }
        if (top <= Decimal::kMinExponent)
            return d;
        d.m_coef = coef;
        d.m_exp = int(exp);
        d.m_neg = neg;
        return d;
    }

    // Adds a to b with bneg standing in for b's own sign, which lets add and sub share the code.
    static Decimal addMagnitudes(const Decimal &a, bool bneg, const Decimal &b, Decimal::Status &st)
    {
        if (b.isZero())
            return a;
        if (a.isZero()) {
            Decimal r = b;
            r.m_neg = bneg;
            return r;
        }
        // With equal exponents and both coefficients below 10^37 the sum stays within 38 digits,
        // so no alignment or rounding is needed.
        if (a.m_exp == b.m_exp && a.m_coef < kPow10[37] && b.m_coef < kPow10[37]) {
            Decimal r;
            r.m_exp = a.m_exp;
            if (a.m_neg == bneg) {
                r.m_coef = a.m_coef + b.m_coef;
                r.m_neg = a.m_neg;
            } else if (a.m_coef >= b.m_coef) {
                r.m_coef = a.m_coef - b.m_coef;
                r.m_neg = a.m_neg && r.m_coef != 0;
            } else {
                r.m_coef = b.m_coef - a.m_coef;
                r.m_neg = bneg;
            }
            return r;
        }
        const long ta = long(a.m_exp) + a.digits(), tb = long(b.m_exp) + b.digits();
        // b is then below 10^(ta - 40), less than half a unit in the 38th digit even when the
        // subtraction costs a its leading digit, so rounding would return a.
        if (tb <= ta - 40)
            return a;
        if (ta <= tb - 40) {
            Decimal r = b;
            r.m_neg = bneg;
            return r;
        }
        // Digits far below the result's 38 only matter through whether any is nonzero: such a
        // tail becomes one digit 1 below two guard digits, which rounds the same.
        const long lowest = std::max(ta, tb) - 44;
        const auto operand = [&](const Decimal &x, long &e) {
            Wide c = Wide::of(x.m_coef);
            e = x.m_exp;
            if (e < lowest) {
                // For a coefficient of 12345 three places too low, 12 is kept and the lost 345
                // becomes a 1: 121 at exponent lowest - 1.
                const bool dropped = c.divPow10(int(lowest - e));
                c.mulSmall(10);
                if (dropped)
                    c.addSmall(1);
                e = lowest - 1;
            }
            return c;
        };
        long ea = 0, eb = 0;
        Wide ca = operand(a, ea), cb = operand(b, eb);
        // At least one of the two shifts is zero. Neither exponent is below lowest - 1, so the
        // aligned operands have at most 45 digits and fit in Wide.
        const long e = std::min(ea, eb);
        ca.mulPow10(int(ea - e));
        cb.mulPow10(int(eb - e));
        if (a.m_neg == bneg) {
            ca.add(cb);
            return normalize(a.m_neg, ca, e, st);
        }
        const int c = ca.compare(cb);
        if (c == 0)
            return Decimal();
        if (c > 0) {
            ca.sub(cb);
            return normalize(a.m_neg, ca, e, st);
        }
        cb.sub(ca);
        return normalize(bneg, cb, e, st);
    }
};

Decimal Decimal::make(bool negative, DecimalCoefficient coef, int exp, Status &st)
{
    return DecimalWork::normalize(negative, Wide::of(coef), exp, st);
}

Decimal Decimal::fromInt(std::int64_t v)
{
    Decimal d;
    d.m_neg = v < 0;
    // Negating in unsigned arithmetic also covers INT64_MIN, whose magnitude does not fit in
    // int64_t.
    d.m_coef = U128(v < 0 ? std::uint64_t(0) - std::uint64_t(v) : std::uint64_t(v));
    return d;
}

std::optional<Decimal> Decimal::fromDouble(double v)
{
    if (!std::isfinite(v))
        return std::nullopt;
    Decimal d;
    if (v == 0)
        return d;
    const double a = std::fabs(v);
    d.m_neg = v < 0;
    if (a < 9007199254740992.0 && a == std::trunc(a)) {
        d.m_coef = U128(std::uint64_t(a));
        return d;
    }
    if (a < 1e15) {
        // Looks for the fewest decimal places that divide back to the same double: 0.1 matches at
        // s = 1 with r = 1. Both r and the power are exact, so the division is correctly rounded.
        // From 1e15 on, r would pass 15 digits.
        for (int s = 1; s <= 22; ++s) {
            const double scaled = a * kPow10d[s];
            if (scaled >= 1e15)
                break;
            const double r = std::nearbyint(scaled);
            if (r / kPow10d[s] == a) {
                d.m_coef = U128(std::uint64_t(r));
                d.m_exp = -s;
                return d;
            }
        }
    }
    // not the nearest double of a decimal of 15 digits: the decimal of its first 15
    char buf[40];
    // 0.1 + 0.2, stored as 0.30000000000000004, finds no match above and comes through here as
    // 0.3.
    std::snprintf(buf, sizeof buf, "%.14e", v);
    return parse(buf);
}

std::optional<Decimal> Decimal::parse(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n'))
        s.remove_suffix(1);
    std::size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        neg = s[i++] == '-';
    U128 coef = 0;
    int kept = 0;
    long exp = 0;
    bool any = false, roundUp = false, dropped = false;
    bool point = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9')
            break;
        any = true;
        const int digit = c - '0';
        // Leading zeros add no digits but still shift the point: 0.05 reaches coef 5 with exp -2.
        if (kept == 0 && digit == 0) {
            if (point)
                --exp;
            continue;
        }
        if (kept < kDigits) {
            coef = coef * 10 + U128(digit);
            ++kept;
            if (point)
                --exp;
        } else {
            // The first digit beyond the 38 kept decides the rounding; each dropped digit before
            // the point raises exp.
            if (!dropped)
                roundUp = digit >= 5;
            dropped = true;
            if (!point)
                ++exp;
        }
    }
    if (!any)
        return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool eneg = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            eneg = s[i++] == '-';
        if (i >= s.size())
            return std::nullopt;
        long e = 0;
        // The cap keeps e from overflowing on a long run of digits.
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
            e = std::min(e * 10 + (s[i] - '0'), 100000L);
        exp += eneg ? -e : e;
    }
    if (i != s.size())
        return std::nullopt;
    if (roundUp)
        ++coef;
    Status st = Status::Ok;
    if (coef == 0)
        return Decimal();
    Decimal d = DecimalWork::normalize(neg, Wide::of(coef), exp, st);
    if (st != Status::Ok)
        return std::nullopt;
    return d;
}

int Decimal::digits() const { return digits128(m_coef); }

std::string Decimal::text() const
{
    if (m_coef == 0)
        return "0";
    std::string ds = digitText(m_coef);
    std::string out = m_neg ? "-" : "";
    if (m_exp >= 0) {
        out += ds;
        out.append(std::size_t(m_exp), '0');
        return out;
    }
    const long point = long(ds.size()) + m_exp;  // digits before the point
    std::string frac;
    // 125 with exponent -2 has point 1 and gives 1.25; 5 with exponent -3 has point -2 and gives
    // 0.005.
    if (point > 0) {
        out += ds.substr(0, std::size_t(point));
        frac = ds.substr(std::size_t(point));
    } else {
        out += '0';
        frac = std::string(std::size_t(-point), '0') + ds;
    }
    while (!frac.empty() && frac.back() == '0')
        frac.pop_back();
    if (!frac.empty())
        out += "." + frac;
    return out;
}

int Decimal::compare(const Decimal &o) const
{
    const bool za = isZero(), zb = o.isZero();
    if (za || zb) {
        if (za && zb)
            return 0;
        if (za)
            return o.m_neg ? 1 : -1;
        return m_neg ? -1 : 1;
    }
    if (m_neg != o.m_neg)
        return m_neg ? -1 : 1;
    const int da = digits(), db = o.digits();
    const long ta = long(m_exp) + da, tb = long(o.m_exp) + db;
    int mag = 0;
    if (ta != tb) {
        mag = ta < tb ? -1 : 1;
    } else {
        // The tops are equal, so padding both to the same number of digits lines them up: 12
        // against 120 * 10^-1 compares 120 with 120.
        const int n = std::max(da, db);
        const U128 a = m_coef * kPow10[std::size_t(n - da)];
        const U128 b = o.m_coef * kPow10[std::size_t(n - db)];
        mag = a == b ? 0 : (a < b ? -1 : 1);
    }
    return m_neg ? -mag : mag;
}

Decimal Decimal::negated() const
{
    Decimal d = *this;
    d.m_neg = !m_neg && m_coef != 0;
    return d;
}

Decimal Decimal::add(const Decimal &a, const Decimal &b, Status &st)
{
    return DecimalWork::addMagnitudes(a, b.m_neg, b, st);
}

Decimal Decimal::sub(const Decimal &a, const Decimal &b, Status &st)
{
    return DecimalWork::addMagnitudes(a, !b.m_neg && b.m_coef != 0, b, st);
}

Decimal Decimal::mul(const Decimal &a, const Decimal &b, Status &st)
{
    if (a.isZero() || b.isZero())
        return Decimal();
    const bool neg = a.m_neg != b.m_neg;
    U128 p = 0;
    // When the product stays below 10^38, normalize has only the range left to check; otherwise
    // the full 256-bit product is rounded.
    if (!__builtin_mul_overflow(a.m_coef, b.m_coef, &p) && p < kPow10[38])
        return DecimalWork::normalize(neg, Wide::of(p), long(a.m_exp) + b.m_exp, st);
    return DecimalWork::normalize(neg, product(a.m_coef, b.m_coef), long(a.m_exp) + b.m_exp, st);
}

Decimal Decimal::div(const Decimal &a, const Decimal &b, Status &st)
{
    if (b.isZero()) {
        st = Status::DivisionByZero;
        return Decimal();
    }
    if (a.isZero())
        return Decimal();
    const int da = a.digits(), db = b.digits();
    // Appending k zeros to the dividend guarantees at least 41 quotient digits, three more than
    // are kept.
    const int k = std::max(0, 41 + db - da);
    const std::string ad = digitText(a.m_coef);
    const U128 bc = b.m_coef;
    U128 r = 0;
    Wide q;
    for (int i = 0; i < da + k; ++i) {
        const unsigned digit = i < da ? unsigned(ad[std::size_t(i)] - '0') : 0u;
        // (10 r + digit) divided by bc, without ever holding 10 r: r < bc < 10^38
        U128 acc = digit % bc;
        unsigned qd = unsigned(digit / bc);
        // Adds r ten times modulo bc and counts the wraps in qd. For bc 3, r 1 and digit 0 the ten
        // additions wrap three times and leave 1, as 10 / 3 does.
        for (int j = 0; j < 10; ++j) {
            if (acc >= bc - r) {
                acc -= bc - r;
                ++qd;
            } else {
                acc += r;
            }
        }
        r = acc;
        q.mulSmall(10);
        q.addSmall(qd);
    }
    long exp = long(a.m_exp) - b.m_exp - k;
    // A remainder means the true quotient lies above q; an extra digit 1 records that, with exp
    // lowered to match.
    if (r != 0) {
        q.mulSmall(10);
        q.addSmall(1);
        --exp;
    }
    return DecimalWork::normalize(a.m_neg != b.m_neg, q, exp, st);
}

Decimal Decimal::rounded(int places, bool halfUp) const
{
    if (isZero())
        return *this;
    const long k = -long(places) - m_exp;  // digits to drop
    if (k <= 0)
        return *this;
    const int n = digits();
    // The value is then below a tenth of the last kept place, so it becomes zero with or without
    // halfUp.
    if (k > n)
        return Decimal();
    // 12.345 to two places drops k = 1 digit: 12345 gives last 5 and c 1234, and with halfUp 1235
    // at exponent -2, or 12.35. Without halfUp the tail is just cut.
    U128 c = m_coef / kPow10[std::size_t(k - 1)];
    const unsigned last = unsigned(c % 10);
    c /= 10;
    if (halfUp && last >= 5)
        ++c;
    Decimal d;
    if (c == 0)
        return d;
    d.m_coef = c;
    d.m_exp = int(m_exp + k);
    d.m_neg = m_neg;
    return d;
}

void Decimal::result(sqlite3_context *ctx) const
{
    if (m_coef == 0) {
        sqlite3_result_int64(ctx, 0);
        return;
    }
    U128 coef = m_coef;
    int exp = m_exp;
    // Trailing zeros of the fraction go first, so 2.50 is seen as 25 at exponent -1 and 3.00 as an
    // integer. Below 10^19 the work continues in cheaper 64-bit arithmetic.
    while (exp < 0 && coef >= kPow10[19] && coef % 10 == 0) {
        coef /= 10;
        ++exp;
    }
    if (exp < 0 && coef < kPow10[19]) {
        std::uint64_t c = std::uint64_t(coef);
        while (exp < 0 && c % 10 == 0) {
            c /= 10;
            ++exp;
        }
        coef = c;
    }
    const int n = digits128(coef);
    if (exp >= 0 && n + exp <= 19) {
        const U128 v = coef * kPow10[std::size_t(exp)];
        const U128 limit = U128(std::uint64_t(INT64_MAX)) + (m_neg ? 1 : 0);
        if (v <= limit) {
            const std::int64_t i = m_neg ? std::int64_t(std::uint64_t(0) - std::uint64_t(v))
                                         : std::int64_t(std::uint64_t(v));
            sqlite3_result_int64(ctx, i);
            return;
        }
    }
    if (n <= 15) {
        double d = 0;
        if (exp >= 0 && exp <= 22)
            d = double(std::uint64_t(coef)) * kPow10d[exp];
        else if (exp < 0 && exp >= -22)
            d = double(std::uint64_t(coef)) / kPow10d[-exp];
        else
            d = std::strtod(text().c_str(), nullptr);
        // strtod has already read the minus sign from text(), so it is applied only to the two
        // computed cases.
        sqlite3_result_double(ctx, m_neg && exp >= -22 && exp <= 22 ? -d : d);
        return;
    }
    const std::string t = text();
    sqlite3_result_text(ctx, t.c_str(), int(t.size()), SQLITE_TRANSIENT);
}

std::optional<Decimal> Decimal::fromValue(sqlite3_value *v, bool &ok)
{
    // When no value is returned, ok tells the cases apart: true for NULL or empty text, false for
    // input that is no number.
    ok = true;
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return fromInt(sqlite3_value_int64(v));
    case SQLITE_FLOAT: {
        auto d = fromDouble(sqlite3_value_double(v));
        ok = bool(d);
        return d;
    }
    case SQLITE_NULL:
        return std::nullopt;
    default: {
        const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
        const std::string_view s(p ? p : "", std::size_t(sqlite3_value_bytes(v)));
        if (s.empty())
            return std::nullopt;
        auto d = parse(s);
        // Accepts a decimal comma, as in 1,5, only where it is the single comma and no point
        // occurs; 1,234.5 stays invalid.
        if (!d && s.find('.') == std::string_view::npos &&
            std::count(s.begin(), s.end(), ',') == 1) {
            std::string t(s);
            t[t.find(',')] = '.';
            d = parse(t);
        }
        ok = bool(d);
        return d;
    }
    }
}

}  // namespace engine::sqlite
