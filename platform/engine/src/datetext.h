#pragma once
// The one reader and the one writer of the date text SQLite stores: "YYYY-MM-DD HH:MM:SS".
// Types, the driver and the Oracle functions all go through here, so a date has one form.

#include <QDate>
#include <QStringView>

#include <optional>
#include <string>
#include <string_view>

namespace engine::datetext {

// Oracle's dates run from year 1 to 9999 here; outside that range no text is written.
constexpr int minYear = 1;
constexpr int maxYear = 9999;
constexpr std::size_t length = 19;  // "YYYY-MM-DD HH:MM:SS"

struct Parts {
    int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    QDate date() const { return QDate(year, month, day); }
    bool inRange() const { return year >= minYear && year <= maxYear; }
    static Parts of(const QDate &date, int hour = 0, int minute = 0, int second = 0)
    {
        return {date.year(), date.month(), date.day(), hour, minute, second};
    }
    Parts withDate(const QDate &date) const { return of(date, hour, minute, second); }
};

// "YYYY-MM-DD", "YYYY-MM-DD HH:MM", "YYYY-MM-DD HH:MM:SS[.fff]" ('T' also separates), blanks
// around allowed. Nothing when the text is no valid date.
std::optional<Parts> read(std::string_view text);
std::optional<Parts> read(QStringView text);

// Exactly the stored form, nothing around it: what a column of dates holds.
bool isStoredForm(std::string_view text);

// The stored form as milliseconds since 1970-01-01 00:00:00, the clock read as UTC; nothing
// for any other text (read() takes the other forms). The grid reads a date per row this way.
std::optional<long long> storedMSecs(std::string_view text);

// The stored form; empty when the year is out of range.
std::string write(const Parts &parts);
// Writes the 19 characters into out; false (nothing written) when the year is out of range.
bool write(const Parts &parts, char (&out)[length + 1]);

}  // namespace engine::datetext
