// Oracle's functions installed once in a PostgreSQL database: adapted statements call the
// database's copy instead of the connection's own, and nothing else of the text changes.

#include "../../platform/engine/src/postgres/oracle_compat.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// adapted is the text handed to callingCompatSchema and sent the exact text expected back; a case
// where both are equal shows that the text must be left alone.
struct Call {
    const char *name;
    const char *adapted;
    const char *sent;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Call; a
// failure then shows the case's name.
void PrintTo(const Call &c, std::ostream *os) { *os << c.name; }

class CompatCalls : public testing::TestWithParam<Call> {};

TEST_P(CompatCalls, GoToTheDatabasesCopyAndNothingElseChanges)
{
    EXPECT_EQ(engine::postgres::callingCompatSchema(GetParam().adapted), GetParam().sent);
}

// The prefix is replaced where a name and an opening parenthesis follow it, in capitals too and
// with a space between them: PG_TEMP.vx_plus (a, 1) changes, pg_temp.minha_tabela t does not.
INSTANTIATE_TEST_SUITE_P(
    Texts, CompatCalls,
    testing::Values(
        Call{"Calls", "select pg_temp.trunc(pg_temp.to_date($1)) from dual",
             "select vexal_compat.trunc(vexal_compat.to_date($1)) from dual"},
        Call{"SpaceBeforeTheParenthesis", "select PG_TEMP.vx_plus (a, 1)",
             "select vexal_compat.vx_plus (a, 1)"},
        Call{"ATemporaryTable", "select * from pg_temp.minha_tabela t where t.x = 1",
             "select * from pg_temp.minha_tabela t where t.x = 1"},
        Call{"InAText", "select 'pg_temp.trunc(x)' from dual", "select 'pg_temp.trunc(x)' from dual"},
        Call{"QuotedName", "select \"pg_temp\".trunc(x)", "select \"pg_temp\".trunc(x)"},
        Call{"InAComment", "select 1 -- pg_temp.trunc(x)\n", "select 1 -- pg_temp.trunc(x)\n"},
        Call{"AtTheEnd", "select pg_temp.", "select pg_temp."}),
    [](const testing::TestParamInfo<Call> &i) { return std::string(i.param.name); });

// The schema's script makes every function of the connection's script, in the schema, and
// names its build.
TEST(CompatSchema, HoldsTheConnectionsFunctionsAndNamesItsBuild)
{
    const std::string perConnection = engine::postgres::oracleCompatibilityScript();
    const std::string once = engine::postgres::oracleCompatibilitySchemaScript();
    EXPECT_EQ(once.find("pg_temp."), std::string::npos);
    EXPECT_EQ(once.find("TEMP VIEW"), std::string::npos);
    // Counts matches that do not overlap, resuming after the end of each one; what must not be
    // empty, or at would never advance.
    const auto count = [](const std::string &text, const std::string &what) {
        std::size_t n = 0;
        for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size())
            ++n;
        return n;
    };
    EXPECT_EQ(count(once, "CREATE FUNCTION vexal_compat."), count(perConnection, "CREATE FUNCTION pg_temp."));
    // Without this floor the equality above would also hold for two scripts without functions, as
    // 0 and 0.
    EXPECT_GT(count(perConnection, "CREATE FUNCTION pg_temp."), 40u);
    EXPECT_NE(once.find("COMMENT ON SCHEMA vexal_compat IS '" +
                        engine::postgres::oracleCompatibilityVersion() + "'"),
              std::string::npos);
}

}  // namespace
