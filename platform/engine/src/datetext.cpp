/*
 * Turns date text into parts and parts back into text, with no general parser or locale involved.
 * Both read() overloads share the parse template, which checks shape, digits and calendar before
 * handing out any parts. storedMSecs() and isStoredForm() first test length and separator and then
 * rely on read(), while the two write() functions fill a fixed layout through put(). Nothing here
 * throws: failure is an empty optional, false or an empty string.
 */
#include "datetext.h"

namespace engine::datetext {

namespace {

// Read by hand: dates are read for every row of a grid, and a general parser costs more than
// the rest of the fetch together.
template <typename Ch>
std::optional<Parts> parse(const Ch *p, std::size_t n)
{
    // Trimming comes first because the checks below use fixed positions. Testing n before touching
    // p keeps an empty or all-blank text from being read out of bounds.
    while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\t'))
        --n;
    while (n > 0 && (*p == ' ' || *p == '\t')) {
        ++p;
        --n;
    }
    // Reads exactly count digits and leaves out alone on failure. The length test comes first, so
    // a text cut short, such as 17 characters ending in a colon, fails here instead of reading
    // past its end.
    auto digits = [&](std::size_t at, std::size_t count, int &out) {
        if (at + count > n)
            return false;
        int v = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const auto c = p[at + i];
            if (c < '0' || c > '9')
                return false;
            v = v * 10 + int(c - '0');
        }
        out = v;
        return true;
    };
    Parts r;
    // The n < 10 test must stay in front: it makes p[4] and p[7] readable.
    if (n < 10 || !digits(0, 4, r.year) || p[4] != '-' || !digits(5, 2, r.month) || p[7] != '-' ||
        !digits(8, 2, r.day))
        return std::nullopt;
    if (n > 10) {
        // A time needs at least hours and minutes, so lengths 11 to 15 are refused. Seconds are
        // optional and stay 0.
        if ((p[10] != ' ' && p[10] != 'T') || n < 16 || !digits(11, 2, r.hour) || p[13] != ':' ||
            !digits(14, 2, r.minute))
            return std::nullopt;
        if (n > 16) {
            if (p[16] != ':' || !digits(17, 2, r.second))
                return std::nullopt;
            if (n > 19) {
                if (p[19] != '.')
                    return std::nullopt;
                // The fraction must be digits but is dropped, not rounded: 10:30:15.999 reads as
                // 10:30:15.
                for (std::size_t i = 20; i < n; ++i)
                    if (p[i] < '0' || p[i] > '9')
                        return std::nullopt;
            }
        }
    }
    if (!r.inRange() || !QDate::isValid(r.year, r.month, r.day) || r.hour > 23 || r.minute > 59 ||
        r.second > 59)
        return std::nullopt;
    return r;
}

// Fills from the right and pads with zeros, so 7 in width 2 gives "07". Digits beyond the width
// are lost and no terminator is written.
void put(char *at, int value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        at[i] = char('0' + value % 10);
        value /= 10;
    }
}

}  // namespace

std::optional<Parts> read(std::string_view text) { return parse(text.data(), text.size()); }

std::optional<Parts> read(QStringView text)
{
    return parse(text.utf16(), std::size_t(text.size()));
}

std::optional<long long> storedMSecs(std::string_view t)
{
    if (t.size() != length || t[10] != ' ')
        return std::nullopt;
    const auto p = read(t);
    if (!p)
        return std::nullopt;
    // days from 1970-01-01 in the proleptic Gregorian calendar, as QDate counts them: cheaper
    // than making the QDate, QTime and QDateTime for every row
    const int y = p->month <= 2 ? p->year - 1 : p->year;
    // The year is counted from March, so a leap day falls at its end and January and February
    // belong to the year before. y is never negative, as read() admits no year below 1, so plain
    // division serves. For 1970-01-01: y 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097
    // + 135080 - 719468 = 0 days.
    const int era = y / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (p->month + (p->month > 2 ? -3 : 9)) + 2) / 5 + p->day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long long days = era * 146097LL + doe - 719468;
    return (days * 86400 + p->hour * 3600 + p->minute * 60 + p->second) * 1000LL;
}

bool isStoredForm(std::string_view text)
{
    return text.size() == length && text[10] == ' ' && read(text).has_value();
}

bool write(const Parts &parts, char (&out)[length + 1])
{
    // The year alone is checked here; the caller answers for the other parts being valid.
    if (!parts.inRange())
        return false;
    put(out, parts.year, 4);
    out[4] = '-';
    put(out + 5, parts.month, 2);
    out[7] = '-';
    put(out + 8, parts.day, 2);
    out[10] = ' ';
    put(out + 11, parts.hour, 2);
    out[13] = ':';
    put(out + 14, parts.minute, 2);
    out[16] = ':';
    put(out + 17, parts.second, 2);
    out[length] = '\0';
    return true;
}

std::string write(const Parts &parts)
{
    char buf[length + 1];
    return write(parts, buf) ? std::string(buf, length) : std::string();
}

}  // namespace engine::datetext
