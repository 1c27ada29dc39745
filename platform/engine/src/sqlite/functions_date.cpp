// Oracle's date functions on the stored date text, read and written only through datetext.
// No date leaves the years 1 to 9999: past them the caller gets ORA-01841.

#include "datetext.h"
#include "function_support.h"

#include <QDateTime>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace engine::sqlite {

using DateTime = datetext::Parts;

namespace fn {

namespace {

// These tables are indexed from zero, months by month - 1 and days by dayOfWeek() - 1 with Monday
// first. The full and short tables of one language must keep the same order, since readName
// returns one index for both.
const char *const kMonths[] = {"JANUARY",   "FEBRUARY", "MARCH",    "APRIL",
                               "MAY",       "JUNE",     "JULY",     "AUGUST",
                               "SEPTEMBER", "OCTOBER",  "NOVEMBER", "DECEMBER"};
const char *const kMonthsShort[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                    "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
const char *const kDays[] = {"MONDAY", "TUESDAY",  "WEDNESDAY", "THURSDAY",
                             "FRIDAY", "SATURDAY", "SUNDAY"};
const char *const kDaysShort[] = {"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"};
const char *const kMeses[] = {"JANEIRO", "FEVEREIRO", "MARÇO",    "ABRIL",   "MAIO",     "JUNHO",
                              "JULHO",   "AGOSTO",    "SETEMBRO", "OUTUBRO", "NOVEMBRO", "DEZEMBRO"};
const char *const kMesesCurtos[] = {"JAN", "FEV", "MAR", "ABR", "MAI", "JUN",
                                    "JUL", "AGO", "SET", "OUT", "NOV", "DEZ"};
const char *const kDias[] = {"SEGUNDA-FEIRA", "TERÇA-FEIRA", "QUARTA-FEIRA", "QUINTA-FEIRA",
                             "SEXTA-FEIRA",   "SÁBADO",      "DOMINGO"};
const char *const kDiasCurtos[] = {"SEG", "TER", "QUA", "QUI", "SEX", "SÁB", "DOM"};

// Format elements in the order they are tried, the longest first.
const char *const kDateElements[] = {
    "YYYY", "RRRR", "YYY", "HH24", "HH12", "MONTH", "MON", "DDD", "DAY", "A.M.", "P.M.", "YY",
    "RR",   "MM",   "DD",  "DY",   "HH",   "MI",    "SS",  "AM",  "PM",  "FM",   "WW",   "IW",
    "Y",    "D",    "Q",   "W",    "J"};

// Characters of the longest name, as Oracle pads MONTH and DAY to it.
int longestName(const char *const *names, int count)
{
    // Counted in characters and not in bytes: MARÇO is five characters but six bytes in UTF-8. The
    // longest Portuguese day, SEGUNDA-FEIRA, gives 13.
    int longest = 0;
    for (int i = 0; i < count; ++i)
        longest = std::max(longest, int(QString::fromUtf8(names[i]).size()));
    return longest;
}

// Returns a slice of fmt itself, so the caller still sees the case in which the element was
// written. The first hit wins, so an element that begins with another must stand before it in the
// table: MONTH before MON, DDD before DD. Empty means that no element starts here.
std::string_view matchElement(std::string_view fmt)
{
    for (const char *e : kDateElements)
        if (startsWithNoCase(fmt, e))
            return fmt.substr(0, std::strlen(e));
    return {};
}

// The case of the first two letters of the element chooses the form. The change goes through
// QString so that accented letters follow, as in MARÇO to Março. The element must not be empty.
std::string casedName(std::string_view name, std::string_view element)
{
    // "MONTH" -> JANUARY, "Month" -> January, "month" -> january
    const bool firstUpper = std::isupper(static_cast<unsigned char>(element[0]));
    const bool secondUpper =
        element.size() > 1 && std::isupper(static_cast<unsigned char>(element[1]));
    const QString n = QString::fromUtf8(name.data(), qsizetype(name.size()));
    if (firstUpper && secondUpper)
        return n.toUpper().toStdString();
    QString out = n.toLower();
    if (firstUpper && !out.isEmpty())
        out[0] = out[0].toUpper();
    return out.toStdString();
}

// The width is in characters, so an accent does not cost a blank: TERÇA-FEIRA takes 12 bytes but
// has 11 characters, and padding it to 13 adds two blanks.
std::string padded(std::string name, int width)
{
    const int have = int(QString::fromUtf8(name.data(), qsizetype(name.size())).size());
    if (have < width)
        name.append(std::size_t(width - have), ' ');
    return name;
}

}  // namespace

// Any language other than Portuguese gets the English names; the three functions below choose in
// the same way.
const char *const *monthNames(Nls::Language l)
{
    return l == Nls::Language::Portuguese ? kMeses : kMonths;
}
const char *const *monthAbbreviations(Nls::Language l)
{
    return l == Nls::Language::Portuguese ? kMesesCurtos : kMonthsShort;
}
const char *const *dayNames(Nls::Language l) { return l == Nls::Language::Portuguese ? kDias : kDays; }
const char *const *dayAbbreviations(Nls::Language l)
{
    return l == Nls::Language::Portuguese ? kDiasCurtos : kDaysShort;
}

// Gives no value when the format holds a letter or digit that begins no element. dt must be a real
// date, because its month and its day of the week index the name tables without a check.
std::optional<std::string> formatDate(const DateTime &dt, std::string_view fmt, std::size_t limit,
                                      Nls::Language language)
{
    std::string out;
    // FM switches padding off and a second FM switches it on again, so it affects only what
    // follows it in the format.
    bool fm = false;
    const QDate date = dt.date();
    // Reads fm at the time of the call: year 5 under YYYY gives 0005, or 5 while FM is on.
    auto pad = [&](int v, int width) {
        char buf[16];
        if (fm)
            std::snprintf(buf, sizeof buf, "%d", v);
        else
            std::snprintf(buf, sizeof buf, "%0*d", width, v);
        return std::string(buf);
    };
    while (!fmt.empty()) {
        // Tested before each piece, so it stops a long format early, but text made too long by the
        // last piece leaves through the final return. The caller has to test the length in both
        // cases.
        if (out.size() > limit)
            return out;  // too long: the caller reports it
        // Quoted text is copied as it stands, without the quotes. If the closing quote is missing,
        // the rest of the format counts as quoted.
        if (fmt.front() == '"') {
            const auto end = fmt.find('"', 1);
            out += fmt.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
            fmt.remove_prefix(end == std::string_view::npos ? fmt.size() : end + 1);
            continue;
        }
        const std::string_view el = matchElement(fmt);
        if (el.empty()) {
            // Only punctuation, blanks and other signs are copied unquoted; a stray letter or
            // digit makes the whole format invalid.
            if (std::isalnum(static_cast<unsigned char>(fmt.front())))
                return std::nullopt;
            out += fmt.front();
            fmt.remove_prefix(1);
            continue;
        }
        // Elements are compared in upper case, while el keeps its own case for casedName. D counts
        // from Sunday, so dayOfWeek() 7 gives 7 % 7 + 1 = 1. WW and W count blocks of seven days
        // from the start of the year or month: day 8 gives (8 - 1) / 7 + 1 = 2. IW is the ISO
        // week. HH shows hours 0 and 12 as 12, and 13 as 1.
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
            // The full name is padded to the longest one of its language unless FM is on, so that
            // columns line up; MON is not padded.
            const std::string name = casedName(monthNames(language)[dt.month - 1], el);
            out += fm ? name : padded(name, longestName(monthNames(language), 12));
        } else if (e == "MON")
            out += casedName(monthAbbreviations(language)[dt.month - 1], el);
        else if (e == "DD")
            out += pad(dt.day, 2);
        else if (e == "DDD")
            out += pad(date.dayOfYear(), 3);
        else if (e == "D")
            out += pad(date.dayOfWeek() % 7 + 1, 1);
        else if (e == "DAY") {
            // dayOfWeek() runs from 1 for Monday to 7 for Sunday, hence the - 1 for the table.
            const std::string name = casedName(dayNames(language)[date.dayOfWeek() - 1], el);
            out += fm ? name : padded(name, longestName(dayNames(language), 7));
        } else if (e == "DY")
            out += casedName(dayAbbreviations(language)[date.dayOfWeek() - 1], el);
        else if (e == "WW")
            out += pad((date.dayOfYear() - 1) / 7 + 1, 2);
        else if (e == "IW")
            out += pad(date.weekNumber(), 2);
        else if (e == "W")
            out += pad((dt.day - 1) / 7 + 1, 1);
        else if (e == "J")
            out += pad(int(date.toJulianDay()), 7);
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
        // Advances by the element just handled, FM included, so every turn of the loop shortens
        // fmt and the loop ends.
        fmt.remove_prefix(el.size());
    }
    return out;
}

namespace {

// A name of the language at the start of the text: its index, and the text moved past it.
int readName(std::string_view &in, const char *const *full, const char *const *shortNames,
             int count)
{
    // The longest match wins over all full and short names, not the first. For "MARCH 2024" both
    // MAR and MARCH match; taking MAR would leave "CH 2024" behind and break the elements that
    // follow.
    int best = -1;
    std::size_t bestLength = 0;
    for (int i = 0; i < count; ++i) {
        for (const char *name : {full[i], shortNames[i]}) {
            const QString n = QString::fromUtf8(name);
            // As many bytes as the name has are cut from the input and compared as QString, so
            // that março matches MARÇO whatever the case of the accented letter.
            const QString head = QString::fromUtf8(in.data(), qsizetype(std::min(in.size(),
                                                                                  std::strlen(name))));
            if (head.compare(n, Qt::CaseInsensitive) == 0 && std::strlen(name) > bestLength) {
                best = i;
                bestLength = std::strlen(name);
            }
        }
    }
    // Without a match the text is not moved and the result is -1.
    if (best >= 0)
        in.remove_prefix(bestLength);
    return best;
}

}  // namespace

// Returns either a date or an error text. The format drives the reading: each element takes its
// part from the front of in, and at the end nothing but blanks may remain.
ParsedDate parseDate(std::string_view in, std::string_view fmt, Nls::Language language)
{
    DateTime r;
    const QDate today = QDate::currentDate();
    // What the format leaves out comes from here: the current year and month, and day 1. Reading
    // "2020" with YYYY in March gives 1 March 2020.
    r.year = today.year();
    r.month = today.month();
    r.day = 1;
    bool pm = false, ampm = false;
    auto skipBlanks = [&] {
        while (!in.empty() && std::isspace(static_cast<unsigned char>(in.front())))
            in.remove_prefix(1);
    };
    // Returns how many digits were read, and zero means that no number was there. The cap lets
    // elements without separators share one run of digits: "20240315" under YYYYMMDD splits into
    // 2024, 03 and 15. Leading blanks are skipped, and a sign is not accepted.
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
        return n;
    };
    // The general answer for input that does not fit the format; branches with a more exact error
    // build their own.
    ParsedDate fail;
    fail.error = literalMismatch;
    while (!fmt.empty()) {
        if (fmt.front() == '"') {
            const auto end = fmt.find('"', 1);
            const std::string_view lit =
                fmt.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
            // Quoted text must stand in the input at this very place, apart from upper and lower
            // case.
            if (!startsWithNoCase(in, lit))
                return fail;
            in.remove_prefix(lit.size());
            fmt.remove_prefix(end == std::string_view::npos ? fmt.size() : end + 1);
            continue;
        }
        const std::string_view el = matchElement(fmt);
        if (el.empty()) {
            if (std::isalnum(static_cast<unsigned char>(fmt.front())))
                return {std::nullopt, "ORA-01821: date format not recognized"};
            // punctuation of the format matches any punctuation or blanks of the input
            fmt.remove_prefix(1);
            // This loop may also take nothing, so "15032024" reads under DD/MM/YYYY, and "15 - 03
            // - 2024" does too.
            while (!in.empty() && !std::isalnum(static_cast<unsigned char>(in.front())))
                in.remove_prefix(1);
            continue;
        }
        const std::string e = upperAscii(el);
        // The format is moved on before the branches, so each of them only has to consume its part
        // of the input.
        fmt.remove_prefix(el.size());
        int v = 0;
        if (e == "YYYY" || e == "RRRR") {
            const int digits = readInt(4, v);
            if (digits == 0)
                return fail;
            // One or two digits under RRRR get a fixed century: 49 becomes 2049 and 50 becomes
            // 1950. Three or four digits are taken as written.
            if (e == "RRRR" && digits <= 2)
                v += v < 50 ? 2000 : 1900;
            // There is no year 0 in the range of dates kept here, so it is refused at once with
            // the error for the year.
            if (v == 0)
                return {std::nullopt, yearOutOfRange};
            r.year = v;
        } else if (e == "YY" || e == "RR") {
            if (readInt(2, v) == 0)
                return fail;
            // RR: the century nearest this year's, as Oracle reads two-digit years
            const int century = today.year() / 100 * 100, yy = today.year() % 100;
            // In a year from 2000 to 2049, 24 gives 2024 and 75 gives 1975; from 2050 to 2099, 24
            // gives 2124 and 75 gives 2075. YY keeps the current century for both.
            if (e == "RR")
                r.year = v < 50 ? (yy < 50 ? century : century + 100) + v
                                : (yy < 50 ? century - 100 : century) + v;
            else
                r.year = century + v;
        } else if (e == "MM") {
            if (readInt(2, r.month) == 0)
                return fail;
            // Checked here so that the error names the month; the test of the whole date at the
            // end would blame the day.
            if (r.month < 1 || r.month > 12)
                return {std::nullopt, "ORA-01843: not a valid month"};
        } else if (e == "DD") {
            if (readInt(2, r.day) == 0)
                return fail;
            // Only the widest range can be tested now, since the month may come later in the
            // format. Whether the month has that day is settled at the end.
            if (r.day < 1 || r.day > 31)
                return {std::nullopt,
                        "ORA-01847: day of month must be between 1 and last day of month"};
        } else if (e == "HH24") {
            if (readInt(2, r.hour) == 0)
                return fail;
            if (r.hour > 23)
                return {std::nullopt, "ORA-01850: hour must be between 0 and 23"};
        } else if (e == "HH" || e == "HH12") {
            if (readInt(2, r.hour) == 0)
                return fail;
            // The 12-hour clock has no hour 0. Setting ampm even without a marker makes a lone 12
            // mean midnight.
            if (r.hour < 1 || r.hour > 12)
                return {std::nullopt, "ORA-01849: hour must be between 1 and 12"};
            ampm = true;
        } else if (e == "MI") {
            if (readInt(2, r.minute) == 0)
                return fail;
            if (r.minute > 59)
                return {std::nullopt, "ORA-01851: minutes must be between 0 and 59"};
        } else if (e == "SS") {
            if (readInt(2, r.second) == 0)
                return fail;
            if (r.second > 59)
                return {std::nullopt, "ORA-01852: seconds must be between 0 and 59"};
        } else if (e == "MON" || e == "MONTH") {
            skipBlanks();
            const int m = readName(in, monthNames(language), monthAbbreviations(language), 12);
            if (m < 0)
                return {std::nullopt, "ORA-01843: not a valid month"};
            r.month = m + 1;
        } else if (e == "AM" || e == "PM" || e == "A.M." || e == "P.M.") {
            skipBlanks();
            // Only noted here and applied after the loop, because the format may place the marker
            // before the hour.
            if (startsWithNoCase(in, "PM") || startsWithNoCase(in, "P.M."))
                pm = true;
            while (!in.empty() &&
                   (std::isalpha(static_cast<unsigned char>(in.front())) || in.front() == '.'))
                in.remove_prefix(1);
            ampm = true;
        } else if (e == "DY" || e == "DAY") {
            skipBlanks();
            // The name is only stepped over; the date itself comes from the other elements.
            if (readName(in, dayNames(language), dayAbbreviations(language), 7) < 0)
                return {std::nullopt, "ORA-01846: not a valid day of the week"};
        } else if (e == "FM") {
        } else {
            // Elements that matchElement knows but that are not read from input, such as Q or WW,
            // end here. FM has its own empty branch above because it is allowed and changes
            // nothing when reading.
            return fail;
        }
    }
    // Trailing blanks are accepted; any other text left over means that the format was too short
    // for the input.
    skipBlanks();
    if (!in.empty())
        return {std::nullopt, "ORA-01830: date format picture ends before converting entire input string"};
    // The remainder comes first so that 12 becomes 0: 12 AM gives 0, 12 PM gives 0 + 12 = 12, and
    // 3 PM gives 15.
    if (ampm) {
        r.hour %= 12;
        if (pm)
            r.hour += 12;
    }
    // Must wait until year, month and day are all known: 31/02 passes both range checks above and
    // is caught only here, and 29/02 depends on the year.
    if (!QDate::isValid(r.year, r.month, r.day))
        return {std::nullopt, "ORA-01839: date not valid for month specified"};
    return {r, nullptr};
}

}  // namespace fn

namespace {

using namespace fn;

// Only text can be a date. No value is not an error yet: TRUNC and ROUND then treat the argument
// as a number, while the other functions report a mismatch.
std::optional<DateTime> dateArg(sqlite3_value *v)
{
    if (sqlite3_value_type(v) != SQLITE_TEXT)
        return std::nullopt;
    return datetext::read(textOf(v));
}

// The stored text of a date, or ORA-01841 for one past the years Oracle knows.
void resultDate(sqlite3_context *ctx, const DateTime &dt)
{
    // buf lives on the stack, so SQLITE_TRANSIENT is needed to make SQLite copy the text before
    // this function returns.
    char buf[datetext::length + 1];
    if (datetext::write(dt, buf))
        sqlite3_result_text(ctx, buf, int(datetext::length), SQLITE_TRANSIENT);
    else
        error(ctx, yearOutOfRange);
}

void fnSysdate(sqlite3_context *ctx, int, sqlite3_value **)
{
    // The clock is read once, so date and time cannot come from two sides of midnight.
    const QDateTime now = QDateTime::currentDateTime();
    resultDate(
        ctx, DateTime::of(now.date(), now.time().hour(), now.time().minute(), now.time().second()));
}

// Serves dates and numbers under one name: the first argument is tried as a date, and whatever is
// not one goes to truncOrRoundNumber.
void fnTrunc(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (isNull(argv[0]) || (argc > 1 && sqlite3_value_type(argv[1]) == SQLITE_NULL)) {
        sqlite3_result_null(ctx);
        return;
    }
    if (auto dt = dateArg(argv[0])) {
        std::string fmt = argc > 1 ? upperAscii(textOf(argv[1])) : std::string("DD");
        DateTime r = *dt;
        // The time is cleared first and the branches for hours and minutes put their parts back
        // from dt. The branch for DD is therefore empty.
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
            // The integer division finds the first month of the quarter: for August (8 - 1) / 3 *
            // 3 + 1 = 7.
            r.month = (r.month - 1) / 3 * 3 + 1;
        } else if (fmt == "HH" || fmt == "HH12" || fmt == "HH24") {
            r.hour = dt->hour;
        } else if (fmt == "MI") {
            r.hour = dt->hour;
            r.minute = dt->minute;
        } else if (fmt == "DAY" || fmt == "DY" || fmt == "D") {
            // Back to the Sunday that starts the week: Wednesday is 3 and goes back three days,
            // Sunday is 7 and 7 % 7 = 0 leaves it where it is.
            r = r.withDate(r.date().addDays(-(r.date().dayOfWeek() % 7)));
        } else if (fmt == "IW") {
            // Back to the Monday of the ISO week: for a Sunday 1 - 7 moves six days back, for a
            // Monday it moves none.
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
    const Nls &settings = nls(ctx);
    // Text already in the stored form is taken as it is, without a look at the format argument.
    ParsedDate parsed{datetext::read(text), nullptr};
    if (!parsed.date) {
        if (argc > 1 && !isNull(argv[1])) {
            // The length is tested before parsing, so an overlong format is reported as such and
            // not as a mismatch of the input.
            if (textOf(argv[1]).size() > maxDateFormat) {
                error(ctx, dateFormatTooLong);
                return;
            }
            parsed = parseDate(text, textOf(argv[1]), settings.dateLanguage);
        } else {
            // the session's format first; the plant's usual forms still read
            parsed = parseDate(text, settings.dateFormat, settings.dateLanguage);
            // parsed is replaced only by a success. If these forms fail too, the error of the
            // session's own format is the one reported.
            for (const char *fmt : {"DD/MM/YYYY HH24:MI:SS", "DD/MM/YYYY"}) {
                if (parsed.date)
                    break;
                if (ParsedDate other = parseDate(text, fmt, settings.dateLanguage); other.date)
                    parsed = other;
            }
        }
    }
    if (!parsed.date) {
        error(ctx, parsed.error ? parsed.error : literalMismatch);
        return;
    }
    resultDate(ctx, *parsed.date);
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
    // The months are added to the first day of the month, which every month has, and the day is
    // chosen afterwards. Adding to the date itself would lose the rule for the last day.
    const QDate d = dt->date();
    // The last day of a month stays the last day: 28 February 2023 plus one month gives 31 March.
    const bool lastDay = d.day() == d.daysInMonth();
    // Past 120,000 months every date leaves the years 1 to 9999.
    const QDate first =
        QDate(d.year(), d.month(), 1).addMonths(int(clampedInt(*n, -120000, 120000)));
    // Checked before the new date is built, since the day is computed from the length of this
    // month.
    if (!first.isValid() || first.year() < datetext::minYear || first.year() > datetext::maxYear) {
        error(ctx, yearOutOfRange);
        return;
    }
    // Any other day is kept as far as the month allows: 30 January plus one month gives 28
    // February, or 29 in a leap year.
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

// ROUND of a date: to the nearest day, or the nearest unit of the format.
void fnRound(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (isNull(argv[0]) || (argc > 1 && sqlite3_value_type(argv[1]) == SQLITE_NULL)) {
        sqlite3_result_null(ctx);
        return;
    }
    // As in fnTrunc, an argument that is no date is rounded as a number; true asks for rounding.
    const auto dt = dateArg(argv[0]);
    if (!dt) {
        truncOrRoundNumber(ctx, argc, argv, true);
        return;
    }
    const std::string fmt = argc > 1 ? upperAscii(textOf(argv[1])) : std::string("DD");
    const QDate d = dt->date();
    // The time of day has to be taken from dt, as r loses it two lines below; the rounding to
    // weeks needs it.
    const int seconds = dt->hour * 3600 + dt->minute * 60 + dt->second;
    DateTime r = *dt;
    r.hour = r.minute = r.second = 0;
    // the start of a week beginning on `first` (1 Monday .. 7 Sunday), and whether the date is
    // past its middle
    auto nearestWeekStart = [&](int first) {
        // Days since the week began; the + 7 keeps the remainder from going negative. For a
        // Wednesday, first 7 gives (3 - 7 + 7) % 7 = 3 and first 1 gives 2.
        const int back = (d.dayOfWeek() - first + 7) % 7;
        const QDate start = d.addDays(-back);
        // The middle is 302400 seconds, three and a half days. In a week that starts on Sunday,
        // Wednesday noon is 3 * 86400 + 43200 = 302400 and already moves on to the next Sunday.
        const bool later = back * 86400 + seconds >= 7 * 86400 / 2;
        return r.withDate(later ? start.addDays(7) : start);
    };
    if (fmt == "DD" || fmt == "DDD" || fmt == "J") {
        // Noon itself goes up to the next day.
        if (dt->hour >= 12)
            r = r.withDate(d.addDays(1));
    } else if (fmt == "MM" || fmt == "MON" || fmt == "MONTH" || fmt == "RM") {
        const QDate first(d.year(), d.month(), 1);
        // Day 16 goes up whatever the length of the month. addMonths carries December into January
        // of the next year.
        r = r.withDate(d.day() >= 16 ? first.addMonths(1) : first);
    } else if (fmt == "YYYY" || fmt == "YEAR" || fmt == "YYY" || fmt == "YY" || fmt == "Y" ||
               fmt == "SYYYY" || fmt == "SYEAR" || fmt == "RRRR" || fmt == "RR") {
        // From 1 July on the date goes to the next 1 January.
        r = r.withDate(QDate(d.month() >= 7 ? d.year() + 1 : d.year(), 1, 1));
    } else if (fmt == "Q") {
        const int firstMonth = (d.month() - 1) / 3 * 3 + 1;
        const QDate first(d.year(), firstMonth, 1);
        // The quarter turns on the 16th of its middle month: 15 May goes back to 1 April, 16 May
        // goes on to 1 July.
        const bool up = d.month() > firstMonth + 1 || (d.month() == firstMonth + 1 && d.day() >= 16);
        r = r.withDate(up ? first.addMonths(3) : first);
    } else if (fmt == "HH" || fmt == "HH12" || fmt == "HH24") {
        r.hour = dt->hour;
        if (dt->minute >= 30) {
            // From 23:30 on the hour would become 24, which is no hour of the day, so it turns to
            // 0 and the date moves on.
            if (++r.hour == 24) {
                r.hour = 0;
                r = r.withDate(d.addDays(1));
            }
        }
    } else if (fmt == "MI") {
        // Counting in minutes of the day carries into the hour without a special case: 10:59:30
        // gives 660, which is 11:00. Only 1440 needs care, as it belongs to the next day.
        int minutes = dt->hour * 60 + dt->minute + (dt->second >= 30 ? 1 : 0);
        if (minutes == 24 * 60) {
            minutes = 0;
            r = r.withDate(d.addDays(1));
        }
        r.hour = minutes / 60;
        r.minute = minutes % 60;
    } else if (fmt == "DAY" || fmt == "DY" || fmt == "D") {
        r = nearestWeekStart(7);
    } else if (fmt == "IW") {
        r = nearestWeekStart(1);
    } else {
        error(ctx, "ORA-01821: date format not recognized");
        return;
    }
    // Rounding up late in 9999 can leave the range of years; resultDate turns that into the error.
    resultDate(ctx, r);
}

void fnMonthsBetween(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0]) || isNull(argv[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto a = dateArg(argv[0]), b = dateArg(argv[1]);
    if (!a || !b) {
        error(ctx, literalMismatch);
        return;
    }
    const QDate da = a->date(), db = b->date();
    // Positive when the first date is the later one. The days are not counted yet.
    const int months = (a->year - b->year) * 12 + a->month - b->month;
    // The same day of the month, or the last day in both, makes whole months and leaves the time
    // of day out: 31 March against 28 February 2023 is exactly 1.
    const bool bothLast = da.day() == da.daysInMonth() && db.day() == db.daysInMonth();
    if (a->day == b->day || bothLast) {
        sqlite3_result_int64(ctx, months);
        return;
    }
    // the rest in months of 31 days, the time of day included
    const double secondsA = a->hour * 3600 + a->minute * 60 + a->second;
    const double secondsB = b->hour * 3600 + b->minute * 60 + b->second;
    // May be negative, which takes a part off the month count: 1 March against 15 February at the
    // same time of day is 1 - 14 / 31, about 0.55.
    const double rest = (a->day - b->day) + (secondsA - secondsB) / 86400.0;
    sqlite3_result_double(ctx, months + rest / 31.0);
}

void fnNextDay(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0]) || isNull(argv[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto dt = dateArg(argv[0]);
    if (!dt) {
        error(ctx, literalMismatch);
        return;
    }
    const std::string_view name = textOf(argv[1]);
    // readName moves this view past the name it finds. The argument must be a day name and nothing
    // more, so anything left over is an error.
    std::string_view rest = name;
    const Nls::Language lang = nls(ctx).dateLanguage;
    int day = readName(rest, dayNames(lang), dayAbbreviations(lang), 7);
    if (day < 0 || !rest.empty()) {
        error(ctx, "ORA-01846: not a valid day of the week");
        return;
    }
    const QDate d = dt->date();
    // day counts from 0 for Monday and dayOfWeek() from 1, hence the + 1. Monday asked for on a
    // Wednesday gives (0 + 1 - 3 + 7) % 7 = 5 days.
    int ahead = (day + 1 - d.dayOfWeek() + 7) % 7;
    // The result is strictly later than the date: asking for Monday on a Monday gives the one a
    // week ahead.
    if (ahead == 0)
        ahead = 7;
    resultDate(ctx, dt->withDate(d.addDays(ahead)));
}

}  // namespace

// A function with an optional format is listed once for each count of arguments, so SQLite refuses
// any other count and the functions only have to ask whether argc is above 1.
const std::vector<FunctionDef> &dateFunctions()
{
    static const std::vector<FunctionDef> defs = {
        {"sysdate", 0, fnSysdate, false}, {"trunc", 1, fnTrunc},    {"trunc", 2, fnTrunc},
        {"to_date", 1, fnToDate},         {"to_date", 2, fnToDate}, {"add_months", 2, fnAddMonths},
        {"last_day", 1, fnLastDay},       {"round", 1, fnRound},    {"round", 2, fnRound},
        {"months_between", 2, fnMonthsBetween}, {"next_day", 2, fnNextDay},
    };
    return defs;
}

}  // namespace engine::sqlite
