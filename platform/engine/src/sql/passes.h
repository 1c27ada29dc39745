#pragma once
// The passes of the adapter, in the order it runs them on each statement's token tree.

#include "select_typing.h"
#include "tree.h"

namespace engine::sql {

struct ParamTable {
    std::vector<std::string> names;
    int indexOf(std::string_view name);
};

struct PassContext {
    Catalog &catalog;
    const AdaptOptions &options;
    ParamTable &params;
};

// Refuses what the adapter does not translate (CONNECT BY, MERGE, analytic functions, ...).
void refuseUnsupported(const Nodes &statement);

// Clause boundaries of one SELECT block, as positions in sigIndex(v).
struct Block {
    std::size_t select = 0, from = 0, where = 0, group = 0, having = 0, order = 0, end = 0;
    bool has(std::size_t clause) const { return clause != 0 && clause < end; }
};
Block parseBlock(const Nodes &v, const std::vector<std::size_t> &s, std::size_t selectAt);
// Index into s of each SELECT keyword that starts a block on this level.
std::vector<std::size_t> blockStarts(const Nodes &v, const std::vector<std::size_t> &s);

// Old-style outer joins: FROM a, b WHERE a.x = b.x(+) -> FROM a LEFT JOIN b ON a.x = b.x.
void rewriteOuterJoins(Nodes &v, PassContext &ctx);
// ROWNUM in select lists and in rownum <= n, < n, = n filters.
void rewriteRownum(Nodes &v);
// Expressions: dates, ||, /, '' as NULL, SYSDATE, USER, schema names, parameters.
void rewriteExpressions(Nodes &v, const Scope *scope, PassContext &ctx);
// SQLite: NVL(a, b) as the built-in COALESCE(NULLIF(a, ''), b), run after every other
// rewrite so that its '' stays the empty text.
void builtinNvl(Nodes &v);
// SQLite: SUM and AVG in decimals (vx_sum, vx_avg), after every pass that looks for aggregates.
void decimalAggregates(Nodes &v);
// SQLite: a computed number goes from arithmetic to anything else (a select list, ORDER BY, a
// comparison, storage) as a number SQLite orders, not as a decimal text; run after the above.
void decimalsLeaveAsNumbers(Nodes &v);

// SQLite: NULLs sorted as Oracle sorts them, and a scalar subquery that finds several rows
// failing with ORA-01427 instead of giving the first.
void finishForSqlite(Nodes &v);

// PostgreSQL: helper calls from pg_temp, || as concat(), names for subqueries in FROM.
void finishForPostgres(Nodes &v);
// PostgreSQL: $n markers numbered per statement; returns the global index of each.
std::vector<int> renumberParameters(Nodes &v);

}  // namespace engine::sql
