#pragma once
// A plant file for the screen benchmarks: the ERP schema, a role and the user BENCH (password
// "senha", role password "papel"), and two tables of the same shape, "big" with `rows` rows
// and "small" with 1,000.

#include <QString>

namespace engine {
class Database;
}

void createPlant(const QString &path, long long rows);
// Connects `db` to the plant as BENCH, with the ERP's packages loaded as the client loads them.
void openPlant(engine::Database &db, const QString &path);
