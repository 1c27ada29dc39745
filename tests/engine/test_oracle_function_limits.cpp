// Hostile arguments to the Oracle functions: each once crashed, blew up or gave a wrong number;
// each now gives Oracle's result or a clear error, at once and in bounded memory.

#include "engine_fixture.h"

using namespace engine;

namespace {

struct Case {
    const char *label;  // the test's name in the output
    const char *expression;
    const char *expected;  // the value as text, "NULL", or the start of an error
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.label; }

class FunctionLimits : public EngineTest, public ::testing::WithParamInterface<Case> {
protected:
    // The value of `expression` as text, "NULL", or the error's message.
    QString evaluate(const char *expression)
    {
        // As text in the stored form, not as a field displays it.
        auto q = query({QStringLiteral("select cast((%1) as varchar2(4000)) v from dual")
                            .arg(QString::fromUtf8(expression))});
        try {
            q->open();
            return q->field(0).isNull() ? QStringLiteral("NULL") : q->field(0).asString();
        } catch (const DatabaseError &e) {
            return e.message();
        }
    }
};

TEST_P(FunctionLimits, GivesOraclesResultOrAClearError)
{
    const QString got = evaluate(GetParam().expression);
    const QString expected = QString::fromUtf8(GetParam().expected);
    if (expected.startsWith(QLatin1String("ORA-")))
        EXPECT_TRUE(got.startsWith(expected)) << got.left(200).toStdString();
    else
        EXPECT_EQ(got, expected);
}

const Case kCases[] = {
    // a fill of no character divided by zero (SIGFPE)
    {"RpadWithAnEmptyBlobFill", "rpad('x', 5, x'')", "ORA-00933"},
    {"LpadWithAnEmptyBlobFill", "lpad('x', 5, x'')", "ORA-00933"},
    // a fill of one continuation byte holds no character (SIGFPE)
    {"RpadWithAPartialCharacterFill", "rpad('x', 5, x'B0')", "ORA-29275"},
    {"RpadFillsWithTheFill", "rpad('ab', 7, 'xy')", "abxyxyx"},
    {"LpadCutsALongerText", "lpad('abcdef', 3)", "abc"},
    {"LpadCountsCharacters", "lpad('ção', 5, 'ã')", "ããção"},
    // a billion characters grew to 7.8 GB and aborted on bad_alloc through SQLite's C code
    {"LpadPastTheLengthLimit", "lpad('x', 1000000000)", "ORA-01706"},
    {"RpadPastTheLengthLimit", "rpad('x', 2147483648, 'ab')", "ORA-01706"},
    {"LpadOfAHugeDouble", "lpad('x', 1e300)", "ORA-01706"},
    {"LpadOfNegativeLength", "lpad('x', -5)", "NULL"},
    {"ReplacePastTheLengthLimit", "replace(rpad('a', 1000000, 'a'), 'a', rpad('b', 1000, 'b'))",
     "ORA-01706"},
    {"ConcatPastTheLengthLimit", "rpad('a', 10000000, 'a') || rpad('b', 10000000, 'b')",
     "ORA-01489"},
    {"ToCharOfAHugeDateFormat", "to_char(sysdate, rpad('DAY', 6000000, 'DAY'))", "ORA-01801"},
    {"ToDateOfAHugeFormat", "to_date('01', rpad('DD', 100000, 'DD'))", "ORA-01801"},
    {"ToCharOfAHugeNumberMask", "to_char(5, rpad('9', 100000, '9'))", "ORA-01481"},
    // round of the largest integer wrapped round to a negative number; Oracle's is exact
    {"RoundOfTheLargestInteger", "round(9223372036854775807, -1)", "9223372036854775810"},
    {"TruncOfTheLargestInteger", "trunc(9223372036854775807, -1)", "9223372036854775800"},
    {"RoundOfTheSmallestInteger", "round(-9223372036854775808, -2)", "-9223372036854775800"},
    {"RoundToTensOfThousands", "round(123456789, -4)", "123460000"},
    {"RoundPastEveryDigit", "round(123, -40)", "0"},
    // places beyond an int were undefined behaviour and gave 0
    {"RoundToHugePlaces", "round(1.5, 2147483647)", "1.5"},
    {"RoundToHugeNegativePlaces", "round(1.5, -2147483648)", "0"},
    {"RoundToADoublePlaces", "round(2.675, 1e300)", "2.675"},
    {"SubstrAtAHugePosition", "substr('abc', 1e300)", "NULL"},
    {"SubstrOfHugeLength", "substr('abc', 2, 1e300)", "bc"},
    {"SubstrFromTheEnd", "substr('abcdef', -2)", "ef"},
    {"InstrFromAHugePosition", "instr('abcabc', 'b', -1e300)", "0"},
    {"InstrOfAHugeOccurrence", "instr('abcabc', 'b', 1, 1e300)", "0"},
    {"InstrFromTheEnd", "instr('abcabc', 'b', -1)", "5"},
    {"InstrSecondFromTheEnd", "instr('abcabc', 'b', -1, 2)", "2"},
    {"InstrSecondFromTheStart", "instr('abcabc', 'bc', 1, 2)", "5"},
    {"InstrOverlapping", "instr('aaaa', 'aa', 1, 3)", "3"},
    // a plain search costs the product of the lengths: hours on these
    {"InstrOfALongAlmostMatchingNeedle",
     "instr(rpad('a', 4000000, 'a'), rpad('a', 2000000, 'a') || 'b')", "0"},
    {"ReplaceOfALongAlmostMatchingText",
     "length(replace(rpad('a', 4000000, 'a'), rpad('a', 2000000, 'a') || 'b', 'x'))", "4000000"},
    // a date past year 9999 became a number
    {"AddMonthsPastYear9999", "add_months(to_date('9999-12-01'), 1)", "ORA-01841"},
    {"AddMonthsBeforeYear1", "add_months(to_date('0001-01-31'), -1)", "ORA-01841"},
    {"AddMonthsOfAHugeCount", "add_months(to_date('2024-01-31'), 1e300)", "ORA-01841"},
    {"AddMonthsKeepsTheLastDay", "to_char(add_months(to_date('2024-01-31'), 1), 'YYYY-MM-DD')",
     "2024-02-29"},
    {"ToDateOfYear10000", "to_date('10000-01-01')", "ORA-01843"},
    {"LastDayOfYear9999", "to_char(last_day(to_date('9999-12-15')), 'YYYY-MM-DD')", "9999-12-31"},
    {"ModOfTheSmallestInteger", "mod(-9223372036854775807 - 1, -1)", "0"},
    {"AbsOfTheSmallestInteger", "abs(-9223372036854775807 - 1)", "9.22337203685478e+18"},
    {"IntegerPast64Bits", "9999999999999999999 + 0", "9999999999999999999"},  // 0 once read
    {"LtrimWithALongSet", "ltrim(rpad('ab', 200000, 'ab'), rpad('ba', 200000, 'ba'))", "NULL"},
    // SQLite's own answers, where Oracle (and PostgreSQL) give an error
    {"DivisionByZero", "1/0", "ORA-01476"},                          // NULL
    {"PowerPastTheDoubles", "power(10, 400)", "ORA-01426"},          // Inf
    {"PowerOfANegativeToAFraction", "power(-8, 0.5)", "ORA-01428"},  // NULL
    {"ModByZeroIsTheDividend", "mod(7, 0)", "7"},
    // read past its arguments (found by the fuzzer)
    {"LeastOfNothing", "least(*)", "ORA-00938"},
    {"GreatestOfNothing", "greatest(*)", "ORA-00938"},
    // 4,000 signs took 1.2 GB, 8,000 aborted the process
    {"ChainOfEightThousandSigns",
     "1 + - - - - - - - - - - - - - - - - - - - - - - - - - - - "
     "- - - - - - - - - - - - - - - - - - - - - - - - - - 1",
     "ORA-00900"},
};

INSTANTIATE_TEST_SUITE_P(HostileArguments, FunctionLimits, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &param) {
                             return std::string(param.param.label);
                         });

// A stored date past year 9999 cannot be bound either: Oracle's dates end there.
TEST_F(EngineTest, ADatePastYear9999IsRefusedWhenBound)
{
    exec({"create table d (x date)"});
    auto ins = query({"insert into d values (:x)"});
    ins->paramByName(QStringLiteral("x")).setAsDateTime(naiveDateTime(QDate(10000, 1, 1)));
    try {
        ins->execSQL();
        ADD_FAILURE() << "a date of year 10000 was stored";
    } catch (const DatabaseError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("ORA-01841"))) << e.what();
    }
    EXPECT_EQ(scalar("select count(*) from d"), 0);
}

}  // namespace
