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

#include "engine/money.h"

#include "rounds.h"
#include "scratch_file.h"

#include <QCoreApplication>

#include <cmath>
#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const long long rows = argc > 1 ? std::atoll(argv[1]) : 1000000;
    // amounts of up to 100 000,00 in whole cents, each the double nearest to its decimal, as
    // the engine stores a NUMERIC(15,2); pago is another amount, so about half are open
    const std::string create =
        "create table vexal_pec__titulo (id integer primary key, valor numeric(15,2), pago "
        "numeric(15,2));"
        "insert into vexal_pec__titulo with recursive c(x) as (select 1 union all select x + 1 "
        "from c where x < " +
        std::to_string(rows) +
        ") select x, ((x * 7919) % 10000000) / 100.0, ((x * 104729) % 10000000) / 100.0 from c;";
    bench::ScratchFile file(create, QStringLiteral("VEXAL_PEC"));
    const auto engineMoney = [&](const char *sql) {
        return file.engineQuery(sql)->field(0).asMoney();
    };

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
        kRounds, [&] { exact = engineMoney(oracleSum); },
        [&] { floating = file.rawDouble(rawSum); });
    const bench::Turns filter = bench::inTurns(
        kRounds, [&] { open = engineMoney(oracleFilter); },
        [&] { rawOpen = file.rawDouble(rawFilter); });
    const bench::Turns scan = bench::inTurns(
        kRounds, [&] { scanned = engineMoney(oracleScan); },
        [&] { rawRows = file.rawDouble(rawScan); });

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
    return 0;
}
