/*
 * Checks one NLS setting by name and value and returns the name and value pairs a session has to
 * store for it. Names are compared in upper case, and the first matching branch decides. A branch
 * returns one pair, several for a territory, or an empty list when nothing has to be stored. A
 * value that fails its check ends in refuse or unsupported, which throw instead of returning.
 */
#include "nls.h"

#include "tree.h"

#include <cctype>

namespace engine::sql {

namespace {

constexpr char badEnvironment[] =
    "ORA-12705: Cannot access NLS data files or invalid environment specified";

// Folds the accepted spellings to one stored name, so portuguese in any letter case comes back as
// BRAZILIAN PORTUGUESE. Any other language is refused.
std::string language(std::string_view value)
{
    const std::string v = upper(value);
    if (v == "AMERICAN" || v == "ENGLISH")
        return "AMERICAN";
    if (v == "BRAZILIAN PORTUGUESE" || v == "PORTUGUESE")
        return "BRAZILIAN PORTUGUESE";
    refuse(badEnvironment);
}

}  // namespace

std::vector<NlsSetting> nlsSettings(std::string_view nameText, std::string_view value)
{
    const std::string name = upper(nameText);
    if (name == "NLS_DATE_FORMAT") {
        // Only the length in bytes is checked; the format elements themselves are not looked at
        // here.
        if (value.empty() || value.size() > 256)
            refuse("ORA-01821: date format not recognized");
        return {{name, std::string(value)}};
    }
    if (name == "NLS_NUMERIC_CHARACTERS") {
        // the decimal character, then the group separator: two different, neither a digit,
        // a sign or an angle bracket
        const auto bad = [](char c) {
            return std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' ||
                   c == '<' || c == '>' || static_cast<unsigned char>(c) >= 0x80;
        };
        // Bytes from 0x80 up are refused, so a size of 2 really means two characters. ",." passes,
        // while ".." and "1," are refused.
        if (value.size() != 2 || value[0] == value[1] || bad(value[0]) || bad(value[1]))
            refuse(badEnvironment);
        return {{name, std::string(value)}};
    }
    if (name == "NLS_LANGUAGE" || name == "NLS_DATE_LANGUAGE")
        return {{name, language(value)}};
    if (name == "NLS_TERRITORY") {
        const std::string v = upper(value);
        // The territory comes first and its defaults follow. The caller keeps this order, so an
        // explicit NLS_DATE_FORMAT later in the same ALTER SESSION comes after the default from
        // here.
        if (v == "AMERICA")
            return {{name, v},
                    {"NLS_NUMERIC_CHARACTERS", ".,"},
                    {"NLS_DATE_FORMAT", "DD-MON-RR"},
                    {"NLS_CURRENCY", "$"}};
        if (v == "BRAZIL")
            return {{name, v},
                    {"NLS_NUMERIC_CHARACTERS", ",."},
                    {"NLS_DATE_FORMAT", "DD/MM/RR"},
                    {"NLS_CURRENCY", "R$"}};
        refuse(badEnvironment);
    }
    if (name == "NLS_CURRENCY") {
        // The limit of 10 counts characters, not bytes, so a symbol of several bytes counts once.
        if (value.empty() || utf8Length(value) > 10)
            refuse(badEnvironment);
        return {{name, std::string(value)}};
    }
    if (name == "NLS_SORT" || name == "NLS_COMP") {
        if (upper(value) != "BINARY")
            unsupported(name + " other than BINARY", std::string_view::npos);
        return {};
    }
    if (name == "NLS_CALENDAR") {
        if (upper(value) != "GREGORIAN")
            unsupported("NLS_CALENDAR other than GREGORIAN", std::string_view::npos);
        return {};
    }
    // Settings of types and conversions the engine does not have: nothing changes.
    static const char *const inert[] = {"NLS_ISO_CURRENCY",        "NLS_DUAL_CURRENCY",
                                        "NLS_TIMESTAMP_FORMAT",    "NLS_TIMESTAMP_TZ_FORMAT",
                                        "NLS_TIME_FORMAT",         "NLS_TIME_TZ_FORMAT",
                                        "NLS_LENGTH_SEMANTICS",    "NLS_NCHAR_CONV_EXCP"};
    for (const char *n : inert)
        if (name == n)
            return {};
    refuse("ORA-02248: invalid option for ALTER SESSION");
}

}  // namespace engine::sql
