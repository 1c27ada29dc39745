// Exact decimal money through the engine against SQLite's own floating-point arithmetic, over
// the same file, in the same run.
//
//   engine_decimal_bench [rows]        (default 1000000)
//
// Both sides open the file without the mutex and run the same rounds in turn; each ratio is the
// rounds' median with their least and greatest. Prints
//   sum ratio    = engine "select sum(valor)" (decimal, vx_sum) / raw SQLite sum() (double)
//   filter ratio = engine "where valor - pago > 0" (decimal) / raw SQLite (double)
// (target 2 each), and the time of a bare count(*) scan on both sides, which says how much of
// each is reading rows and how much is arithmetic.

#include "engine/dataset.h"
#include "engine/money.h"

#include "rounds.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

void check(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

// The first column of the one row, as SQLite's double.
double rawValue(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *st = nullptr;
    check(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), db);
    check(sqlite3_step(st), db);
    const double v = sqlite3_column_double(st, 0);
    sqlite3_finalize(st);
    return v;
}

engine::Money engineMoney(engine::Session &session, const char *sql)
{
    engine::Query q(session);
    q.setDatabaseName(QStringLiteral("Bench"));
    q.sql().add(QString::fromUtf8(sql));
    q.open();
    return q.field(0).asMoney();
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
    // amounts of up to 100 000,00 in whole cents, each the double nearest to its decimal, as
    // the engine stores a NUMERIC(15,2); pago is another amount, so about half are open
    const std::string create =
        "create table vexal_pec__titulo (id integer primary key, valor numeric(15,2), pago "
        "numeric(15,2));"
        "insert into vexal_pec__titulo with recursive c(x) as (select 1 union all select x + 1 "
        "from c where x < " +
        std::to_string(rows) +
        ") select x, ((x * 7919) % 10000000) / 100.0, ((x * 104729) % 10000000) / 100.0 from c;";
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

    const char *rawSum = "select sum(valor) from vexal_pec__titulo";
    const char *oracleSum = "select sum(valor) from vexal_pec.titulo";
    const char *rawFilter = "select count(*) from vexal_pec__titulo where valor - pago > 0";
    const char *oracleFilter = "select count(*) from vexal_pec.titulo where valor - pago > 0";
    const char *rawScan = "select count(*) from vexal_pec__titulo where pago is not null";
    const char *oracleScan = "select count(*) from vexal_pec.titulo where pago is not null";

    constexpr int kRounds = 9;
    engine::Money exact;
    double floating = 0, rawOpen = 0, rawRows = 0;
    engine::Money open, scanned;
    const bench::Turns sum = bench::inTurns(
        kRounds, [&] { exact = engineMoney(session, oracleSum); },
        [&] { floating = rawValue(raw, rawSum); });
    const bench::Turns filter = bench::inTurns(
        kRounds, [&] { open = engineMoney(session, oracleFilter); },
        [&] { rawOpen = rawValue(raw, rawFilter); });
    const bench::Turns scan = bench::inTurns(
        kRounds, [&] { scanned = engineMoney(session, oracleScan); },
        [&] { rawRows = rawValue(raw, rawScan); });

    const auto nearest = engine::Money::fromDouble(floating);
    if (!nearest || *nearest != exact || open.cents() != std::llround(rawOpen * 100) ||
        scanned.cents() != std::llround(rawRows * 100)) {
        std::fprintf(stderr, "the sides disagree: sum %s / %.17g, open %s / %.0f\n",
                     exact.toDecimalText().toUtf8().constData(), floating,
                     open.toDecimalText().toUtf8().constData(), rawOpen);
        return 1;
    }
    std::printf("rows: %lld, open (valor - pago > 0): %.0f, sum %s; %d rounds in turn\n", rows,
                rawOpen, exact.toDecimalText().toUtf8().constData(), kRounds);
    std::printf("raw    count(*) scan:               %.3f s   engine %.3f s\n", scan.b.median,
                scan.a.median);
    std::printf("raw    sum(valor), double:          %.3f s   engine (decimal) %.3f s\n",
                sum.b.median, sum.a.median);
    std::printf("raw    valor - pago > 0, double:    %.3f s   engine (decimal) %.3f s\n",
                filter.b.median, filter.a.median);
    bench::printRatio("sum ratio    (engine / raw):", sum.ratio, "(target 2)");
    bench::printRatio("filter ratio (engine / raw):", filter.ratio, "(target 2)");
    bench::printRatio("scan ratio   (engine / raw):", scan.ratio, "(information)");
    sqlite3_close(raw);
    return 0;
}
