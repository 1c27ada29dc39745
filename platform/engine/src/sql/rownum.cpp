/*
 * Turns ROWNUM into what SQLite and PostgreSQL understand: a row_number() window in the select
 * list, and a LIMIT for the conditions in WHERE. rewriteRownum() handles the innermost groups
 * first, then the SELECT blocks of a level from last to first. For each, rewriteBlock() cuts the
 * clauses into parts, takes the ROWNUM conditions out of WHERE through rowLimit(), and joins the
 * parts again in a shape that applies the limit before any grouping or sorting. A use that fits
 * none of these shapes is refused rather than approximated.
 */
#include "passes.h"

#include <optional>

namespace engine::sql {

namespace {

// Subqueries are skipped because a ROWNUM in there counts the rows of that query, and
// rewriteRownum() has dealt with it by the time the enclosing block is looked at.
bool mentionsRownum(const Nodes &v)
{
    for (const Node &n : v) {
        if (n.isWord("rownum"))
            return true;
        if (n.isGroup() && !isSelectGroup(n) && mentionsRownum(n.kids))
            return true;
    }
    return false;
}

// Each ROWNUM becomes (row_number() OVER ()), one group, so that it stays a single operand inside
// a larger expression. The OVER written here is one that refuseUnsupported() would reject, so that
// check has to come before this pass.
void replaceRownum(Nodes &v)
{
    for (std::size_t i = 0; i < v.size(); ++i) {
        Node &n = v[i];
        if (n.isWord("rownum")) {
            // numbered as the rows come, before any ORDER BY of the block
            Nodes over{Node::word("row_number"), Node::group(), Node::space(), Node::word("over"),
                       Node::group()};
            n = Node::group(std::move(over), n.pos);
        } else if (n.isGroup() && !isSelectGroup(n)) {
            replaceRownum(n.kids);
        }
    }
}

// Tests the word alone; the caller also wants a group after it, so that a column called count does
// not make the query grouped.
bool isAggregate(const Node &n)
{
    static const char *const fns[] = {"count", "sum",    "avg",      "min",
                                      "max",   "stddev", "variance", "median"};
    for (const char *f : fns)
        if (n.isWord(f))
            return true;
    return false;
}

// The number of rows a condition on ROWNUM lets through, as nodes: `5`, `?1`, `(?1) - 1`;
// no nodes when the condition holds for every row (rownum > 0).
std::optional<Nodes> rowLimit(const Nodes &cond)
{
    // Exactly operand, operator, operand. A qualified name, a signed number or arithmetic makes
    // more nodes, and a condition in parentheses makes just one; the caller refuses them all.
    const auto s = sigIndex(cond);
    if (s.size() != 3)
        return std::nullopt;
    const Node *bound = nullptr;
    std::string op = cond[s[1]].isGroup() ? std::string() : cond[s[1]].text;
    if (cond[s[0]].isWord("rownum")) {
        bound = &cond[s[2]];
    } else if (cond[s[2]].isWord("rownum")) {
        // The operands are swapped, so the comparison is turned round: 5 >= rownum is read as
        // rownum <= 5.
        bound = &cond[s[0]];
        if (op == ">")
            op = "<";
        else if (op == ">=")
            op = "<=";
        else if (op == "<")
            op = ">";
        else if (op == "<=")
            op = ">=";
        else if (op != "=")
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    const bool above = op == ">" || op == ">=";
    if (op != "<" && op != "<=" && op != "=" && !above)
        return std::nullopt;
    if (bound->is(TokenKind::Number)) {
        // Digits only, and at most 12 of them, which keeps std::stoll within range; 2.5 is not
        // taken.
        const std::string &t = bound->text;
        if (t.find_first_not_of("0123456789") != std::string::npos || t.size() > 12)
            return std::nullopt;
        long long n = std::stoll(t);
        if (above) {
            // A row is numbered 1 only when it is kept, so no row ever gets past 1: rownum > 0
            // and rownum >= 1 keep every row, any higher bound none.
            if ((op == ">" && n < 1) || (op == ">=" && n <= 1))
                return Nodes{};
            return Nodes{Node::token(TokenKind::Number, "0")};
        }
        // rownum < 5 gives 4, rownum <= 5 stays 5, and rownum < 0 stops at 0. An equality gives 1
        // for rownum = 1 and 0 for rownum = 3.
        if (op == "<")
            n = n > 0 ? n - 1 : 0;
        else if (op == "=")
            n = n == 1 ? 1 : 0;  // no row is ever numbered 2 when none may be 1
        return Nodes{Node::token(TokenKind::Number, std::to_string(n))};
    }
    // A lower bound keeps either every row or none, and which of the two cannot be told before a
    // bound that is no literal has its value.
    if (above)
        return std::nullopt;
    // An equality with a parameter is left out for the same reason: its limit would be 1 or 0
    // depending on the value.
    if (bound->is(TokenKind::Param) && op != "=") {
        if (op == "<=")
            return Nodes{*bound};
        return Nodes{Node::group({*bound}), Node::op("-"), Node::token(TokenKind::Number, "1")};
    }
    return std::nullopt;
}

// Rewrites the block whose SELECT is at selectAt, an index into sigIndex(v), and replaces v as a
// whole, so positions computed before the call no longer hold from that SELECT on. compound says
// that the level has several blocks, as in a UNION.
void rewriteBlock(Nodes &v, std::size_t selectAt, bool compound)
{
    const auto s = sigIndex(v);
    const Block b = parseBlock(v, s, selectAt);
    const Nodes block(v.begin() + std::ptrdiff_t(s[b.select]),
                      b.end < s.size() ? v.begin() + std::ptrdiff_t(s[b.end]) : v.end());
    if (!mentionsRownum(block))
        return;
    const std::size_t selectEnd = b.has(b.from) ? b.from : b.end;
    // Grouped means that result rows are not the rows ROWNUM counts: GROUP BY, HAVING, DISTINCT,
    // or an aggregate called directly in the select list.
    bool grouped = b.has(b.group) || b.has(b.having);
    for (std::size_t k = b.select + 1; k < selectEnd; ++k) {
        const Node &n = v[s[k]];
        if (k == b.select + 1 && (n.isWord("distinct") || n.isWord("unique")))
            grouped = true;
        if (isAggregate(n) && k + 1 < selectEnd && v[s[k + 1]].isGroup())
            grouped = true;
    }
    // The nearest clause that starts after the given one, or the block's end. Absent clauses are 0
    // and so never come after it.
    auto clauseEnd = [&](std::size_t from) {
        std::size_t e = b.end;
        for (std::size_t c : {b.where, b.group, b.having, b.order})
            if (c > from && c < e)
                e = c;
        return e;
    };
    for (std::size_t c : {b.group, b.having, b.order}) {
        if (!b.has(c))
            continue;
        const std::size_t e = clauseEnd(c);
        for (std::size_t k = c + 1; k < e; ++k)
            if (v[s[k]].isWord("rownum") ||
                (v[s[k]].isGroup() && !isSelectGroup(v[s[k]]) && mentionsRownum(v[s[k]].kids)))
                unsupported("ROWNUM in GROUP BY, HAVING or ORDER BY", v[s[k]].pos);
    }

    // WHERE: the conditions on ROWNUM come out as the block's row limit.
    std::optional<Nodes> limit;
    std::vector<Nodes> kept;
    std::size_t whereEnd = 0;
    if (b.has(b.where)) {
        whereEnd = clauseEnd(b.where);
        std::size_t start = b.where + 1;
        // Set from BETWEEN up to its own AND, which does not separate conditions: a BETWEEN 1 AND
        // 5 AND rownum <= 10 splits into two conditions, not three.
        bool between = false;
        std::vector<std::pair<std::size_t, std::size_t>> conjuncts;
        for (std::size_t k = b.where + 1; k < whereEnd; ++k) {
            const Node &n = v[s[k]];
            if (n.isWord("between"))
                between = true;
            if (n.isWord("and")) {
                if (between) {
                    between = false;
                    continue;
                }
                conjuncts.push_back({start, k});
                start = k + 1;
            }
            // Taking a condition out of an OR would change what the rest means, so ROWNUM anywhere
            // in such a WHERE is refused. Without ROWNUM every piece is kept and joined by AND
            // again in the same order, which leaves the precedence as it was.
            if (n.isWord("or")) {
                const Nodes where(v.begin() + std::ptrdiff_t(s[b.where]),
                                  v.begin() + std::ptrdiff_t(s[whereEnd - 1]) + 1);
                if (mentionsRownum(where))
                    unsupported("ROWNUM in a condition joined by OR", n.pos);
            }
        }
        conjuncts.push_back({start, whereEnd});
        for (auto [from, to] : conjuncts) {
            // Nothing between two separators, as in WHERE AND x = 1 or after a trailing AND. The
            // index is clamped because from can be one past the last node.
            if (from >= to)
                refuse("ORA-00936: missing expression",
                       v[s[from < s.size() ? from : s.size() - 1]].pos);
            const Nodes cond(v.begin() + std::ptrdiff_t(s[from]),
                             v.begin() + std::ptrdiff_t(s[to - 1]) + 1);
            if (!mentionsRownum(cond)) {
                kept.push_back(cond);
                continue;
            }
            auto l = rowLimit(cond);
            if (!l)
                unsupported("ROWNUM in this condition", v[s[from]].pos);
            // A condition that holds for every row simply disappears, leaving no limit behind.
            if (l->empty())
                continue;
            // rownum <= 10 AND rownum < 5 gives the limits 10 and 4, and 4 stays.
            if (limit) {
                // two limits: the smaller, when both are numbers
                const Nodes &a = *limit, &c = *l;
                if (a.size() != 1 || c.size() != 1 || !a[0].is(TokenKind::Number) ||
                    !c[0].is(TokenKind::Number))
                    unsupported("two ROWNUM conditions with parameters", v[s[from]].pos);
                if (std::stoll(c[0].text) < std::stoll(a[0].text))
                    limit = l;
                continue;
            }
            limit = std::move(l);
        }
    }

    Nodes selectList(v.begin() + std::ptrdiff_t(s[b.select]),
                     v.begin() + std::ptrdiff_t(s[selectEnd - 1]) + 1);
    if (mentionsRownum(selectList)) {
        // row_number() would count the grouped rows, while ROWNUM counts those going into the
        // groups.
        if (grouped)
            unsupported("ROWNUM in the select list of a grouped query", v[s[b.select]].pos);
        replaceRownum(selectList);
    }
    Nodes fromPart;  // FROM up to WHERE (or the end of the block's FROM)
    if (b.has(b.from)) {
        const std::size_t e = clauseEnd(b.from);
        fromPart.assign(v.begin() + std::ptrdiff_t(s[b.from]),
                        v.begin() + std::ptrdiff_t(s[e - 1]) + 1);
    }
    Nodes wherePart;
    if (!kept.empty()) {
        wherePart.push_back(Node::word("WHERE"));
        for (std::size_t c = 0; c < kept.size(); ++c) {
            wherePart.push_back(Node::space());
            if (c) {
                wherePart.push_back(Node::word("AND"));
                wherePart.push_back(Node::space());
            }
            wherePart.insert(wherePart.end(), kept[c].begin(), kept[c].end());
        }
    }
    // GROUP BY .. HAVING .. ORDER BY, as written
    Nodes tailPart;
    // The tail starts at the first of the three clauses present. With ORDER BY alone both bounds
    // meet and groupPart comes out empty.
    std::size_t tailFrom = b.end;
    for (std::size_t c : {b.group, b.having, b.order})
        if (b.has(c) && c < tailFrom)
            tailFrom = c;
    std::size_t orderFrom = b.has(b.order) ? b.order : b.end;
    auto slice = [&](std::size_t from, std::size_t to) {
        if (from >= to)
            return Nodes{};
        return Nodes(v.begin() + std::ptrdiff_t(s[from]),
                     v.begin() + std::ptrdiff_t(s[to - 1]) + 1);
    };
    const Nodes groupPart = slice(tailFrom, orderFrom);
    const Nodes orderPart = slice(orderFrom, b.end);

    // Puts one space between the parts that are not empty, so that words from neighbouring clauses
    // cannot run together.
    auto join = [](std::initializer_list<const Nodes *> parts) {
        Nodes out;
        for (const Nodes *p : parts) {
            if (p->empty())
                continue;
            if (!out.empty())
                out.push_back(Node::space());
            out.insert(out.end(), p->begin(), p->end());
        }
        return out;
    };
    Nodes limitPart;
    if (limit) {
        limitPart.push_back(Node::token(TokenKind::Keyword, "LIMIT"));
        limitPart.push_back(Node::space());
        limitPart.insert(limitPart.end(), limit->begin(), limit->end());
    }

    Nodes rewritten;
    if (!limit) {
        rewritten = join({&selectList, &fromPart, &wherePart, &groupPart, &orderPart});
    } else if (grouped) {
        // The limit numbers the rows of FROM and WHERE, before grouping: one source only.
        const auto fs = sigIndex(fromPart);
        for (std::size_t k = 1; k < fs.size(); ++k)
            if (fromPart[fs[k]].isOp(",") || fromPart[fs[k]].isWord("join"))
                unsupported("ROWNUM filter on a grouped query over several tables",
                            fromPart[fs[k]].pos);
        if (fs.size() < 2)
            unsupported("ROWNUM filter without FROM", v[s[b.select]].pos);
        // A last name not preceded by a dot is the alias: e in FROM emp e. FROM hr.emp has none,
        // so the table's own name, emp, is used, and a subquery without an alias stays without
        // one.
        std::size_t aliasAt = fs.size();
        if (fs.size() >= 3 && isNameNode(fromPart[fs.back()]) &&
            !fromPart[fs[fs.size() - 2]].isOp("."))
            aliasAt = fs.size() - 1;
        Nodes source(fromPart.begin() + std::ptrdiff_t(fs[1]), fromPart.end());
        Nodes alias;
        if (aliasAt < fs.size())
            alias.push_back(fromPart[fs[aliasAt]]);
        else if (!fromPart[fs.back()].isGroup())
            alias.push_back(fromPart[fs.back()]);
        // SELECT COUNT(*) FROM emp e WHERE x = 1 AND rownum <= 5 becomes SELECT COUNT(*) FROM
        // (SELECT * FROM emp e WHERE x = 1 LIMIT 5) e. The alias is repeated outside so that the
        // select list and GROUP BY can still write e.x.
        Nodes inner{Node::word("SELECT"), Node::space(),      Node::op("*"),
                    Node::space(),        Node::word("FROM"), Node::space()};
        inner.insert(inner.end(), source.begin(), source.end());
        const Nodes innerWhere = wherePart;
        inner = join({&inner, &innerWhere, &limitPart});
        Nodes newFrom{Node::word("FROM"), Node::space(), Node::group(std::move(inner)),
                      Node::space()};
        newFrom.insert(newFrom.end(), alias.begin(), alias.end());
        const Nodes noWhere;
        rewritten = join({&selectList, &newFrom, &noWhere, &groupPart, &orderPart});
    } else if (!orderPart.empty()) {
        // Numbered before the sort: the first rows as they come, then sorted.
        Nodes inner = join({&selectList, &fromPart, &wherePart, &limitPart});
        Nodes order;
        const auto os = sigIndex(orderPart);
        for (std::size_t k = 0; k < os.size(); ++k) {
            const Node &n = orderPart[os[k]];
            // Drops one qualifier per round, so hr.emp.name loses hr and then emp before name is
            // copied.
            if (isNameNode(n) && k + 2 < os.size() && orderPart[os[k + 1]].isOp(".")) {
                ++k;  // the outer query knows the column, not the table
                continue;
            }
            // Only names, positions, commas and words such as DESC can move to the outer query; an
            // expression might need columns that exist only inside.
            if (n.isGroup() || (n.is(TokenKind::Operator) && !n.isOp(",")))
                unsupported("ROWNUM filter with an ORDER BY expression", n.pos);
            order.push_back(n);
            order.push_back(Node::space());
        }
        // materialized, so that the sort cannot reach into which rows come first
        static int serial = 0;
        const std::string name = "vx_rownum_" + std::to_string(++serial % 1000);
        Nodes outer{Node::word("WITH"),
                    Node::space(),
                    Node::word(name),
                    Node::space(),
                    Node::word("AS"),
                    Node::space(),
                    Node::word("MATERIALIZED"),
                    Node::space(),
                    Node::group(std::move(inner)),
                    Node::space(),
                    Node::word("SELECT"),
                    Node::space(),
                    Node::op("*"),
                    Node::space(),
                    Node::word("FROM"),
                    Node::space(),
                    Node::word(name),
                    Node::space()};
        outer.insert(outer.end(), order.begin(), order.end());
        rewritten = std::move(outer);
    } else {
        rewritten = join({&selectList, &fromPart, &wherePart, &groupPart, &limitPart});
    }
    if (limit && compound) {
        // An arm of UNION cannot carry LIMIT of its own.
        rewritten = Nodes{Node::word("SELECT"),
                          Node::space(),
                          Node::op("*"),
                          Node::space(),
                          Node::word("FROM"),
                          Node::space(),
                          Node::group(std::move(rewritten))};
    }
    // Keeps what follows the block, a UNION for instance, apart from its last word.
    rewritten.push_back(Node::space());
    Nodes out(v.begin(), v.begin() + std::ptrdiff_t(s[b.select]));
    out.insert(out.end(), rewritten.begin(), rewritten.end());
    if (b.end < s.size())
        out.insert(out.end(), v.begin() + std::ptrdiff_t(s[b.end]), v.end());
    v = std::move(out);
}

}  // namespace

// Groups that hold no SELECT of their own, such as (rownum + 1), come through the recursion
// unchanged; the block around them replaces their ROWNUM.
void rewriteRownum(Nodes &v)
{
    for (Node &n : v)
        if (n.isGroup())
            rewriteRownum(n.kids);
    const auto s = sigIndex(v);
    const auto starts = blockStarts(v, s);
    // From the last block to the first, because a rewrite moves only the nodes from its own SELECT
    // on: the starts still to be visited keep their places.
    for (auto it = starts.rbegin(); it != starts.rend(); ++it)
        rewriteBlock(v, *it, starts.size() > 1);
}

}  // namespace engine::sql
