// NVL, NVL2, DECODE, GREATEST and LEAST with Oracle's rules: '' is NULL, and a number
// compares with a text holding the same number.

#include "function_support.h"

namespace engine::sqlite {

namespace {

using namespace fn;

void fnNvl(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    sqlite3_result_value(ctx, isNull(argv[0]) ? argv[1] : argv[0]);
}

void fnNvl2(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    sqlite3_result_value(ctx, isNull(argv[0]) ? argv[2] : argv[1]);
}

// Two NULLs count as equal, so DECODE(NULL, NULL, 'x') gives 'x'; a NULL against a value never
// matches.
bool oracleEqual(sqlite3_value *a, sqlite3_value *b)
{
    const bool na = isNull(a), nb = isNull(b);
    if (na || nb)
        return na && nb;
    const int ta = sqlite3_value_type(a), tb = sqlite3_value_type(b);
    // One numeric side is enough to try a comparison as numbers. If the other side holds no
    // number, nothing is raised and the two are compared as text.
    if (ta == SQLITE_INTEGER || ta == SQLITE_FLOAT || tb == SQLITE_INTEGER || tb == SQLITE_FLOAT) {
        bool oka, okb;
        const auto x = numberArg(a, oka);
        const auto y = numberArg(b, okb);
        if (oka && okb && x && y)
            return x->isInt && y->isInt ? x->i == y->i : x->value() == y->value();
    }
    return textOf(a) == textOf(b);
}

void fnDecode(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (argc < 3) {
        error(ctx, "ORA-00938: not enough arguments for function");
        return;
    }
    // Steps over search/result pairs. With four arguments i goes 1, 3 and stops with argv[3] left
    // over as the default; with three it ends at 3, nothing is left, and the result is NULL.
    int i = 1;
    for (; i + 1 < argc; i += 2)
        if (oracleEqual(argv[0], argv[i])) {
            sqlite3_result_value(ctx, argv[i + 1]);
            return;
        }
    if (i < argc)
        sqlite3_result_value(ctx, argv[i]);
    else
        sqlite3_result_null(ctx);
}

int compareValues(sqlite3_value *a, sqlite3_value *b, bool numeric)
{
    if (numeric) {
        bool oka, okb;
        const auto x = numberArg(a, oka);
        const auto y = numberArg(b, okb);
        if (oka && okb && x && y) {
            const double dx = x->value(), dy = y->value();
            return dx < dy ? -1 : dx > dy ? 1 : 0;
        }
    }
    const std::string ta = valueText(a), tb = valueText(b);
    return ta.compare(tb);
}

// sign is 1 for the greatest and -1 for the least. The strict test keeps the earliest of equal
// arguments.
void extreme(sqlite3_context *ctx, int argc, sqlite3_value **argv, int sign)
{
    if (argc < 1) {  // LEAST(*) reaches here with none
        error(ctx, "ORA-00938: not enough arguments for function");
        return;
    }
    // Checked before any comparison, so a NULL anywhere makes the whole result NULL.
    for (int i = 0; i < argc; ++i)
        if (isNull(argv[i])) {
            sqlite3_result_null(ctx);
            return;
        }
    // The first argument alone decides how all are compared: GREATEST(10, '9') gives 10, while
    // GREATEST('10', 9) compares text and gives 9.
    const int t = sqlite3_value_type(argv[0]);
    const bool numeric = t == SQLITE_INTEGER || t == SQLITE_FLOAT;
    int best = 0;
    for (int i = 1; i < argc; ++i)
        if (compareValues(argv[i], argv[best], numeric) * sign > 0)
            best = i;
    sqlite3_result_value(ctx, argv[best]);
}

void fnGreatest(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    extreme(ctx, argc, argv, 1);
}
void fnLeast(sqlite3_context *ctx, int argc, sqlite3_value **argv) { extreme(ctx, argc, argv, -1); }

}  // namespace

// A count of -1 lets SQLite pass any number of arguments, so fnDecode and extreme check argc
// themselves.
const std::vector<FunctionDef> &conditionalFunctions()
{
    static const std::vector<FunctionDef> defs = {
        {"nvl", 2, fnNvl},        {"nvl2", 3, fnNvl2},
        {"decode", -1, fnDecode}, {"greatest", -1, fnGreatest},
        {"least", -1, fnLeast},
    };
    return defs;
}

}  // namespace engine::sqlite
