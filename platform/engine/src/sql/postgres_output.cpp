// The last touches a statement needs on PostgreSQL, after the passes both dialects share.

#include "passes.h"

#include <string>

namespace engine::sql {

namespace {

// A call is a bare group of exactly two nodes, the name and its argument group. Callers rely on
// that shape when they index kids[0] and kids[1].
bool isHelperCall(const Node &n)
{
    if (!n.isGroup() || !n.bare || n.kids.size() != 2 || !n.kids[0].isIdent() ||
        !n.kids[1].isGroup())
        return false;
    static const char *const helpers[] = {"vx_concat",       "vx_add_days", "vx_sub_days",
                                          "vx_days_between", "vx_plus",     "vx_minus",
                                          "vx_trim_char",    "vx_quotient"};
    for (const char *h : helpers)
        if (n.kids[0].isWord(h))
            return true;
    return false;
}

bool isParamMarker(const Node &n) { return n.isIdent() && n.text.size() > 1 && n.text[0] == '$'; }

// || keeps the text of a NULL operand, as Oracle's does: concat() skips NULLs, and NULLIF
// gives back NULL when nothing was left. A parameter alone has no type for concat() to infer.
Node concatCall(Node helper)
{
    // The argument nodes are moved out, so the helper is used up. It must have passed
    // isHelperCall, since kids[1] is read unchecked.
    Nodes args = std::move(helper.kids[1].kids);
    Nodes typed;
    // Starts with one empty part and opens another at each comma. Commas of nested calls lie
    // inside their own groups and do not split.
    std::vector<Nodes> parts(1);
    for (Node &a : args) {
        if (a.isOp(","))
            parts.emplace_back();
        else
            parts.back().push_back(std::move(a));
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            typed.push_back(Node::op(","));
            typed.push_back(Node::space());
        }
        // Only an argument that is nothing but a marker gets the cast: `$2` becomes `CAST($2 AS
        // text)`, while a longer expression is copied unchanged.
        const auto s = sigIndex(parts[i]);
        if (s.size() == 1 && isParamMarker(parts[i][s[0]])) {
            typed.push_back(Node::word("CAST"));
            typed.push_back(Node::group({parts[i][s[0]], Node::space(), Node::word("AS"),
                                         Node::space(), Node::word("text")}));
        } else {
            typed.insert(typed.end(), parts[i].begin(), parts[i].end());
        }
    }
    // `vx_concat(a, $2)` comes out as `NULLIF(concat(a, CAST($2 AS text)), '')`.
    Node g = Node::group(
        {Node::word("NULLIF"),
         Node::group({Node::word("concat"), Node::group(std::move(typed)), Node::op(","),
                      Node::space(), Node::token(TokenKind::String, "''")})});
    g.bare = true;
    return g;
}

// Tells whether the node after a subquery is something other than its alias. Punctuation, keywords
// and the words below all mean that the subquery has no name yet.
bool endsFromItem(const Node &n)
{
    if (!n.isIdent() || isKeyword(n.text))
        return true;
    static const char *const words[] = {
        "join",      "left",   "right",   "full",  "inner", "outer",  "cross", "natural",
        "on",        "using",  "where",   "group", "order", "having", "union", "minus",
        "intersect", "except", "connect", "start", "for",   "limit",  "offset"};
    for (const char *w : words)
        if (n.isWord(w))
            return true;
    return false;
}

// A subquery in FROM needs a name on PostgreSQL 15; Oracle's may have none.
void nameSubqueries(Nodes &v, int &serial)
{
    // Inner levels are named first, and serial is shared by reference through the recursion, so no
    // number is given twice in a statement.
    for (Node &n : v)
        if (n.isGroup())
            nameSubqueries(n.kids, serial);
    const auto s = sigIndex(v);
    const auto starts = blockStarts(v, s);
    std::vector<std::size_t> inserts;  // node positions after which an alias goes
    for (std::size_t start : starts) {
        const Block b = parseBlock(v, s, start);
        if (!b.has(b.from))
            continue;
        // The FROM clause ends at the nearest later clause of the block, or at the block's end.
        std::size_t to = b.end;
        for (std::size_t c : {b.where, b.group, b.having, b.order})
            if (b.has(c) && c > b.from && c < to)
                to = c;
        for (std::size_t k = b.from + 1; k < to; ++k) {
            if (!isSelectGroup(v[s[k]]))
                continue;
            // A subquery that is the last node of the FROM has no follower to test and always gets
            // a name.
            if (k + 1 < to && !endsFromItem(v[s[k + 1]]))
                continue;
            inserts.push_back(s[k]);
        }
    }
    // Inserting from the back keeps the remaining positions valid. It also numbers from the right:
    // of two unnamed subqueries in one FROM, the second gets the lower number.
    for (auto it = inserts.rbegin(); it != inserts.rend(); ++it)
        v.insert(v.begin() + std::ptrdiff_t(*it) + 1,
                 {Node::space(), Node::word("vx_from_" + std::to_string(++serial))});
}

// Tells where a LIKE pattern stops. Operators and groups do not end it, so a pattern built from
// several nodes is taken whole; "escape" does, which lets plainLike see that a clause is already
// there.
bool endsPattern(const Node &n)
{
    if (n.isOp(",") || n.isOp(";"))
        return true;
    static const char *const words[] = {
        "and",   "or",     "then",      "when",   "else",   "end",  "order",   "group", "having",
        "union", "minus",  "intersect", "except", "escape", "from", "where",   "into",  "for",
        "limit", "offset", "connect",   "start",  "is",     "not",  "between", "in",    "like"};
    for (const char *w : words)
        if (n.isWord(w))
            return true;
    return n.is(TokenKind::Keyword);
}

// Oracle's LIKE has no escape character unless ESCAPE names one; PostgreSQL's has the backslash.
void plainLike(Nodes &v)
{
    const auto s = sigIndex(v);
    std::vector<std::size_t> inserts;  // node positions before which ESCAPE '' goes
    for (std::size_t k = 0; k < s.size(); ++k) {
        if (!v[s[k]].isWord("like"))
            continue;
        std::size_t j = k + 2;  // the pattern has at least one node
        while (j < s.size() && !endsPattern(v[s[j]]))
            ++j;
        if (j < s.size() && v[s[j]].isWord("escape"))
            continue;
        // For `x LIKE p AND y = 1` the clause goes before the AND; a pattern that runs to the end
        // of the level gets it at the end. An empty ESCAPE string switches the escape character
        // off in PostgreSQL.
        inserts.push_back(j < s.size() ? s[j] : v.size());
    }
    for (auto it = inserts.rbegin(); it != inserts.rend(); ++it)
        v.insert(v.begin() + std::ptrdiff_t(*it),
                 {Node::space(), Node::word("ESCAPE"), Node::space(),
                  Node::token(TokenKind::String, "''"), Node::space()});
}

bool isSetOperator(const Node &n)
{
    return n.isWord("union") || n.isWord("intersect") || n.isWord("except") || n.isWord("minus");
}

// Oracle applies UNION, INTERSECT and MINUS left to right; PostgreSQL's INTERSECT binds first.
// Everything before an INTERSECT that is not the first operator goes in parentheses.
void setOperatorsLeftToRight(Nodes &v)
{
    // Each round wraps one left side and starts over, because the edit shifts the positions. `A
    // UNION B INTERSECT C` becomes `(A UNION B) INTERSECT C`; that INTERSECT is then the first
    // operator, so it is not picked again and the loop ends.
    for (;;) {
        const auto s = sigIndex(v);
        std::size_t start = s.size(), firstOp = s.size(), intersect = s.size();
        for (std::size_t k = 0; k < s.size(); ++k) {
            const Node &n = v[s[k]];
            // The left side starts at the first SELECT or parenthesised query. A query right after
            // AS is the body of a WITH entry, not an operand, so the WITH list stays outside the
            // parentheses.
            if (start == s.size() &&
                (n.isWord("select") || (isSelectGroup(n) && !(k > 0 && v[s[k - 1]].isWord("as")))))
                start = k;
            if (start == s.size() || !isSetOperator(n))
                continue;
            if (firstOp == s.size()) {
                firstOp = k;
            } else if (n.isWord("intersect")) {
                intersect = k;
                break;
            }
        }
        if (intersect == s.size())
            return;
        std::size_t last = intersect - 1;  // the left side ends before the operator
        // The nodes are moved out before the emptied range is erased. s[start] lies at the front
        // of that range, so it is still the right place for the new group.
        Nodes left(std::make_move_iterator(v.begin() + std::ptrdiff_t(s[start])),
                   std::make_move_iterator(v.begin() + std::ptrdiff_t(s[last]) + 1));
        v.erase(v.begin() + std::ptrdiff_t(s[start]), v.begin() + std::ptrdiff_t(s[last]) + 1);
        v.insert(v.begin() + std::ptrdiff_t(s[start]), Node::group(std::move(left)));
    }
}

void finish(Nodes &v)
{
    setOperatorsLeftToRight(v);
    plainLike(v);
    for (Node &n : v) {
        // PostgreSQL nests /* comments */ where Oracle does not: none reaches the server
        if (n.is(TokenKind::Comment)) {
            n = Node::space();
            continue;
        }
        if (!n.isGroup())
            continue;
        // The contents are finished before the call itself, so a concatenation nested in an
        // argument is already converted when concatCall copies it. This also reaches the group
        // that setOperatorsLeftToRight has just made.
        finish(n.kids);
        if (isHelperCall(n)) {
            // The other helpers keep their arguments and get the schema in front, as in
            // `pg_temp.vx_plus`. PostgreSQL does not search the temporary schema for functions, so
            // the bare name would not be found there.
            if (n.kids[0].isWord("vx_concat"))
                n = concatCall(std::move(n));
            else
                n.kids[0].text = "pg_temp." + n.kids[0].text;
        }
    }
}

// used[i] holds the global index behind the local marker $(i+1). With used empty, `$3, $1, $3`
// becomes `$1, $2, $1` and used ends as {2, 0}. The text after the $ must be a number, or stoi
// throws.
void renumber(Nodes &v, std::vector<int> &used)
{
    for (Node &n : v) {
        if (n.isGroup()) {
            renumber(n.kids, used);
            continue;
        }
        if (!isParamMarker(n))
            continue;
        const int global = std::stoi(n.text.substr(1)) - 1;
        std::size_t local = 0;
        while (local < used.size() && used[local] != global)
            ++local;
        if (local == used.size())
            used.push_back(global);
        n.text = "$" + std::to_string(local + 1);
    }
}

}  // namespace

void finishForPostgres(Nodes &v)
{
    finish(v);
    int serial = 0;
    nameSubqueries(v, serial);
}

// Call it once per statement. A second run would see the local numbers and return indexes into
// those instead of the global ones.
std::vector<int> renumberParameters(Nodes &v)
{
    std::vector<int> used;
    renumber(v, used);
    return used;
}

}  // namespace engine::sql
