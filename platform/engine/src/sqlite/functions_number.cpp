// Oracle's number functions. Rounding is decimal, as on Oracle's NUMBER; a result that leaves
// the 64-bit integers becomes a double instead of wrapping round.

#include "function_support.h"

#include <cmath>

namespace engine::sqlite {

namespace fn {

__extension__ typedef __int128 Wide;

void truncOrRoundNumber(sqlite3_context *ctx, int argc, sqlite3_value **argv, bool round)
{
    bool ok = true, okp = true;
    const auto n = numberArg(argv[0], ok);
    const auto p = argc > 1 ? numberArg(argv[1], okp) : std::optional<Num>();
    if (!ok || !okp) {
        error(ctx, invalidNumber);
        return;
    }
    if (!n || (argc > 1 && !p)) {
        sqlite3_result_null(ctx);
        return;
    }
    const int places = p ? int(clampedInt(*p, -400, 400)) : 0;
    if (n->isInt) {
        if (places >= 0) {
            sqlite3_result_int64(ctx, n->i);
            return;
        }
        // In 128 bits nothing overflows: |i| < 2^63 and the factor is at most 10^19.
        const Wide f = [&] {
            Wide x = 1;
            for (int k = 0; k < -places && k < 19; ++k)
                x *= 10;
            return x;
        }();
        if (-places > 19) {
            sqlite3_result_int64(ctx, 0);
            return;
        }
        const Wide v = n->i;
        const Wide a = v < 0 ? -v : v;
        Wide r = round ? (a + f / 2) / f * f : a / f * f;
        if (v < 0)
            r = -r;
        if (r >= INT64_MIN && r <= INT64_MAX)
            sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(r));
        else
            sqlite3_result_double(ctx, static_cast<double>(r));
        return;
    }
    const double r = decimalAdjust(n->d, places, round);
    if (places <= 0)
        resultIntegral(ctx, r);
    else
        sqlite3_result_double(ctx, r);
}

}  // namespace fn

namespace {

using namespace fn;

void fnRound(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    truncOrRoundNumber(ctx, argc, argv, true);
}

void fnToNumber(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    bool ok;
    const auto n = numberArg(argv[0], ok);
    if (!ok)
        error(ctx, invalidNumber);
    else if (!n)
        sqlite3_result_null(ctx);
    else
        resultNum(ctx, *n);
}

void fnMod(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    bool ok1, ok2;
    const auto m = numberArg(argv[0], ok1);
    const auto n = numberArg(argv[1], ok2);
    if (!ok1 || !ok2) {
        error(ctx, invalidNumber);
        return;
    }
    if (!m || !n) {
        sqlite3_result_null(ctx);
        return;
    }
    if (n->value() == 0) {
        resultNum(ctx, *m);
        return;
    }
    if (m->isInt && n->isInt) {
        sqlite3_result_int64(ctx, n->i == -1 ? 0 : m->i % n->i);
        return;
    }
    sqlite3_result_double(ctx, std::fmod(m->value(), n->value()));
}

template <typename F>
void numeric1(sqlite3_context *ctx, sqlite3_value *v, F f)
{
    bool ok;
    const auto n = numberArg(v, ok);
    if (!ok)
        error(ctx, invalidNumber);
    else if (!n)
        sqlite3_result_null(ctx);
    else
        f(*n);
}

void fnSign(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    numeric1(ctx, argv[0], [&](const Num &n) {
        const double d = n.value();
        sqlite3_result_int(ctx, d > 0 ? 1 : d < 0 ? -1 : 0);
    });
}

void fnAbs(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    numeric1(ctx, argv[0], [&](const Num &n) {
        if (n.isInt && n.i != INT64_MIN)
            sqlite3_result_int64(ctx, n.i < 0 ? -n.i : n.i);
        else
            sqlite3_result_double(ctx, std::fabs(n.value()));
    });
}

void fnCeil(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    numeric1(ctx, argv[0], [&](const Num &n) {
        if (n.isInt)
            sqlite3_result_int64(ctx, n.i);
        else
            resultIntegral(ctx, std::ceil(decimalAdjust(n.d, 12, true)));
    });
}

void fnFloor(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    numeric1(ctx, argv[0], [&](const Num &n) {
        if (n.isInt)
            sqlite3_result_int64(ctx, n.i);
        else
            resultIntegral(ctx, std::floor(decimalAdjust(n.d, 12, true)));
    });
}

}  // namespace

const std::vector<FunctionDef> &numberFunctions()
{
    static const std::vector<FunctionDef> defs = {
        {"round", 1, fnRound}, {"round", 2, fnRound}, {"to_number", 1, fnToNumber},
        {"mod", 2, fnMod},     {"sign", 1, fnSign},   {"abs", 1, fnAbs},
        {"ceil", 1, fnCeil},   {"floor", 1, fnFloor},
    };
    return defs;
}

}  // namespace engine::sqlite
