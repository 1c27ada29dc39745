/*
 * Stops a statement at the first construct the adapter has no translation for. scan() walks one
 * nesting level at a time and enters each group with topLevel false; it tells most constructs from
 * a column of the same name by the words, dots or groups beside them. At a WITH it hands over to
 * refuseRecursiveWith(), which numbers the named queries and has namesFrom() search each body for
 * its own name or a later one.
 */
#include "passes.h"

#include <map>

namespace engine::sql {

namespace {

// Whether the query names one of the WITH's queries from the one at `from` on.
bool namesFrom(const Nodes &v, const std::map<std::string, std::size_t> &ctes, std::size_t from)
{
    for (const Node &n : v) {
        if (n.isGroup()) {
            if (namesFrom(n.kids, ctes, from))
                return true;
        } else if (isNameNode(n)) {
            // Names compare unquoted and in upper case, as refuseRecursiveWith() stores them. A
            // hit with a lower number is a plain reference to an earlier query and the search goes
            // on.
            const auto it = ctes.find(upper(unquoteIdent(n.text)));
            if (it != ctes.end() && it->second >= from)
                return true;
        }
    }
    return false;
}

// WITH r AS (... FROM r): SQLite would run it, and without end if it has none; PostgreSQL
// wants WITH RECURSIVE. Refused on both, so that both answer alike.
void refuseRecursiveWith(const Nodes &v, const std::vector<std::size_t> &s, std::size_t k)
{
    auto at = [&](std::size_t i) -> const Node & { return v[s[i]]; };
    std::map<std::string, std::size_t> ctes;
    // Points into v, which stays unchanged during the check. A body's index here is the number
    // stored with its name in ctes.
    std::vector<const Node *> bodies;
    std::size_t j = k + 1;
    while (j < s.size() && isNameNode(at(j))) {
        std::string name = upper(unquoteIdent(at(j).text));
        ++j;
        if (j < s.size() && at(j).isGroup())
            ++j;  // column list
        // Anything but name AS (...) ends the list, so a WITH that opens no query list collects no
        // body and passes.
        if (j + 1 >= s.size() || !at(j).isWord("as") || !at(j + 1).isGroup())
            break;
        // For WITH a AS (...), b AS (... FROM a) the map holds A=0 and B=1: b may name a, since 0
        // < 1, but a naming b is refused, since 1 >= 0.
        ctes.emplace(std::move(name), bodies.size());
        bodies.push_back(&at(j + 1));
        j += 2;
        if (j >= s.size() || !at(j).isOp(","))
            break;
        ++j;
    }
    // a query may name those before it; naming itself or one after it is recursion
    for (std::size_t i = 0; i < bodies.size(); ++i)
        if (namesFrom(bodies[i]->kids, ctes, i))
            unsupported("recursive WITH", at(k).pos);
}

void scan(const Nodes &v, bool topLevel)
{
    const auto s = sigIndex(v);
    auto at = [&](std::size_t k) -> const Node & { return v[s[k]]; };
    auto next = [&](std::size_t k) -> const Node * {
        return k + 1 < s.size() ? &at(k + 1) : nullptr;
    };
    for (std::size_t k = 0; k < s.size(); ++k) {
        const Node &n = at(k);
        // Groups are entered where they stand, so the construct reported is the first one in the
        // order of the text.
        if (n.isGroup()) {
            scan(n.kids, false);
            continue;
        }
        const Node *nx = next(k);
        // A word after a dot is a column or other member, as in t.prior, and not the start of a
        // clause.
        const bool afterDot = k > 0 && at(k - 1).isOp(".");
        if (n.isWord("with") && !afterDot)
            refuseRecursiveWith(v, s, k);
        if (n.isWord("connect") && nx && nx->isWord("by"))
            unsupported("CONNECT BY", n.pos);
        if (n.isWord("start") && nx && nx->isWord("with"))
            unsupported("START WITH", n.pos);
        if (n.isWord("prior") && !afterDot)
            unsupported("PRIOR", n.pos);
        if (n.isWord("over") && nx && nx->isGroup())
            unsupported("analytic functions (OVER)", n.pos);
        if (n.isWord("within") && nx && nx->isWord("group"))
            unsupported("WITHIN GROUP", n.pos);
        // Needs a group on both sides, as in MAX(x) KEEP (...), so that a column called keep
        // passes.
        if (n.isWord("keep") && nx && nx->isGroup() && k > 0 && at(k - 1).isGroup())
            unsupported("KEEP", n.pos);
        if ((n.isWord("pivot") || n.isWord("unpivot")) && nx &&
            (nx->isGroup() || nx->isWord("xml")))
            unsupported(upper(n.text), n.pos);
        if (n.isWord("model") && nx &&
            (nx->isWord("dimension") || nx->isWord("partition") || nx->isWord("main")))
            unsupported("MODEL", n.pos);
        if (n.isWord("returning"))
            unsupported("RETURNING", n.pos);
        // Here the dot is required: seq.NEXTVAL is a sequence, a bare nextval an ordinary name.
        if ((n.isWord("nextval") || n.isWord("currval")) && afterDot)
            unsupported("sequences (" + upper(n.text) + ")", n.pos);
        if (n.isWord("interval") && nx && nx->is(TokenKind::String))
            unsupported("INTERVAL", n.pos);
        if (n.isWord("timestamp") && nx && nx->is(TokenKind::String))
            unsupported("TIMESTAMP literals", n.pos);
        if (n.isWord("fetch") && nx && (nx->isWord("first") || nx->isWord("next")))
            unsupported("FETCH FIRST", n.pos);
        // Looks two places on because the count comes between, as in OFFSET 5 ROWS.
        if (n.isWord("offset") && k + 2 < s.size() &&
            (at(k + 2).isWord("rows") || at(k + 2).isWord("row")))
            unsupported("OFFSET ... ROWS", n.pos);
        if (n.isWord("sample") && nx && nx->isGroup())
            unsupported("SAMPLE", n.pos);
        if (n.isWord("lateral") && nx && nx->isGroup())
            unsupported("LATERAL", n.pos);
        if (n.isWord("as") && nx && nx->isWord("of") && k + 2 < s.size() &&
            (at(k + 2).isWord("scn") || at(k + 2).isWord("timestamp")))
            unsupported("flashback queries (AS OF)", n.pos);
        if (n.isOp(":="))
            unsupported("PL/SQL assignment (:=)", n.pos);
        if (n.isOp("=>"))
            unsupported("named arguments (=>)", n.pos);
        // Accepted only on the statement's own level; inside any parentheses topLevel is false.
        if (n.isWord("for") && nx && nx->isWord("update") && !topLevel)
            refuse("ORA-01786: FOR UPDATE of this query expression is not allowed", n.pos);
    }
}

}  // namespace

void refuseUnsupported(const Nodes &statement) { scan(statement, true); }

}  // namespace engine::sql
