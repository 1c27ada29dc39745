#pragma once
// A plant file for the screen benchmarks: the ERP schema, a role and the user BENCH (password
// "senha", role password "papel"), and two tables of the same shape, "big" with `rows` rows
// and "small" with 1,000.

#include <QString>

struct sqlite3;
class QByteArray;

namespace engine {
class Database;
}

void createPlant(const QString &path, long long rows);
// Connects `db` to the plant as BENCH, with the ERP's packages loaded as the client loads them.
void openPlant(engine::Database &db, const QString &path);

// A demo plant (vexal-demo), as its user GERENTE with the password given: through the engine
// as the client connects, and on the sqlite3 C API with the ERP's extension loaded and the
// user logged on (close it with sqlite3_close). Both exit the program with a message when the
// plant cannot be opened.
void openDemoPlant(engine::Database &db, const QString &path, const QByteArray &password);
sqlite3 *openDemoPlantRaw(const QString &path, const QByteArray &password);
