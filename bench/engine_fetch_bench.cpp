// Engine fetch speed against a raw sqlite3_step loop over the same file, in the same run.
//
//   engine_fetch_bench [rows]        (default 1000000)
//
// Both sides open the file with the same flags (read-write, no mutex, as the engine does),
// read every value they count, and run the same number of rounds in turn; each ratio is the
// median of the rounds' with their least and greatest. Prints
//   fetch ratio      = engine open + fetch every row into the dataset / raw step loop reading
//                      every value (target <= 1.3)
//   read ratio       = the same plus reading every field of every row as Qt values (QString,
//                      QDateTime, ...) through the cursor / the same raw loop (target <= 1.8)
//   first-rows ratio = open + first 50 rows of the big query / of a 1000-row query (target <= 1.2)
//   bytes per row    = the resident memory the open query holds for its fetched rows, measured
//                      before the rounds (target <= 64 for these five columns)

#include "engine/dataset.h"

#include "rounds.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <malloc.h>
#include <unistd.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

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

    sqlite3_close(raw);
    // the raw loop opens the file as the engine does
    check(sqlite3_open_v2(path.toUtf8().constData(), &raw,
                          SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr),
          raw);

    long long rawCheck = 0;
    const auto rawLoop = [&] {
        sqlite3_stmt *st = nullptr;
        check(sqlite3_prepare_v2(raw, "select id, name, amount, due, note from big", -1, &st,
                                 nullptr),
              raw);
        long long n = 0;
        double sum = 0;
        std::size_t chars = 0;
        // every text read to its end, as the engine copies it
        const auto textLength = [&](int c) {
            const unsigned char *p = sqlite3_column_text(st, c);
            const int len = sqlite3_column_bytes(st, c);
            std::size_t k = 0;
            for (int i = 0; i < len; ++i)
                k += (p[i] & 0xC0) != 0x80;
            return k;
        };
        while (sqlite3_step(st) == SQLITE_ROW) {
            n += sqlite3_column_int64(st, 0);
            chars += textLength(1);
            sum += sqlite3_column_double(st, 2);
            chars += textLength(3);
            chars += textLength(4);
        }
        sqlite3_finalize(st);
        rawCheck += n + (long long)chars + (long long)sum;
    };

    engine::Database db;
    db.setDatabaseName(QStringLiteral("Data_Base"));
    db.setParams({QStringLiteral("SERVER NAME=") + path});
    db.open();

    long long engineCheck = 0;
    const auto readAll = [&] {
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
        engineCheck += n + (long long)chars + (long long)sum;
    };
    const auto fetchOnly = [&] {
        engine::Query q;
        q.sql().add(QStringLiteral("select id, name, amount, due, note from big"));
        q.open();
        engineCheck += q.recordCount();
    };
    // What the process holds for the rows of an open query, every row fetched: measured first,
    // before the rounds leave memory behind for reuse.
    long long heldBytes = 0;
    {
        const auto resident = [] {
            long long pages = 0, residentPages = 0;
            if (FILE *f = std::fopen("/proc/self/statm", "r")) {
                if (std::fscanf(f, "%lld %lld", &pages, &residentPages) != 2)
                    residentPages = 0;
                std::fclose(f);
            }
            return residentPages * sysconf(_SC_PAGESIZE);
        };
        malloc_trim(0);
        const long long before = resident();
        engine::Query q;
        q.sql().add(QStringLiteral("select id, name, amount, due, note from big"));
        q.open();
        engineCheck += q.recordCount();
        heldBytes = resident() - before;
    }

    const int rounds = 9;
    const bench::Turns fetch = bench::inTurns(rounds, fetchOnly, rawLoop);
    const bench::Turns read = bench::inTurns(rounds, readAll, rawLoop);

    auto firstRows = [&](const char *table) {
        return [table] {
            engine::Query q;
            q.sql().add(QStringLiteral("select id, name, amount, due, note from ") +
                        QLatin1String(table));
            q.open();
            for (int i = 0; i < 50 && !q.eof(); ++i, q.next())
                (void)q.field(1).asString();
        };
    };
    const bench::Turns first = bench::inTurns(21, firstRows("big"), firstRows("small"));

    std::printf("rows: %lld, %d rounds in turn\n", rows, rounds);
    std::printf("raw sqlite3_step loop:              %.3f s median (%.2f M rows/s)\n",
                fetch.b.median, rows / fetch.b.median / 1e6);
    std::printf("engine open + fetch every row:      %.3f s median\n", fetch.a.median);
    std::printf("engine open + fetch + read fields:  %.3f s median\n", read.a.median);
    bench::printRatio("fetch ratio (engine / raw):", fetch.ratio, "(target <= 1.3)");
    bench::printRatio("read ratio  (engine / raw):", read.ratio, "(target <= 1.8)");
    std::printf("first 50 rows: %lld-row query %.3f ms, 1000-row query %.3f ms (medians)\n", rows,
                first.a.median * 1e3, first.b.median * 1e3);
    bench::printRatio("first-rows ratio (big / small):", first.ratio, "(target <= 1.2)");
    std::printf("bytes per row held by the open query (resident): %.1f   (target <= 64)\n",
                double(heldBytes) / double(rows));
    // The two loops read different representations of the same data; both must see every row.
    if (rawCheck == 0 || engineCheck == 0) {
        std::fprintf(stderr, "nothing was read\n");
        return 1;
    }
    sqlite3_close(raw);
    return 0;
}
