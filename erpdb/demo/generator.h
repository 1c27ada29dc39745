#pragma once
// Fills an empty database file with a demo plant: companies, users, cattle purchase orders
// with instalments, settlements, payables with payments, conversions and daily plans.

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vexal_demo {

struct Options {
    std::uint64_t seed = 1;
    int today = 0;  // days since 1970-01-01
    bool large = false;
    int kdfIterations = 0;
    std::string userPassword;
    std::string rolePassword;
};

struct Result {
    std::map<std::string, std::int64_t> rows;             // per table
    std::vector<std::pair<std::string, double>> seconds;  // per phase, in order
};

// Runs in one transaction on an empty database; throws erpdb::SqliteError or
// std::runtime_error.
Result generatePlant(sqlite3 *db, const Options &options);

// "YYYY-MM-DD HH:MM:SS" of a day number and a time of day.
std::string isoDate(int day, int hour = 0, int minute = 0);
// Day number of "YYYY-MM-DD"; false when the text is no valid date.
bool parseDay(const std::string &text, int &day);

}  // namespace vexal_demo
