// Oracle date arithmetic through the engine against the same filter written by hand for SQLite,
// over the same file, in the same run.
//
//   engine_date_filter_bench [rows]        (default 1000000)
//
// The raw side opens the file as the engine does (no mutex); both run the same rounds in turn,
// and each ratio is the rounds' median with their least and greatest. Prints
//   constant ratio = engine "where data_ordem >= sysdate - 30" / raw
//                    "where data_ordem >= datetime('now', 'localtime', '-30 days')" (target 1.3)
//   column ratio   = engine "where data_ordem + 30 >= sysdate" / raw
//                    "where datetime(data_ordem, '+30 days') >= datetime('now', 'localtime')"
//                    (information: the arithmetic runs on every row)

#include "engine/dataset.h"

#include "rounds.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>

namespace {


void check(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

long long rawCount(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *st = nullptr;
    check(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), db);
    check(sqlite3_step(st), db);
    const long long n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return n;
}

long long engineCount(engine::Session &session, const char *sql)
{
    engine::Query q(session);
    q.setDatabaseName(QStringLiteral("Bench"));
    q.sql().add(QString::fromUtf8(sql));
    q.open();
    return q.field(0).asLargeInt();
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const long long rows = argc > 1 ? std::atoll(argv[1]) : 1000000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.db"));
    sqlite3 *raw = nullptr;
    check(sqlite3_open(path.toUtf8().constData(), &raw), raw);
    // the orders of three years, each day's before noon, so that a count taken at another
    // moment of the run gives the same number
    const std::string create = "create table vexal_pec__ordem (id integer primary key, empresa "
                               "integer, data_ordem date, valor number(15,2));"
                               "insert into vexal_pec__ordem with recursive c(x) as (select 1 "
                               "union all select x + 1 from c where x < " +
                               std::to_string(rows) +
                               ") select x, x % 7, datetime('now', 'localtime', 'start of day', "
                               "'-' || (x % 1095) || ' days',"
                               " '+' || (x % 12) || ' hours'), x * 1.25 from c;";
    check(sqlite3_exec(raw, create.c_str(), nullptr, nullptr, nullptr), raw);
    sqlite3_close(raw);
    check(sqlite3_open_v2(path.toUtf8().constData(), &raw,
                          SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr),
          raw);

    engine::Session session;
    engine::Database db(session);
    db.setDatabaseName(QStringLiteral("Bench"));
    db.setParams({QStringLiteral("SERVER NAME=") + path, QStringLiteral("SQLITE EXTENSION=none"),
                  QStringLiteral("SCHEMAS=VEXAL_PEC")});
    db.open();

    const char *rawConstant = "select count(*) from vexal_pec__ordem where data_ordem >= "
                              "datetime('now', 'localtime', '-30 days')";
    const char *oracleConstant =
        "select count(*) from vexal_pec.ordem where data_ordem >= sysdate - 30";
    const char *rawColumn =
        "select count(*) from vexal_pec__ordem"
        " where datetime(data_ordem, '+30 days') >= datetime('now', 'localtime')";
    const char *oracleColumn =
        "select count(*) from vexal_pec.ordem where data_ordem + 30 >= sysdate";

    long long a = 0, b = 0, c = 0, d = 0;
    const bench::Turns constant =
        bench::inTurns(9, [&] { b = engineCount(session, oracleConstant); },
                       [&] { a = rawCount(raw, rawConstant); });
    const bench::Turns column =
        bench::inTurns(9, [&] { d = engineCount(session, oracleColumn); },
                       [&] { c = rawCount(raw, rawColumn); });
    if (a != b || c != d || a == 0) {
        std::fprintf(stderr, "the filters disagree: %lld %lld %lld %lld\n", a, b, c, d);
        return 1;
    }
    std::printf("rows: %lld, of them in the last 30 days: %lld; 9 rounds in turn\n", rows, a);
    std::printf("raw    data_ordem >= datetime('now','localtime','-30 days'): %.3f s median\n",
                constant.b.median);
    std::printf("engine data_ordem >= sysdate - 30:                           %.3f s median\n",
                constant.a.median);
    std::printf("raw    datetime(data_ordem,'+30 days') >= datetime('now',...): %.3f s median\n",
                column.b.median);
    std::printf("engine data_ordem + 30 >= sysdate:                             %.3f s median\n",
                column.a.median);
    bench::printRatio("constant ratio (engine / raw):", constant.ratio, "(target 1.3)");
    bench::printRatio("column ratio   (engine / raw):", column.ratio, "(information)");
    sqlite3_close(raw);
    return 0;
}
