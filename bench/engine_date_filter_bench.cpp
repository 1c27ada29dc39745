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

#include "rounds.h"
#include "scratch_file.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const long long rows = argc > 1 ? std::atoll(argv[1]) : 1000000;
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
    bench::ScratchFile file(create, QStringLiteral("VEXAL_PEC"));
    const auto engineCount = [&](const char *sql) {
        return file.engineQuery(sql)->field(0).asLargeInt();
    };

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
    const bench::Turns constant = bench::inTurns(
        9, [&] { b = engineCount(oracleConstant); }, [&] { a = file.rawInteger(rawConstant); });
    const bench::Turns column = bench::inTurns(
        9, [&] { d = engineCount(oracleColumn); }, [&] { c = file.rawInteger(rawColumn); });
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
    return 0;
}
