// Engine fetch speed on PostgreSQL against a raw libpq loop over the same query, in the same
// run. The raw loop reads through a cursor with a fixed FETCH size: of 256, 1024 and 4096 rows
// the fastest, tried once before the rounds, as a loop tuned by hand for this table would be.
// Both sides then run the same number of rounds in turn; each ratio is the rounds' median with
// their least and greatest.
// Each side has a connection of its own, opened after the table was built on a third one: a
// backend that has just inserted the rows has its memory laid out differently, and would make
// its side's FETCHes cheaper.
//
//   pg_fetch_bench "host=... dbname=..." [rows]     (default 300000; or VEXAL_TEST_PG)
//
// Prints
//   fetch ratio = engine open + fetch every row into the dataset / raw cursor loop reading
//                 every value (target <= 1.3)
//   read ratio  = the same plus reading every field as Qt values (information)

#include "engine/dataset.h"

#include "rounds.h"

#include <QCoreApplication>

#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

constexpr char kQuery[] = "select id, name, amount, due, note from big";

PGresult *run(PGconn *c, const std::string &sql)
{
    PGresult *r = PQexec(c, sql.c_str());
    const auto st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        std::fprintf(stderr, "postgresql: %s", PQerrorMessage(c));
        std::exit(1);
    }
    return r;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::string server = argc > 1 ? argv[1] : "";
    if (server.empty())
        if (const char *env = std::getenv("VEXAL_TEST_PG"))
            server = env;
    if (server.empty()) {
        std::printf(
            "pg_fetch_bench: no PostgreSQL server given (argument or VEXAL_TEST_PG); skipped\n");
        return 0;
    }
    const long long rows = argc > 2 ? std::atoll(argv[2]) : 300000;

    const auto connect = [&] {
        PGconn *c = PQconnectdb(server.c_str());
        if (PQstatus(c) != CONNECTION_OK) {
            std::fprintf(stderr, "postgresql: %s", PQerrorMessage(c));
            std::exit(1);
        }
        PQsetNoticeProcessor(
            c, [](void *, const char *) {}, nullptr);
        return c;
    };
    PGconn *admin = connect();
    PQclear(run(
        admin,
        "DROP SCHEMA IF EXISTS vx_bench CASCADE; CREATE SCHEMA vx_bench;"
        "CREATE TABLE vx_bench.big (id integer primary key, name varchar(40), amount numeric(15,2),"
        " due timestamp(0), note varchar(60));"
        "INSERT INTO vx_bench.big SELECT x, 'supplier ' || (x % 977), x * 1.25,"
        " timestamp '2026-01-01' + (x % 3650) * interval '1 day', 'note number ' || x"
        " FROM generate_series(1, " +
            std::to_string(rows) + ") x;"));

    // VACUUM settles the table's visibility hints, so no loop pays for setting them.
    PQclear(run(admin, "VACUUM vx_bench.big"));
    PGconn *raw = connect();

    long long rawCheck = 0;
    int fetchRows = 0;
    const auto rawLoop = [&] {
        PQclear(run(raw, "BEGIN"));
        PQclear(run(raw, std::string("DECLARE c NO SCROLL CURSOR FOR ") +
                             "select id, name, amount, due, note from vx_bench.big"));
        long long n = 0;
        double sum = 0;
        std::size_t chars = 0;
        const std::string fetch = "FETCH FORWARD " + std::to_string(fetchRows) + " FROM c";
        for (;;) {
            PGresult *r = run(raw, fetch);
            const int got = PQntuples(r);
            // every text read to its end, as the engine copies it
            const auto textLength = [&](int i, int c) {
                const char *p = PQgetvalue(r, i, c);
                const int len = PQgetlength(r, i, c);
                std::size_t k = 0;
                for (int j = 0; j < len; ++j)
                    k += (static_cast<unsigned char>(p[j]) & 0xC0) != 0x80;
                return k;
            };
            for (int i = 0; i < got; ++i) {
                n += std::strtoll(PQgetvalue(r, i, 0), nullptr, 10);
                chars += textLength(i, 1);
                sum += std::strtod(PQgetvalue(r, i, 2), nullptr);
                chars += textLength(i, 3);
                chars += textLength(i, 4);
            }
            PQclear(r);
            if (got < fetchRows)
                break;
        }
        PQclear(run(raw, "COMMIT"));
        rawCheck = n + (long long)chars + (long long)sum;
    };
    engine::Database db;
    db.setDatabaseName(QStringLiteral("Data_Base"));
    db.setParams({QStringLiteral("DRIVER NAME=POSTGRESQL"),
                  QStringLiteral("SERVER NAME=") + QString::fromStdString(server),
                  QStringLiteral("SCHEMAS=VX_BENCH")});
    db.open();

    long long engineCheck = 0;
    const auto fetchOnly = [&] {
        engine::Query q;
        q.sql().add(QLatin1String(kQuery));
        q.open();
        engineCheck += q.recordCount();
    };
    const auto readAll = [&] {
        engine::Query q;
        q.sql().add(QLatin1String(kQuery));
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
    // The raw loop's FETCH size: the fastest of three, chosen before the rounds of record and
    // not counted in them, so that both sides run the same number of times.
    double fastest = 1e100;
    int bestRawRows = 0;
    for (const int size : {256, 1024, 4096}) {
        fetchRows = size;
        if (const double t = bench::seconds(rawLoop); t < fastest) {
            fastest = t;
            bestRawRows = size;
        }
    }
    fetchRows = bestRawRows;
    const int rounds = 9;
    const bench::Turns fetch = bench::inTurns(rounds, fetchOnly, rawLoop);
    const bench::Turns read = bench::inTurns(rounds, readAll, rawLoop);
    db.close();
    PQfinish(raw);
    PQclear(run(admin, "DROP SCHEMA vx_bench CASCADE"));
    PQfinish(admin);

    std::printf("rows: %lld, %d rounds in turn\n", rows, rounds);
    std::printf("raw libpq cursor loop:              %.3f s median (%.2f M rows/s, FETCH %d)\n",
                fetch.b.median, rows / fetch.b.median / 1e6, bestRawRows);
    std::printf("engine open + fetch every row:      %.3f s median\n", fetch.a.median);
    std::printf("engine open + fetch + read fields:  %.3f s median\n", read.a.median);
    bench::printRatio("fetch ratio (engine / raw):", fetch.ratio, "(target <= 1.3)");
    bench::printRatio("read ratio  (engine / raw):", read.ratio, "(information)");
    if (rawCheck == 0 || engineCheck == 0) {
        std::fprintf(stderr, "nothing was read\n");
        return 1;
    }
    return 0;
}
