/*
 * Builds and opens the SQLite plant files that the benchmarks run on. createPlant must come before
 * openPlant on the same path, since it adds the user BENCH whose fixed name and password openPlant
 * sends. The two demo openers take a plant that already exists and a password from the caller. One
 * of them goes through engine::Database and the other returns a raw sqlite3 handle that the caller
 * owns, so the same data can be read with and without the engine.
 */
#include "bench_plant.h"

#include <engine/database.h>
#include <erpdb/connection.h>
#include <erpdb/password.h>
#include <erpdb/plant.h>

#include <engine/paths.h>

#include <QByteArray>
#include <QCoreApplication>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

void createPlant(const QString &path, long long rows)
{
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    erpdb::createSchema(db);
    erpdb::addRole(db, "VEXAL_USER",
                   erpdb::hashPassword("papel", erpdb::newSalt(), erpdb::minKdfIterations));
    erpdb::User u;
    u.name = "BENCH";
    u.fullName = "Bench";
    erpdb::addUser(db, u, erpdb::hashPassword("senha", erpdb::newSalt(), erpdb::minKdfIterations));
    for (const auto &[name, n] :
         {std::pair<const char *, long long>{"big", rows}, {"small", 1000}}) {
        // The recursive part counts x from 1 to n, so the content depends on n alone and two runs
        // give the same rows. Row 1000, for instance, is 'supplier 23' (1000 % 977) with amount
        // 1250 and the due date 2028-09-27, 1000 days after 2026-01-01.
        const std::string sql =
            std::string("create table ") + name +
            " (id integer primary key, name varchar(40), amount numeric(15,2), due date, note "
            "varchar(60));"
            "insert into " +
            name + " with recursive c(x) as (select 1 union all select x + 1 from c where x < " +
            std::to_string(n) +
            ") select x, 'supplier ' || (x % 977), x * 1.25, date('2026-01-01', '+' || (x % 3650) "
            "|| ' days') "
            "|| ' 00:00:00', 'note number ' || x from c;";
        erpdb::exec(db, sql.c_str());
    }
    sqlite3_close(db);
}

void openPlant(engine::Database &db, const QString &path)
{
    db.setParams(QStringList{QStringLiteral("SERVER NAME=") + path,
                             QStringLiteral("USER NAME=BENCH"), QStringLiteral("PASSWORD=senha")} +
                 erpdb::sqliteConnectionParams(QCoreApplication::applicationDirPath()));
    db.open();
}

void openDemoPlant(engine::Database &db, const QString &path, const QByteArray &password)
{
    db.setDatabaseName(QStringLiteral("Data_Base"));
    db.setParams(QStringList{QStringLiteral("SERVER NAME=") + path,
                             QStringLiteral("USER NAME=GERENTE"),
                             QStringLiteral("PASSWORD=") + QString::fromUtf8(password)} +
                 erpdb::sqliteConnectionParams(engine::executableFolder()));
    db.open();
}

sqlite3 *openDemoPlantRaw(const QString &path, const QByteArray &password)
{
    sqlite3 *raw = nullptr;
    // Reads sqlite3_errmsg through the reference to raw, so it reports the handle as it is at the
    // time of the call; an empty text asks for SQLite's own message.
    const auto fail = [&raw](const std::string &what) {
        std::fprintf(stderr, "cannot open the plant: %s\n",
                     what.empty() ? sqlite3_errmsg(raw) : what.c_str());
        std::exit(2);
    };
    // the engine's open flags: without the mutex, which the engine does not take either
    if (sqlite3_open_v2(path.toUtf8().constData(), &raw,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        fail({});
    // Turns on loading through the C API only; the SQL function load_extension() stays off.
    sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 1, nullptr);
    char *err = nullptr;
    if (sqlite3_load_extension(raw,
                               erpdb::extensionPath(engine::executableFolder()).toUtf8().constData(),
                               "sqlite3_vexal_erpdb_init", &err) != SQLITE_OK)
        fail(err ? err : "the ERP's extension");
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(raw, "SELECT logon('GERENTE', ?1)", -1, &st, nullptr) != SQLITE_OK)
        fail({});
    sqlite3_bind_text(st, 1, password.constData(), int(password.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        fail({});
    return raw;
}
