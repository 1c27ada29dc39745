// Oracle's date functions on the stored date text, read and written only through datetext.
// No date leaves the years 1 to 9999: past them the caller gets ORA-01841.

#include "datetext.h"
#include "function_support.h"

#include <QDateTime>

#include <cstdio>
#include <cstring>

namespace engine::sqlite {

using DateTime = datetext::Parts;

namespace fn {

namespace {

const char *const kMonths[] = {"JANUARY",   "FEBRUARY", "MARCH",    "APRIL",
                               "MAY",       "JUNE",     "JULY",     "AUGUST",
                               "SEPTEMBER", "OCTOBER",  "NOVEMBER", "DECEMBER"};
const char *const kDays[] = {"MONDAY", "TUESDAY",  "WEDNESDAY", "THURSDAY",
                             "FRIDAY", "SATURDAY", "SUNDAY"};

// Format elements in the order they are tried, the longest first.
const char *const kDateElements[] = {
    "YYYY", "RRRR", "YYY", "HH24", "HH12", "MONTH", "MON", "DDD", "DAY", "A.M.", "P.M.", "YY", "RR",
    "MM",   "DD",   "DY",  "HH",   "MI",   "SS",    "AM",  "PM",  "FM",  "Y",    "D",    "Q"};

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
    const bool secondUpper =
        element.size() > 1 && std::isupper(static_cast<unsigned char>(element[1]));
    std::string out(name);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const bool up = i == 0 ? firstUpper : (firstUpper && secondUpper);
        out[i] = char(up ? std::toupper(static_cast<unsigned char>(out[i]))
                         : std::tolower(static_cast<unsigned char>(out[i])));
    }
    return out;
}

}  // namespace

std::optional<std::string> formatDate(const DateTime &dt, std::string_view fmt, std::size_t limit)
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
        if (out.size() > limit)
            return out;  // too long: the caller reports it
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
            out += pad(dt.year, 4);
        else if (e == "YYY")
            out += pad(dt.year % 1000, 3);
        else if (e == "YY" || e == "RR")
            out += pad(dt.year % 100, 2);
        else if (e == "Y")
            out += pad(dt.year % 10, 1);
        else if (e == "MM")
            out += pad(dt.month, 2);
        else if (e == "MONTH") {
            std::string name = casedName(kMonths[dt.month - 1], el);
            if (!fm)
                name.resize(9, ' ');
            out += name;
        } else if (e == "MON")
            out += casedName(std::string_view(kMonths[dt.month - 1]).substr(0, 3), el);
        else if (e == "DD")
            out += pad(dt.day, 2);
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
            out += pad(dt.hour, 2);
        else if (e == "HH" || e == "HH12")
            out += pad(dt.hour % 12 == 0 ? 12 : dt.hour % 12, 2);
        else if (e == "MI")
            out += pad(dt.minute, 2);
        else if (e == "SS")
            out += pad(dt.second, 2);
        else if (e == "AM" || e == "PM")
            out += dt.hour < 12 ? "AM" : "PM";
        else if (e == "A.M." || e == "P.M.")
            out += dt.hour < 12 ? "A.M." : "P.M.";
        else if (e == "Q")
            out += pad((dt.month - 1) / 3 + 1, 1);
        else if (e == "FM")
            fm = !fm;
        fmt.remove_prefix(el.size());
    }
    return out;
}

}  // namespace fn

namespace {

using namespace fn;

std::optional<DateTime> dateArg(sqlite3_value *v)
{
    if (sqlite3_value_type(v) != SQLITE_TEXT)
        return std::nullopt;
    return datetext::read(textOf(v));
}

// The stored text of a date, or ORA-01841 for one past the years Oracle knows.
void resultDate(sqlite3_context *ctx, const DateTime &dt)
{
    char buf[datetext::length + 1];
    if (datetext::write(dt, buf))
        sqlite3_result_text(ctx, buf, int(datetext::length), SQLITE_TRANSIENT);
    else
        error(ctx, yearOutOfRange);
}

std::optional<DateTime> parseDate(std::string_view in, std::string_view fmt)
{
    DateTime r;
    const QDate today = QDate::currentDate();
    r.year = today.year();
    r.month = today.month();
    r.day = 1;
    bool pm = false, ampm = false;
    auto skipBlanks = [&] {
        while (!in.empty() && std::isspace(static_cast<unsigned char>(in.front())))
            in.remove_prefix(1);
    };
    auto readInt = [&](int maxDigits, int &out) {
        skipBlanks();
        int n = 0, v = 0;
        while (n < maxDigits && !in.empty() &&
               std::isdigit(static_cast<unsigned char>(in.front()))) {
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
            const std::string_view lit =
                fmt.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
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
            r.year = v;
        } else if (e == "YY" || e == "RR") {
            if (!readInt(2, v))
                return std::nullopt;
            r.year = e == "RR" ? (v < 50 ? 2000 + v : 1900 + v) : (today.year() / 100) * 100 + v;
        } else if (e == "MM") {
            if (!readInt(2, r.month))
                return std::nullopt;
        } else if (e == "DD") {
            if (!readInt(2, r.day))
                return std::nullopt;
        } else if (e == "HH24") {
            if (!readInt(2, r.hour))
                return std::nullopt;
        } else if (e == "HH" || e == "HH12") {
            if (!readInt(2, r.hour) || r.hour < 1 || r.hour > 12)
                return std::nullopt;
            ampm = true;
        } else if (e == "MI") {
            if (!readInt(2, r.minute))
                return std::nullopt;
        } else if (e == "SS") {
            if (!readInt(2, r.second))
                return std::nullopt;
        } else if (e == "MON" || e == "MONTH") {
            skipBlanks();
            bool found = false;
            for (int m = 0; m < 12 && !found; ++m) {
                const std::string_view full = kMonths[m];
                if (startsWithNoCase(in, full)) {
                    in.remove_prefix(full.size());
                    r.month = m + 1;
                    found = true;
                } else if (startsWithNoCase(in, full.substr(0, 3))) {
                    in.remove_prefix(3);
                    r.month = m + 1;
                    found = true;
                }
            }
            if (!found)
                return std::nullopt;
        } else if (e == "AM" || e == "PM" || e == "A.M." || e == "P.M.") {
            skipBlanks();
            if (startsWithNoCase(in, "PM") || startsWithNoCase(in, "P.M."))
                pm = true;
            while (!in.empty() &&
                   (std::isalpha(static_cast<unsigned char>(in.front())) || in.front() == '.'))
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
        r.hour %= 12;
        if (pm)
            r.hour += 12;
    }
    if (!r.date().isValid() || r.hour > 23 || r.minute > 59 || r.second > 59)
        return std::nullopt;
    return r;
}

void fnSysdate(sqlite3_context *ctx, int, sqlite3_value **)
{
    const QDateTime now = QDateTime::currentDateTime();
    resultDate(
        ctx, DateTime::of(now.date(), now.time().hour(), now.time().minute(), now.time().second()));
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
        r.hour = r.minute = r.second = 0;
        if (fmt == "DD" || fmt == "DDD" || fmt == "J") {
        } else if (fmt == "MM" || fmt == "MON" || fmt == "MONTH" || fmt == "RM") {
            r.day = 1;
        } else if (fmt == "YYYY" || fmt == "YEAR" || fmt == "YYY" || fmt == "YY" || fmt == "Y" ||
                   fmt == "SYYYY" || fmt == "SYEAR" || fmt == "RRRR" || fmt == "RR") {
            r.day = 1;
            r.month = 1;
        } else if (fmt == "Q") {
            r.day = 1;
            r.month = (r.month - 1) / 3 * 3 + 1;
        } else if (fmt == "HH" || fmt == "HH12" || fmt == "HH24") {
            r.hour = dt->hour;
        } else if (fmt == "MI") {
            r.hour = dt->hour;
            r.minute = dt->minute;
        } else if (fmt == "DAY" || fmt == "DY" || fmt == "D") {
            r = r.withDate(r.date().addDays(-(r.date().dayOfWeek() % 7)));
        } else if (fmt == "IW") {
            r = r.withDate(r.date().addDays(1 - r.date().dayOfWeek()));
        } else {
            error(ctx, "ORA-01821: date format not recognized");
            return;
        }
        resultDate(ctx, r);
        return;
    }
    truncOrRoundNumber(ctx, argc, argv, false);
}

void fnToDate(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (isNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::string text = valueText(argv[0]);
    std::optional<DateTime> dt = datetext::read(text);
    if (!dt) {
        if (argc > 1 && !isNull(argv[1])) {
            if (textOf(argv[1]).size() > maxDateFormat) {
                error(ctx, dateFormatTooLong);
                return;
            }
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
        error(ctx, literalMismatch);
        return;
    }
    resultDate(ctx, *dt);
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
        error(ctx, dt ? invalidNumber : literalMismatch);
        return;
    }
    const QDate d = dt->date();
    const bool lastDay = d.day() == d.daysInMonth();
    // Past 120,000 months every date leaves the years 1 to 9999.
    const QDate first =
        QDate(d.year(), d.month(), 1).addMonths(int(clampedInt(*n, -120000, 120000)));
    if (!first.isValid() || first.year() < datetext::minYear || first.year() > datetext::maxYear) {
        error(ctx, yearOutOfRange);
        return;
    }
    const int day = lastDay ? first.daysInMonth() : std::min(d.day(), first.daysInMonth());
    resultDate(ctx, dt->withDate(QDate(first.year(), first.month(), day)));
}

void fnLastDay(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto dt = dateArg(argv[0]);
    if (!dt) {
        error(ctx, literalMismatch);
        return;
    }
    const QDate d = dt->date();
    resultDate(ctx, dt->withDate(QDate(d.year(), d.month(), d.daysInMonth())));
}

}  // namespace

const std::vector<FunctionDef> &dateFunctions()
{
    static const std::vector<FunctionDef> defs = {
        {"sysdate", 0, fnSysdate, false}, {"trunc", 1, fnTrunc},    {"trunc", 2, fnTrunc},
        {"to_date", 1, fnToDate},         {"to_date", 2, fnToDate}, {"add_months", 2, fnAddMonths},
        {"last_day", 1, fnLastDay},
    };
    return defs;
}

}  // namespace engine::sqlite
