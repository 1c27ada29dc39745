// The last touches a statement needs on SQLite, where its own rules differ from Oracle's
// without an error to show it.

#include "passes.h"

namespace engine::sql {

namespace {

bool isWordIn(const Node &n, std::initializer_list<const char *> words)
{
    for (const char *w : words)
        if (n.isWord(w))
            return true;
    return false;
}

// Oracle sorts NULLs last in ascending order and first in descending order; SQLite the other
// way round. Each ORDER BY item that does not say gets it written out.
void nullOrder(Nodes &v)
{
    for (Node &n : v)
        if (n.isGroup())
            nullOrder(n.kids);
    const auto s = sigIndex(v);
    std::vector<std::size_t> inserts;  // node positions after which NULLS ... goes
    std::vector<bool> descending;
    for (std::size_t k = 0; k + 1 < s.size(); ++k) {
        if (!v[s[k]].isWord("order") || !v[s[k + 1]].isWord("by"))
            continue;
        std::size_t j = k + 2;
        std::size_t itemStart = j;
        auto closeItem = [&](std::size_t end) {  // the item is [itemStart, end)
            if (end <= itemStart)
                return;
            const Node &last = v[s[end - 1]];
            if (end - itemStart >= 2 && (last.isWord("first") || last.isWord("last")) &&
                v[s[end - 2]].isWord("nulls"))
                return;
            inserts.push_back(s[end - 1]);
            descending.push_back(last.isWord("desc"));
        };
        for (; j < s.size(); ++j) {
            const Node &n = v[s[j]];
            if (n.isOp(";") || isWordIn(n, {"limit", "offset", "union", "intersect", "except",
                                            "minus", "for", "fetch"}) ||
                n.is(TokenKind::Keyword))
                break;
            if (n.isOp(",")) {
                closeItem(j);
                itemStart = j + 1;
            }
        }
        closeItem(j);
        k = j;
    }
    for (std::size_t i = inserts.size(); i-- > 0;)
        v.insert(v.begin() + std::ptrdiff_t(inserts[i]) + 1,
                 {Node::space(), Node::word("NULLS"), Node::space(),
                  Node::word(descending[i] ? "FIRST" : "LAST")});
}

bool isComparisonOrArithmetic(const Node &n)
{
    static const char *const ops[] = {"=", "<>", "!=", "^=", "<",  ">",
                                      "<=", ">=", "+",  "-",  "*", "/", "||"};
    for (const char *o : ops)
        if (n.isOp(o))
            return true;
    return false;
}

// An aggregate call anywhere in the nodes, outside subqueries.
bool hasAggregate(const Nodes &v)
{
    const auto s = sigIndex(v);
    for (std::size_t k = 0; k < s.size(); ++k) {
        const Node &n = v[s[k]];
        if (n.isGroup()) {
            if (!isSelectGroup(n) && hasAggregate(n.kids))
                return true;
            continue;
        }
        if (k + 1 < s.size() && v[s[k + 1]].isGroup() && !v[s[k + 1]].bare &&
            isWordIn(n, {"count", "sum", "max", "min", "avg"}))
            return true;
    }
    return false;
}

// A subquery that cannot give more than one row: an aggregate query without GROUP BY, or one
// whose ROWNUM condition became LIMIT 0 or 1.
bool atMostOneRow(const Node &g)
{
    const Nodes &kids = g.kids;
    const auto s = sigIndex(kids);
    if (s.empty() || !kids[s[0]].isWord("select"))
        return false;
    std::size_t from = s.size();
    for (std::size_t k = 0; k < s.size(); ++k) {
        const Node &n = kids[s[k]];
        if (n.is(TokenKind::Keyword) && upper(n.text) == "LIMIT" && k + 1 < s.size() &&
            (kids[s[k + 1]].text == "0" || kids[s[k + 1]].text == "1"))
            return true;
        if (isWordIn(n, {"group", "union", "intersect", "except", "minus"}))
            return false;
        if (from == s.size() && n.isWord("from"))
            from = k;
    }
    return hasAggregate(Nodes(kids.begin() + std::ptrdiff_t(s[0]) + 1,
                              from < s.size() ? kids.begin() + std::ptrdiff_t(s[from]) : kids.end()));
}

// (SELECT x ...) -> (SELECT vx_one_row(vx_c) FROM (SELECT NULL AS vx_c WHERE 0 UNION ALL
// SELECT * FROM (SELECT x ...))): the empty first arm names the one column whatever the
// subquery calls it, and vx_one_row fails with ORA-01427 on a second row where SQLite would
// take the first.
Node oneRow(Node g)
{
    Nodes inner{Node::word("SELECT"), Node::space(), Node::op("*"), Node::space(),
                Node::word("FROM"),   Node::space(), std::move(g)};
    Nodes arms{Node::word("SELECT"), Node::space(), Node::word("NULL"), Node::space(),
               Node::word("AS"),     Node::space(), Node::word("vx_c"), Node::space(),
               Node::word("WHERE"),  Node::space(), Node::token(TokenKind::Number, "0"),
               Node::space(),        Node::word("UNION"), Node::space(), Node::word("ALL"),
               Node::space()};
    arms.insert(arms.end(), std::make_move_iterator(inner.begin()),
                std::make_move_iterator(inner.end()));
    return Node::group({Node::word("SELECT"), Node::space(), Node::word("vx_one_row"),
                        Node::group({Node::word("vx_c")}), Node::space(), Node::word("FROM"),
                        Node::space(), Node::group(std::move(arms))});
}

// expression: the level is the inside of a call's or an expression's parentheses.
void singleRow(Nodes &v, bool expression)
{
    const auto s = sigIndex(v);
    for (std::size_t k = 0; k < s.size(); ++k) {
        Node &n = v[s[k]];
        if (!n.isGroup())
            continue;
        const Node *prev = k > 0 ? &v[s[k - 1]] : nullptr;
        const Node *next = k + 1 < s.size() ? &v[s[k + 1]] : nullptr;
        if (!isSelectGroup(n)) {
            const bool call = prev && prev->isIdent() && !isKeyword(prev->text);
            const bool operand = prev && (isComparisonOrArithmetic(*prev) ||
                                          isWordIn(*prev, {"values", "then", "else", "when"}));
            singleRow(n.kids, call || operand || (expression && !prev));
            continue;
        }
        singleRow(n.kids, false);
        bool scalar = false;
        if (prev && (isComparisonOrArithmetic(*prev) || isWordIn(*prev, {"then", "else", "when"})))
            scalar = true;
        else if (next && isComparisonOrArithmetic(*next) && !next->isOp("||"))
            scalar = !(prev && isWordIn(*prev, {"in", "exists", "any", "some", "all"}));
        else if (!prev)
            scalar = expression;
        else if (prev->isWord("select") || prev->isOp(",")) {
            // in a select list, or among a call's arguments
            scalar = expression;
            for (std::size_t j = k; j-- > 0;) {
                const Node &w = v[s[j]];
                if (w.isWord("select")) {
                    scalar = true;
                    break;
                }
                if (isWordIn(w, {"from", "where", "group", "order", "having", "by", "into",
                                 "set", "values", "in"})) {
                    scalar = expression && w.isWord("values");
                    break;
                }
            }
        }
        if (scalar && !atMostOneRow(n))
            n = oneRow(std::move(n));
    }
}

}  // namespace

void finishForSqlite(Nodes &v)
{
    nullOrder(v);
    singleRow(v, false);
}

}  // namespace engine::sql
