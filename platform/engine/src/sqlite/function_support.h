#pragma once
// What the Oracle functions share: reading arguments with Oracle's rules ('' is NULL, numbers
// from text), results held to the connection's length limit, and the families' tables.

#include "datetext.h"

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::sqlite {

using FunctionBody = void (*)(sqlite3_context *, int, sqlite3_value **);

struct FunctionDef {
    const char *name;
    int args;  // -1: any number
    FunctionBody body;
    bool deterministic = true;
};

// The session's national-language settings (ALTER SESSION SET NLS_...), one per connection.
struct Nls {
    enum class Language : std::uint8_t { English, Portuguese };
    std::string dateFormat = "DD-MON-RR";
    char decimal = '.';
    char group = ',';
    Language language = Language::English;      // NLS_LANGUAGE
    Language dateLanguage = Language::English;  // NLS_DATE_LANGUAGE, NLS_LANGUAGE unless set
    bool dateLanguageSet = false;
    std::string currency = "$";
};
// The settings of the connection a function runs on.
Nls &nls(sqlite3_context *ctx);

// Each family's functions, registered by registerOracleFunctions.
const std::vector<FunctionDef> &conditionalFunctions();  // nvl, nvl2, decode, greatest, least
const std::vector<FunctionDef> &textFunctions();  // ||, pads, substr, instr, case, trims, replace
const std::vector<FunctionDef> &
numberFunctions();  // round, trunc, mod, sign, abs, ceil, floor, to_number
const std::vector<FunctionDef> &
dateFunctions();  // sysdate, trunc of a date, to_date, add_months, last_day
const std::vector<FunctionDef> &formatFunctions();  // to_char of dates and numbers
const std::vector<FunctionDef> &sessionFunctions();  // vx_alter_session

namespace fn {

inline constexpr char invalidNumber[] = "ORA-01722: invalid number";
inline constexpr char literalMismatch[] = "ORA-01861: literal does not match format string";
inline constexpr char yearOutOfRange[] =
    "ORA-01841: (full) year must be between -4713 and +9999, and not be 0";
inline constexpr char resultTooLarge[] = "ORA-01706: user function result value was too large";
inline constexpr char dateFormatTooLong[] =
    "ORA-01801: date format is too long for internal buffer";
inline constexpr char concatTooLong[] = "ORA-01489: result of string concatenation is too long";

bool isNull(sqlite3_value *v);
std::string_view textOf(sqlite3_value *v);
// The value as Oracle turns it into text: numbers without trailing zeros.
std::string valueText(sqlite3_value *v);
std::string numberText(double d);

struct Num {
    bool isInt = false;
    sqlite3_int64 i = 0;
    double d = 0;
    double value() const { return isInt ? double(i) : d; }
};
std::optional<Num> parseNumber(std::string_view s);
// nullopt: NULL; ok=false for a text that is no number.
std::optional<Num> numberArg(sqlite3_value *v, bool &ok);
// A whole number argument clamped to [lo, hi], so that no conversion overflows; NaN gives lo.
long long clampedInt(const Num &n, long long lo, long long hi);

// The longest text or blob the connection accepts (SQLite's own length limit).
std::size_t maxLength(sqlite3_context *ctx);

void error(sqlite3_context *ctx, const char *message);
// The text as the result; the empty text is NULL, as in Oracle; too long a text is an error.
void resultText(sqlite3_context *ctx, std::string_view s, const char *tooLong = resultTooLarge);
void resultNum(sqlite3_context *ctx, const Num &n);
void resultIntegral(sqlite3_context *ctx, double d);

std::u32string decode(std::string_view s);
std::string encode(std::u32string_view s);
bool ascii(std::string_view s);
std::string upperAscii(std::string_view s);
bool startsWithNoCase(std::string_view s, std::string_view prefix);

// The longest date format model read; Oracle's own are far shorter.
inline constexpr std::size_t maxDateFormat = 256;

// A date in an Oracle date format ("DD/MM/YYYY HH24:MI"); nothing for an unknown element.
// Names of months and days in the given language.
std::optional<std::string> formatDate(const datetext::Parts &dt, std::string_view format,
                                      std::size_t limit,
                                      Nls::Language language = Nls::Language::English);
// A text read through an Oracle date format; the Oracle error when it does not fit.
struct ParsedDate {
    std::optional<datetext::Parts> date;
    const char *error = nullptr;
};
ParsedDate parseDate(std::string_view text, std::string_view format, Nls::Language language);
// The names of the months and days of the week (Monday first) of a language, in capitals.
const char *const *monthNames(Nls::Language language);
const char *const *monthAbbreviations(Nls::Language language);
const char *const *dayNames(Nls::Language language);
const char *const *dayAbbreviations(Nls::Language language);
// A text as Oracle's TO_NUMBER reads it with the session's decimal character; nothing when
// it is not a number.
std::optional<Num> nlsNumber(std::string_view text, const Nls &settings);

// ROUND and TRUNC of a number (TRUNC of a date lives with the dates).
void truncOrRoundNumber(sqlite3_context *ctx, int argc, sqlite3_value **argv, bool round);

// Decimal rounding or truncation at `places` decimals (clamped), on 15 significant digits.
double decimalAdjust(double x, int places, bool roundHalfUp);

}  // namespace fn

}  // namespace engine::sqlite
