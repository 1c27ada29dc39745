#include "oracle_functions.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace engine::sqlite {

namespace {

// ---------------------------------------------------------------------------------------------
// Values

bool isNull(sqlite3_value *v)
{
    const int t = sqlite3_value_type(v);
    return t == SQLITE_NULL || (t == SQLITE_TEXT && sqlite3_value_bytes(v) == 0);
}

std::string_view textOf(sqlite3_value *v)
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
    return p ? std::string_view(p, std::size_t(sqlite3_value_bytes(v))) : std::string_view();
}

void resultText(sqlite3_context *ctx, std::string_view s)
{
    if (s.empty())
        sqlite3_result_null(ctx);  // Oracle: the empty text is NULL
    else
        sqlite3_result_text(ctx, s.data(), int(s.size()), SQLITE_TRANSIENT);
}

// Oracle's text of a number: no trailing zeros, no leading zero before the point.
std::string numberText(double d)
{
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

struct Num {
    bool isInt = false;
    sqlite3_int64 i = 0;
    double d = 0;
    double value() const { return isInt ? double(i) : d; }
};

std::optional<Num> parseNumber(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    if (s.empty())
        return std::nullopt;
    std::string t(s);
    if (t.find('.') == std::string::npos && std::count(t.begin(), t.end(), ',') == 1)
        t[t.find(',')] = '.';
    char *end = nullptr;
    Num n;
    if (t.find_first_of(".eE") == std::string::npos) {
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

// nullopt: NULL; throws nothing, reports through ok=false for a text that is no number.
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

const char kInvalidNumber[] = "ORA-01722: invalid number";

void resultNum(sqlite3_context *ctx, const Num &n)
{
    if (n.isInt)
        sqlite3_result_int64(ctx, n.i);
    else
        sqlite3_result_double(ctx, n.d);
}

void resultIntegral(sqlite3_context *ctx, double d)
{
    if (std::fabs(d) < 9.2e18)
        sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(d));
    else
        sqlite3_result_double(ctx, d);
}

// Decimal rounding or truncation of a binary double at `places` decimals, on its 15 significant
// digits, so that 2.675 rounds to 2.68 as Oracle's decimal numbers do.
double decimalAdjust(double x, int places, bool roundHalfUp)
{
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
    if (keep >= int(digits.size()))
        return x;
    double result = 0;
    if (keep >= 0) {
        std::string kept = digits.substr(0, std::size_t(keep));
        bool up = roundHalfUp && digits[std::size_t(keep)] >= '5';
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

// ---------------------------------------------------------------------------------------------
// Characters

std::u32string decode(std::string_view s)
{
    std::u32string out;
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
        for (int k = 0; k < extra && i < s.size(); ++k, ++i)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
        out += cp;
    }
    return out;
}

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

// ---------------------------------------------------------------------------------------------
// Dates: "YYYY-MM-DD HH:MM:SS"

struct DateTime {
    int y = 0, mo = 1, d = 1, h = 0, mi = 0, s = 0;
    QDate date() const { return QDate(y, mo, d); }
    std::string text() const
    {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
        return buf;
    }
    static DateTime from(const QDate &dt, const DateTime &time)
    {
        DateTime r = time;
        r.y = dt.year();
        r.mo = dt.month();
        r.d = dt.day();
        return r;
    }
};

std::optional<DateTime> parseIso(std::string_view t)
{
    while (!t.empty() && t.back() == ' ')
        t.remove_suffix(1);
    auto num = [&](std::size_t at, std::size_t len, int &out) {
        if (at + len > t.size())
            return false;
        int v = 0;
        for (std::size_t i = at; i < at + len; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(t[i])))
                return false;
            v = v * 10 + (t[i] - '0');
        }
        out = v;
        return true;
    };
    DateTime r;
    if (t.size() < 10 || !num(0, 4, r.y) || t[4] != '-' || !num(5, 2, r.mo) || t[7] != '-' || !num(8, 2, r.d))
        return std::nullopt;
    if (t.size() > 10) {
        if ((t[10] != ' ' && t[10] != 'T') || !num(11, 2, r.h) || t.size() < 16 || t[13] != ':' || !num(14, 2, r.mi))
            return std::nullopt;
        if (t.size() > 16) {
            if (t[16] != ':' || !num(17, 2, r.s))
                return std::nullopt;
            if (t.size() > 19 && t[19] != '.')
                return std::nullopt;
        }
    }
    if (!r.date().isValid() || r.h > 23 || r.mi > 59 || r.s > 59)
        return std::nullopt;
    return r;
}

std::optional<DateTime> dateArg(sqlite3_value *v)
{
    if (sqlite3_value_type(v) != SQLITE_TEXT)
        return std::nullopt;
    return parseIso(textOf(v));
}

const char *const kMonths[] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                               "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
const char *const kDays[] = {"MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY", "SUNDAY"};

std::string upperAscii(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(s[i])) != std::toupper(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// Format elements in the order they are tried, the longest first.
const char *const kDateElements[] = {"YYYY", "RRRR", "YYY", "HH24", "HH12", "MONTH", "MON", "DDD", "DAY",
                                     "A.M.", "P.M.", "YY",  "RR",   "MM",   "DD",    "DY",  "HH",  "MI",
                                     "SS",   "AM",   "PM",  "FM",   "Y",    "D",     "Q"};

std::string_view matchElement(std::string_view fmt)
{
    for (const char *e : kDateElements)
        if (startsWithNoCase(fmt, e))
            return fmt.substr(0, std::strlen(e));
    return {};
}

std::string casedName(std::string_view name, std::string_view element)
{
    // "MONTH" -> JANUARY, "Month" -> January, "month" -> january
    const bool firstUpper = std::isupper(static_cast<unsigned char>(element[0]));
    const bool secondUpper = element.size() > 1 && std::isupper(static_cast<unsigned char>(element[1]));
    std::string out(name);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const bool up = i == 0 ? firstUpper : (firstUpper && secondUpper);
        out[i] = char(up ? std::toupper(static_cast<unsigned char>(out[i])) : std::tolower(static_cast<unsigned char>(out[i])));
    }
    return out;
}

std::optional<std::string> formatDate(const DateTime &dt, std::string_view fmt)
{
    std::string out;
    bool fm = false;
    const QDate date = dt.date();
    auto pad = [&](int v, int width) {
        char buf[16];
        if (fm)
            std::snprintf(buf, sizeof buf, "%d", v);
        else
            std::snprintf(buf, sizeof buf, "%0*d", width, v);
        return std::string(buf);
    };
    while (!fmt.empty()) {
        if (fmt.front() == '"') {
            const auto end = fmt.find('"', 1);
            out += fmt.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
            fmt.remove_prefix(end == std::string_view::npos ? fmt.size() : end + 1);
            continue;
        }
        const std::string_view el = matchElement(fmt);
        if (el.empty()) {
            if (std::isalnum(static_cast<unsigned char>(fmt.front())))
                return std::nullopt;
            out += fmt.front();
            fmt.remove_prefix(1);
            continue;
        }
        const std::string e = upperAscii(el);
        if (e == "YYYY" || e == "RRRR")
            out += pad(dt.y, 4);
        else if (e == "YYY")
            out += pad(dt.y % 1000, 3);
        else if (e == "YY" || e == "RR")
            out += pad(dt.y % 100, 2);
        else if (e == "Y")
            out += pad(dt.y % 10, 1);
        else if (e == "MM")
            out += pad(dt.mo, 2);
        else if (e == "MONTH") {
            std::string name = casedName(kMonths[dt.mo - 1], el);
            if (!fm)
                name.resize(9, ' ');
            out += name;
        } else if (e == "MON")
            out += casedName(std::string_view(kMonths[dt.mo - 1]).substr(0, 3), el);
        else if (e == "DD")
            out += pad(dt.d, 2);
        else if (e == "DDD")
            out += pad(date.dayOfYear(), 3);
        else if (e == "D")
            out += pad(date.dayOfWeek() % 7 + 1, 1);
        else if (e == "DAY") {
            std::string name = casedName(kDays[date.dayOfWeek() - 1], el);
            if (!fm)
                name.resize(9, ' ');
            out += name;
        } else if (e == "DY")
            out += casedName(std::string_view(kDays[date.dayOfWeek() - 1]).substr(0, 3), el);
        else if (e == "HH24")
            out += pad(dt.h, 2);
        else if (e == "HH" || e == "HH12")
            out += pad(dt.h % 12 == 0 ? 12 : dt.h % 12, 2);
        else if (e == "MI")
            out += pad(dt.mi, 2);
        else if (e == "SS")
            out += pad(dt.s, 2);
        else if (e == "AM" || e == "PM")
            out += dt.h < 12 ? "AM" : "PM";
        else if (e == "A.M." || e == "P.M.")
            out += dt.h < 12 ? "A.M." : "P.M.";
        else if (e == "Q")
            out += pad((dt.mo - 1) / 3 + 1, 1);
        else if (e == "FM")
            fm = !fm;
        fmt.remove_prefix(el.size());
    }
    return out;
}

std::optional<DateTime> parseDate(std::string_view in, std::string_view fmt)
{
    DateTime r;
    const QDate today = QDate::currentDate();
    r.y = today.year();
    r.mo = today.month();
    r.d = 1;
    bool pm = false, ampm = false;
    auto skipBlanks = [&] {
        while (!in.empty() && std::isspace(static_cast<unsigned char>(in.front())))
            in.remove_prefix(1);
    };
    auto readInt = [&](int maxDigits, int &out) {
        skipBlanks();
        int n = 0, v = 0;
        while (n < maxDigits && !in.empty() && std::isdigit(static_cast<unsigned char>(in.front()))) {
            v = v * 10 + (in.front() - '0');
            in.remove_prefix(1);
            ++n;
        }
        out = v;
        return n > 0;
    };
    while (!fmt.empty()) {
        if (fmt.front() == '"') {
            const auto end = fmt.find('"', 1);
            const std::string_view lit = fmt.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
            if (!startsWithNoCase(in, lit))
                return std::nullopt;
            in.remove_prefix(lit.size());
            fmt.remove_prefix(end == std::string_view::npos ? fmt.size() : end + 1);
            continue;
        }
        const std::string_view el = matchElement(fmt);
        if (el.empty()) {
            if (std::isalnum(static_cast<unsigned char>(fmt.front())))
                return std::nullopt;
            // punctuation of the format matches any punctuation or blanks of the input
            fmt.remove_prefix(1);
            while (!in.empty() && !std::isalnum(static_cast<unsigned char>(in.front())))
                in.remove_prefix(1);
            continue;
        }
        const std::string e = upperAscii(el);
        fmt.remove_prefix(el.size());
        int v = 0;
        if (e == "YYYY" || e == "RRRR") {
            const std::size_t before = in.size();
            if (!readInt(4, v))
                return std::nullopt;
            if (e == "RRRR" && before - in.size() <= 2)
                v += v < 50 ? 2000 : 1900;
            r.y = v;
        } else if (e == "YY" || e == "RR") {
            if (!readInt(2, v))
                return std::nullopt;
            r.y = e == "RR" ? (v < 50 ? 2000 + v : 1900 + v) : (today.year() / 100) * 100 + v;
        } else if (e == "MM") {
            if (!readInt(2, r.mo))
                return std::nullopt;
        } else if (e == "DD") {
            if (!readInt(2, r.d))
                return std::nullopt;
        } else if (e == "HH24") {
            if (!readInt(2, r.h))
                return std::nullopt;
        } else if (e == "HH" || e == "HH12") {
            if (!readInt(2, r.h) || r.h < 1 || r.h > 12)
                return std::nullopt;
            ampm = true;
        } else if (e == "MI") {
            if (!readInt(2, r.mi))
                return std::nullopt;
        } else if (e == "SS") {
            if (!readInt(2, r.s))
                return std::nullopt;
        } else if (e == "MON" || e == "MONTH") {
            skipBlanks();
            bool found = false;
            for (int m = 0; m < 12 && !found; ++m) {
                const std::string_view full = kMonths[m];
                if (startsWithNoCase(in, full)) {
                    in.remove_prefix(full.size());
                    r.mo = m + 1;
                    found = true;
                } else if (startsWithNoCase(in, full.substr(0, 3))) {
                    in.remove_prefix(3);
                    r.mo = m + 1;
                    found = true;
                }
            }
            if (!found)
                return std::nullopt;
        } else if (e == "AM" || e == "PM" || e == "A.M." || e == "P.M.") {
            skipBlanks();
            if (startsWithNoCase(in, "PM") || startsWithNoCase(in, "P.M."))
                pm = true;
            while (!in.empty() && (std::isalpha(static_cast<unsigned char>(in.front())) || in.front() == '.'))
                in.remove_prefix(1);
            ampm = true;
        } else if (e == "DY" || e == "DAY") {
            skipBlanks();
            while (!in.empty() && std::isalpha(static_cast<unsigned char>(in.front())))
                in.remove_prefix(1);
        } else if (e == "FM") {
        } else {
            return std::nullopt;
        }
    }
    skipBlanks();
    if (!in.empty())
        return std::nullopt;
    if (ampm) {
        r.h %= 12;
        if (pm)
            r.h += 12;
    }
    if (!r.date().isValid() || r.h > 23 || r.mi > 59 || r.s > 59)
        return std::nullopt;
    return r;
}

// ---------------------------------------------------------------------------------------------
// Number masks: 9 0 . D , G S MI FM $

std::optional<std::string> formatNumber(double value, std::string_view mask)
{
    std::string m = upperAscii(mask);
    bool fm = false;
    if (m.rfind("FM", 0) == 0) {
        fm = true;
        m.erase(0, 2);
    }
    bool signLead = false, signTrail = false, miTrail = false, dollar = false;
    if (!m.empty() && m.front() == 'S') {
        signLead = true;
        m.erase(0, 1);
    } else if (!m.empty() && m.back() == 'S') {
        signTrail = true;
        m.pop_back();
    } else if (m.size() >= 2 && m.substr(m.size() - 2) == "MI") {
        miTrail = true;
        m.erase(m.size() - 2);
    }
    if (!m.empty() && m.front() == '$') {
        dollar = true;
        m.erase(0, 1);
    }
    for (char &c : m) {
        if (c == 'D')
            c = '.';
        else if (c == 'G')
            c = ',';
    }
    if (m.empty() || m.find_first_not_of("90.,") != std::string::npos || std::count(m.begin(), m.end(), '.') > 1)
        return std::nullopt;
    const auto point = m.find('.');
    const std::string intMask = m.substr(0, point);
    const std::string decMask = point == std::string::npos ? std::string() : m.substr(point + 1);
    if (decMask.find(',') != std::string::npos)
        return std::nullopt;
    const int decimals = int(decMask.size());
    const bool negative = value < 0;
    const double rounded = std::fabs(decimalAdjust(value, decimals, true));
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, rounded);
    std::string digits = buf;
    std::string intDigits = digits.substr(0, digits.find('.'));
    const std::string decDigits = decimals > 0 ? digits.substr(digits.find('.') + 1) : std::string();
    const int intSlots = int(std::count(intMask.begin(), intMask.end(), '9') + std::count(intMask.begin(), intMask.end(), '0'));
    if (intDigits == "0")
        intDigits.clear();
    if (int(intDigits.size()) > intSlots) {
        const std::size_t width = mask.size() + 1 - (fm ? 2 : 0);
        return std::string(width, '#');
    }
    // positions from the leftmost '0' on are always printed
    const auto firstZero = intMask.find('0');
    std::string intPart;
    int d = int(intDigits.size()) - 1;
    bool anyDigit = false;
    for (int i = int(intMask.size()) - 1; i >= 0; --i) {
        const char c = intMask[std::size_t(i)];
        if (c == ',') {
            intPart.insert(intPart.begin(), 'G');  // decided below
            continue;
        }
        if (d >= 0) {
            intPart.insert(intPart.begin(), intDigits[std::size_t(d--)]);
            anyDigit = true;
        } else if (firstZero != std::string::npos && std::size_t(i) >= firstZero) {
            intPart.insert(intPart.begin(), '0');
            anyDigit = true;
        } else {
            intPart.insert(intPart.begin(), ' ');
        }
    }
    if (!anyDigit && decimals == 0 && !intPart.empty()) {
        // zero shows one digit in the last position
        for (int i = int(intPart.size()) - 1; i >= 0; --i)
            if (intPart[std::size_t(i)] == ' ') {
                intPart[std::size_t(i)] = '0';
                break;
            }
    }
    // group separators show only between printed digits
    bool seenDigit = false;
    for (char &c : intPart) {
        if (c == 'G')
            c = seenDigit ? ',' : ' ';
        else if (c != ' ')
            seenDigit = true;
    }
    std::string decPart;
    if (point != std::string::npos) {
        decPart = "." + decDigits;
        if (fm) {
            // trailing zeros of '9' positions go
            std::size_t keep = decPart.size();
            while (keep > 1 && decPart[keep - 1] == '0' && decMask[keep - 2] == '9')
                --keep;
            decPart.resize(keep);
        }
    }
    // the sign goes right before the first printed character
    std::size_t lead = 0;
    while (lead < intPart.size() && intPart[lead] == ' ')
        ++lead;
    std::string body = intPart.substr(lead) + decPart;
    std::string blanks = intPart.substr(0, lead);
    if (dollar)
        body = "$" + body;
    if (signLead)
        body = (negative ? "-" : "+") + body;
    else if (signTrail)
        body += negative ? "-" : "+";
    else if (miTrail)
        body += negative ? "-" : " ";
    else
        body = (negative ? "-" : " ") + body;
    std::string out = blanks + body;
    if (fm) {
        std::size_t a = 0;
        while (a < out.size() && out[a] == ' ')
            ++a;
        std::size_t b = out.size();
        while (b > a && out[b - 1] == ' ')
            --b;
        out = out.substr(a, b - a);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// The functions

void fnConcat(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    std::string out;
    for (int i = 0; i < argc; ++i) {
        switch (sqlite3_value_type(argv[i])) {
        case SQLITE_NULL:
            break;
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            out += valueText(argv[i]);
            break;
        default:
            out += textOf(argv[i]);
        }
    }
    resultText(ctx, out);
}

void fnNvl(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    sqlite3_result_value(ctx, isNull(argv[0]) ? argv[1] : argv[0]);
}

void fnNvl2(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    sqlite3_result_value(ctx, isNull(argv[0]) ? argv[2] : argv[1]);
}

bool oracleEqual(sqlite3_value *a, sqlite3_value *b)
{
    const bool na = isNull(a), nb = isNull(b);
    if (na || nb)
        return na && nb;
    const int ta = sqlite3_value_type(a), tb = sqlite3_value_type(b);
    if (ta == SQLITE_INTEGER || ta == SQLITE_FLOAT || tb == SQLITE_INTEGER || tb == SQLITE_FLOAT) {
        bool oka, okb;
        const auto x = numberArg(a, oka);
        const auto y = numberArg(b, okb);
        if (oka && okb && x && y)
            return x->isInt && y->isInt ? x->i == y->i : x->value() == y->value();
    }
    return textOf(a) == textOf(b);
}

void fnDecode(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (argc < 3) {
        sqlite3_result_error(ctx, "ORA-00938: not enough arguments for function", -1);
        return;
    }
    int i = 1;
    for (; i + 1 < argc; i += 2)
        if (oracleEqual(argv[0], argv[i])) {
            sqlite3_result_value(ctx, argv[i + 1]);
            return;
        }
    if (i < argc)
        sqlite3_result_value(ctx, argv[i]);
    else
        sqlite3_result_null(ctx);
}

void fnSysdate(sqlite3_context *ctx, int, sqlite3_value **)
{
    const QDateTime now = QDateTime::currentDateTime();
    DateTime dt;
    dt.y = now.date().year();
    dt.mo = now.date().month();
    dt.d = now.date().day();
    dt.h = now.time().hour();
    dt.mi = now.time().minute();
    dt.s = now.time().second();
    resultText(ctx, dt.text());
}

// The number forms of TRUNC and ROUND; places may be negative (to tens, hundreds, ...).
void truncOrRoundNumber(sqlite3_context *ctx, int argc, sqlite3_value **argv, bool round)
{
    bool ok = true, okp = true;
    const auto n = numberArg(argv[0], ok);
    const auto p = argc > 1 ? numberArg(argv[1], okp) : std::optional<Num>();
    if (!ok || !okp) {
        sqlite3_result_error(ctx, kInvalidNumber, -1);
        return;
    }
    if (!n || (argc > 1 && !p)) {
        sqlite3_result_null(ctx);
        return;
    }
    const int places = p ? int(p->value()) : 0;
    if (n->isInt) {
        if (places >= 0) {
            sqlite3_result_int64(ctx, n->i);
            return;
        }
        sqlite3_int64 f = 1;
        for (int k = 0; k < -places && k < 18; ++k)
            f *= 10;
        if (!round) {
            sqlite3_result_int64(ctx, n->i / f * f);
            return;
        }
        const sqlite3_int64 a = n->i < 0 ? -n->i : n->i;
        const sqlite3_int64 r = (a + f / 2) / f * f;
        sqlite3_result_int64(ctx, n->i < 0 ? -r : r);
        return;
    }
    const double r = decimalAdjust(n->d, places, round);
    if (places <= 0)
        resultIntegral(ctx, r);
    else
        sqlite3_result_double(ctx, r);
}

void fnTrunc(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (isNull(argv[0]) || (argc > 1 && sqlite3_value_type(argv[1]) == SQLITE_NULL)) {
        sqlite3_result_null(ctx);
        return;
    }
    if (auto dt = dateArg(argv[0])) {
        std::string fmt = argc > 1 ? upperAscii(textOf(argv[1])) : std::string("DD");
        DateTime r = *dt;
        r.h = r.mi = r.s = 0;
        if (fmt == "DD" || fmt == "DDD" || fmt == "J") {
        } else if (fmt == "MM" || fmt == "MON" || fmt == "MONTH" || fmt == "RM") {
            r.d = 1;
        } else if (fmt == "YYYY" || fmt == "YEAR" || fmt == "YYY" || fmt == "YY" || fmt == "Y" || fmt == "SYYYY"
                   || fmt == "SYEAR" || fmt == "RRRR" || fmt == "RR") {
            r.d = 1;
            r.mo = 1;
        } else if (fmt == "Q") {
            r.d = 1;
            r.mo = (r.mo - 1) / 3 * 3 + 1;
        } else if (fmt == "HH" || fmt == "HH12" || fmt == "HH24") {
            r.h = dt->h;
        } else if (fmt == "MI") {
            r.h = dt->h;
            r.mi = dt->mi;
        } else if (fmt == "DAY" || fmt == "DY" || fmt == "D") {
            r = DateTime::from(r.date().addDays(-(r.date().dayOfWeek() % 7)), r);
        } else if (fmt == "IW") {
            r = DateTime::from(r.date().addDays(1 - r.date().dayOfWeek()), r);
        } else {
            sqlite3_result_error(ctx, "ORA-01821: date format not recognized", -1);
            return;
        }
        resultText(ctx, r.text());
        return;
    }
    truncOrRoundNumber(ctx, argc, argv, false);
}

void fnRound(sqlite3_context *ctx, int argc, sqlite3_value **argv) { truncOrRoundNumber(ctx, argc, argv, true); }

void fnToDate(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (isNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::string text = valueText(argv[0]);
    std::optional<DateTime> dt = parseIso(text);
    if (!dt) {
        if (argc > 1 && !isNull(argv[1])) {
            dt = parseDate(text, textOf(argv[1]));
        } else {
            for (const char *fmt : {"DD/MM/YYYY HH24:MI:SS", "DD/MM/YYYY", "DD-MON-RR"}) {
                dt = parseDate(text, fmt);
                if (dt)
                    break;
            }
        }
    }
    if (!dt) {
        sqlite3_result_error(ctx, "ORA-01861: literal does not match format string", -1);
        return;
    }
    resultText(ctx, dt->text());
}

void fnToChar(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (isNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    const int type = sqlite3_value_type(argv[0]);
    const bool hasFormat = argc > 1 && !isNull(argv[1]);
    if (type == SQLITE_TEXT) {
        if (auto dt = dateArg(argv[0])) {
            if (!hasFormat) {
                resultText(ctx, dt->text());
                return;
            }
            if (auto s = formatDate(*dt, textOf(argv[1]))) {
                resultText(ctx, *s);
                return;
            }
            sqlite3_result_error(ctx, "ORA-01821: date format not recognized", -1);
            return;
        }
        if (!hasFormat) {
            sqlite3_result_value(ctx, argv[0]);
            return;
        }
    }
    if (!hasFormat) {
        resultText(ctx, valueText(argv[0]));
        return;
    }
    bool ok;
    const auto n = numberArg(argv[0], ok);
    if (!ok || !n) {
        sqlite3_result_error(ctx, kInvalidNumber, -1);
        return;
    }
    if (auto s = formatNumber(n->value(), textOf(argv[1]))) {
        resultText(ctx, *s);
        return;
    }
    sqlite3_result_error(ctx, "ORA-01481: invalid number format model", -1);
}

void fnToNumber(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    bool ok;
    const auto n = numberArg(argv[0], ok);
    if (!ok)
        sqlite3_result_error(ctx, kInvalidNumber, -1);
    else if (!n)
        sqlite3_result_null(ctx);
    else
        resultNum(ctx, *n);
}

void pad(sqlite3_context *ctx, int argc, sqlite3_value **argv, bool right)
{
    if (isNull(argv[0]) || isNull(argv[1]) || (argc > 2 && isNull(argv[2]))) {
        sqlite3_result_null(ctx);
        return;
    }
    bool ok;
    const auto n = numberArg(argv[1], ok);
    if (!ok) {
        sqlite3_result_error(ctx, kInvalidNumber, -1);
        return;
    }
    const long len = long(n->value());
    if (len < 1) {
        sqlite3_result_null(ctx);
        return;
    }
    std::u32string s = decode(valueText(argv[0]));
    const std::u32string fill = argc > 2 ? decode(valueText(argv[2])) : std::u32string(U" ");
    if (long(s.size()) >= len) {
        s.resize(std::size_t(len));
    } else {
        std::u32string padding;
        while (long(s.size() + padding.size()) < len)
            padding += fill[padding.size() % fill.size()];
        s = right ? s + padding : padding + s;
    }
    resultText(ctx, encode(s));
}

void fnRpad(sqlite3_context *ctx, int argc, sqlite3_value **argv) { pad(ctx, argc, argv, true); }
void fnLpad(sqlite3_context *ctx, int argc, sqlite3_value **argv) { pad(ctx, argc, argv, false); }

void fnSubstr(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (isNull(argv[0]) || isNull(argv[1]) || (argc > 2 && isNull(argv[2]))) {
        sqlite3_result_null(ctx);
        return;
    }
    bool ok1, ok2 = true;
    const auto p = numberArg(argv[1], ok1);
    const auto n = argc > 2 ? numberArg(argv[2], ok2) : std::nullopt;
    if (!ok1 || !ok2) {
        sqlite3_result_error(ctx, kInvalidNumber, -1);
        return;
    }
    const std::string text = valueText(argv[0]);
    const bool bytes = ascii(text);
    const std::u32string wide = bytes ? std::u32string() : decode(text);
    const long size = long(bytes ? text.size() : wide.size());
    long pos = long(p->value());
    if (pos == 0)
        pos = 1;
    long start = pos > 0 ? pos - 1 : size + pos;
    if (start < 0 || start >= size) {
        sqlite3_result_null(ctx);
        return;
    }
    long count = size - start;
    if (n) {
        const long want = long(n->value());
        if (want < 1) {
            sqlite3_result_null(ctx);
            return;
        }
        count = std::min(count, want);
    }
    if (bytes)
        resultText(ctx, std::string_view(text).substr(std::size_t(start), std::size_t(count)));
    else
        resultText(ctx, encode(std::u32string_view(wide).substr(std::size_t(start), std::size_t(count))));
}

void fnInstr(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    for (int i = 0; i < argc; ++i)
        if (isNull(argv[i])) {
            sqlite3_result_null(ctx);
            return;
        }
    const std::u32string s = decode(valueText(argv[0]));
    const std::u32string sub = decode(valueText(argv[1]));
    long pos = 1, occurrence = 1;
    bool ok = true;
    if (argc > 2)
        pos = long(numberArg(argv[2], ok)->value());
    if (ok && argc > 3)
        occurrence = long(numberArg(argv[3], ok)->value());
    if (!ok || pos == 0 || occurrence < 1) {
        if (!ok)
            sqlite3_result_error(ctx, kInvalidNumber, -1);
        else
            sqlite3_result_int(ctx, 0);
        return;
    }
    const long n = long(s.size());
    if (pos > 0) {
        std::size_t from = std::size_t(pos - 1);
        for (long k = 0; k < occurrence; ++k) {
            const auto at = s.find(sub, from);
            if (at == std::u32string::npos) {
                sqlite3_result_int(ctx, 0);
                return;
            }
            if (k + 1 == occurrence) {
                sqlite3_result_int64(ctx, sqlite3_int64(at) + 1);
                return;
            }
            from = at + 1;
        }
    } else {
        long from = n + pos;  // index where the match may start at most
        for (long k = 0; k < occurrence; ++k) {
            if (from < 0) {
                sqlite3_result_int(ctx, 0);
                return;
            }
            const auto at = s.rfind(sub, std::size_t(from));
            if (at == std::u32string::npos) {
                sqlite3_result_int(ctx, 0);
                return;
            }
            if (k + 1 == occurrence) {
                sqlite3_result_int64(ctx, sqlite3_int64(at) + 1);
                return;
            }
            from = long(at) - 1;
        }
    }
    sqlite3_result_int(ctx, 0);
}

void changeCase(sqlite3_context *ctx, sqlite3_value *v, bool toUpper)
{
    if (isNull(v)) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string text = valueText(v);
    if (ascii(text)) {
        for (char &c : text)
            c = char(toUpper ? std::toupper(static_cast<unsigned char>(c)) : std::tolower(static_cast<unsigned char>(c)));
        resultText(ctx, text);
        return;
    }
    const QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
    const QByteArray out = (toUpper ? s.toUpper() : s.toLower()).toUtf8();
    resultText(ctx, std::string_view(out.constData(), std::size_t(out.size())));
}

void fnUpper(sqlite3_context *ctx, int, sqlite3_value **argv) { changeCase(ctx, argv[0], true); }
void fnLower(sqlite3_context *ctx, int, sqlite3_value **argv) { changeCase(ctx, argv[0], false); }

void fnLength(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    if (sqlite3_value_type(argv[0]) == SQLITE_BLOB) {
        sqlite3_result_int(ctx, sqlite3_value_bytes(argv[0]));
        return;
    }
    const std::string text = valueText(argv[0]);
    sqlite3_int64 n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++n;
    sqlite3_result_int64(ctx, n);
}

void fnMod(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    bool ok1, ok2;
    const auto m = numberArg(argv[0], ok1);
    const auto n = numberArg(argv[1], ok2);
    if (!ok1 || !ok2) {
        sqlite3_result_error(ctx, kInvalidNumber, -1);
        return;
    }
    if (!m || !n) {
        sqlite3_result_null(ctx);
        return;
    }
    if (n->value() == 0) {
        resultNum(ctx, *m);
        return;
    }
    if (m->isInt && n->isInt) {
        sqlite3_result_int64(ctx, n->i == -1 ? 0 : m->i % n->i);
        return;
    }
    sqlite3_result_double(ctx, std::fmod(m->value(), n->value()));
}

void trimSet(sqlite3_context *ctx, int argc, sqlite3_value **argv, bool left, bool right)
{
    if (isNull(argv[0]) || (argc > 1 && isNull(argv[1]))) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::u32string s = decode(valueText(argv[0]));
    const std::u32string set = argc > 1 ? decode(valueText(argv[1])) : std::u32string(U" ");
    std::size_t a = 0, b = s.size();
    if (left)
        while (a < b && set.find(s[a]) != std::u32string::npos)
            ++a;
    if (right)
        while (b > a && set.find(s[b - 1]) != std::u32string::npos)
            --b;
    resultText(ctx, encode(std::u32string_view(s).substr(a, b - a)));
}

void fnTrim(sqlite3_context *ctx, int argc, sqlite3_value **argv) { trimSet(ctx, argc, argv, true, true); }
void fnLtrim(sqlite3_context *ctx, int argc, sqlite3_value **argv) { trimSet(ctx, argc, argv, true, false); }
void fnRtrim(sqlite3_context *ctx, int argc, sqlite3_value **argv) { trimSet(ctx, argc, argv, false, true); }

void fnReplace(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (isNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string s = valueText(argv[0]);
    if (isNull(argv[1])) {
        resultText(ctx, s);
        return;
    }
    const std::string from = valueText(argv[1]);
    const std::string to = argc > 2 && !isNull(argv[2]) ? valueText(argv[2]) : std::string();
    std::string out;
    std::size_t at = 0;
    for (;;) {
        const auto f = s.find(from, at);
        if (f == std::string::npos)
            break;
        out.append(s, at, f - at);
        out += to;
        at = f + from.size();
    }
    out.append(s, at, std::string::npos);
    resultText(ctx, out);
}

void fnAddMonths(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0]) || isNull(argv[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto dt = dateArg(argv[0]);
    bool ok;
    const auto n = numberArg(argv[1], ok);
    if (!dt || !ok) {
        sqlite3_result_error(ctx, dt ? kInvalidNumber : "ORA-01861: literal does not match format string", -1);
        return;
    }
    const QDate d = dt->date();
    const bool lastDay = d.day() == d.daysInMonth();
    QDate first = QDate(d.year(), d.month(), 1).addMonths(int(n->value()));
    const int day = lastDay ? first.daysInMonth() : std::min(d.day(), first.daysInMonth());
    resultText(ctx, DateTime::from(QDate(first.year(), first.month(), day), *dt).text());
}

void fnLastDay(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto dt = dateArg(argv[0]);
    if (!dt) {
        sqlite3_result_error(ctx, "ORA-01861: literal does not match format string", -1);
        return;
    }
    const QDate d = dt->date();
    resultText(ctx, DateTime::from(QDate(d.year(), d.month(), d.daysInMonth()), *dt).text());
}

int compareValues(sqlite3_value *a, sqlite3_value *b, bool numeric)
{
    if (numeric) {
        bool oka, okb;
        const auto x = numberArg(a, oka);
        const auto y = numberArg(b, okb);
        if (oka && okb && x && y) {
            const double dx = x->value(), dy = y->value();
            return dx < dy ? -1 : dx > dy ? 1 : 0;
        }
    }
    const std::string ta = valueText(a), tb = valueText(b);
    return ta.compare(tb);
}

void extreme(sqlite3_context *ctx, int argc, sqlite3_value **argv, int sign)
{
    for (int i = 0; i < argc; ++i)
        if (isNull(argv[i])) {
            sqlite3_result_null(ctx);
            return;
        }
    const int t = sqlite3_value_type(argv[0]);
    const bool numeric = t == SQLITE_INTEGER || t == SQLITE_FLOAT;
    int best = 0;
    for (int i = 1; i < argc; ++i)
        if (compareValues(argv[i], argv[best], numeric) * sign > 0)
            best = i;
    sqlite3_result_value(ctx, argv[best]);
}

void fnGreatest(sqlite3_context *ctx, int argc, sqlite3_value **argv) { extreme(ctx, argc, argv, 1); }
void fnLeast(sqlite3_context *ctx, int argc, sqlite3_value **argv) { extreme(ctx, argc, argv, -1); }

template <typename F>
void numeric1(sqlite3_context *ctx, sqlite3_value *v, F f)
{
    bool ok;
    const auto n = numberArg(v, ok);
    if (!ok)
        sqlite3_result_error(ctx, kInvalidNumber, -1);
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
        if (n.isInt && n.i != INT64_MIN)
            sqlite3_result_int64(ctx, n.i < 0 ? -n.i : n.i);
        else
            sqlite3_result_double(ctx, std::fabs(n.value()));
    });
}

void fnCeil(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    numeric1(ctx, argv[0], [&](const Num &n) {
        if (n.isInt)
            sqlite3_result_int64(ctx, n.i);
        else
            resultIntegral(ctx, std::ceil(decimalAdjust(n.d, 12, true)));
    });
}

void fnFloor(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    numeric1(ctx, argv[0], [&](const Num &n) {
        if (n.isInt)
            sqlite3_result_int64(ctx, n.i);
        else
            resultIntegral(ctx, std::floor(decimalAdjust(n.d, 12, true)));
    });
}

struct Fn {
    const char *name;
    int args;
    void (*f)(sqlite3_context *, int, sqlite3_value **);
    bool deterministic = true;
};

}  // namespace

int registerOracleFunctions(sqlite3 *db)
{
    static const Fn fns[] = {
        {"vx_concat", -1, fnConcat},   {"nvl", 2, fnNvl},           {"nvl2", 3, fnNvl2},
        {"decode", -1, fnDecode},      {"sysdate", 0, fnSysdate, false},
        {"trunc", 1, fnTrunc},         {"trunc", 2, fnTrunc},       {"round", 1, fnRound},
        {"round", 2, fnRound},         {"to_date", 1, fnToDate},    {"to_date", 2, fnToDate},
        {"to_char", 1, fnToChar},      {"to_char", 2, fnToChar},    {"to_number", 1, fnToNumber},
        {"rpad", 2, fnRpad},           {"rpad", 3, fnRpad},         {"lpad", 2, fnLpad},
        {"lpad", 3, fnLpad},           {"substr", 2, fnSubstr},     {"substr", 3, fnSubstr},
        {"instr", 2, fnInstr},         {"instr", 3, fnInstr},       {"instr", 4, fnInstr},
        {"upper", 1, fnUpper},         {"lower", 1, fnLower},       {"length", 1, fnLength},
        {"mod", 2, fnMod},             {"trim", 1, fnTrim},         {"ltrim", 1, fnLtrim},
        {"ltrim", 2, fnLtrim},         {"rtrim", 1, fnRtrim},       {"rtrim", 2, fnRtrim},
        {"replace", 2, fnReplace},     {"replace", 3, fnReplace},   {"add_months", 2, fnAddMonths},
        {"last_day", 1, fnLastDay},    {"greatest", -1, fnGreatest}, {"least", -1, fnLeast},
        {"sign", 1, fnSign},           {"abs", 1, fnAbs},           {"ceil", 1, fnCeil},
        {"floor", 1, fnFloor},
    };
    for (const Fn &fn : fns) {
        const int flags = SQLITE_UTF8 | (fn.deterministic ? SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS : 0);
        const int rc = sqlite3_create_function_v2(db, fn.name, fn.args, flags, nullptr, fn.f, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            return rc;
    }
    return sqlite3_exec(db, "CREATE TEMP VIEW IF NOT EXISTS dual AS SELECT 'X' AS DUMMY", nullptr, nullptr, nullptr);
}

}  // namespace engine::sqlite
