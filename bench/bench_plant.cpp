#include "bench_plant.h"

#include <engine/database.h>
#include <erpdb/connection.h>
#include <erpdb/password.h>
#include <erpdb/plant.h>

#include <QCoreApplication>

#include <sqlite3.h>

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
