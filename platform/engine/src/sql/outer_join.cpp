/*
 * Turns Oracle's (+) conditions into LEFT JOIN ... ON, level by level through the token tree.
 * Groups are handled before the level that holds them, and the SELECT blocks of one level from
 * last to first. Within a block the WHERE is cut at its ANDs and the FROM at its commas; a marked
 * condition moves to the ON of the source it marks, and the others stay in the WHERE. Indexes come
 * in two kinds: positions in s, which parseBlock and Range use, and positions in v, reached as
 * s[k]. Marks still in the tree after the rewriting are refused.
 */
#include "passes.h"

#include <algorithm>

namespace engine::sql {

namespace {

struct Range {
    std::size_t first, last;  // positions in s, inclusive
};

// The slice is taken from v between the two mapped ends, so nodes that s leaves out but that lie
// between them are copied too. The + 1 turns the inclusive last position into an iterator end.
Nodes copyRange(const Nodes &v, const std::vector<std::size_t> &s, Range r)
{
    return Nodes(v.begin() + std::ptrdiff_t(s[r.first]), v.begin() + std::ptrdiff_t(s[r.last]) + 1);
}

// Looks into plain parentheses but not into a subquery, whose marks belong to its own WHERE. The
// mark is tested before the group, as in the other walks here, because a mark may itself be a
// group.
bool hasMark(const Nodes &v)
{
    for (const Node &n : v) {
        if (isOuterMark(n))
            return true;
        if (n.isGroup() && !isSelectGroup(n) && hasMark(n.kids))
            return true;
    }
    return false;
}

// Gives `a.x = b.x` for `a.x = b.x(+)`. Plain groups are rebuilt from their cleaned contents,
// while a subquery is copied whole, matching where hasMark looks.
Nodes withoutMarks(const Nodes &v)
{
    Nodes out;
    for (const Node &n : v) {
        if (isOuterMark(n))
            continue;
        if (n.isGroup() && !isSelectGroup(n)) {
            Node g = Node::group(withoutMarks(n.kids), n.pos);
            out.push_back(std::move(g));
        } else {
            out.push_back(n);
        }
    }
    return out;
}

// One item of the FROM list. The id is what conditions call it: the alias if there is one, else
// the last part of the table name. For a subquery the table is empty, and without an alias the id
// is empty too.
struct FromSource {
    Range range;
    std::string id;
    std::string table;  // SQLite name, for unqualified columns
};

// Each marked column's qualifier, or its source found through the catalog.
void markedOwners(const Nodes &v, const std::vector<FromSource> &sources, Catalog &catalog,
                  std::vector<std::string> &owners)
{
    // One owner is added per mark, so a source marked twice in a condition appears twice; the
    // caller compares them all with the first.
    const auto s = sigIndex(v);
    for (std::size_t k = 0; k < s.size(); ++k) {
        const Node &n = v[s[k]];
        if (n.isGroup() && !isSelectGroup(n) && !isOuterMark(n)) {
            markedOwners(n.kids, sources, catalog, owners);
            continue;
        }
        if (!isOuterMark(n))
            continue;
        // A mark has to follow a column name directly; a mark after a literal or a closing
        // parenthesis is refused.
        if (k == 0 || !isNameNode(v[s[k - 1]]))
            refuse("ORA-00936: missing expression", n.pos);
        // In `b.x(+)` the mark is at k, x at k-1, the dot at k-2 and b at k-3, hence the test for
        // k >= 3 before looking back that far.
        if (k >= 3 && v[s[k - 2]].isOp(".") && isNameNode(v[s[k - 3]])) {
            owners.push_back(unquoteIdent(v[s[k - 3]].text));
            continue;
        }
        const std::string column = unquoteIdent(v[s[k - 1]].text);
        std::string owner;
        // An unqualified column is searched for in every source that is a table. Two differently
        // named sources that have it make it ambiguous, and none makes it an invalid identifier.
        // Subqueries are passed over, since there is no table to ask the catalog about.
        for (const FromSource &src : sources) {
            if (src.table.empty())
                continue;
            for (const ResultColumn &c : catalog.columns(src.table))
                if (equalsNoCase(c.name, column)) {
                    if (!owner.empty() && !equalsNoCase(owner, src.id))
                        refuse("ORA-00918: column ambiguously defined", v[s[k - 1]].pos);
                    owner = src.id;
                }
        }
        if (owner.empty())
            refuse("ORA-00904: \"" + upper(column) + "\": invalid identifier", v[s[k - 1]].pos);
        owners.push_back(owner);
    }
}

// Qualifiers of the names a condition uses.
void qualifiers(const Nodes &v, std::vector<std::string> &out)
{
    const auto s = sigIndex(v);
    for (std::size_t k = 0; k < s.size(); ++k) {
        const Node &n = v[s[k]];
        if (n.isGroup()) {
            if (!isSelectGroup(n))
                qualifiers(n.kids, out);
            continue;
        }
        // For `a.x` this takes a: x is left out because a dot stands before it. Names that are no
        // source at all may be collected as well; the caller drops those that sourceOf does not
        // find.
        if (isNameNode(n) && k + 2 < s.size() && v[s[k + 1]].isOp(".") &&
            (k == 0 || !v[s[k - 1]].isOp(".")))
            out.push_back(unquoteIdent(n.text));
    }
}

void rewriteBlock(Nodes &v, std::size_t selectAt, PassContext &ctx)
{
    // The index is built anew for each block, since rewriting a later block has changed v.
    // selectAt still fits because everything before that later block kept its place.
    const auto s = sigIndex(v);
    const Block b = parseBlock(v, s, selectAt);
    if (!b.has(b.where) || !b.has(b.from))
        return;
    // The WHERE ends at the nearest clause after it, or at the end of the block. Absent clauses
    // are 0, so the test c > b.where also leaves them out.
    std::size_t whereEnd = b.end;
    for (std::size_t c : {b.group, b.having, b.order})
        if (c > b.where && c < whereEnd)
            whereEnd = c;
    if (whereEnd <= b.where + 1)
        return;
    const Nodes whereNodes(v.begin() + std::ptrdiff_t(s[b.where]) + 1,
                           v.begin() + std::ptrdiff_t(s[whereEnd - 1]) + 1);
    if (!hasMark(whereNodes))
        return;

    // The conditions joined by AND (the AND of BETWEEN belongs to it).
    std::vector<Range> conjuncts;
    // Only nodes of this level are seen, since a parenthesised part is a single node. `a.x =
    // b.x(+) AND a.y BETWEEN 1 AND 5` gives two conditions: the first AND splits, and the second
    // only clears the between flag. Once the WHERE has a mark, an OR on this level is refused
    // whichever operand holds the mark.
    std::size_t start = b.where + 1;
    bool between = false;
    for (std::size_t k = b.where + 1; k < whereEnd; ++k) {
        const Node &n = v[s[k]];
        if (n.isWord("or"))
            refuse("ORA-01719: outer join operator (+) not allowed in operand of OR or IN", n.pos);
        if (n.isWord("between"))
            between = true;
        if (n.isWord("and")) {
            if (between) {
                between = false;
                continue;
            }
            if (k == start)
                refuse("ORA-00936: missing expression", n.pos);
            conjuncts.push_back({start, k - 1});
            start = k + 1;
        }
    }
    // Nothing follows the last AND. The loop closes a condition only when it meets the next AND,
    // so the final one is added after it.
    if (start >= whereEnd)
        refuse("ORA-00936: missing expression",
               s[whereEnd - 1] < v.size() ? v[s[whereEnd - 1]].pos : 0);
    conjuncts.push_back({start, whereEnd - 1});

    // The sources, separated by commas.
    std::vector<FromSource> sources;
    start = b.from + 1;
    // The loop runs up to and including the WHERE keyword, which closes the last source as a comma
    // closes the others. Commas inside a subquery or a call are hidden in their group.
    for (std::size_t k = b.from + 1; k <= b.where; ++k) {
        if (k < b.where) {
            const Node &n = v[s[k]];
            if (n.isWord("join") || n.isWord("left") || n.isWord("right") || n.isWord("full") ||
                n.isWord("inner") || n.isWord("cross") || n.isWord("natural"))
                refuse("ORA-25156: old style outer join (+) cannot be used with ANSI joins", n.pos);
            if (!n.isOp(","))
                continue;
        }
        if (k == start)
            refuse("ORA-00903: invalid table name", v[s[k]].pos);
        FromSource src{{start, k - 1}, {}, {}};
        const Node &first = v[s[start]];
        // j walks past the table name to the alias. For `hr.emp e`, j goes from start + 1 to start
        // + 3, table becomes "hr.emp" and id "emp", which the alias then replaces with "e". From
        // there on only e names the source.
        std::size_t j = start + 1;
        std::string table;
        if (isNameNode(first)) {
            table = unquoteIdent(first.text);
            while (j + 1 < k && v[s[j]].isOp(".") && isNameNode(v[s[j + 1]])) {
                table += "." + unquoteIdent(v[s[j + 1]].text);
                j += 2;
            }
            src.table = ctx.catalog.sqliteTable(table);
            const auto dot = table.rfind('.');
            src.id = dot == std::string::npos ? table : table.substr(dot + 1);
        }
        if (j < k && v[s[j]].isWord("as"))
            ++j;
        if (j < k && isNameNode(v[s[j]]))
            src.id = unquoteIdent(v[s[j]].text);
        sources.push_back(std::move(src));
        start = k + 1;
    }

    // Returns sources.size() when nothing matches, so callers must compare before using the result
    // as an index. Sources without a name never match.
    auto sourceOf = [&](const std::string &id) -> std::size_t {
        for (std::size_t i = 0; i < sources.size(); ++i)
            if (!sources[i].id.empty() && equalsNoCase(sources[i].id, id))
                return i;
        return sources.size();
    };

    // These three run parallel to sources. An optional source is one with at least one marked
    // condition; dependsOn lists the other sources its conditions name.
    std::vector<std::vector<Nodes>> onConditions(sources.size());
    std::vector<std::vector<std::size_t>> dependsOn(sources.size());
    std::vector<bool> optional(sources.size(), false);
    std::vector<Nodes> remaining;
    for (const Range &r : conjuncts) {
        const Nodes cond = copyRange(v, s, r);
        // Where a condition ends up changes the result. `b.y(+) = 1` goes to the ON and keeps rows
        // of a that have no match, while a plain `b.y = 1` stays in the WHERE and drops them, as
        // b.y is NULL there.
        if (!hasMark(cond)) {
            remaining.push_back(cond);
            continue;
        }
        for (std::size_t k = r.first; k <= r.last; ++k)
            if (v[s[k]].isWord("in"))
                refuse("ORA-01719: outer join operator (+) not allowed in operand of OR or IN",
                       v[s[k]].pos);
        std::vector<std::string> owners;
        markedOwners(cond, sources, ctx.catalog, owners);
        // owners has at least one entry, because hasMark found a mark in this condition by the
        // same walk. `a.x(+) = b.x(+)` gives two different owners and is refused.
        for (const std::string &o : owners)
            if (!equalsNoCase(o, owners.front()))
                refuse("ORA-01468: a predicate may reference only one outer-joined table",
                       v[s[r.first]].pos);
        const std::size_t opt = sourceOf(owners.front());
        if (opt == sources.size())
            refuse("ORA-00904: \"" + upper(owners.front()) + "\": invalid identifier",
                   v[s[r.first]].pos);
        optional[opt] = true;
        onConditions[opt].push_back(withoutMarks(cond));
        std::vector<std::string> used;
        qualifiers(cond, used);
        for (const std::string &q : used) {
            const std::size_t d = sourceOf(q);
            if (d < sources.size() && d != opt)
                dependsOn[opt].push_back(d);
        }
    }

    // Kept sources first, in their order; each outer-joined one once all it refers to is placed.
    std::vector<std::size_t> order;
    std::vector<bool> placed(sources.size(), false);
    for (std::size_t i = 0; i < sources.size(); ++i)
        if (!optional[i]) {
            order.push_back(i);
            placed[i] = true;
        }
    // Each round places the outer-joined sources whose dependencies are all placed. For `FROM c,
    // b, a WHERE a.x = b.x(+) AND b.y = c.y(+)`, a is kept and goes first, round one skips c and
    // places b, and round two places c. A round that places nothing means the rest wait on each
    // other, which would otherwise loop forever.
    while (order.size() < sources.size()) {
        bool progress = false;
        for (std::size_t i = 0; i < sources.size(); ++i) {
            if (placed[i])
                continue;
            const bool ready = std::all_of(dependsOn[i].begin(), dependsOn[i].end(),
                                           [&](std::size_t d) { return placed[d]; });
            if (ready) {
                order.push_back(i);
                placed[i] = true;
                progress = true;
            }
        }
        if (!progress)
            refuse("ORA-01416: two tables cannot be outer-joined to each other", v[s[b.where]].pos);
    }
    bool reordered = false;
    for (std::size_t i = 0; i < order.size(); ++i)
        reordered |= order[i] != i;
    // SELECT * lists columns in FROM order, so a changed order would silently change the result's
    // columns. `a.*` passes because it covers a single source, and the * of count(*) sits inside a
    // group.
    if (reordered) {
        for (std::size_t k = b.select + 1; k < b.from; ++k)
            if (v[s[k]].isOp("*") && !(k > 0 && v[s[k - 1]].isOp(".")))
                unsupported("(+) on a table named before the one it joins, with SELECT *",
                            v[s[k]].pos);
    }

    Nodes from;
    for (std::size_t i : order) {
        const Nodes src = copyRange(v, s, sources[i].range);
        if (!optional[i]) {
            if (!from.empty())
                from.push_back(Node::op(","));
            from.push_back(Node::space());
            from.insert(from.end(), src.begin(), src.end());
            continue;
        }
        from.push_back(Node::space());
        from.push_back(Node::word("LEFT JOIN"));
        from.push_back(Node::space());
        from.insert(from.end(), src.begin(), src.end());
        from.push_back(Node::space());
        from.push_back(Node::word("ON"));
        // Each condition gets its own parentheses. `FROM a, b WHERE a.x = b.x(+) AND a.z = 3`
        // becomes `FROM a LEFT JOIN b ON (a.x = b.x) WHERE a.z = 3`.
        for (std::size_t c = 0; c < onConditions[i].size(); ++c) {
            if (c)
                from.push_back(Node::word("AND"));
            from.push_back(Node::group(onConditions[i][c]));
        }
    }
    Nodes out(v.begin(), v.begin() + std::ptrdiff_t(s[b.from]) + 1);
    out.insert(out.end(), from.begin(), from.end());
    // When every condition has moved to an ON, the WHERE keyword goes too, since an empty WHERE
    // would not parse.
    if (!remaining.empty()) {
        out.push_back(Node::space());
        out.push_back(Node::word("WHERE"));
        for (std::size_t c = 0; c < remaining.size(); ++c) {
            out.push_back(Node::space());
            if (c) {
                out.push_back(Node::word("AND"));
                out.push_back(Node::space());
            }
            out.insert(out.end(), remaining[c].begin(), remaining[c].end());
        }
    }
    out.push_back(Node::space());
    // The tail holds this block's later clauses and whatever follows the block on this level,
    // including blocks already rewritten. With nothing after the WHERE it is empty.
    const std::size_t tail = whereEnd < s.size() ? s[whereEnd] : v.size();
    out.insert(out.end(), v.begin() + std::ptrdiff_t(tail), v.end());
    v = std::move(out);
}

}  // namespace

namespace {

void rewriteLevel(Nodes &v, PassContext &ctx)
{
    for (Node &n : v)
        if (n.isGroup())
            rewriteLevel(n.kids, ctx);
    // Blocks from the last, so that rewriting one leaves the positions of the earlier ones.
    const auto s = sigIndex(v);
    const auto starts = blockStarts(v, s);
    for (auto it = starts.rbegin(); it != starts.rend(); ++it)
        rewriteBlock(v, *it, ctx);
}

// A mark that no WHERE took: in a select list, ON, ORDER BY ...
void refuseLeftMarks(const Nodes &v)
{
    // Unlike hasMark, this descends into subqueries too, so it must run only after the whole tree
    // has been rewritten.
    for (const Node &n : v) {
        if (isOuterMark(n))
            refuse("ORA-00936: missing expression", n.pos);
        if (n.isGroup())
            refuseLeftMarks(n.kids);
    }
}

}  // namespace

void rewriteOuterJoins(Nodes &v, PassContext &ctx)
{
    rewriteLevel(v, ctx);
    refuseLeftMarks(v);
}

}  // namespace engine::sql
