// NUMBER arithmetic as Oracle computes it: the adapter writes a + b as vx_add(a, b), SUM as
// vx_sum, and a comparison of computed numbers as vx_cmp(a, b) against 0.

#include "decimal.h"
#include "decimal_functions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>

namespace engine::sqlite {

namespace {

// __extension__ keeps the compiler from warning about a type outside standard C++ in pedantic
// builds.
__extension__ typedef __int128 Int128;

constexpr char kInvalidNumber[] = "ORA-01722: invalid number";
constexpr char kOverflow[] = "ORA-01426: numeric overflow";
constexpr char kDivisionByZero[] = "ORA-01476: divisor is equal to zero";

// To be called only with a failed status: whatever is not a division by zero is reported as an
// overflow.
void statusError(sqlite3_context *ctx, Decimal::Status st)
{
    sqlite3_result_error(ctx, st == Decimal::Status::DivisionByZero ? kDivisionByZero : kOverflow,
                         -1);
}

// Both arguments as decimals; false when the result is already set (NULL or an error).
bool twoDecimals(sqlite3_context *ctx, sqlite3_value **argv, Decimal &a, Decimal &b)
{
    // Both arguments are converted before either is judged, so an invalid one raises its error
    // even when the other is NULL.
    bool oka = true, okb = true;
    const auto x = Decimal::fromValue(argv[0], oka);
    const auto y = Decimal::fromValue(argv[1], okb);
    if (!oka || !okb) {
        // a double no decimal holds is past Oracle's range; a text is no number
        const bool range = (!oka && sqlite3_value_type(argv[0]) == SQLITE_FLOAT) ||
                           (!okb && sqlite3_value_type(argv[1]) == SQLITE_FLOAT);
        sqlite3_result_error(ctx, range ? kOverflow : kInvalidNumber, -1);
        return false;
    }
    if (!x || !y) {
        sqlite3_result_null(ctx);
        return false;
    }
    a = *x;
    b = *y;
    return true;
}

// Looks at the stored type only, so a text such as '5' does not count. On false, a and b are not
// set.
bool bothIntegers(sqlite3_value **argv, std::int64_t &a, std::int64_t &b)
{
    if (sqlite3_value_type(argv[0]) != SQLITE_INTEGER ||
        sqlite3_value_type(argv[1]) != SQLITE_INTEGER)
        return false;
    a = sqlite3_value_int64(argv[0]);
    b = sqlite3_value_int64(argv[1]);
    return true;
}

// Op is fixed at compile time, one instance for each operation. Every path leaves a result in ctx:
// twoDecimals sets it when it returns false.
template <Decimal (*Op)(const Decimal &, const Decimal &, Decimal::Status &)>
void binary(sqlite3_context *ctx, sqlite3_value **argv)
{
    Decimal a, b;
    if (!twoDecimals(ctx, argv, a, b))
        return;
    Decimal::Status st = Decimal::Status::Ok;
    const Decimal r = Op(a, b, st);
    if (st != Decimal::Status::Ok)
        statusError(ctx, st);
    else
        r.result(ctx);
}

// Whole numbers take the integer path unless the result overflows 64 bits.
template <bool (*IntOp)(std::int64_t, std::int64_t, std::int64_t *),
          Decimal (*Op)(const Decimal &, const Decimal &, Decimal::Status &)>
void arithmetic(sqlite3_context *ctx, sqlite3_value **argv)
{
    // IntOp runs only after bothIntegers has filled a and b. On overflow r is dropped and the
    // operation starts again from the arguments in decimals.
    std::int64_t a, b, r;
    if (bothIntegers(argv, a, b) && !IntOp(a, b, &r))
        sqlite3_result_int64(ctx, r);
    else
        binary<Op>(ctx, argv);
}

// A compiler builtin has no address to pass as a template argument, hence these small functions.
// True means that the result did not fit.
bool addOverflows(std::int64_t a, std::int64_t b, std::int64_t *r)
{
    return __builtin_add_overflow(a, b, r);
}
bool subOverflows(std::int64_t a, std::int64_t b, std::int64_t *r)
{
    return __builtin_sub_overflow(a, b, r);
}
bool mulOverflows(std::int64_t a, std::int64_t b, std::int64_t *r)
{
    return __builtin_mul_overflow(a, b, r);
}

// Money: two values of at most two decimals, each the nearest double of its decimal, add in
// whole cents; the sum goes back as Decimal::result would give it. False for anything else.
bool inCents(sqlite3_context *ctx, sqlite3_value **argv, bool subtract)
{
    constexpr double kLimit = 1e15;  // cents of at most 15 digits: exact in a double
    std::int64_t c[2];
    for (int k = 0; k < 2; ++k) {
        const int t = sqlite3_value_type(argv[k]);
        if (t != SQLITE_FLOAT && t != SQLITE_INTEGER)
            return false;
        const double v = sqlite3_value_double(argv[k]);
        const double scaled = v * 100;
        // Written as a negation so that a NaN, which fails every comparison, is refused along with
        // values that are too large.
        if (!(std::fabs(scaled) < kLimit))
            return false;
        const double r = std::nearbyint(scaled);
        // Proves that the value has at most two decimals: 0.1 gives 10 and 10 / 100 is 0.1 again,
        // while 0.125 gives 12 and 0.12 differs.
        if (r / 100 != v)
            return false;
        c[k] = std::int64_t(r);
    }
    // Both counts are below 10^15 in size, so this cannot overflow. 0.1 + 0.2 becomes 10 + 20 = 30
    // and leaves as 0.3, without the error of adding doubles.
    const std::int64_t r = subtract ? c[0] - c[1] : c[0] + c[1];
    // A whole sum goes back as an integer: 0.5 + 0.5 is 100 cents and gives 1. On false nothing
    // has been set in ctx, so the caller can still compute the result another way.
    if (r % 100 == 0)
        sqlite3_result_int64(ctx, r / 100);
    else if (double(r < 0 ? -r : r) < kLimit)
        sqlite3_result_double(ctx, double(r) / 100);
    else
        return false;
    return true;
}

void fnAdd(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    // The common case of two operands tries cents first, then 64-bit integers, then decimals. The
    // order matters only for speed and for keeping results exact.
    if (argc == 2) {
        if (!inCents(ctx, argv, false))
            arithmetic<&addOverflows, &Decimal::add>(ctx, argv);
        return;
    }
    // A longer chain is summed in decimals from left to right, with no rounding to a double
    // between its terms. The status is tested once after the loop.
    Decimal total;
    Decimal::Status st = Decimal::Status::Ok;
    for (int i = 0; i < argc; ++i) {
        bool ok = true;
        const auto x = Decimal::fromValue(argv[i], ok);
        if (!ok) {
            // as with two operands: a double no decimal holds is past Oracle's range
            sqlite3_result_error(
                ctx, sqlite3_value_type(argv[i]) == SQLITE_FLOAT ? kOverflow : kInvalidNumber, -1);
            return;
        }
        if (!x) {
            sqlite3_result_null(ctx);
            return;
        }
        total = Decimal::add(total, *x, st);
    }
    if (st != Decimal::Status::Ok)
        statusError(ctx, st);
    else
        total.result(ctx);
}

void fnSub(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (!inCents(ctx, argv, true))
        arithmetic<&subOverflows, &Decimal::sub>(ctx, argv);
}

void fnMul(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // Cents do not help here, as two values of two decimals can have a product of four.
    arithmetic<&mulOverflows, &Decimal::mul>(ctx, argv);
}

void fnDiv(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    std::int64_t a, b;
    // Integers are used only when the quotient is whole: 6 / 3 gives 2, while 7 / 2 goes to
    // decimals. The test for zero stands before the remainder, and a zero divisor is left to
    // Decimal::div.
    if (bothIntegers(argv, a, b) && b != 0 && a % b == 0 && !(b == -1 && a == INT64_MIN))
        sqlite3_result_int64(ctx, a / b);
    else
        binary<&Decimal::div>(ctx, argv);
}

// The argument as a decimal, negated or not; NULL stays NULL.
template <bool Negate>
void unary(sqlite3_context *ctx, sqlite3_value **argv)
{
    bool ok = true;
    const auto x = Decimal::fromValue(argv[0], ok);
    if (!ok)
        sqlite3_result_error(ctx, kInvalidNumber, -1);
    else if (!x)
        sqlite3_result_null(ctx);
    else
        (Negate ? x->negated() : *x).result(ctx);
}

void fnNeg(sqlite3_context *ctx, int, sqlite3_value **argv) { unary<true>(ctx, argv); }

// -1, 0 or 1; NULL when either side is NULL, as the comparison it stands for.
void fnCmp(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    std::int64_t i, j;
    // Integers are compared as they are, since large neighbours such as 9007199254740992 and
    // 9007199254740993 become the same double.
    if (bothIntegers(argv, i, j)) {
        sqlite3_result_int(ctx, i < j ? -1 : (i > j ? 1 : 0));
        return;
    }
    const int ta = sqlite3_value_type(argv[0]), tb = sqlite3_value_type(argv[1]);
    if ((ta == SQLITE_FLOAT || ta == SQLITE_INTEGER) &&
        (tb == SQLITE_FLOAT || tb == SQLITE_INTEGER)) {
        // Two doubles whose decimals of 15 digits are equal lie within 10^-14 of each other;
        // farther apart, the doubles' order is the decimals'.
        const double x = sqlite3_value_double(argv[0]), y = sqlite3_value_double(argv[1]);
        // The margin sends 0.30000000000000004 against 0.3 on to the decimals instead of ordering
        // them here. The bound of 9e15 lies just below 2^53, up to which a double holds every
        // integer exactly.
        if (std::fabs(x - y) > 1e-14 * std::max(std::fabs(x), std::fabs(y)) &&
            std::fabs(x) < 9e15 && std::fabs(y) < 9e15) {
            sqlite3_result_int(ctx, x < y ? -1 : 1);
            return;
        }
    }
    Decimal a, b;
    if (twoDecimals(ctx, argv, a, b))
        sqlite3_result_int(ctx, a.compare(b));
}

// A literal of more digits than a double holds, kept whole.
void fnNum(sqlite3_context *ctx, int, sqlite3_value **argv) { unary<false>(ctx, argv); }

// A computed number leaving arithmetic: SQLite orders and compares a decimal text after every
// number, so a value past a double's 15 digits goes on as the double nearest to it.
void fnReal(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // Integers, doubles and NULL pass unchanged, and so does a text that is no number.
    if (sqlite3_value_type(argv[0]) == SQLITE_TEXT) {
        bool ok = true;
        if (const auto x = Decimal::fromValue(argv[0], ok); ok && x) {
            sqlite3_result_double(ctx, std::strtod(x->text().c_str(), nullptr));
            return;
        }
    }
    sqlite3_result_value(ctx, argv[0]);
}

// SUM and AVG: while the values are whole or have few decimals (money), an integer of 128 bits
// counts units of 10^-scale; anything else goes on in decimals.
struct Total {
    // While general is false, the sum is units * 10^-scale; afterwards it is in rest.
    Int128 units = 0;
    int scale = 0;  // 0..18
    // Tells a sum of zero from no values at all, which must give NULL.
    bool any = false;
    // Set once and never cleared: after the first value that does not fit the integer, all further
    // ones are added in decimals.
    bool general = false;
    // Set by a value that is no number. totalStep then ignores the remaining rows and finish
    // reports the error.
    bool failed = false;
    Decimal rest;
    Decimal::Status status = Decimal::Status::Ok;
    // Counts only the values added, so AVG divides by the rows that are not NULL.
    std::int64_t count = 0;

    // 10^36, as a product because no literal is that long. Each value added is smaller than this,
    // so a sum tested after every addition stays below 2 * 10^36, far from the end of 128 bits
    // near 1.7 * 10^38.
    static constexpr Int128 kLimit = Int128(1000000000000000000LL) * 1000000000000000000LL;

    static Int128 pow10(int k)
    {
        Int128 p = 1;
        while (k-- > 0)
            p *= 10;
        return p;
    }

    void toGeneral()
    {
        if (general)
            return;
        general = true;
        const bool neg = units < 0;
        const auto magnitude = DecimalCoefficient(neg ? -units : units);
        rest = Decimal::make(neg, magnitude, -scale, status);
        // The amount has moved to rest; leaving it here would make sum() count it twice.
        units = 0;
    }

    void addDecimal(const Decimal &d)
    {
        // Up to 18 digits and up to 18 decimals fit: scaled up, such a value is below 10^18 *
        // 10^18, the limit. Anything else goes to decimals.
        if (!general && d.exponent() <= 0 && d.exponent() >= -18 && d.digits() <= 18) {
            const int need = -d.exponent();
            if (need > scale) {
                const auto f = pow10(need - scale);
                // Tested by division before multiplying, since the product itself might not fit.
                if (units > kLimit / f || units < -kLimit / f) {
                    toGeneral();
                } else {
                    // The scale only grows, and the old units follow it. With units 5 at scale 0,
                    // adding 12.34 makes them 500 at scale 2, and then 500 + 1234 = 1734.
                    units *= f;
                    scale = need;
                }
            }
            if (!general) {
                auto v = Int128(d.coefficient()) * pow10(scale - need);
                if (d.negative())
                    v = -v;
                units += v;
                if (units > kLimit || units < -kLimit)
                    toGeneral();
                return;
            }
        }
        toGeneral();
        rest = Decimal::add(rest, d, status);
    }

    void step(sqlite3_value *v)
    {
        switch (sqlite3_value_type(v)) {
        case SQLITE_NULL:
            return;
        case SQLITE_FLOAT: {
            const double x = sqlite3_value_double(v);
            // At scale 0 a double goes through addDecimal, which raises the scale as needed. Later
            // values with no more decimals than that take this shortcut.
            if (!general && scale > 0) {
                static constexpr double p[] = {1,   1e1,  1e2,  1e3,  1e4,  1e5,  1e6,
                                               1e7, 1e8,  1e9,  1e10, 1e11, 1e12, 1e13,
                                               1e14, 1e15, 1e16, 1e17, 1e18};
                const double r = std::nearbyint(x * p[scale]);
                // Dividing back proves that no decimals were lost. At scale 2, 0.125 gives 12 and
                // 0.12 is not the value, so it goes on as a decimal and raises the scale to 3.
                if (std::fabs(r) < 1e15 && r / p[scale] == x) {
                    units += static_cast<long long>(r);
                    any = true;
                    ++count;
                    if (units > kLimit || units < -kLimit)
                        toGeneral();
                    return;
                }
            }
            break;
        }
        case SQLITE_INTEGER:
            // Once the scale is above 0, an integer has to be multiplied up first, which
            // addDecimal does.
            if (!general && scale == 0) {
                units += sqlite3_value_int64(v);
                any = true;
                ++count;
                if (units > kLimit || units < -kLimit)
                    toGeneral();
                return;
            }
            break;
        default:
            break;
        }
        bool ok = true;
        const auto d = Decimal::fromValue(v, ok);
        if (!ok) {
            failed = true;
            return;
        }
        // A value that converts to nothing is skipped like a NULL and not counted.
        if (!d)
            return;
        any = true;
        ++count;
        addDecimal(*d);
    }

    // NULL when no value was added.
    std::optional<Decimal> sum()
    {
        if (!any)
            return std::nullopt;
        if (general) {
            Decimal::Status st = Decimal::Status::Ok;
            const bool neg = units < 0;
            const Decimal tail =
                Decimal::make(neg, DecimalCoefficient(neg ? -units : units), -scale, st);
            return Decimal::add(rest, tail, status);
        }
        const bool neg = units < 0;
        return Decimal::make(neg, DecimalCoefficient(neg ? -units : units), -scale, status);
    }
};

Total *totalOf(sqlite3_context *ctx, bool create)
{
    // SQLite's aggregate memory is aligned for 8 bytes only, the 128-bit total needs 16
    struct Slot {
        Total *total;
        unsigned char bytes[sizeof(Total) + alignof(Total)];
    };
    // SQLite clears this memory when it first hands it out, so a null total means that no Total
    // has been built yet. A size of 0 allocates nothing and gives null if no row was stepped.
    auto *slot = static_cast<Slot *>(sqlite3_aggregate_context(ctx, create ? sizeof(Slot) : 0));
    if (!slot)
        return nullptr;
    if (!slot->total) {
        void *p = slot->bytes;
        std::size_t space = sizeof(slot->bytes);
        // The spare alignof(Total) bytes guarantee that std::align finds room. SQLite frees the
        // block without running a destructor, so Total must not own memory of its own.
        slot->total = new (std::align(alignof(Total), sizeof(Total), p, space)) Total();
    }
    return slot->total;
}

void totalStep(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    Total *t = totalOf(ctx, true);
    if (!t) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    if (!t->failed)
        t->step(argv[0]);
}

void finish(sqlite3_context *ctx, bool average)
{
    Total *t = totalOf(ctx, false);
    // No row reached totalStep, so the result is NULL, as SUM and AVG give for an empty set.
    if (!t) {
        sqlite3_result_null(ctx);
        return;
    }
    if (t->failed) {
        sqlite3_result_error(ctx, kInvalidNumber, -1);
        return;
    }
    // sum() and the division can still fail, so the status is tested only after both. When there
    // is no sum the count is 0, and the division is left out.
    std::optional<Decimal> s = t->sum();
    if (s && average)
        s = Decimal::div(*s, Decimal::fromInt(t->count), t->status);
    if (t->status != Decimal::Status::Ok)
        statusError(ctx, t->status);
    else if (!s)
        sqlite3_result_null(ctx);
    else
        s->result(ctx);
}

void sumFinal(sqlite3_context *ctx) { finish(ctx, false); }
void avgFinal(sqlite3_context *ctx) { finish(ctx, true); }

}  // namespace

// Stops at the first function SQLite refuses and returns its code; those registered before it stay
// registered.
int registerDecimalFunctions(sqlite3 *db)
{
    struct Fn {
        const char *name;
        int args;
        void (*f)(sqlite3_context *, int, sqlite3_value **);
    };
    static const Fn fns[] = {
        {"vx_add", -1, fnAdd}, {"vx_sub", 2, fnSub}, {"vx_mul", 2, fnMul}, {"vx_div", 2, fnDiv},
        {"vx_neg", 1, fnNeg}, {"vx_cmp", 2, fnCmp}, {"vx_num", 1, fnNum},
        {"vx_real", 1, fnReal},
    };
    // SQLITE_DETERMINISTIC promises equal results for equal arguments, which lets SQLite compute a
    // constant call once. A function added here must keep that promise.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    for (const Fn &fn : fns)
        if (const int rc = sqlite3_create_function_v2(db, fn.name, fn.args, flags, nullptr, fn.f,
                                                      nullptr, nullptr, nullptr);
            rc != SQLITE_OK)
            return rc;
    // An aggregate is given by its step and final functions, with none for the scalar call. Both
    // share totalStep and differ only in how they finish.
    for (const auto &[name, final] :
         {std::pair{"vx_sum", &sumFinal}, std::pair{"vx_avg", &avgFinal}})
        if (const int rc = sqlite3_create_function_v2(db, name, 1, flags, nullptr, nullptr,
                                                      totalStep, final, nullptr);
            rc != SQLITE_OK)
            return rc;
    return SQLITE_OK;
}

// Gives other code the same result as vx_add and vx_sub. Like them, it always leaves a value, NULL
// or an error in ctx.
void decimalPlusMinus(sqlite3_context *ctx, sqlite3_value *a, sqlite3_value *b, bool plus)
{
    sqlite3_value *argv[2] = {a, b};
    if (plus)
        fnAdd(ctx, 2, argv);
    else
        fnSub(ctx, 2, argv);
}

}  // namespace engine::sqlite
