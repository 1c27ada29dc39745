/*
 * Turns SQLite arguments into text or numbers under Oracle's rules and hands results back to
 * SQLite, holding text results to the connection's length limit. An argument comes in through its
 * storage class: stored numbers are taken as they are, while text goes through parseNumber, which
 * keeps an integer exact where it can and otherwise falls back to a double. Results leave through
 * the result helpers, which set the value or the error on the context. The rest works on plain
 * values: decimal rounding done on printed digits, and conversion between UTF-8 and code points.
 * Nothing here keeps state between calls.
 */
#include "function_support.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace engine::sqlite::fn {

// Only a zero-length text counts as NULL besides NULL itself; a zero-length blob does not.
bool isNull(sqlite3_value *v)
{
    const int t = sqlite3_value_type(v);
    return t == SQLITE_NULL || (t == SQLITE_TEXT && sqlite3_value_bytes(v) == 0);
}

// The view borrows SQLite's buffer, so it must not outlive the value or a later conversion of it.
// The text is fetched before the byte count because fetching may convert the value and change its
// length.
std::string_view textOf(sqlite3_value *v)
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
    return p ? std::string_view(p, std::size_t(sqlite3_value_bytes(v))) : std::string_view();
}

std::size_t maxLength(sqlite3_context *ctx)
{
    // A new limit of -1 makes sqlite3_limit report the current one without changing it.
    const int limit = sqlite3_limit(sqlite3_context_db_handle(ctx), SQLITE_LIMIT_LENGTH, -1);
    return limit > 0 ? std::size_t(limit) : 0;
}

void error(sqlite3_context *ctx, const char *message) { sqlite3_result_error(ctx, message, -1); }

// SQLITE_TRANSIENT makes SQLite copy the bytes, so s may view a string local to the caller.
void resultText(sqlite3_context *ctx, std::string_view s, const char *tooLong)
{
    if (s.empty())
        sqlite3_result_null(ctx);  // Oracle: the empty text is NULL
    else if (s.size() > maxLength(ctx))
        error(ctx, tooLong);
    else
        sqlite3_result_text64(ctx, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// Oracle's text of a number: no trailing zeros, no leading zero before the point.
std::string numberText(double d)
{
    // The bound is checked before the cast to long long, and negative zero comes out as "0". Other
    // values get 15 significant digits: 0.1 + 0.2 prints as 0.3, then loses its leading zero and
    // becomes ".3".
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(d));
        return buf;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", d);
    std::string s = buf;
    if (s.rfind("0.", 0) == 0)
        s.erase(0, 1);
    else if (s.rfind("-0.", 0) == 0)
        s.erase(1, 1);
    return s;
}

std::string valueText(sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return std::to_string(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
        return numberText(sqlite3_value_double(v));
    case SQLITE_NULL:
        return {};
    default:
        return std::string(textOf(v));
    }
}

std::optional<Num> parseNumber(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    if (s.empty())
        return std::nullopt;
    std::string t(s);
    // A lone comma is the decimal mark when there is no point: "1,5" is 1.5 and "1,234" is 1.234.
    // With two commas nothing is replaced, and the text is refused further down.
    if (t.find('.') == std::string::npos && std::count(t.begin(), t.end(), ',') == 1)
        t[t.find(',')] = '.';
    char *end = nullptr;
    Num n;
    if (t.find_first_of(".eE") == std::string::npos) {
        // strtoll reports overflow only through errno, so it is cleared first. An integer too
        // large for 64 bits falls through to strtod and becomes a double.
        errno = 0;
        const long long i = std::strtoll(t.c_str(), &end, 10);
        if (*end == '\0' && errno == 0) {
            n.isInt = true;
            n.i = i;
            return n;
        }
    }
    const double d = std::strtod(t.c_str(), &end);
    if (*end != '\0' || end == t.c_str())
        return std::nullopt;
    n.d = d;
    return n;
}

std::optional<Num> nlsNumber(std::string_view s, const Nls &settings)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    // Only digits, signs, exponent letters and the session's decimal character get through, so
    // parseNumber's comma rule never applies here. With ',' as the decimal, "1,5" becomes "1.5",
    // while "1.5" is refused.
    std::string t;
    for (const char c : s) {
        if (c == settings.decimal)
            t += '.';
        else if (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == 'e' ||
                 c == 'E')
            t += c;
        else
            return std::nullopt;  // the other decimal character, a group separator, ...
    }
    return parseNumber(t);
}

// Both NULL and bad text return nullopt, so the caller must look at ok to tell them apart. Text of
// blanks alone is bad text, not NULL.
std::optional<Num> numberArg(sqlite3_value *v, bool &ok)
{
    ok = true;
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: {
        Num n;
        n.isInt = true;
        n.i = sqlite3_value_int64(v);
        return n;
    }
    case SQLITE_FLOAT: {
        Num n;
        n.d = sqlite3_value_double(v);
        return n;
    }
    case SQLITE_NULL:
        return std::nullopt;
    default: {
        if (isNull(v))
            return std::nullopt;
        auto n = parseNumber(textOf(v));
        if (!n)
            ok = false;
        return n;
    }
    }
}

long long clampedInt(const Num &n, long long lo, long long hi)
{
    if (n.isInt)
        return std::clamp<long long>(n.i, lo, hi);
    const double d = std::trunc(n.d);
    // The negated comparison is also true for NaN. Both bounds are tested before the cast, because
    // converting an out-of-range double to an integer is undefined.
    if (!(d >= double(lo)))
        return lo;
    if (d >= double(hi))
        return hi;
    return static_cast<long long>(d);
}

void resultNum(sqlite3_context *ctx, const Num &n)
{
    if (n.isInt)
        sqlite3_result_int64(ctx, n.i);
    else
        sqlite3_result_double(ctx, n.d);
}

// The limit lies just under 2^63, so the cast cannot overflow; larger values and NaN stay doubles.
// The cast drops any fraction, so d should already be whole.
void resultIntegral(sqlite3_context *ctx, double d)
{
    if (std::fabs(d) < 9.2e18)
        sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(d));
    else
        sqlite3_result_double(ctx, d);
}

// Rounds the printed decimal digits rather than the binary value. 2.345 is stored slightly below
// that, but prints as 2.34500000000000e+00; with two places keep is 3, the next digit is 5, and
// "0234" becomes "0235", read back as 0.0235e2 = 2.35. Working on the absolute value makes halves
// go away from zero and truncation go towards it.
double decimalAdjust(double x, int places, bool roundHalfUp)
{
    // A double holds no digit beyond these, and nothing past them may overflow below.
    places = std::clamp(places, -400, 400);
    if (!std::isfinite(x) || x == 0)
        return x;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(x));
    std::string digits;
    const char *p = buf;
    for (; *p && *p != 'e'; ++p)
        if (std::isdigit(static_cast<unsigned char>(*p)))
            digits += *p;
    const int exp = std::atoi(p + 1);
    const int keep = exp + 1 + places;  // significant digits kept
    // All 15 digits are kept, so x returns unchanged; this also keeps the index of the next digit
    // in range.
    if (keep >= int(digits.size()))
        return x;
    double result = 0;
    if (keep >= 0) {
        std::string kept = digits.substr(0, std::size_t(keep));
        bool up = roundHalfUp && digits[std::size_t(keep)] >= '5';
        // 9.99 at one place keeps "99"; the carry turns "099" into "100", read as 0.100e2 = 10.
        // The extra digit is why the exponent below is exp + 2.
        std::string num = "0" + kept;  // room for a carry
        if (up) {
            int i = int(num.size()) - 1;
            while (i >= 0) {
                if (num[std::size_t(i)] == '9') {
                    num[std::size_t(i)] = '0';
                    --i;
                } else {
                    ++num[std::size_t(i)];
                    break;
                }
            }
        }
        // value = 0.num * 10^(exp + 2)
        const std::string text = "0." + num + "e" + std::to_string(exp + 2);
        result = std::strtod(text.c_str(), nullptr);
    } else if (keep == -1 && roundHalfUp && digits[0] >= '5') {
        result = std::pow(10.0, -places);
    }
    return x < 0 ? -result : result;
}

std::u32string decode(std::string_view s)
{
    std::u32string out;
    // A code point takes at least one byte, so the byte count is an upper bound.
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        int extra;
        if (c < 0x80) {
            cp = c;
            extra = 0;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else {
            cp = c & 0x07;
            extra = 3;
        }
        ++i;
        // The size test stops a sequence cut short at the end of the text from reading past it.
        // Each following byte adds six bits: C3 A9 gives 3, then 0xC0 | 0x29 = 0xE9.
        for (int k = 0; k < extra && i < s.size(); ++k, ++i)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
        out += cp;
    }
    return out;
}

// Picks the shortest UTF-8 form by range; 0xE9 becomes C3 A9, the reverse of decode.
std::string encode(std::u32string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (char32_t cp : s) {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

bool ascii(std::string_view s)
{
    for (unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}

std::string upperAscii(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// An empty prefix matches any text.
bool startsWithNoCase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(s[i])) !=
            std::toupper(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

}  // namespace engine::sqlite::fn
