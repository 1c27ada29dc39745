// TO_CHAR: dates through Oracle's date formats, numbers through its number masks.

#include "function_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace engine::sqlite {

namespace {

using namespace fn;

// A mask holds at most this many digit positions, as Oracle's NUMBER has at most 38 digits
// (and a few more for the blanks of a wide column).
constexpr std::size_t maxMaskDigits = 64;

// Number masks: 9 0 . D , G S MI FM $

std::optional<std::string> formatNumber(double value, std::string_view mask, const Nls &settings)
{
    // Upper-casing lets a mask be written in either case: 'fm9d9' and 'FM9D9' give the same text.
    std::string m = upperAscii(mask);
    // These two are recorded before D and G are folded into . and , below, because the last pass
    // over the output has to know which form the mask used.
    const bool nlsDecimal = m.find('D') != std::string::npos;
    const bool nlsGroup = m.find('G') != std::string::npos;
    bool fm = false;
    // FM comes off before the sign and $ are looked for, so that those checks see the character
    // that follows it.
    if (m.rfind("FM", 0) == 0) {
        fm = true;
        m.erase(0, 2);
    }
    bool signLead = false, signTrail = false, miTrail = false, dollar = false;
    // One sign form is taken at most, a leading S first. In 'S99S' the second S stays in the mask
    // and the character check below turns the mask down.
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
    // A $ is recognized here alone, after FM and a leading S. Anywhere else it fails the character
    // check.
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
    // By now only digit positions, points and commas may be left. The cap on positions also bounds
    // the decimals at 64, so the largest double, 309 digits before its point, still fits buf with
    // room to spare.
    if (m.empty() || m.find_first_not_of("90.,") != std::string::npos ||
        std::count(m.begin(), m.end(), '.') > 1 ||
        std::size_t(std::count_if(m.begin(), m.end(),
                                  [](char c) { return c == '9' || c == '0'; })) > maxMaskDigits)
        return std::nullopt;
    const auto point = m.find('.');
    const std::string intMask = m.substr(0, point);
    const std::string decMask = point == std::string::npos ? std::string() : m.substr(point + 1);
    if (decMask.find(',') != std::string::npos)
        return std::nullopt;
    const int decimals = int(decMask.size());
    // The sign is read before rounding, so -0.4 through '99' keeps its minus and prints as ' -0'.
    const bool negative = value < 0;
    const double rounded = std::fabs(decimalAdjust(value, decimals, true));
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, rounded);
    std::string digits = buf;
    std::string intDigits = digits.substr(0, digits.find('.'));
    const std::string decDigits =
        decimals > 0 ? digits.substr(digits.find('.') + 1) : std::string();
    const int intSlots = int(std::count(intMask.begin(), intMask.end(), '9') +
                             std::count(intMask.begin(), intMask.end(), '0'));
    // A zero integer part counts as no digits at all. It then fits a mask such as '.99', and the
    // mask decides whether a 0 shows: 0.5 through '0.9' has one, through '9.9' it starts with the
    // point.
    if (intDigits == "0")
        intDigits.clear();
    // The check uses the rounded digits: 99.6 through '99' becomes 100, three digits for two
    // positions, and gives '###'.
    if (int(intDigits.size()) > intSlots) {
        // One place more than the mask, for the sign; the two letters of FM take up no place.
        const std::size_t width = mask.size() + 1 - (fm ? 2 : 0);
        return std::string(width, '#');
    }
    // positions from the leftmost '0' on are always printed
    const auto firstZero = intMask.find('0');
    std::string intPart;
    // The mask is walked from right to left, with d as the next digit to place and -1 once they
    // run out. 1234 through '9,999' builds 4, 34, 234, G234 and then 1G234.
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
    // This is a zero through a mask of 9s without decimals, as '99'. With decimals nothing is
    // added here, since the decimal part already shows digits.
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
    // 12 through '9,999' arrives as ' G 12': no digit has been seen at the G, so it turns into a
    // blank and the column keeps its width.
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
            // decPart starts with the point, so its character keep - 1 belongs to decMask[keep -
            // 2]. 1.5 through 'FM9.999' ends as 1.5, but through 'FM9.990' as 1.500, as the last
            // position is a 0. The point itself stays: 1 through 'FM9.99' is '1.'.
            while (keep > 1 && decPart[keep - 1] == '0' && decMask[keep - 2] == '9')
                --keep;
            decPart.resize(keep);
        }
    }
    // the sign goes right before the first printed character
    std::size_t lead = 0;
    // The blanks are set aside so that $ and the sign can be put directly against the digits: -12
    // through '$9,999' gives three blanks and then '-$12'.
    while (lead < intPart.size() && intPart[lead] == ' ')
        ++lead;
    std::string body = intPart.substr(lead) + decPart;
    std::string blanks = intPart.substr(0, lead);
    if (dollar)
        body = "$" + body;
    // A plus is printed for S alone. With MI or no sign mark a blank stands in its place, so
    // positive and negative numbers come out equally wide.
    if (signLead)
        body = (negative ? "-" : "+") + body;
    else if (signTrail)
        body += negative ? "-" : "+";
    else if (miTrail)
        body += negative ? "-" : " ";
    else
        body = (negative ? "-" : " ") + body;
    std::string out = blanks + body;
    // Both characters are swapped in a single pass, so a swapped one is not swapped back: with ','
    // as decimal and '.' as group, '1,234.5' becomes '1.234,5'.
    if ((nlsDecimal && settings.decimal != '.') || (nlsGroup && settings.group != ',')) {
        // D and G print the session's characters; . and , print themselves
        for (char &c : out) {
            if (c == '.' && nlsDecimal)
                c = settings.decimal;
            else if (c == ',' && nlsGroup)
                c = settings.group;
        }
    }
    // This comes last, because the blank that stands for a plus, in front or after MI, has to go
    // as well.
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

// TO_CHAR(n, '00') of a whole number, the module's most common mask, without the general
// mask reader: the same text as formatNumber gives.
bool wholeNumber(sqlite3_context *ctx, sqlite3_value *value, std::string_view mask)
{
    // False means that no result was set and fnToChar must go on. At most 18 positions and the
    // sign make 19 characters, which fit in out.
    if (sqlite3_value_type(value) != SQLITE_INTEGER || mask.empty() || mask.size() > 18 ||
        mask.find_first_not_of("09") != std::string_view::npos)
        return false;
    const sqlite3_int64 v = sqlite3_value_int64(value);
    // Negated as unsigned, since the smallest 64-bit integer has no positive counterpart among the
    // signed ones.
    unsigned long long a = v < 0 ? 0ULL - static_cast<unsigned long long>(v)
                                 : static_cast<unsigned long long>(v);
    char out[24];
    const std::size_t width = mask.size() + 1;  // a place for the sign
    const std::size_t firstZero = mask.find('0');
    std::size_t at = width;
    bool printed = false;
    // Filled from the right: 5 through '099' writes 5, 0, 0, while through '99' it stops after the
    // 5 and the rest becomes blanks.
    for (std::size_t i = mask.size(); i-- > 0;) {
        if (a > 0) {
            out[--at] = char('0' + a % 10);
            a /= 10;
            printed = true;
        } else if (firstZero != std::string_view::npos && i >= firstZero) {
            out[--at] = '0';
            printed = true;
        } else {
            break;
        }
    }
    // Digits left over mean the number is too wide: 100 through '99' still has its 1 here and
    // gives '###'.
    if (a > 0) {
        std::fill(out, out + width, '#');
        resultText(ctx, std::string_view(out, width));
        return true;
    }
    if (!printed)
        out[--at] = '0';  // zero shows one digit in the last position
    // The digits take at most mask.size() places of width, so one is left for the sign.
    out[--at] = v < 0 ? '-' : ' ';
    std::fill(out, out + at, ' ');
    resultText(ctx, std::string_view(out, width));
    return true;
}

// Tries the cheap whole-number path first, then NULL, then text that reads as a date, and last a
// number. A text that is no date can still hold a number, so with a format it falls through to the
// number mask.
void fnToChar(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (argc > 1 && wholeNumber(ctx, argv[0], textOf(argv[1])))
        return;
    if (isNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    const int type = sqlite3_value_type(argv[0]);
    const bool hasFormat = argc > 1 && !isNull(argv[1]);
    if (type == SQLITE_TEXT) {
        if (auto dt = datetext::read(textOf(argv[0]))) {
            // Without a format of its own the call uses the session's date format; the language of
            // the names comes from the session either way.
            const Nls &settings = nls(ctx);
            const std::string_view format =
                hasFormat ? textOf(argv[1]) : std::string_view(settings.dateFormat);
            if (format.size() > maxDateFormat) {
                error(ctx, dateFormatTooLong);
                return;
            }
            if (auto s = formatDate(*dt, format, maxLength(ctx), settings.dateLanguage)) {
                resultText(ctx, *s);
                return;
            }
            error(ctx, "ORA-01821: date format not recognized");
            return;
        }
        // Text that is no date and has no format is handed back as it came.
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
        error(ctx, invalidNumber);
        return;
    }
    if (auto s = formatNumber(n->value(), textOf(argv[1]), nls(ctx))) {
        resultText(ctx, *s);
        return;
    }
    error(ctx, "ORA-01481: invalid number format model");
}

}  // namespace

// Each argument count is an entry of its own. The list is built on the first call and lives until
// the program ends, so the reference stays valid.
const std::vector<FunctionDef> &formatFunctions()
{
    static const std::vector<FunctionDef> defs = {
        {"to_char", 1, fnToChar},
        {"to_char", 2, fnToChar},
    };
    return defs;
}

}  // namespace engine::sqlite
