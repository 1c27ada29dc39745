/*
 * Implements the SQL functions for date arithmetic, for plus and minus decided at run time, and
 * for the single-row check on scalar subqueries. Dates travel as text: parseDate turns one into
 * seconds since 0001-01-01, the arithmetic happens on that count, and formatDate writes the result
 * back. The two-argument functions deal with NULL first and with dates before numbers, and report
 * failures as Oracle error texts on the SQLite context. registerAdapterFunctions attaches them to
 * a connection, after the decimal functions.
 */
#include "adapter_functions.h"

#include "decimal_functions.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

namespace engine::sqlite {

namespace {

// Seconds from 0001-01-01 00:00:00 of a date as the database stores it: "YYYY-MM-DD HH:MM:SS"
// or "YYYY-MM-DD".
std::optional<std::int64_t> parseDate(std::string_view s)
{
    if (s.size() != 19 && s.size() != 10)
        return std::nullopt;
    auto digits = [&](std::size_t at, std::size_t n, int &out) {
        out = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (s[i] < '0' || s[i] > '9')
                return false;
            out = out * 10 + (s[i] - '0');
        }
        return true;
    };
    int y, mo, d, h = 0, mi = 0, sec = 0;
    if (!digits(0, 4, y) || s[4] != '-' || !digits(5, 2, mo) || s[7] != '-' || !digits(8, 2, d))
        return std::nullopt;
    if (s.size() == 19 && (s[10] != ' ' || !digits(11, 2, h) || s[13] != ':' ||
                           !digits(14, 2, mi) || s[16] != ':' || !digits(17, 2, sec)))
        return std::nullopt;
    static constexpr int mdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // The month is checked before it indexes mdays; (mo == 2 && leap) adds the 29th of February.
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > mdays[mo - 1] + (mo == 2 && leap) || h > 23 ||
        mi > 59 || sec > 59)
        return std::nullopt;
    // days from civil (proleptic Gregorian), shifted so that 0001-01-01 is day 0
    const int yy = y - (mo <= 2);
    const int era = yy / 400;
    const int yoe = yy - era * 400;
    // Months count from March, which puts the leap day last in the year. April, month 1, has (153
    // + 2) / 5 = 31 days before it. 0001-01-01 gives doy 306 and doe 306, hence day 0.
    const int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t days = std::int64_t(era) * 146097 + doe - 306;
    return days * 86400 + h * 3600 + mi * 60 + sec;
}

bool formatDate(std::int64_t secs, char (&buf)[64])
{
    if (secs < 0)
        return false;
    // Undoes parseDate step by step: adding 306 returns to a count from 1 March of year 0.
    std::int64_t days = secs / 86400 + 306;
    const int rem = int(secs % 86400);
    const std::int64_t era = days / 146097;
    const int doe = int(days - era * 146097);
    // Takes out the leap days before dividing by 365. On the last day of a 400-year cycle, 146096,
    // the terms give 145999 / 365 = 399; without the last one the year would be 400.
    const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int mp = (5 * doy + 2) / 153;
    const int d = doy - (153 * mp + 2) / 5 + 1;
    const int m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = std::int64_t(yoe) + era * 400 + (m <= 2);
    if (y < 1 || y > 9999)
        return false;
    // by hand: this runs for every row a filter reads
    auto put = [&](int at, int value, int width) {
        // Fills from the right, so short values get leading zeros.
        for (int i = width - 1; i >= 0; --i) {
            buf[at + i] = char('0' + value % 10);
            value /= 10;
        }
    };
    put(0, int(y), 4);
    buf[4] = '-';
    put(5, m, 2);
    buf[7] = '-';
    put(8, d, 2);
    buf[10] = ' ';
    put(11, rem / 3600, 2);
    buf[13] = ':';
    put(14, rem / 60 % 60, 2);
    buf[16] = ':';
    put(17, rem % 60, 2);
    buf[19] = '\0';
    return true;
}

bool isNull(sqlite3_value *v)
{
    // Empty text counts as NULL too, as in Oracle.
    const int t = sqlite3_value_type(v);
    return t == SQLITE_NULL || (t == SQLITE_TEXT && sqlite3_value_bytes(v) == 0);
}

// Only text in one of parseDate's two formats is a date; a number is not one, which is what lets
// fnPlus and fnMinus choose.
std::optional<std::int64_t> dateOf(sqlite3_value *v)
{
    if (sqlite3_value_type(v) != SQLITE_TEXT)
        return std::nullopt;
    const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
    return parseDate(std::string_view(p, std::size_t(sqlite3_value_bytes(v))));
}

// A number as Oracle converts one: a text that is no number is ORA-01722.
std::optional<double> numberOf(sqlite3_value *v)
{
    // SQLite tries a numeric conversion on text here, so '2.5' arrives as a float, while 'abc'
    // stays text and yields nothing.
    switch (sqlite3_value_numeric_type(v)) {
    case SQLITE_INTEGER:
        return double(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
        return sqlite3_value_double(v);
    default:
        return std::nullopt;
    }
}

void addSeconds(sqlite3_context *ctx, std::int64_t base, double days)
{
    // past 10,000 years either way no date can come out
    if (!std::isfinite(days) || std::fabs(days) > 3700000.0) {
        sqlite3_result_error(
            ctx, "ORA-01841: (full) year must be between -4713 and +9999, and not be 0", -1);
        return;
    }
    char buf[64];
    // The range test above keeps llround within 64 bits. Rounding to whole seconds absorbs binary
    // error in fractions such as 1/24, which must come out as 3600.
    if (!formatDate(base + std::llround(days * 86400.0), buf)) {
        sqlite3_result_error(
            ctx, "ORA-01841: (full) year must be between -4713 and +9999, and not be 0", -1);
        return;
    }
    // buf lives on this stack frame, so SQLite must copy it.
    sqlite3_result_text(ctx, buf, 19, SQLITE_TRANSIENT);
}

void notADate(sqlite3_context *ctx)
{
    sqlite3_result_error(ctx, "ORA-01861: literal does not match format string", -1);
}
void invalidNumber(sqlite3_context *ctx)
{
    sqlite3_result_error(ctx, "ORA-01722: invalid number", -1);
}

// Shared by the functions that move a date; sign is 1.0 or -1.0. A bad date is reported ahead of a
// bad number.
void dateShift(sqlite3_context *ctx, sqlite3_value *date, sqlite3_value *days, double sign)
{
    if (isNull(date) || isNull(days)) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto d = dateOf(date);
    if (!d) {
        notADate(ctx);
        return;
    }
    const auto n = numberOf(days);
    if (!n) {
        invalidNumber(ctx);
        return;
    }
    addSeconds(ctx, *d, sign * *n);
}

void fnAddDays(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    dateShift(ctx, argv[0], argv[1], 1.0);
}
void fnSubDays(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    dateShift(ctx, argv[0], argv[1], -1.0);
}

void fnDaysBetween(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0]) || isNull(argv[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto a = dateOf(argv[0]), b = dateOf(argv[1]);
    if (!a || !b) {
        notADate(ctx);
        return;
    }
    const std::int64_t diff = *a - *b;
    // Whole days come out as an integer, 48 hours as 2; 36 hours gives the double 1.5.
    if (diff % 86400 == 0)
        sqlite3_result_int64(ctx, diff / 86400);
    else
        sqlite3_result_double(ctx, double(diff) / 86400.0);
}

void numeric(sqlite3_context *ctx, sqlite3_value *a, sqlite3_value *b, bool plus)
{
    decimalPlusMinus(ctx, a, b, plus);
}

void fnPlus(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0]) || isNull(argv[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto da = dateOf(argv[0]), db = dateOf(argv[1]);
    if (da && db) {
        sqlite3_result_error(ctx, "ORA-00975: date + date not allowed", -1);
    } else if (da) {
        dateShift(ctx, argv[0], argv[1], 1.0);
    } else if (db) {
        // The sum commutes, so the arguments change places and the date leads.
        dateShift(ctx, argv[1], argv[0], 1.0);
    } else {
        numeric(ctx, argv[0], argv[1], true);
    }
}

void fnMinus(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0]) || isNull(argv[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto da = dateOf(argv[0]), db = dateOf(argv[1]);
    if (da && db) {
        fnDaysBetween(ctx, 2, argv);
    } else if (da) {
        dateShift(ctx, argv[0], argv[1], -1.0);
    } else if (db) {
        sqlite3_result_error(ctx, "ORA-00932: inconsistent datatypes: expected NUMBER got DATE",
                             -1);
    } else {
        numeric(ctx, argv[0], argv[1], false);
    }
}

// A scalar subquery's value: the one row's, NULL without rows, ORA-01427 on a second row.
struct OneRow {
    // An owned copy made in the first step; null means no row was stored.
    sqlite3_value *value;
    sqlite3_int64 rows;
};

void oneRowStep(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // SQLite hands out zeroed memory on the first call for a group and the same block afterwards,
    // so rows starts at 0 and value at null.
    auto *st = static_cast<OneRow *>(sqlite3_aggregate_context(ctx, sizeof(OneRow)));
    if (!st) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    if (++st->rows > 1) {
        sqlite3_result_error(ctx, "ORA-01427: single-row subquery returns more than one row", -1);
        return;
    }
    // argv is valid only during this call, hence the copy, which oneRowFinal frees.
    st->value = sqlite3_value_dup(argv[0]);
    if (!st->value)
        sqlite3_result_error_nomem(ctx);
}

void oneRowFinal(sqlite3_context *ctx)
{
    // Size 0 asks for the existing block without creating one: null means that no step ran.
    auto *st = static_cast<OneRow *>(sqlite3_aggregate_context(ctx, 0));
    if (!st || !st->value) {
        sqlite3_result_null(ctx);
        return;
    }
    if (st->rows > 1)
        sqlite3_result_error(ctx, "ORA-01427: single-row subquery returns more than one row", -1);
    else
        sqlite3_result_value(ctx, st->value);
    sqlite3_value_free(st->value);
    st->value = nullptr;
}

}  // namespace

int registerAdapterFunctions(sqlite3 *db)
{
    if (const int rc = registerDecimalFunctions(db); rc != SQLITE_OK)
        return rc;
    if (const int rc = sqlite3_create_function_v2(db, "vx_one_row", 1,
                                                  SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr, nullptr,
                                                  oneRowStep, oneRowFinal, nullptr);
        rc != SQLITE_OK)
        return rc;

    struct Fn {
        const char *name;
        void (*f)(sqlite3_context *, int, sqlite3_value **);
    };
    static const Fn fns[] = {
        {"vx_add_days", fnAddDays}, {"vx_sub_days", fnSubDays}, {"vx_days_between", fnDaysBetween},
        {"vx_plus", fnPlus},        {"vx_minus", fnMinus},
    };
    // The argument count of 2 is what entitles the callbacks to read argv[0] and argv[1] without a
    // check. Deterministic lets SQLite reuse a result for equal arguments.
    for (const Fn &fn : fns) {
        const int rc = sqlite3_create_function_v2(
            db, fn.name, 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr, fn.f,
            nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

}  // namespace engine::sqlite
