// Engine fetch speed against a raw sqlite3_step loop over the same file, in the same run.
//
//   engine_fetch_bench [rows]        (default 1000000)
//
// Prints
//   fetch ratio      = engine open + fetch every row into the dataset / raw step loop reading
//                      every column (target <= 2.0, aim 1.3)
//   read ratio       = the same plus reading every field of every row as Qt values (QString,
//                      QDateTime, ...) through the cursor / raw step loop (information)
//   first-rows ratio = open + first 50 rows of the big query / of a 1000-row query (target <= 1.2)

#include "engine/dataset.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

namespace {

using Clock = std::chrono::steady_clock;

double bestOf(int runs, const std::function<void()> &f)
{
    double best = 1e100;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

void check(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

void createTable(sqlite3 *db, const char *name, long long rows)
{
    const std::string sql =
        std::string("create table ") + name +
        " (id integer primary key, name varchar(40), amount numeric(15,2), due date, note "
        "varchar(60));"
        "insert into " +
        name + " with recursive c(x) as (select 1 union all select x + 1 from c where x < " +
        std::to_string(rows) +
        ") select x, 'supplier ' || (x % 977), x * 1.25, date('2026-01-01', '+' || (x % 3650) || ' "
        "days') || ' 00:00:00',"
        " 'note number ' || x from c;";
    check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db);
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
    check(sqlite3_exec(raw, "pragma journal_mode=wal; begin;", nullptr, nullptr, nullptr), raw);
    createTable(raw, "big", rows);
    createTable(raw, "small", 1000);
    check(sqlite3_exec(raw, "commit;", nullptr, nullptr, nullptr), raw);

    long long rawCheck = 0;
    const double rawSeconds = bestOf(3, [&] {
        sqlite3_stmt *st = nullptr;
        check(sqlite3_prepare_v2(raw, "select id, name, amount, due, note from big", -1, &st,
                                 nullptr),
              raw);
        long long n = 0;
        double sum = 0;
        std::size_t chars = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            n += sqlite3_column_int64(st, 0);
            chars += std::size_t(sqlite3_column_bytes(st, 1));
            sum += sqlite3_column_double(st, 2);
            chars += std::size_t(sqlite3_column_bytes(st, 3));
            chars += std::size_t(sqlite3_column_bytes(st, 4));
            (void)sqlite3_column_text(st, 1);
            (void)sqlite3_column_text(st, 3);
            (void)sqlite3_column_text(st, 4);
        }
        sqlite3_finalize(st);
        rawCheck = n + (long long)chars + (long long)sum;
    });

    engine::Database db;
    db.setDatabaseName(QStringLiteral("Data_Base"));
    db.setParams({QStringLiteral("SERVER NAME=") + path});
    db.open();

    long long engineCheck = 0;
    const double engineSeconds = bestOf(3, [&] {
        engine::Query q;
        q.sql().add(QStringLiteral("select id, name, amount, due, note from big"));
        q.open();
        engine::Field &id = q.field(0), &name = q.field(1), &amount = q.field(2), &due = q.field(3),
                      &note = q.field(4);
        long long n = 0;
        double sum = 0;
        std::size_t chars = 0;
        for (; !q.eof(); q.next()) {
            n += id.asLargeInt();
            chars += std::size_t(name.asString().size());
            sum += amount.asFloat();
            chars += due.asDateTime().isValid() ? 19 : 0;
            chars += std::size_t(note.asString().size());
        }
        engineCheck = n + (long long)chars + (long long)sum;
    });

    const double fetchOnlySeconds = bestOf(3, [&] {
        engine::Query q;
        q.sql().add(QStringLiteral("select id, name, amount, due, note from big"));
        q.open();
        engineCheck += q.recordCount();
    });

    auto firstRows = [&](const char *table) {
        return bestOf(20, [&] {
            engine::Query q;
            q.sql().add(QStringLiteral("select id, name, amount, due, note from ") +
                        QLatin1String(table));
            q.open();
            for (int i = 0; i < 50 && !q.eof(); ++i, q.next())
                (void)q.field(1).asString();
        });
    };
    const double firstBig = firstRows("big");
    const double firstSmall = firstRows("small");

    std::printf("rows: %lld\n", rows);
    std::printf("raw sqlite3_step loop:              %.3f s (%.2f M rows/s)\n", rawSeconds,
                rows / rawSeconds / 1e6);
    std::printf("engine open + fetch every row:      %.3f s\n", fetchOnlySeconds);
    std::printf("engine open + fetch + read fields:  %.3f s\n", engineSeconds);
    std::printf("fetch ratio (engine / raw): %.2f   (target <= 2.0, aim 1.3)\n",
                fetchOnlySeconds / rawSeconds);
    std::printf("read ratio  (engine / raw): %.2f   (information)\n", engineSeconds / rawSeconds);
    std::printf("first 50 rows: %lld-row query %.3f ms, 1000-row query %.3f ms\n", rows,
                firstBig * 1e3, firstSmall * 1e3);
    std::printf("first-rows ratio (big / small): %.2f   (target <= 1.2)\n", firstBig / firstSmall);
    // The two loops read different representations of the same data; both must see every row.
    if (rawCheck == 0 || engineCheck == 0) {
        std::fprintf(stderr, "nothing was read\n");
        return 1;
    }
    sqlite3_close(raw);
    return 0;
}
