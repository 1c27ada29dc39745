#include "passes.h"

#include <algorithm>
#include <cctype>

namespace engine::sql {

namespace {

// CASE ... END spans as groups of their own, so that each is one operand and one level.
void foldCases(Nodes &v, bool bare)
{
    Nodes out;
    out.reserve(v.size());
    std::vector<std::size_t> open;
    // a CASE group's own CASE and END stay as they are
    std::size_t first = v.size(), last = v.size();
    if (bare)
        for (std::size_t i = 0; i < v.size(); ++i)
            if (v[i].isWord("case") || v[i].isWord("end")) {
                if (first == v.size())
                    first = i;
                last = i;
            }
    for (std::size_t i = 0; i < v.size(); ++i) {
        Node &n = v[i];
        if (i == first || i == last) {
            out.push_back(std::move(n));
            continue;
        }
        if (n.isWord("case"))
            open.push_back(out.size());
        const bool closes = n.isWord("end") && !open.empty();
        out.push_back(std::move(n));
        if (closes) {
            const std::size_t from = open.back();
            open.pop_back();
            Node g = Node::group(Nodes(std::make_move_iterator(out.begin() + std::ptrdiff_t(from)),
                                       std::make_move_iterator(out.end())),
                                 out[from].pos);
            g.bare = true;
            out.erase(out.begin() + std::ptrdiff_t(from), out.end());
            out.push_back(std::move(g));
        }
    }
    if (!open.empty())
        refuse("ORA-00905: missing keyword", out[open.back()].pos);
    v = std::move(out);
}

enum class Class : std::uint8_t { Number, Date, Other };

Class classOf(const ColumnType &t)
{
    switch (t.kind) {
    case ValueKind::Integer:
    case ValueKind::Smallint:
    case ValueKind::Largeint:
    case ValueKind::Float:
    case ValueKind::Currency:
    case ValueKind::Boolean:
        return Class::Number;
    case ValueKind::DateTime:
        return Class::Date;
    default:
        return Class::Other;
    }
}

struct Term {
    Nodes nodes;                 // as it will be written
    std::vector<Nodes> factors;  // the raw operands, for their types
    bool multiplied = false;
    std::uint32_t pos = 0;
};

Node call(const char *fn, Nodes a, Nodes b)
{
    Nodes args = std::move(a);
    args.push_back(Node::op(","));
    args.push_back(Node::space());
    args.insert(args.end(), b.begin(), b.end());
    Node g = Node::group({Node::word(fn), Node::group(std::move(args))});
    g.bare = true;
    return g;
}

bool isSqliteOnlyWord(const Node &n)
{
    static const char *const words[] = {
        "limit",    "offset",  "glob",   "regexp", "match", "isnull", "notnull",
        "collate",  "indexed", "filter", "window", "raise", "do",     "nothing",
        "conflict", "abort",   "fail",   "ignore", "rowid", "oid",    "_rowid_"};
    for (const char *w : words)
        if (n.isWord(w))
            return true;
    return false;
}

struct Rewriter {
    PassContext &ctx;

    // Significant nodes of one segment.
    const Nodes *v = nullptr;
    std::vector<std::size_t> s;

    const Node &at(std::size_t k) const { return (*v)[s[k]]; }

    static constexpr std::size_t npos = std::size_t(-1);

    std::size_t primaryEnd(std::size_t k) const
    {
        if (k >= s.size())
            return npos;
        const Node &n = at(k);
        if (n.isGroup() || n.is(TokenKind::String) || n.is(TokenKind::Number) ||
            n.is(TokenKind::Param))
            return k;
        if (n.isWord("date") && k + 1 < s.size() && at(k + 1).is(TokenKind::String))
            return k + 1;
        if (!isNameNode(n))
            return npos;
        std::size_t j = k;
        while (j + 2 < s.size() && at(j + 1).isOp(".") && isNameNode(at(j + 2)))
            j += 2;
        if (j + 1 < s.size() && at(j + 1).isGroup() && !at(j + 1).bare)
            ++j;
        return j;
    }

    static bool isSign(const Node &n) { return n.isOp("+") || n.isOp("-"); }
    static bool isAdditive(const Node &n) { return n.isOp("+") || n.isOp("-") || n.isOp("||"); }
    static bool isMultiplicative(const Node &n) { return n.isOp("*") || n.isOp("/"); }

    Nodes slice(std::size_t from, std::size_t to) const  // significant nodes [from, to]
    {
        Nodes out;
        for (std::size_t k = from; k <= to; ++k)
            out.push_back(at(k));
        return out;
    }

    // Signs, then a primary; npos when none follows.
    std::size_t operandEnd(std::size_t k) const
    {
        while (k < s.size() && isSign(at(k)))
            ++k;
        return primaryEnd(k);
    }

    Class classOfNodes(const Nodes &n, const Scope *scope)
    {
        return classOf(typeOf(n, scope, ctx.catalog));
    }

    // A run of operands joined by + - || * /, rewritten; returns the nodes to write.
    Nodes chain(std::size_t from, std::size_t &last, const Scope *scope)
    {
        std::vector<Term> terms;
        std::vector<const Node *> ops;  // between terms
        std::size_t k = from;
        for (;;) {
            Term t;
            t.pos = at(k).pos;
            for (;;) {
                std::size_t e = operandEnd(k);
                if (e == npos)
                    refuse("ORA-00936: missing expression",
                           k < s.size() ? at(k).pos : (s.empty() ? 0 : at(s.size() - 1).pos));
                Nodes factor = slice(k, e);
                for (const Node &n : factor) {
                    if (!t.nodes.empty() && t.nodes.back().is(TokenKind::Operator))
                        t.nodes.push_back(Node::space());
                    t.nodes.push_back(n);
                }
                t.factors.push_back(std::move(factor));
                k = e + 1;
                if (k < s.size() && isMultiplicative(at(k))) {
                    t.multiplied = true;
                    t.nodes.push_back(Node::space());
                    // Oracle numbers are decimal: 5/2 is 2.5, never SQLite's integer division.
                    t.nodes.push_back(at(k).isOp("/") ? Node::op("*1.0/") : at(k));
                    t.nodes.push_back(Node::space());
                    ++k;
                    continue;
                }
                break;
            }
            terms.push_back(std::move(t));
            if (k < s.size() && isAdditive(at(k))) {
                ops.push_back(&at(k));
                ++k;
                continue;
            }
            break;
        }
        last = k - 1;

        auto termClass = [&](const Term &t) {
            if (!t.multiplied)
                return classOfNodes(t.factors.front(), scope);
            for (const Nodes &f : t.factors)
                if (classOfNodes(f, scope) == Class::Date)
                    refuse("ORA-00932: inconsistent datatypes: expected NUMBER got DATE", t.pos);
            return Class::Number;
        };

        if (ops.empty()) {
            if (terms.front().multiplied)
                termClass(terms.front());  // a date multiplied or divided is refused
            return std::move(terms.front().nodes);
        }
        Nodes acc = std::move(terms.front().nodes);
        Class accClass = Class::Other;
        bool accKnown = false;
        bool accConcat = false;
        int wraps = 0;
        for (std::size_t i = 0; i < ops.size(); ++i) {
            Term &t = terms[i + 1];
            const Node &op = *ops[i];
            if (op.isOp("||")) {
                if (accConcat) {
                    Nodes &args = acc.front().kids.back().kids;
                    args.push_back(Node::op(","));
                    args.push_back(Node::space());
                    args.insert(args.end(), t.nodes.begin(), t.nodes.end());
                } else {
                    // a NULL or empty operand keeps the others, as in Oracle
                    acc = Nodes{call("vx_concat", std::move(acc), std::move(t.nodes))};
                    ++wraps;
                    accConcat = true;
                }
                accClass = Class::Other;
                accKnown = true;
                continue;
            }
            accConcat = false;
            if (!accKnown) {
                accClass = termClass(terms.front());
                accKnown = true;
            }
            const Class right = termClass(t);
            const bool plus = op.isOp("+");
            const char *fn = nullptr;
            Class result = Class::Other;
            if (accClass == Class::Number && right == Class::Number) {
                acc.push_back(Node::space());
                acc.push_back(op);
                acc.push_back(Node::space());
                acc.insert(acc.end(), t.nodes.begin(), t.nodes.end());
                accClass = Class::Number;
                continue;
            }
            if (plus && accClass == Class::Date && right == Class::Date)
                refuse("ORA-00975: date + date not allowed", op.pos);
            if (!plus && accClass == Class::Number && right == Class::Date)
                refuse("ORA-00932: inconsistent datatypes: expected NUMBER got DATE", op.pos);
            if (plus && accClass == Class::Number && right == Class::Date) {
                acc = Nodes{call("vx_add_days", std::move(t.nodes), std::move(acc))};
                accClass = Class::Date;
                ++wraps;
                continue;
            }
            if (accClass == Class::Date && right == Class::Date) {
                fn = "vx_days_between";
                result = Class::Number;
            } else if (accClass == Class::Date && right == Class::Number) {
                fn = plus ? "vx_add_days" : "vx_sub_days";
                result = Class::Date;
            } else {
                // decided by the values when they are not known before running
                fn = plus ? "vx_plus" : "vx_minus";
            }
            acc = Nodes{call(fn, std::move(acc), std::move(t.nodes))};
            accClass = result;
            if (++wraps > kMaxNesting)
                refuse("ORA-00900: invalid SQL statement: nested deeper than " +
                           std::to_string(kMaxNesting) + " levels",
                       op.pos);
        }
        return acc;
    }

    bool needsRewrite(std::size_t from, std::size_t to) const
    {
        for (std::size_t k = from; k <= to; ++k)
            if (isAdditive(at(k)) || isMultiplicative(at(k)))
                return true;
        return false;
    }

    // One segment of a level: the nodes under one scope.
    Nodes segment(const Nodes &in, const Scope *scope)
    {
        v = &in;
        s = sigIndex(in);
        Nodes out;
        std::size_t k = 0;
        std::size_t copied = 0;  // in `in`
        while (k < s.size()) {
            const Node &n = at(k);
            const bool signedStart = isSign(n) && (k == 0 || !endsValue(at(k - 1)));
            if (!(primaryEnd(k) != npos || signedStart)) {
                ++k;
                continue;
            }
            // the chain's extent first, without rewriting, to see whether it needs any
            std::size_t e = operandEnd(k);
            if (e == npos) {
                ++k;
                continue;
            }
            while (e + 1 < s.size() && (isAdditive(at(e + 1)) || isMultiplicative(at(e + 1)))) {
                const std::size_t next = operandEnd(e + 2);
                if (next == npos)
                    refuse("ORA-00936: missing expression", at(e + 1).pos);
                e = next;
            }
            if (!needsRewrite(k, e)) {
                k = e + 1;
                continue;
            }
            std::size_t last = 0;
            Nodes written = chain(k, last, scope);
            out.insert(out.end(), in.begin() + std::ptrdiff_t(copied),
                       in.begin() + std::ptrdiff_t(s[k]));
            out.insert(out.end(), written.begin(), written.end());
            copied = s[last] + 1;
            k = last + 1;
        }
        out.insert(out.end(), in.begin() + std::ptrdiff_t(copied), in.end());
        return out;
    }

    static bool endsValue(const Node &n)
    {
        if (n.isGroup())
            return true;
        switch (n.tok) {
        case TokenKind::String:
        case TokenKind::Number:
        case TokenKind::Param:
        case TokenKind::QuotedIdent:
            return true;
        case TokenKind::Ident:
            return !isKeyword(n.text) || n.isWord("end");
        default:
            return false;
        }
    }

    // Arguments of a call, split at the commas of its own level.
    static std::vector<Nodes> arguments(const Node &g)
    {
        std::vector<Nodes> args(1);
        for (const Node &k : g.kids) {
            if (k.isOp(","))
                args.emplace_back();
            else
                args.back().push_back(k);
        }
        if (args.size() == 1 && sigIndex(args[0]).empty())
            args.clear();
        return args;
    }

    // Oracle's functions on PostgreSQL: NVL is COALESCE, DECODE a CASE, and those whose
    // PostgreSQL namesakes differ come from the connection's temporary schema.
    bool postgresFunction(const Node &name, const Node &args, Nodes &out)
    {
        static const char *const temporary[] = {
            "nvl2", "trunc", "to_date", "add_months", "last_day", "to_char",       "to_number",
            "rpad", "lpad",  "substr",  "instr",      "replace",  "months_between"};
        if (name.isWord("nvl")) {
            if (arguments(args).size() != 2)
                refuse("ORA-00909: invalid number of arguments", name.pos);
            out.push_back(Node::token(TokenKind::Ident, "COALESCE", name.pos));
            return true;
        }
        if (name.isWord("decode")) {
            std::vector<Nodes> a = arguments(args);
            if (a.size() < 3)
                refuse("ORA-00938: not enough arguments for function", name.pos);
            // Oracle's DECODE matches NULL with NULL
            Nodes c{Node::word("CASE")};
            for (std::size_t i = 1; i + 1 < a.size(); i += 2) {
                c.insert(c.end(),
                         {Node::space(), Node::word("WHEN"), Node::space(), Node::group(a[0]),
                          Node::space(), Node::word("IS"), Node::space(), Node::word("NOT"),
                          Node::space(), Node::word("DISTINCT"), Node::space(), Node::word("FROM"),
                          Node::space(), Node::group(a[i]), Node::space(), Node::word("THEN"),
                          Node::space(), Node::group(a[i + 1])});
            }
            if (a.size() % 2 == 0)
                c.insert(c.end(),
                         {Node::space(), Node::word("ELSE"), Node::space(), Node::group(a.back())});
            c.insert(c.end(), {Node::space(), Node::word("END")});
            Node g = Node::group(std::move(c), name.pos);
            g.bare = true;
            out.push_back(std::move(g));
            return true;
        }
        for (const char *fn : temporary)
            if (name.isWord(fn)) {
                out.push_back(
                    Node::token(TokenKind::Ident, std::string("pg_temp.") + fn, name.pos));
                return true;
            }
        return false;
    }

    // Rewrites of single words and names, on the nodes of one level.
    void tokens(Nodes &w)
    {
        const bool pg = ctx.options.dialect == Dialect::Postgres;
        Nodes out;
        out.reserve(w.size());
        const auto sw = sigIndex(w);
        std::size_t next = 0;  // index into sw of the next significant node
        for (std::size_t i = 0; i < w.size(); ++i) {
            Node &n = w[i];
            if (!n.significant() || n.isGroup()) {
                if (n.significant())
                    ++next;
                out.push_back(std::move(n));
                continue;
            }
            const std::size_t k = next++;
            const Node *prev = k > 0 ? &w[sw[k - 1]] : nullptr;
            const Node *after = k + 1 < sw.size() ? &w[sw[k + 1]] : nullptr;
            const bool afterDot = prev && prev->isOp(".");
            const bool beforeDotOrCall =
                after && (after->isOp(".") || (after->isGroup() && !after->bare));
            if (n.is(TokenKind::Param)) {
                out.push_back(Node::token(
                    TokenKind::Ident,
                    (pg ? "$" : "?") +
                        std::to_string(ctx.params.indexOf(std::string_view(n.text).substr(1))),
                    n.pos));
            } else if (pg && n.isIdent() && !afterDot && after && after->isGroup() &&
                       !after->bare && postgresFunction(n, *after, out)) {
                // the call's arguments follow as they are, or went into the CASE it became
                if (out.back().isGroup() && out.back().bare) {
                    while (i + 1 < w.size() && !w[i + 1].significant())
                        ++i;
                    ++i;
                    ++next;
                }
            } else if (pg && n.is(TokenKind::QuotedIdent) && upper(n.text) == n.text) {
                // "DATA" is the name DATA that Oracle folded up; PostgreSQL folds names down
                out.push_back(Node::token(TokenKind::QuotedIdent, lower(n.text), n.pos));
            } else if (n.is(TokenKind::String) && n.text == "''") {
                out.push_back(Node::token(TokenKind::Ident, "NULL", n.pos));  // Oracle: '' is NULL
            } else if (n.isOp("^=")) {
                out.push_back(Node::token(TokenKind::Operator, "<>", n.pos));
            } else if (n.isOp("||") || n.isOp("/")) {
                refuse("ORA-00936: missing expression", n.pos);
            } else if (n.isWord("date") && after && after->is(TokenKind::String)) {
                const std::string body = stringBody(after->text);
                const bool iso = body.size() == 10 &&
                                 std::isdigit(static_cast<unsigned char>(body[0])) &&
                                 body[4] == '-' && body[7] == '-';
                if (!iso)
                    refuse("ORA-01861: literal does not match format string", after->pos);
                if (pg) {
                    out.push_back(Node::word("TIMESTAMP"));
                    out.push_back(Node::space());
                }
                out.push_back(Node::token(TokenKind::String, sqlString(body + " 00:00:00"), n.pos));
                // the literal itself is dropped below
                while (i + 1 < w.size() && !w[i + 1].significant())
                    ++i;
                ++i;
                ++next;
            } else if (pg && n.isWord("sysdate") && !afterDot && !beforeDotOrCall) {
                // the server's wall clock at the start of the statement, to the second
                out.push_back(Node::word("CAST"));
                out.push_back(Node::group(
                    {Node::word("date_trunc"),
                     Node::group({Node::token(TokenKind::String, "'second'"), Node::op(","),
                                  Node::space(), Node::word("statement_timestamp"), Node::group()}),
                     Node::space(), Node::word("AS"), Node::space(), Node::word("timestamp"),
                     Node::group({Node::token(TokenKind::Number, "0")})}));
            } else if (n.isWord("sysdate") && !afterDot && !beforeDotOrCall) {
                // SQLite's own clock reads once per statement, as SYSDATE does
                out.push_back(Node::word("datetime"));
                out.push_back(Node::group({Node::token(TokenKind::String, "'now'"), Node::op(","),
                                           Node::token(TokenKind::String, "'localtime'")}));
            } else if (n.isWord("user") && !afterDot && !beforeDotOrCall &&
                       !(prev && (prev->isWord("alter") || prev->isWord("create") ||
                                  prev->isWord("drop")))) {
                out.push_back(
                    ctx.options.user.empty()
                        ? Node::word("NULL")
                        : Node::token(TokenKind::String, sqlString(upper(ctx.options.user))));
            } else if (n.isWord("rownum") && !afterDot) {
                unsupported("ROWNUM in this position", n.pos);
            } else if (n.isWord("minus")) {
                out.push_back(Node::word("EXCEPT"));
            } else if (n.isIdent() && !afterDot && ctx.catalog.isMappedSchema(n.text) && after &&
                       after->isOp(".") && k + 2 < sw.size() && w[sw[k + 2]].isIdent()) {
                // VEXAL_PEC.ACERTO -> vexal_pec__acerto; VEXAL.PKG.FN -> vexal__pkg__fn()
                // PostgreSQL: VEXAL_PEC.ACERTO stays; VEXAL.PKG.FN -> vexal.pkg__fn()
                std::string name = lower(n.text) + (pg ? "." : "__") + lower(w[sw[k + 2]].text);
                std::size_t lastK = k + 2;
                bool threePart = false;
                if (k + 4 < sw.size() && w[sw[k + 3]].isOp(".") && w[sw[k + 4]].isIdent()) {
                    name += "__" + lower(w[sw[k + 4]].text);
                    lastK = k + 4;
                    threePart = true;
                }
                out.push_back(Node::token(TokenKind::Ident, name, n.pos));
                const bool called =
                    lastK + 1 < sw.size() && w[sw[lastK + 1]].isGroup() && !w[sw[lastK + 1]].bare;
                if (threePart && !called)
                    out.push_back(Node::group());
                i = sw[lastK];
                next = lastK + 1;
            } else if (pg && n.isIdent() && !afterDot && after && after->isOp(".") &&
                       k + 3 < sw.size() && w[sw[k + 2]].isIdent() && w[sw[k + 3]].isGroup() &&
                       !w[sw[k + 3]].bare && !ctx.options.schemas.empty() && !isKeyword(n.text)) {
                // PKG.FN(...) without its owner: the package of the first schema
                out.push_back(Node::token(TokenKind::Ident,
                                          lower(ctx.options.schemas.front()) + "." + lower(n.text) +
                                              "__" + lower(w[sw[k + 2]].text),
                                          n.pos));
                i = sw[k + 2];
                next = k + 3;
            } else if (n.isIdent() && n.text.find('#') != std::string::npos) {
                std::string q = "\"";
                for (char c : n.text)
                    q += pg ? char(std::tolower(static_cast<unsigned char>(c)))
                            : char(std::toupper(static_cast<unsigned char>(c)));
                out.push_back(Node::token(TokenKind::QuotedIdent, q + "\"", n.pos));
            } else if (isSqliteOnlyWord(n)) {
                // a name to Oracle, a keyword to SQLite
                out.push_back(Node::token(TokenKind::QuotedIdent,
                                          "\"" + (pg ? lower(n.text) : n.text) + "\"", n.pos));
            } else {
                out.push_back(std::move(n));
            }
        }
        w = std::move(out);
    }

    void level(Nodes &lv, const Scope *scope, bool bare = false)
    {
        foldCases(lv, bare);
        const auto sl = sigIndex(lv);
        const auto starts = blockStarts(lv, sl);
        std::vector<std::size_t> cuts;  // node positions where a new scope begins
        for (std::size_t k : starts)
            cuts.push_back(sl[k]);
        Nodes out;
        std::size_t from = 0;
        for (std::size_t c = 0; c <= cuts.size(); ++c) {
            const std::size_t to = c < cuts.size() ? cuts[c] : lv.size();
            if (to <= from && c < cuts.size())
                continue;
            std::unique_ptr<Scope> block;
            const Scope *here = scope;
            if (c > 0 && from == cuts[c - 1]) {
                block = blockScope(lv, starts[c - 1], scope, ctx.catalog);
                here = block.get();
            }
            Nodes seg = segment(Nodes(std::make_move_iterator(lv.begin() + std::ptrdiff_t(from)),
                                      std::make_move_iterator(lv.begin() + std::ptrdiff_t(to))),
                                here);
            tokens(seg);
            for (Node &n : seg)
                if (n.isGroup())
                    level(n.kids, here, n.bare);
            out.insert(out.end(), std::make_move_iterator(seg.begin()),
                       std::make_move_iterator(seg.end()));
            from = to;
        }
        lv = std::move(out);
    }
};

}  // namespace

void rewriteExpressions(Nodes &v, const Scope *scope, PassContext &ctx)
{
    Rewriter r{ctx, nullptr, {}};
    r.level(v, scope);
}

namespace {
// An expression that SQLite never evaluates to the empty text: a number, NULL, a bound
// parameter (the empty text binds as NULL), an aggregate of numbers, or a COALESCE whose
// last argument is one of these.
bool neverEmptyText(const Nodes &e)
{
    const auto s = sigIndex(e);
    if (s.size() == 1) {
        const Node &n = e[s[0]];
        if (n.is(TokenKind::Number) || n.isWord("null"))
            return true;
        if (n.isIdent() && n.text.size() > 1 && n.text[0] == '?')
            return std::all_of(n.text.begin() + 1, n.text.end(),
                               [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
        return false;
    }
    if (s.size() != 2 || !e[s[1]].isGroup() || e[s[1]].bare)
        return false;
    const Node &fn = e[s[0]];
    if (fn.isWord("sum") || fn.isWord("count") || fn.isWord("avg") || fn.isWord("total"))
        return true;
    if (!fn.isWord("coalesce"))
        return false;
    const Nodes &kids = e[s[1]].kids;
    std::size_t last = 0;
    for (std::size_t k = 0; k < kids.size(); ++k)
        if (kids[k].isOp(","))
            last = k + 1;
    return last > 0 && neverEmptyText(Nodes(kids.begin() + std::ptrdiff_t(last), kids.end()));
}

// A column, as written in a select list: name, table.name, "Name".
bool isColumnName(const Nodes &e)
{
    const auto s = sigIndex(e);
    const auto name = [&](std::size_t k) {
        const Node &n = e[s[k]];
        return n.is(TokenKind::QuotedIdent) ||
               (n.isIdent() && !isKeyword(n.text) && n.text[0] != '?');
    };
    if (s.size() == 1)
        return name(0);
    return s.size() == 3 && name(0) && e[s[1]].isOp(".") && name(2);
}
}  // namespace

void builtinNvl(Nodes &v)
{
    for (std::size_t i = 0; i < v.size(); ++i) {
        Node &n = v[i];
        if (n.isGroup()) {
            builtinNvl(n.kids);
            continue;
        }
        if (!n.isWord("nvl"))
            continue;
        std::size_t g = i + 1;
        while (g < v.size() && !v[g].significant())
            ++g;
        if (g >= v.size() || !v[g].isGroup() || v[g].bare)
            continue;
        std::size_t p = i;
        while (p > 0 && !v[p - 1].significant())
            --p;
        if (p > 0 && v[p - 1].isOp("."))
            continue;  // a column or function of that name in a table or package
        builtinNvl(v[g].kids);
        const std::size_t call = i;
        i = g;
        // the first argument and the rest, split at the comma of the call's own level
        Nodes &kids = v[g].kids;
        std::size_t comma = kids.size();
        int commas = 0;
        for (std::size_t k = 0; k < kids.size(); ++k)
            if (kids[k].isOp(",")) {
                if (commas++ == 0)
                    comma = k;
            }
        if (commas != 1)
            continue;  // SQLite reports the wrong number of arguments, as for any call
        v[call].text = "coalesce";
        Nodes first(kids.begin(), kids.begin() + std::ptrdiff_t(comma));
        if (neverEmptyText(first))
            continue;
        if (isColumnName(first)) {
            // a column costs nothing to read twice; a call of nullif costs a function call
            Nodes c{Node::word("CASE"), Node::space(), Node::word("WHEN"), Node::space()};
            c.insert(c.end(), first.begin(), first.end());
            c.insert(c.end(), {Node::space(), Node::op("<>"), Node::space(),
                               Node::token(TokenKind::String, "''"), Node::space(),
                               Node::word("THEN"), Node::space()});
            c.insert(c.end(), first.begin(), first.end());
            c.insert(c.end(), {Node::space(), Node::word("ELSE"), Node::space()});
            std::size_t rest = comma + 1;
            while (rest < kids.size() && !kids[rest].significant())
                ++rest;
            c.insert(c.end(), std::make_move_iterator(kids.begin() + std::ptrdiff_t(rest)),
                     std::make_move_iterator(kids.end()));
            c.insert(c.end(), {Node::space(), Node::word("END")});
            v[call] = Node::group(std::move(c), v[call].pos);
            v.erase(v.begin() + std::ptrdiff_t(call) + 1, v.begin() + std::ptrdiff_t(g) + 1);
            i = call;
            continue;
        }
        // Oracle's NVL takes '' for NULL: nullif turns an empty text (and nothing else) into NULL
        first.insert(first.end(),
                     {Node::op(","), Node::space(), Node::token(TokenKind::String, "''")});
        Nodes args{Node::word("nullif"), Node::group(std::move(first))};
        args.insert(args.end(), std::make_move_iterator(kids.begin() + std::ptrdiff_t(comma)),
                    std::make_move_iterator(kids.end()));
        kids = std::move(args);
    }
}

}  // namespace engine::sql
