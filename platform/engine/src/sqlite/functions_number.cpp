// Oracle's number functions. Rounding is decimal, as on Oracle's NUMBER; a result that leaves
// the 64-bit integers becomes a double instead of wrapping round.

#include "decimal.h"
#include "function_support.h"

#include <cctype>
#include <cmath>

namespace engine::sqlite {

namespace fn {

// Both arguments are read before either is judged, so an invalid number is reported even when the
// other argument is NULL. The value is read as a Decimal, not as a double, and rounded in that
// form.
void truncOrRoundNumber(sqlite3_context *ctx, int argc, sqlite3_value **argv, bool round)
{
    // okp starts as true because the call with one argument never sets it.
    bool ok = true, okp = true;
    const auto n = Decimal::fromValue(argv[0], ok);
    const auto p = argc > 1 ? numberArg(argv[1], okp) : std::optional<Num>();
    if (!ok || !okp) {
        error(ctx, invalidNumber);
        return;
    }
    // An empty p means NULL only when a second argument was given; otherwise it was left out and
    // zero places apply.
    if (!n || (argc > 1 && !p)) {
        sqlite3_result_null(ctx);
        return;
    }
    // Clamped before the cast, so a huge place count cannot overflow the int.
    const int places = p ? int(clampedInt(*p, -400, 400)) : 0;
    n->rounded(places, round).result(ctx);
}

}  // namespace fn

namespace {

using namespace fn;

// A text read through a number mask: 9 and 0 digits, D and G (the session's characters), . and ,
// as themselves, $ or L, S, MI, PR and FM. Nothing when it does not fit the mask.
std::optional<Num> maskedNumber(std::string_view text, std::string_view maskText,
                                const Nls &settings)
{
    // upperMask owns the characters that mask views, so it has to live as long as mask is used.
    const std::string upperMask = upperAscii(maskText);
    std::string_view mask = upperMask;
    if (mask.substr(0, 2) == "FM")
        mask.remove_prefix(2);
    // Blanks at both ends are dropped, so a padded number such as '   12' reads like '12'.
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    bool negative = false;
    // Shortens the mask only when the suffix matches, so the tests below can try one sign form
    // after another.
    auto takeSuffix = [&](std::string_view m) {
        if (mask.size() >= m.size() && mask.substr(mask.size() - m.size()) == m) {
            mask.remove_suffix(m.size());
            return true;
        }
        return false;
    };
    // The sign is settled before any digit is read. With PR, '<12>' is -12, and a text without the
    // brackets stays positive.
    if (takeSuffix("PR")) {
        if (text.size() >= 2 && text.front() == '<' && text.back() == '>') {
            negative = true;
            text = text.substr(1, text.size() - 2);
        }
    } else if (takeSuffix("MI") || takeSuffix("S")) {
        // After MI or a trailing S the sign may be left out, and the number is then positive.
        if (!text.empty() && (text.back() == '-' || text.back() == '+')) {
            negative = text.back() == '-';
            text.remove_suffix(1);
        }
    } else if (!mask.empty() && mask.front() == 'S') {
        mask.remove_prefix(1);
        // A leading S, unlike a trailing one, demands a sign in the text.
        if (text.empty() || (text.front() != '-' && text.front() != '+'))
            return std::nullopt;
        negative = text.front() == '-';
        text.remove_prefix(1);
    } else if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    // 9 and 0 count alike here: reading needs only the number of positions on each side of the
    // point.
    int intSlots = 0, decSlots = 0;
    bool afterPoint = false;
    // Zero means that the mask has no such separator, and then the text may not have one either.
    char decimal = 0, group = 0;
    std::string_view currency;
    for (const char c : mask) {
        switch (c) {
        case '9':
        case '0':
            ++(afterPoint ? decSlots : intSlots);
            break;
        case 'D':
        case '.':
            if (afterPoint)
                return std::nullopt;
            afterPoint = true;
            decimal = c == 'D' ? settings.decimal : '.';
            break;
        case 'G':
        case ',':
            group = c == 'G' ? settings.group : ',';
            break;
        case '$':
            currency = "$";
            break;
        case 'L':
            currency = settings.currency;
            break;
        default:
            return std::nullopt;
        }
    }
    // The currency sign is optional. It is looked for after the sign was taken off, so '-$12' fits
    // the mask '$99'.
    if (!currency.empty() && text.substr(0, currency.size()) == currency)
        text.remove_prefix(currency.size());
    // Holds the digits and a plain point for parseNumber. Up to 127 characters are gathered; a
    // text with more is refused, not cut short.
    char digits[128];
    std::size_t used = 0;
    int intDigits = 0, decDigits = 0;
    bool point = false;
    for (const char c : text) {
        if (used + 1 >= sizeof digits)
            return std::nullopt;
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digits[used++] = c;
            ++(point ? decDigits : intDigits);
        } else if (decimal && c == decimal && !point) {
            // Whatever character the mask's decimal stands for, parseNumber gets a '.'. Group
            // separators are skipped before the point, so '1,234' through '9,999' gathers 1234,
            // and refused after it.
            point = true;
            digits[used++] = '.';
        } else if (!(group && c == group && !point)) {
            return std::nullopt;
        }
    }
    // Fewer digits than positions are fine, more are not: '12.5' through '9.9' has two digits for
    // one position. A text without any digit does not fit either.
    if (intDigits + decDigits == 0 || intDigits > intSlots || decDigits > decSlots)
        return std::nullopt;
    auto n = parseNumber(std::string_view(digits, used));
    if (n && negative) {
        // The gathered text has no sign, so n->i is not negative here and its negation cannot
        // overflow.
        if (n->isInt)
            n->i = -n->i;
        else
            n->d = -n->d;
    }
    return n;
}

// A NULL value or NULL mask gives NULL. Text goes through the mask when there is one, else through
// the session's number characters.
void fnToNumber(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (isNull(argv[0]) || (argc > 1 && isNull(argv[1]))) {
        sqlite3_result_null(ctx);
        return;
    }
    const int type = sqlite3_value_type(argv[0]);
    // A value that is a number already is returned as it is, and the mask is not looked at.
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    const Nls &settings = nls(ctx);
    const auto n = argc > 1 ? maskedNumber(textOf(argv[0]), textOf(argv[1]), settings)
                            : nlsNumber(textOf(argv[0]), settings);
    if (!n)
        error(ctx, invalidNumber);
    else
        resultNum(ctx, *n);
}

// Both arguments as numbers; false once the call's result is set (an error or NULL).
bool twoNumbers(sqlite3_context *ctx, sqlite3_value **argv, Num &m, Num &n)
{
    bool ok1, ok2;
    const auto a = numberArg(argv[0], ok1);
    const auto b = numberArg(argv[1], ok2);
    // An invalid number wins over NULL, and m and n are written only when both arguments hold a
    // number.
    if (!ok1 || !ok2) {
        error(ctx, invalidNumber);
        return false;
    }
    if (!a || !b) {
        sqlite3_result_null(ctx);
        return false;
    }
    m = *a;
    n = *b;
    return true;
}

// The result takes the sign of the first argument, with integers and doubles alike: MOD(-7, 3) is
// -1.
void fnMod(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    Num m, n;
    if (!twoNumbers(ctx, argv, m, n))
        return;
    // A zero divisor is no error here: MOD(m, 0) is m. It also keeps zero away from the % below.
    if (n.value() == 0) {
        resultNum(ctx, m);
        return;
    }
    if (m.isInt && n.isInt) {
        // -1 is handled apart because the smallest 64-bit integer % -1 overflows; the remainder is
        // 0 for every integer.
        sqlite3_result_int64(ctx, n.i == -1 ? 0 : m.i % n.i);
        return;
    }
    sqlite3_result_double(ctx, std::fmod(m.value(), n.value()));
}

// Sets the result itself for an invalid number or NULL; otherwise f is called and has to set it.
template <typename F>
void numeric1(sqlite3_context *ctx, sqlite3_value *v, F f)
{
    bool ok;
    const auto n = numberArg(v, ok);
    if (!ok)
        error(ctx, invalidNumber);
    else if (!n)
        sqlite3_result_null(ctx);
    else
        f(*n);
}

void fnSign(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    numeric1(ctx, argv[0], [&](const Num &n) {
        const double d = n.value();
        sqlite3_result_int(ctx, d > 0 ? 1 : d < 0 ? -1 : 0);
    });
}

void fnAbs(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    numeric1(ctx, argv[0], [&](const Num &n) {
        // The smallest 64-bit integer has no positive counterpart in 64 bits, so its absolute
        // value is returned as a double.
        if (n.isInt && n.i != INT64_MIN)
            sqlite3_result_int64(ctx, n.i < 0 ? -n.i : n.i);
        else
            sqlite3_result_double(ctx, std::fabs(n.value()));
    });
}

// A double is first rounded to 12 decimals, so the noise of binary arithmetic does not push it up:
// 3.0000000000000004 gives 3, not 4.
void fnCeil(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    numeric1(ctx, argv[0], [&](const Num &n) {
        if (n.isInt)
            sqlite3_result_int64(ctx, n.i);
        else
            resultIntegral(ctx, std::ceil(decimalAdjust(n.d, 12, true)));
    });
}

// Rounded first as in fnCeil: 2.9999999999999996 gives 3, not 2.
void fnFloor(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    numeric1(ctx, argv[0], [&](const Num &n) {
        if (n.isInt)
            sqlite3_result_int64(ctx, n.i);
        else
            resultIntegral(ctx, std::floor(decimalAdjust(n.d, 12, true)));
    });
}

// The divisor of x/y as the adapter writes it: zero is Oracle's error, not SQLite's NULL.
void fnDivisor(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // Only a value that reads as zero is stopped. NULL and text that is no number pass through
    // unchanged, for the division itself to deal with.
    bool ok;
    const auto n = numberArg(argv[0], ok);
    if (ok && n && n->value() == 0)
        error(ctx, "ORA-01476: divisor is equal to zero");
    else
        sqlite3_result_value(ctx, argv[0]);
}

// SQLite's own POWER gives infinity where Oracle (and PostgreSQL) report an overflow.
void fnPower(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    Num m, n;
    if (!twoNumbers(ctx, argv, m, n))
        return;
    const double base = m.value(), exponent = n.value();
    // These cases would make pow return a NaN or an infinity. They are caught first, so that they
    // are reported as a bad argument and not as an overflow.
    if ((base < 0 && exponent != std::trunc(exponent)) || (base == 0 && exponent < 0)) {
        error(ctx, "ORA-01428: argument is out of range");
        return;
    }
    const double r = std::pow(base, exponent);
    // Below 9.0e15 a double holds every whole number exactly, so the cast loses nothing: POWER(2,
    // 10) is the integer 1024. POWER(2, -1) fails the test on n.i and stays the double 0.5.
    if (!std::isfinite(r))
        error(ctx, "ORA-01426: numeric overflow");
    else if (m.isInt && n.isInt && n.i >= 0 && std::fabs(r) < 9.0e15)
        sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(r));
    else
        sqlite3_result_double(ctx, r);
}

}  // namespace

// Each argument count has its own entry, so to_number is listed twice. The names starting with vx_
// are those the adapter writes into its statements.
const std::vector<FunctionDef> &numberFunctions()
{
    static const std::vector<FunctionDef> defs = {
        {"to_number", 1, fnToNumber},
        {"to_number", 2, fnToNumber},
        {"mod", 2, fnMod},
        {"sign", 1, fnSign},
        {"abs", 1, fnAbs},
        {"ceil", 1, fnCeil},
        {"floor", 1, fnFloor},
        {"power", 2, fnPower},
        {"vx_divisor", 1, fnDivisor},
    };
    return defs;
}

}  // namespace engine::sqlite
