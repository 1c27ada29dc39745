/*
 * Rewrites Oracle expressions, held as trees of nodes, into the forms that SQLite or PostgreSQL is
 * given. rewriteExpressions starts level(), which folds CASEs, cuts its nodes at SELECT words and
 * sends each piece through segment() for operators and comparisons, then tokens() for words and
 * names, before it goes into the groups. The position state in Rewriter belongs to one piece at a
 * time. The other public passes know calls by name and fit the rewritten tree: builtinNvl replaces
 * NVL, decimalAggregates renames SUM and AVG, and decimalsLeaveAsNumbers wraps decimal results in
 * vx_real where a plain number is needed.
 */
#include "passes.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iterator>
#include <optional>

namespace engine::sql {

namespace {

// CASE ... END spans as groups of their own, so that each is one operand and one level.
void foldCases(Nodes &v, bool bare)
{
    // Nodes move into out one by one, and open holds the places there of the CASEs still waiting
    // for an END. An END lifts everything from the latest such CASE into one group, so an inner
    // CASE is already a single node when the outer one closes.
    Nodes out;
    out.reserve(v.size());
    std::vector<std::size_t> open;
    // a CASE group's own CASE and END stay as they are
    std::size_t first = v.size(), last = v.size();
    // level() comes back with the kids of a group made here. If their outer CASE and END were not
    // passed over, they would be folded into a new group on each visit and the descent would not
    // end. A bare group without these words has no such pair, and nothing is passed over.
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
        // Has to be worked out before n is moved into out. An END with no CASE open stays an
        // ordinary node.
        const bool closes = n.isWord("end") && !open.empty();
        out.push_back(std::move(n));
        if (closes) {
            const std::size_t from = open.back();
            open.pop_back();
            Node g = Node::group(Nodes(std::make_move_iterator(out.begin() + std::ptrdiff_t(from)),
                                       std::make_move_iterator(out.end())),
                                 out[from].pos);
            // Bare means that the group has no brackets of its own. The tests for a call's
            // argument list ask for a group that is not bare, so a name in front of this one is
            // not taken for a function.
            g.bare = true;
            out.erase(out.begin() + std::ptrdiff_t(from), out.end());
            out.push_back(std::move(g));
        }
    }
    if (!open.empty())
        refuse("ORA-00905: missing keyword", out[open.back()].pos);
    v = std::move(out);
}

// Decides how + and - are written: two known classes pick a fixed form, while Other leaves the
// choice to vx_plus or vx_minus when the statement runs.
enum class Class : std::uint8_t { Number, Date, Other };

Class classOf(const ColumnType &t)
{
    switch (t.kind) {
    case ValueKind::Integer:
    case ValueKind::Smallint:
    case ValueKind::Largeint:
    case ValueKind::Float:
    case ValueKind::Currency:
    // A Boolean counts as a number in arithmetic, though isNumberKind leaves it out when a text is
    // compared.
    case ValueKind::Boolean:
        return Class::Number;
    case ValueKind::DateTime:
        return Class::Date;
    default:
        return Class::Other;
    }
}

bool isColumnName(const Nodes &e);

// One operand of + - or ||, which may be a whole run of factors: a * b + c has two terms, the
// first with two factors. The raw factors are kept beside the written nodes because types are
// worked out from the source, not from the calls it turns into.
struct Term {
    Nodes nodes;                 // as it will be written
    std::vector<Nodes> factors;  // the raw operands, for their types
    bool multiplied = false;
    bool textNumber = false;  // a text operand of + or -, written as TO_NUMBER(text)
    int calls = 0;            // vx_mul and vx_div wrapped round each other
    bool divided = false;
    std::uint32_t pos = 0;
};

// Braced lists copy their elements; a long run of operands wrapped again and again must move.
Nodes one(Node n)
{
    Nodes v;
    v.push_back(std::move(n));
    return v;
}

Node callOf(const char *fn, Nodes args)
{
    // The result is a bare group of exactly two kids, the word and the argument list. chain()
    // appends arguments through kids.back(), and comparison() and leaveAsNumbers() recognise a
    // written call by this shape, so it must not change alone.
    Nodes kids;
    kids.push_back(Node::word(fn));
    kids.push_back(Node::group(std::move(args)));
    Node g = Node::group(std::move(kids));
    g.bare = true;
    return g;
}

Node call(const char *fn, Nodes a, Nodes b)
{
    Nodes args = std::move(a);
    args.push_back(Node::op(","));
    args.push_back(Node::space());
    std::move(b.begin(), b.end(), std::back_inserter(args));
    return callOf(fn, std::move(args));
}

Node negated(Nodes operand) { return callOf("vx_neg", std::move(operand)); }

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

bool isComparison(const Node &n)
{
    // ^= is still met here, since segment() runs before tokens() turns it into <>.
    return n.isOp("=") || n.isOp("<>") || n.isOp("!=") || n.isOp("^=") || n.isOp("<") ||
           n.isOp(">") || n.isOp("<=") || n.isOp(">=");
}

bool isNumberKind(ValueKind k)
{
    switch (k) {
    case ValueKind::Integer:
    case ValueKind::Smallint:
    case ValueKind::Largeint:
    case ValueKind::Float:
    case ValueKind::Currency:
        return true;
    default:
        return false;
    }
}

bool isTextKind(ValueKind k) { return k == ValueKind::Text || k == ValueKind::Memo; }

// Oracle turns the text into a number where a number meets a text, by the session's rules.
Nodes toNumber(Nodes operand)
{
    Node g = Node::group({Node::word("TO_NUMBER"), Node::group(std::move(operand))});
    g.bare = true;
    return one(std::move(g));
}

// PostgreSQL divides to the larger scale of its operands: Oracle's quotient has 40 digits.
constexpr char kQuotientScale[] = "1.0000000000000000000000000000000000000000";

// A number literal of more significant digits than a double keeps.
bool longNumber(std::string_view t)
{
    // Counts the digits from the first nonzero one up to the exponent. 1234567890123456 has 16 and
    // is long. 10000000000000000 has 17, but without its 16 trailing zeros 1 is left, so it is
    // not. With a decimal point trailing zeros do count: 0.1000000000000000 has 16 digits and is
    // long.
    int digits = 0;
    bool leading = true;
    for (const char c : t) {
        if (c == 'e' || c == 'E')
            break;
        if (c < '0' || c > '9')
            continue;
        if (leading && c == '0')
            continue;
        leading = false;
        ++digits;
    }
    if (digits <= 15)
        return false;
    // trailing zeros of a whole number are no digits a double loses
    const std::string_view mantissa = t.substr(0, t.find_first_of("eE"));
    if (mantissa.find('.') == std::string_view::npos) {
        std::size_t zeros = 0;
        while (zeros < mantissa.size() && mantissa[mantissa.size() - 1 - zeros] == '0')
            ++zeros;
        return digits - int(zeros) > 15;
    }
    return true;
}

// v and s describe the piece that segment() is working on, and each position k below is an index
// into s, so spaces are never counted. level() enters inner groups after segment() and tokens()
// have finished with the piece, which is why the recursion may overwrite this state.
struct Rewriter {
    PassContext &ctx;
    const Scope *current = nullptr;  // the scope of the level tokens() works on

    // Significant nodes of one segment.
    const Nodes *v = nullptr;
    std::vector<std::size_t> s;

    const Node &at(std::size_t k) const { return (*v)[s[k]]; }

    static constexpr std::size_t npos = std::size_t(-1);

    // Gives the index of the last node of the primary that starts at k, or npos when none starts
    // there. For a.b(x) + 1 and k = 0 the loop takes the dot and b, which makes j 2, and the
    // argument list makes it 3. Signs are left to operandEnd().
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
        // A bare group behind a name is a folded CASE or a written call, not the name's arguments.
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
        // Works in three steps: factors are read into terms, text operands of + and - become
        // TO_NUMBER calls, and the terms are folded from left to right into acc. Multiplication
        // binds tighter because it is used up while a term is read; + - and || share one level.
        // With a, b and c numbers, a * b + c || d becomes vx_concat(vx_add(vx_mul(a, b), c), d) on
        // SQLite. Elsewhere * and the + and - between numbers stay operators.
        const bool decimal = ctx.options.dialect == Dialect::Sqlite;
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
                // Looks at both neighbours, so the first factor of a product is converted as well
                // as the later ones. The test on k > from keeps it from reading an operator that
                // lies before this chain.
                const bool times = (e + 1 < s.size() && isMultiplicative(at(e + 1))) ||
                                   (k > from && isMultiplicative(at(k - 1)));
                Nodes written = times && isTextKind(typeOf(factor, scope, ctx.catalog).kind)
                                    ? toNumber(factor)
                                    : factor;
                if (decimal && written.size() >= 2 && isSign(written.front()) &&
                    written.back().isGroup()) {
                    // SQLite's own minus would read a decimal text as a double
                    bool negative = false;
                    std::size_t signs = 0;
                    // Minus signs cancel in pairs: - - (x) is written (x), and - + (x) becomes
                    // vx_neg((x)). Function calls end in a group too and are treated alike, while
                    // a sign before a plain name or number stays as it is.
                    while (signs < written.size() && isSign(written[signs]))
                        negative ^= written[signs++].isOp("-");
                    Nodes rest(written.begin() + std::ptrdiff_t(signs), written.end());
                    if (negative) {
                        Node g = Node::group({Node::word("vx_neg"), Node::group(std::move(rest))});
                        g.bare = true;
                        written = one(std::move(g));
                    } else {
                        written = std::move(rest);
                    }
                }
                // SQLite's x/0 is NULL; Oracle's is ORA-01476, as PostgreSQL's is already
                const bool nonZeroLiteral = written.size() == 1 &&
                                            written[0].is(TokenKind::Number) &&
                                            written[0].text.find_first_of("123456789") <
                                                written[0].text.find_first_of("eE");
                // From the second factor on, the term so far becomes the first argument of a new
                // call: a * b / c gives vx_div(vx_mul(a, b), c), which keeps the order from left
                // to right.
                if (decimal && !t.factors.empty()) {
                    // NUMBER is decimal: SQLite's doubles and integer division would not do
                    t.nodes = one(call(at(k - 1).isOp("/") ? "vx_div" : "vx_mul",
                                       std::move(t.nodes), std::move(written)));
                    // Each further factor puts the calls one level deeper, and the passes walk the
                    // tree by recursion, so a product may not grow past kMaxNesting calls.
                    if (++t.calls > kMaxNesting)
                        refuse("ORA-00900: invalid SQL statement: nested deeper than " +
                                   std::to_string(kMaxNesting) + " levels",
                               at(k - 1).pos);
                    // The factor is inside the call by now and must not be appended again below.
                    written.clear();
                }
                if (k > from && at(k - 1).isOp("/") && !decimal &&
                    ctx.options.dialect != Dialect::Postgres && !nonZeroLiteral) {
                    Node g =
                        Node::group({Node::word("vx_divisor"), Node::group(std::move(written))});
                    g.bare = true;
                    written = one(std::move(g));
                }
                // The slice has lost its spaces. One is put back after an operator, so that two
                // signs come out as - - and not as --, which begins a comment in SQL.
                for (const Node &n : written) {
                    if (!t.nodes.empty() && t.nodes.back().is(TokenKind::Operator))
                        t.nodes.push_back(Node::space());
                    t.nodes.push_back(n);
                }
                t.factors.push_back(std::move(factor));
                k = e + 1;
                if (k < s.size() && isMultiplicative(at(k))) {
                    t.multiplied = true;
                    if (!decimal) {
                        t.nodes.push_back(Node::space());
                        // Oracle numbers are decimal: 5/2 is 2.5, never integer division.
                        if (at(k).isOp("/")) {
                            t.divided = true;
                            // one token, so that no later pass reads a division again
                            if (ctx.options.dialect == Dialect::Postgres)
                                t.nodes.push_back(
                                    Node::op(std::string("* ") + kQuotientScale + " /"));
                            else
                                t.nodes.push_back(Node::op("*1.0/"));
                        } else {
                            t.nodes.push_back(at(k));
                        }
                        t.nodes.push_back(Node::space());
                    }
                    ++k;
                    continue;
                }
                break;
            }
            // One call goes round the whole run of factors, however many divisions it holds: a / b
            // / c is a single vx_quotient with two scaled divisions inside.
            if (t.divided && ctx.options.dialect == Dialect::Postgres) {
                Node g = Node::group({Node::word("vx_quotient"), Node::group(std::move(t.nodes))});
                g.bare = true;
                t.nodes = one(std::move(g));
            }
            terms.push_back(std::move(t));
            if (k < s.size() && isAdditive(at(k))) {
                ops.push_back(&at(k));
                ++k;
                continue;
            }
            break;
        }
        // The caller goes on after this position, so it must be the last node that was used.
        last = k - 1;

        // A text added to or subtracted from something is a number to Oracle.
        for (std::size_t i = 0; i < terms.size(); ++i) {
            Term &t = terms[i];
            // The operators on both sides count, as the first term has none on its left. In t + n
            // || u, with t and u text, t becomes TO_NUMBER(t) because of the + after it, while u
            // stands beside || alone and stays text. Products are passed over, since their text
            // factors were converted as they were read.
            const bool additive =
                (i > 0 && !ops[i - 1]->isOp("||")) || (i < ops.size() && !ops[i]->isOp("||"));
            if (!t.multiplied && additive &&
                isTextKind(typeOf(t.factors.front(), scope, ctx.catalog).kind)) {
                t.nodes = toNumber(std::move(t.nodes));
                t.textNumber = true;
            }
        }

        // Types a term by its raw factors: a single operand has its own class, and a product or
        // quotient is a number unless one of its factors is a date, which is refused.
        auto termClass = [&](const Term &t) {
            if (t.textNumber)
                return Class::Number;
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
        // acc is what the terms so far have become. accConcat and accSum say that it is an open
        // call, of vx_concat or of vx_add or vx_sub, which can take further arguments, and accArgs
        // counts those it has. The two flags are never true together, and settle() relies on
        // accConcat to know which function the full calls belong to.
        Nodes acc = std::move(terms.front().nodes);
        Class accClass = Class::Other;
        bool accKnown = false;
        bool accConcat = false;
        bool accSum = false;
        int accArgs = 0;
        // Counts the calls wrapped round acc. Operands added to an open call do not count, so a
        // long plain sum is not refused for its length.
        int wraps = 0;
        // A long run of additions or concatenations is cut into calls of at most 100 arguments
        // (SQLite takes at most 127), joined as a balanced tree: wrapping each full call into the
        // next would nest as deep as the run is long and exhaust the stack of whoever walks it.
        std::vector<Nodes> fullCalls;
        auto settle = [&] {
            if (fullCalls.empty())
                return;
            // With 250 numbers to add, two calls of 100 arguments wait in fullCalls and the last
            // 50 are in acc; the three are joined by one more vx_add. 12000 numbers make 120
            // calls, then 2, then 1. This has to run before accConcat is reset, or the parts of a
            // concatenation would be added up.
            const char *fn = accConcat ? "vx_concat" : "vx_add";
            fullCalls.push_back(std::move(acc));
            while (fullCalls.size() > 1) {
                std::vector<Nodes> joined;
                for (std::size_t b = 0; b < fullCalls.size(); b += 100) {
                    Nodes args;
                    for (std::size_t c = b; c < std::min(b + 100, fullCalls.size()); ++c) {
                        if (c > b) {
                            args.push_back(Node::op(","));
                            args.push_back(Node::space());
                        }
                        std::move(fullCalls[c].begin(), fullCalls[c].end(),
                                  std::back_inserter(args));
                    }
                    joined.push_back(one(callOf(fn, std::move(args))));
                }
                fullCalls = std::move(joined);
            }
            acc = std::move(fullCalls.front());
            fullCalls.clear();
        };
        for (std::size_t i = 0; i < ops.size(); ++i) {
            Term &t = terms[i + 1];
            const Node &op = *ops[i];
            if (op.isOp("||")) {
                if (accSum)
                    settle();
                accSum = false;
                if (accConcat && accArgs >= 100) {
                    fullCalls.push_back(std::move(acc));
                    acc = one(callOf("vx_concat", std::move(t.nodes)));
                    accArgs = 1;
                } else if (accConcat) {
                    ++accArgs;
                    // acc is a single call node here, so its last child is the argument list and
                    // the operand goes in without another level.
                    Nodes &args = acc.front().kids.back().kids;
                    args.push_back(Node::op(","));
                    args.push_back(Node::space());
                    std::move(t.nodes.begin(), t.nodes.end(), std::back_inserter(args));
                } else {
                    // a NULL or empty operand keeps the others, as in Oracle
                    acc = one(call("vx_concat", std::move(acc), std::move(t.nodes)));
                    ++wraps;
                    accConcat = true;
                    accArgs = 2;
                }
                accClass = Class::Other;
                accKnown = true;
                continue;
            }
            if (accConcat)
                settle();
            accConcat = false;
            // The first term is typed when a + or - first needs it. After a || the class is
            // already Other, so with a and b numbers a || b + 1 becomes vx_plus(vx_concat(a, b),
            // 1).
            if (!accKnown) {
                accClass = termClass(terms.front());
                accKnown = true;
            }
            const Class right = termClass(t);
            const bool plus = op.isOp("+");
            const char *fn = nullptr;
            Class result = Class::Other;
            if (accClass == Class::Number && right == Class::Number && decimal) {
                // a run of additions is one call of many arguments; SQLite takes at most 127
                if (accSum && accArgs >= 100) {
                    fullCalls.push_back(std::move(acc));
                    // The new call starts with one argument and is filled by the terms that
                    // follow. Since vx_add adds up whatever it holds, an operand that is
                    // subtracted goes in through vx_neg.
                    acc = one(callOf("vx_add",
                                     plus ? std::move(t.nodes) : one(negated(std::move(t.nodes)))));
                    accArgs = 1;
                    continue;
                }
                if (accSum) {
                    ++accArgs;
                    Node &callee = acc.front().kids.front();
                    Nodes &args = acc.front().kids.back().kids;
                    // A call with subtractions in it cannot grow, so the third operand turns
                    // vx_sub(a, b) into vx_add(a, vx_neg(b)) before it is appended: a - b + c
                    // gives vx_add(a, vx_neg(b), c). The first comma on this level is the call's
                    // own, as inner commas sit inside groups. A lone a - b remains vx_sub, the
                    // form comparison() looks for.
                    if (callee.text == "vx_sub") {
                        callee.text = "vx_add";
                        std::size_t comma = 0;
                        while (!args[comma].isOp(","))
                            ++comma;
                        const auto subtrahend = args.begin() + std::ptrdiff_t(comma) + 1;
                        Node g = negated(Nodes(std::make_move_iterator(subtrahend),
                                               std::make_move_iterator(args.end())));
                        args.erase(subtrahend, args.end());
                        args.push_back(Node::space());
                        args.push_back(std::move(g));
                    }
                    args.push_back(Node::op(","));
                    args.push_back(Node::space());
                    if (plus)
                        std::move(t.nodes.begin(), t.nodes.end(), std::back_inserter(args));
                    else
                        args.push_back(negated(std::move(t.nodes)));
                    continue;
                }
                acc = one(call(plus ? "vx_add" : "vx_sub", std::move(acc), std::move(t.nodes)));
                accSum = true;
                accArgs = 2;
                if (++wraps > kMaxNesting)
                    refuse("ORA-00900: invalid SQL statement: nested deeper than " +
                               std::to_string(kMaxNesting) + " levels",
                           op.pos);
                continue;
            }
            // The run of additions ends here, so any full calls have to be joined before acc
            // becomes an operand of something else.
            settle();
            accSum = false;
            if (accClass == Class::Number && right == Class::Number) {
                // Outside SQLite the operator stays. As the terms are taken from left to right, a
                // - b + c needs no brackets, and the spaces keep a - -b from turning into a
                // comment.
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
                // The operands change places so that the date comes first, as in the other use of
                // vx_add_days: 1 + d becomes vx_add_days(d, 1).
                acc = one(call("vx_add_days", std::move(t.nodes), std::move(acc)));
                accClass = Class::Date;
                ++wraps;
                continue;
            }
            // Two dates reach this point with a minus, as the plus was refused above. The result
            // is a number, so d1 - d2 + 1 goes on as a sum of numbers.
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
            acc = one(call(fn, std::move(acc), std::move(t.nodes)));
            accClass = result;
            if (++wraps > kMaxNesting)
                refuse("ORA-00900: invalid SQL statement: nested deeper than " +
                           std::to_string(kMaxNesting) + " levels",
                       op.pos);
        }
        settle();
        return acc;
    }

    bool needsRewrite(std::size_t from, std::size_t to) const
    {
        // A leading sign counts as an operator as well, so -1 takes the way through chain().
        for (std::size_t k = from; k <= to; ++k)
            if (isAdditive(at(k)) || isMultiplicative(at(k)))
                return true;
        return false;
    }

    // The extent of the operand that starts at k: signs, primaries and + - || * / between them.
    std::size_t chainEnd(std::size_t k) const
    {
        // Measures without writing, by the same steps as chain(), so that a caller can look at
        // what follows an operand before it decides how to write it. An operator with nothing
        // after it is refused already here.
        std::size_t e = operandEnd(k);
        if (e == npos)
            return npos;
        while (e + 1 < s.size() && (isAdditive(at(e + 1)) || isMultiplicative(at(e + 1)))) {
            const std::size_t next = operandEnd(e + 2);
            if (next == npos)
                refuse("ORA-00936: missing expression", at(e + 1).pos);
            e = next;
        }
        return e;
    }

    // The operand [from, to] as it will be written: rewritten when it holds operators.
    Nodes operand(const Nodes &in, std::size_t from, std::size_t to, const Scope *scope)
    {
        // The untouched copy is taken from in and keeps the spaces between the nodes, which
        // slice() would drop.
        if (!needsRewrite(from, to))
            return Nodes(in.begin() + std::ptrdiff_t(s[from]),
                         in.begin() + std::ptrdiff_t(s[to]) + 1);
        std::size_t last = 0;
        Nodes written = chain(from, last, scope);
        if (last != to)
            refuse("ORA-00936: missing expression", at(last).pos);
        return written;
    }

    // TRUNC(column) of a date column: the column's nodes.
    std::optional<Nodes> truncatedColumn(const Nodes &operand, const Scope *scope)
    {
        // TRUNC(c) and TRUNC(t.c) pass when the column is a date. TRUNC(c, 'MM') has three nodes
        // in its brackets as well, but the middle one is a comma and not a dot, so it is turned
        // down and never read as a whole day.
        const auto sg = sigIndex(operand);
        if (sg.size() != 2 || !operand[sg[0]].isWord("trunc") || !operand[sg[1]].isGroup() ||
            operand[sg[1]].bare)
            return std::nullopt;
        const Nodes &arg = operand[sg[1]].kids;
        const auto sa = sigIndex(arg);
        const bool plain = (sa.size() == 1 && isNameNode(arg[sa[0]])) ||
                           (sa.size() == 3 && isNameNode(arg[sa[0]]) && arg[sa[1]].isOp(".") &&
                            isNameNode(arg[sa[2]]));
        if (!plain || typeOf(arg, scope, ctx.catalog).kind != ValueKind::DateTime)
            return std::nullopt;
        return significantOnly(arg);
    }

    // A value that is midnight of a day whatever it holds: TRUNC(x) or DATE '...'.
    static bool isDay(const Nodes &operand)
    {
        const auto sg = sigIndex(operand);
        if (sg.size() == 2 && operand[sg[0]].isWord("date") && operand[sg[1]].is(TokenKind::String))
            return true;
        if (sg.size() != 2 || !operand[sg[0]].isWord("trunc") || !operand[sg[1]].isGroup() ||
            operand[sg[1]].bare)
            return false;
        // TRUNC(x, 'HH24') keeps the hour, so a call with a second argument does not count as a
        // day. Commas of inner calls sit in their own groups and are not seen.
        for (const Node &n : operand[sg[1]].kids)
            if (n.isOp(","))
                return false;
        return true;
    }

    // TRUNC(column) compared with a day becomes a range on the column, which an index on the
    // column serves: TRUNC(c) = d is c >= d AND c < d + 1. A value that may hold a time of day
    // keeps the equality's meaning with d = TRUNC(d).
    std::optional<Nodes> dayRange(const Nodes &left, std::string op, const Nodes &right,
                                  const Scope *scope)
    {
        std::optional<Nodes> col = truncatedColumn(left, scope);
        Nodes day = right;
        if (!col) {
            col = truncatedColumn(right, scope);
            if (!col)
                return std::nullopt;
            day = left;
            // With the column on the right the comparison is turned round: d < TRUNC(c) is read as
            // TRUNC(c) > d. An = or <> means the same both ways.
            if (op == "<")
                op = ">";
            else if (op == ">")
                op = "<";
            else if (op == "<=")
                op = ">=";
            else if (op == ">=")
                op = "<=";
        }
        if (truncatedColumn(day, scope))
            return std::nullopt;  // TRUNC(a) = TRUNC(b) of two columns: no range
        const bool known = isDay(day);
        // A time of day in d would move the border. TRUNC(c) < d with d at noon on the 5th holds
        // for the whole 5th, whereas c < d would lose the afternoon. For = the extra test against
        // TRUNC(d) takes care of it.
        if (!known && op != "=")
            return std::nullopt;
        const auto dayGroup = [&] { return Node::group(day); };
        const auto nextDay = [&] {
            // Stays a plain + for now: the range ends up in a group, and level() goes into that
            // afterwards and writes the addition in the form the dialect needs.
            return Nodes{dayGroup(), Node::space(), Node::op("+"), Node::space(),
                         Node::token(TokenKind::Number, "1")};
        };
        const auto cmp = [&](const char *o, Nodes rhs) {
            Nodes c = *col;
            c.insert(c.end(), {Node::space(), Node::op(o), Node::space()});
            c.insert(c.end(), rhs.begin(), rhs.end());
            return c;
        };
        const auto both = [](Nodes a, const Nodes &b) {
            a.insert(a.end(), {Node::space(), Node::word("AND"), Node::space()});
            a.insert(a.end(), b.begin(), b.end());
            return a;
        };
        // SQLite's planner, without statistics of a range, takes an equality on another index
        // for the better way in and reads a company's whole history for one day: one day is a
        // small part of any table's dates, and likelihood() says so without changing the result.
        const auto unlikely = [&](Nodes c) {
            if (ctx.options.dialect == Dialect::Postgres)
                return c;
            c.insert(c.end(),
                     {Node::op(","), Node::space(), Node::token(TokenKind::Number, "0.001")});
            Node g = Node::group({Node::word("likelihood"), Node::group(std::move(c))});
            g.bare = true;
            return one(std::move(g));
        };
        Nodes range;
        if (op == "=") {
            range = both(unlikely(cmp(">=", {dayGroup()})), unlikely(cmp("<", nextDay())));
            if (!known)
                range =
                    both(std::move(range), Nodes{dayGroup(), Node::space(), Node::op("="),
                                                 Node::space(), Node::word("TRUNC"), dayGroup()});
        } else if (op == ">=") {
            range = cmp(">=", {dayGroup()});
        } else if (op == ">") {
            // TRUNC(c) > 5 March is true from midnight of the 6th on, so the border is the next
            // day. For the same reason <= below becomes < on the next day.
            range = cmp(">=", nextDay());
        } else if (op == "<") {
            range = cmp("<", {dayGroup()});
        } else if (op == "<=") {
            range = cmp("<", nextDay());
        } else {
            return std::nullopt;
        }
        // The brackets hold the AND together when the condition stands after NOT or beside other
        // operators.
        return Nodes{Node::group(std::move(range))};
    }

    // TRUNC(column) BETWEEN day AND day: c >= first AND c < last + 1.
    bool dayBetween(const Nodes &in, std::size_t k, std::size_t e, const Scope *scope, Nodes &out,
                    std::size_t &copied, std::size_t &next)
    {
        // out, copied and next are left alone until the last test has passed, so after a false the
        // caller can treat the operand in the usual way. comparison() keeps to the same rule.
        const std::optional<Nodes> col = truncatedColumn(slice(k, e), scope);
        if (!col)
            return false;
        const std::size_t a = e + 2;
        const std::size_t ae = a < s.size() ? chainEnd(a) : npos;
        // chainEnd() stops at the first node that is not arithmetic, so an AND found here is the
        // one that belongs to BETWEEN and not one that joins conditions.
        if (ae == npos || ae + 2 >= s.size() || !at(ae + 1).isWord("and"))
            return false;
        const std::size_t b = ae + 2;
        const std::size_t be = chainEnd(b);
        if (be == npos)
            return false;
        const Nodes first = slice(a, ae), last = slice(b, be);
        if (!isDay(first) || !isDay(last))
            return false;
        Nodes range = *col;
        range.insert(range.end(), {Node::space(), Node::op(">="), Node::space(), Node::group(first),
                                   Node::space(), Node::word("AND"), Node::space()});
        range.insert(range.end(), col->begin(), col->end());
        // The upper bound is a day that still counts: between 1 and 3 March becomes c >= 1 March
        // AND c < 4 March, so times during the 3rd are kept.
        range.insert(range.end(),
                     {Node::space(), Node::op("<"), Node::space(), Node::group(last), Node::space(),
                      Node::op("+"), Node::space(), Node::token(TokenKind::Number, "1")});
        out.insert(out.end(), in.begin() + std::ptrdiff_t(copied),
                   in.begin() + std::ptrdiff_t(s[k]));
        out.push_back(Node::group(std::move(range)));
        copied = s[be] + 1;
        next = be + 1;
        return true;
    }

    // A column as written: name, table.name, schema.table.name.
    static bool plainColumn(const Nodes &e)
    {
        // Expects nodes without spaces, as slice() gives them: names at even places and dots at
        // odd ones, hence an odd count. a.b has three nodes.
        if (e.empty() || e.size() % 2 == 0)
            return false;
        for (std::size_t i = 0; i < e.size(); ++i)
            if (i % 2 == 0 ? !isNameNode(e[i]) || isKeyword(e[i].text) : !e[i].isOp("."))
                return false;
        return true;
    }

    // Arithmetic, SUM or AVG, or a literal of more than 15 digits, outside subqueries.
    static bool computed(const Nodes &e)
    {
        for (std::size_t i = 0; i < e.size(); ++i) {
            const Node &n = e[i];
            if (n.isGroup()) {
                if (!isSelectGroup(n) && computed(n.kids))
                    return true;
                continue;
            }
            if (n.isOp("+") || n.isOp("-") || n.isOp("*") || n.isOp("/"))
                return true;
            if (n.is(TokenKind::Number) && longNumber(n.text))
                return true;
            if ((n.isWord("sum") || n.isWord("avg")) && i + 1 < e.size() && e[i + 1].isGroup())
                return true;
        }
        return false;
    }

    // left [k, e] compared with what follows the operator at e + 1. Oracle compares a text with
    // a number as numbers, and two text literals with blank padding. Returns false when the
    // comparison needs nothing of its own; otherwise writes it and moves k past it.
    bool comparison(const Nodes &in, std::size_t k, std::size_t e, const Scope *scope, Nodes &out,
                    std::size_t &copied, std::size_t &next)
    {
        // UPDATE ... SET a = b: an assignment, not a comparison
        for (std::size_t j = k; j-- > 0;) {
            // The nearest of the two words to the left decides. In SET a = 1 WHERE b = 2, going
            // back from b meets WHERE first, so b is compared, while a meets SET and is left
            // alone. A subquery in brackets is a segment of its own and does not see the words
            // outside.
            if (at(j).isWord("where"))
                break;
            if (at(j).isWord("set"))
                return false;
        }
        // The caller has made sure that a node exists at e + 2, which at(r) depends on.
        const std::size_t r = e + 2;
        if (!(primaryEnd(r) != npos || isSign(at(r))))
            return false;
        const std::size_t re = chainEnd(r);
        if (re == npos)
            return false;
        const Nodes left = slice(k, e), right = slice(r, re);
        const std::string op =
            at(e + 1).text == "^=" || at(e + 1).text == "!=" ? "<>" : at(e + 1).text;
        if (auto range = dayRange(left, op, right, scope)) {
            out.insert(out.end(), in.begin() + std::ptrdiff_t(copied),
                       in.begin() + std::ptrdiff_t(s[k]));
            out.insert(out.end(), range->begin(), range->end());
            copied = s[re] + 1;
            next = re + 1;
            return true;
        }
        bool exact = false;
        const bool leftString = left.size() == 1 && left[0].is(TokenKind::String);
        const bool rightString = right.size() == 1 && right[0].is(TokenKind::String);
        Nodes lw, rw;
        if (leftString && rightString) {
            // An empty literal has to stay as it is for tokens(), which writes it as NULL. Filled
            // up with blanks it would be an ordinary text.
            if (left[0].text == "''" || right[0].text == "''")
                return false;
            // 'a' = 'a  ': the shorter literal is padded with blanks to the longer
            std::string a = stringBody(left[0].text), b = stringBody(right[0].text);
            const int la = utf8Length(a), lb = utf8Length(b);
            if (la == lb)
                return false;
            (la < lb ? a : b).append(std::size_t(std::abs(la - lb)), ' ');
            lw = Nodes{Node::token(TokenKind::String, sqlString(a), left[0].pos)};
            rw = Nodes{Node::token(TokenKind::String, sqlString(b), right[0].pos)};
        } else {
            const ValueKind lk = typeOf(left, scope, ctx.catalog).kind;
            const ValueKind rk = typeOf(right, scope, ctx.catalog).kind;
            const bool leftText = isTextKind(lk) && isNumberKind(rk);
            const bool rightText = isTextKind(rk) && isNumberKind(lk);
            // A computed number past the 15 digits of a double comes back as its decimal text,
            // which SQLite would order after every number; a plain column's affinity reads it.
            exact = ctx.options.dialect == Dialect::Sqlite && lk != ValueKind::DateTime &&
                    rk != ValueKind::DateTime && !plainColumn(left) && !plainColumn(right) &&
                    ((isNumberKind(lk) && computed(left)) || (isNumberKind(rk) && computed(right)));
            if (!leftText && !rightText && !exact)
                return false;
            // Both sides are written by chain() where they hold operators, since the main loop
            // will jump over them and not come back.
            lw = operand(in, k, e, scope);
            rw = operand(in, r, re, scope);
            if (leftText)
                lw = toNumber(std::move(lw));
            else if (rightText)
                rw = toNumber(std::move(rw));
        }
        // vx_cmp takes both sides, and its result is set against 0 with the operator unchanged:
        // qty * 2 > 10 becomes vx_cmp(vx_mul(qty, 2), 10) > 0.
        if (exact) {
            out.insert(out.end(), in.begin() + std::ptrdiff_t(copied),
                       in.begin() + std::ptrdiff_t(s[k]));
            // a - b compared with 0 is a compared with b: one call a row
            const auto isZero = [](const Nodes &n) {
                const auto sn = sigIndex(n);
                return sn.size() == 1 && n[sn[0]].is(TokenKind::Number) && n[sn[0]].text == "0";
            };
            const auto difference = [](const Nodes &n) -> const Nodes * {
                // Matches a side that is nothing but one vx_sub call, whose arguments then serve
                // vx_cmp as they are: a - b > 0 becomes vx_cmp(a, b) > 0. A longer run such as a -
                // b - c is a vx_add by now and is compared in the general way.
                const auto sn = sigIndex(n);
                if (sn.size() != 1 || !n[sn[0]].isGroup() || !n[sn[0]].bare ||
                    n[sn[0]].kids.size() != 2 || !n[sn[0]].kids[0].isWord("vx_sub"))
                    return nullptr;
                return &n[sn[0]].kids[1].kids;
            };
            const Nodes *d = isZero(rw) ? difference(lw) : nullptr;
            const Nodes *dr = isZero(lw) ? difference(rw) : nullptr;
            if (d) {
                Node g = Node::group({Node::word("vx_cmp"), Node::group(*d)});
                g.bare = true;
                out.push_back(std::move(g));
            } else if (dr) {
                // 0 op a - b: b compared with a
                Node g = Node::group({Node::word("vx_cmp"), Node::group(*dr)});
                g.bare = true;
                out.push_back(Node::token(TokenKind::Number, "0"));
                out.insert(out.end(), {Node::space(), Node::op(op), Node::space()});
                out.push_back(std::move(g));
                copied = s[re] + 1;
                next = re + 1;
                return true;
            } else {
                out.push_back(call("vx_cmp", std::move(lw), std::move(rw)));
            }
            out.insert(out.end(), {Node::space(), Node::op(op), Node::space(),
                                   Node::token(TokenKind::Number, "0")});
            copied = s[re] + 1;
            next = re + 1;
            return true;
        }
        out.insert(out.end(), in.begin() + std::ptrdiff_t(copied),
                   in.begin() + std::ptrdiff_t(s[k]));
        out.insert(out.end(), lw.begin(), lw.end());
        out.push_back(Node::space());
        out.push_back(at(e + 1));
        out.push_back(Node::space());
        out.insert(out.end(), rw.begin(), rw.end());
        copied = s[re] + 1;
        next = re + 1;
        return true;
    }

    // One segment of a level: the nodes under one scope.
    Nodes segment(const Nodes &in, const Scope *scope)
    {
        // v borrows the caller's nodes, which level() passes as a temporary, so at() may be used
        // until segment() returns and not later.
        v = &in;
        s = sigIndex(in);
        Nodes out;
        std::size_t k = 0;
        // The first node of in that is not yet in out. Operands that need no change are just
        // stepped over; whoever rewrites one first copies the nodes from here up to its start,
        // spaces included, then adds its own and sets this past what it replaced. The copy after
        // the loop brings the rest.
        std::size_t copied = 0;  // in `in`
        while (k < s.size()) {
            const Node &n = at(k);
            // After a value a minus subtracts; at the start or after a comma, operator or keyword
            // it is the sign of a new operand, as in SELECT -1.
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
            // k is passed twice, by value as the start and by reference as next, so a true means
            // that it has already moved past the right side. After a false the left operand alone
            // is dealt with below, and the loop meets the right one later.
            if (e + 2 < s.size() && isComparison(at(e + 1)) &&
                comparison(in, k, e, scope, out, copied, k))
                continue;
            if (e + 2 < s.size() && at(e + 1).isWord("between") &&
                !(k > 0 && at(k - 1).isWord("not")) && dayBetween(in, k, e, scope, out, copied, k))
                continue;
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

    // Tells a minus that subtracts from one that is a sign. Keywords end no value, apart from END,
    // which closes a CASE.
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
        // An empty pair of brackets has no arguments, not one empty argument; the checks on the
        // count rely on that.
        if (args.size() == 1 && sigIndex(args[0]).empty())
            args.clear();
        return args;
    }

    // TRIM([LEADING | TRAILING | BOTH] [c] FROM x): vx_trim_char(x, c, side), which refuses more
    // than one character as Oracle does.
    static bool trimFrom(const Node &name, const Node &args, Nodes &out)
    {
        if (!name.isWord("trim"))
            return false;
        const auto s = sigIndex(args.kids);
        std::size_t from = s.size();
        for (std::size_t k = 0; k < s.size(); ++k)
            if (args.kids[s[k]].isWord("from")) {
                from = k;
                break;
            }
        if (from == s.size())
            return false;
        // TRIM(LEADING '0' FROM x) becomes vx_trim_char(x, '0', 'L'). With neither side nor
        // character, TRIM(FROM x) becomes vx_trim_char(x, ' ', 'B'). A TRIM without FROM was
        // turned away above with out unchanged.
        std::size_t k = 0;
        std::string side = "B";
        if (k < from && (args.kids[s[k]].isWord("leading") || args.kids[s[k]].isWord("trailing") ||
                         args.kids[s[k]].isWord("both"))) {
            side = upper(args.kids[s[k]].text).substr(0, 1);
            ++k;
        }
        Nodes character(args.kids.begin() + std::ptrdiff_t(k < from ? s[k] : s[from]),
                        args.kids.begin() + std::ptrdiff_t(s[from]));
        if (k == from)
            character = Nodes{Node::token(TokenKind::String, "' '")};
        if (from + 1 >= s.size())
            refuse("ORA-00936: missing expression", args.kids[s[from]].pos);
        Nodes a(args.kids.begin() + std::ptrdiff_t(s[from + 1]), args.kids.end());
        a.insert(a.end(), {Node::op(","), Node::space()});
        a.insert(a.end(), character.begin(), character.end());
        a.insert(a.end(),
                 {Node::op(","), Node::space(), Node::token(TokenKind::String, sqlString(side))});
        Node g = Node::group(
            {Node::token(TokenKind::Ident, "vx_trim_char", name.pos), Node::group(std::move(a))},
            name.pos);
        g.bare = true;
        out.push_back(std::move(g));
        return true;
    }

    // NVL's arguments, the first a column declared as a number
    bool ofNumberColumn(const Node &args) const
    {
        // Types the column in current, so level() has to set that scope before it calls tokens().
        const std::vector<Nodes> a = arguments(args);
        return a.size() == 2 && isColumnName(a[0]) &&
               isNumberKind(typeOf(a[0], current, ctx.catalog).kind);
    }

    // Oracle's functions on PostgreSQL: NVL is COALESCE, DECODE and NVL2 a CASE, and those
    // whose PostgreSQL namesakes differ come from the connection's temporary schema.
    bool postgresFunction(const Node &name, const Node &args, Nodes &out)
    {
        // There are two ways to return true: a new name alone is put in out and the argument list
        // follows it unchanged, or a whole bare group is put there with the arguments inside.
        // tokens() tells them apart by the last node of out, and skips the list in the second
        // case. A new branch must end in one of the two.
        static const char *const temporary[] = {
            "trunc", "to_date",  "add_months", "last_day", "to_char", "to_number",
            "rpad",  "lpad",     "substr",     "instr",    "replace", "months_between",
            "round", "next_day", "mod",        "chr",      "ascii"};
        // PostgreSQL's own, except that a text they leave empty is NULL in Oracle
        static const char *const emptyIsNull[] = {"trim",    "ltrim", "rtrim", "translate",
                                                  "initcap", "upper", "lower"};
        for (const char *fn : emptyIsNull)
            if (name.isWord(fn)) {
                Node g =
                    Node::group({Node::word("NULLIF"),
                                 // a keyword token, so that this pass does not wrap it again
                                 Node::group({Node::token(TokenKind::Keyword, name.text, name.pos),
                                              args, Node::op(","), Node::space(),
                                              // the empty text itself, not the NULL that '' becomes
                                              Node::token(TokenKind::Keyword, "''")})},
                                name.pos);
                g.bare = true;
                out.push_back(std::move(g));
                return true;
            }
        if (name.isWord("nvl2")) {
            std::vector<Nodes> a = arguments(args);
            if (a.size() != 3)
                refuse("ORA-00909: invalid number of arguments", name.pos);
            // The arguments go into brackets, so that operators inside them cannot mix with IS NOT
            // NULL. As a bare group that starts with CASE, the result also passes through
            // caseTyping(), which fits the third argument to the type of the second.
            Node g =
                Node::group({Node::word("CASE"), Node::space(), Node::word("WHEN"), Node::space(),
                             Node::group(a[0]),  Node::space(), Node::word("IS"),   Node::space(),
                             Node::word("NOT"),  Node::space(), Node::word("NULL"), Node::space(),
                             Node::word("THEN"), Node::space(), Node::group(a[1]),  Node::space(),
                             Node::word("ELSE"), Node::space(), Node::group(a[2]),  Node::space(),
                             Node::word("END")},
                            name.pos);
            g.bare = true;
            out.push_back(std::move(g));
            return true;
        }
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
            // Oracle's DECODE gives the type of its first result, converting the others
            const ValueKind first = typeOf(a[2], current, ctx.catalog).kind;
            // Visits the results after the first, and the default. With six arguments i is 4, the
            // second result, and then 6, which is past the end and stands for the default, a[5].
            // With five there is no default and the loop ends after a[4].
            for (std::size_t i = 4; i <= a.size(); i += 2) {
                Nodes &r = i < a.size() ? a[i] : a.back();
                const ValueKind k = typeOf(r, current, ctx.catalog).kind;
                if (isTextKind(first) && (isNumberKind(k) || k == ValueKind::DateTime)) {
                    Node g =
                        Node::group({Node::word("CAST"),
                                     Node::group({Node::group(r), Node::space(), Node::word("AS"),
                                                  Node::space(), Node::word("text")})});
                    g.bare = true;
                    r = one(std::move(g));
                } else if (isNumberKind(first) && isTextKind(k)) {
                    r = toNumber(std::move(r));
                }
            }
            // Oracle's DECODE matches NULL with NULL
            Nodes c{Node::word("CASE")};
            // Takes search value and result in pairs. DECODE(x, 1, 'a', 'b') has four arguments:
            // one pair, and the even count shows that the last one is the default. With an odd
            // count no ELSE is written, and the CASE gives NULL when nothing matches.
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
        if (name.isWord("greatest") || name.isWord("least")) {
            out.push_back(Node::token(
                TokenKind::Ident, name.isWord("least") ? "pg_temp.vx_least" : "pg_temp.vx_greatest",
                name.pos));
            return true;
        }
        // PostgreSQL does not search the temporary schema for functions, so the name has to carry
        // pg_temp itself.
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
        // Two positions move together: i over all the nodes and next over the significant ones. A
        // branch that uses up further nodes must advance both, or the neighbours looked up through
        // sw would belong to another node.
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
            // A name that comes back gets the number it had, so :a, :b, :a gives ?1, ?2, ?1 if the
            // table was empty. This level is numbered before the groups in it: in f(:a), :b the
            // outer :b comes first and is ?1, and :a is ?2. Values have to be bound by the table's
            // order, not by that of the text.
            if (n.is(TokenKind::Param)) {
                out.push_back(Node::token(
                    TokenKind::Ident,
                    (pg ? "$" : "?") +
                        std::to_string(ctx.params.indexOf(std::string_view(n.text).substr(1))),
                    n.pos));
            } else if (n.isIdent() && !afterDot && after && after->isGroup() && !after->bare &&
                       trimFrom(n, *after, out)) {
                // The arguments are already in the new node, so the spaces and the list itself are
                // skipped.
                while (i + 1 < w.size() && !w[i + 1].significant())
                    ++i;
                ++i;
                ++next;
            } else if (!pg && n.isWord("nvl") && !afterDot && after && after->isGroup() &&
                       !after->bare && ofNumberColumn(*after)) {
                // a NUMBER column never holds the empty text (the engine binds it as NULL), so
                // NVL of one is SQLite's own COALESCE without the test for ''
                out.push_back(Node::token(TokenKind::Ident, "coalesce", n.pos));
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
            } else if (!pg && n.is(TokenKind::Number) && longNumber(n.text)) {
                std::string literal = n.text;
                // -9223372036854775808: the sign goes into the literal, not through a double
                std::size_t last = out.size();
                while (last > 0 && !out[last - 1].significant())
                    --last;
                std::size_t before = last > 0 ? last - 1 : 0;
                while (before > 0 && !out[before - 1].significant())
                    --before;
                // The minus belongs to the number if it comes first or if what stands before it
                // ends no value. It is then removed from out, together with the spaces behind it,
                // and goes into the text given to vx_num. Otherwise it subtracts and stays.
                if (last > 0 && out[last - 1].isOp("-") &&
                    (before == 0 || !endsValue(out[before - 1]))) {
                    out.erase(out.begin() + std::ptrdiff_t(last - 1), out.end());
                    literal = "-" + literal;
                }
                Node g = Node::group(
                    {Node::word("vx_num"),
                     Node::group({Node::token(TokenKind::String, sqlString(literal), n.pos)})},
                    n.pos);
                g.bare = true;
                out.push_back(std::move(g));
            } else if (n.is(TokenKind::String) && n.text == "''") {
                out.push_back(Node::token(TokenKind::Ident, "NULL", n.pos));  // Oracle: '' is NULL
            } else if (n.isOp("^=")) {
                out.push_back(Node::token(TokenKind::Operator, "<>", n.pos));
            } else if (n.isOp("||") || n.isOp("/")) {
                // chain() has used up each || and / that had an operand on its left, and has
                // written divisions in another form, so one that is still here has none. A *
                // cannot be refused in the same way, as it also stands in SELECT * and COUNT(*).
                refuse("ORA-00936: missing expression", n.pos);
            } else if (n.isWord("date") && after && after->is(TokenKind::String)) {
                // A day is written with its midnight: DATE '2024-03-05' becomes '2024-03-05
                // 00:00:00', with TIMESTAMP before it on PostgreSQL. The text is copied because
                // its node is skipped further down.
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
                // date_trunc cuts the fraction off before the cast, as timestamp(0) alone would
                // round it: half past the second and later would give the next second.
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
                // Three parts name a function in a package, which Oracle lets a statement call
                // without brackets. The call written here needs them, so an empty list is added
                // when none follows.
                if (threePart && !called)
                    out.push_back(Node::group());
                // i stops on the last node of the name, and the loop's own step goes on from
                // there; next already counts past it.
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
                // Neither target takes # in a name without quotes. PostgreSQL no longer folds a
                // name once it is quoted, so it is put in lower case here, as it would be without
                // them.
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

    // PostgreSQL: a CASE takes the type of its first result, as in Oracle, where PostgreSQL
    // would look for a type common to all of them (and read 'a' as a number beside a 1).
    void caseTyping(Nodes &kids, const Scope *scope)
    {
        // Also called for bare groups that are calls and not CASEs; they leave at the first test.
        const auto sk = sigIndex(kids);
        if (sk.empty() || !kids[sk[0]].isWord("case") || !kids[sk.back()].isWord("end"))
            return;
        std::vector<std::pair<std::size_t, std::size_t>> results;  // [from, to) in kids
        for (std::size_t k = 0; k + 1 < sk.size(); ++k) {
            if (!kids[sk[k]].isWord("then") && !kids[sk[k]].isWord("else"))
                continue;
            std::size_t e = k + 1;
            // A CASE inside this one is already a group, so the words found here are this CASE's
            // own. A result runs to the node before the next of them, and k then stops there, so
            // that the loop goes on with that word.
            while (e < sk.size() && !kids[sk[e]].isWord("when") && !kids[sk[e]].isWord("else") &&
                   !kids[sk[e]].isWord("end"))
                ++e;
            if (e > k + 1)
                results.emplace_back(sk[k + 1], sk[e - 1] + 1);
            k = e - 1;
        }
        if (results.size() < 2)
            return;
        const auto span = [&](const std::pair<std::size_t, std::size_t> &r) {
            return Nodes(kids.begin() + std::ptrdiff_t(r.first),
                         kids.begin() + std::ptrdiff_t(r.second));
        };
        // The first result sets the type: THEN 'a' ELSE 1 turns the 1 into CAST((1) AS text),
        // while THEN 1 with a text later puts that text into TO_NUMBER. When the first is neither
        // text nor number, the CASE stays as written.
        const ValueKind first = typeOf(span(results[0]), scope, ctx.catalog).kind;
        if (!isTextKind(first) && !isNumberKind(first))
            return;
        // from the last, so that earlier positions stay valid
        for (std::size_t i = results.size(); i-- > 1;) {
            Nodes r = span(results[i]);
            const ValueKind k = typeOf(r, scope, ctx.catalog).kind;
            Nodes written;
            if (isTextKind(first) && (isNumberKind(k) || k == ValueKind::DateTime)) {
                Node g = Node::group(
                    {Node::word("CAST"),
                     Node::group({Node::group(std::move(r)), Node::space(), Node::word("AS"),
                                  Node::space(), Node::word("text")})});
                g.bare = true;
                written = one(std::move(g));
            } else if (isNumberKind(first) && isTextKind(k)) {
                written = toNumber(std::move(r));
            } else {
                continue;
            }
            kids.erase(kids.begin() + std::ptrdiff_t(results[i].first),
                       kids.begin() + std::ptrdiff_t(results[i].second));
            kids.insert(kids.begin() + std::ptrdiff_t(results[i].first), written.begin(),
                        written.end());
        }
    }

    // The order of the steps matters. CASEs are folded before any position is taken, since folding
    // moves nodes. segment() comes before tokens(), because it reads the source's own words, such
    // as DATE before a string. Groups come last, so that what the two have written, ranges and
    // calls included, is rewritten inside as well.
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
        // Goes through the pieces between the cuts, and one more for the rest. For SELECT ...
        // UNION SELECT ... with cuts at 0 and 10, the empty piece before 0 is skipped, then 0 to
        // 10 and 10 to the end each get the scope of their own SELECT. Nodes before the first
        // SELECT keep the outer scope.
        for (std::size_t c = 0; c <= cuts.size(); ++c) {
            const std::size_t to = c < cuts.size() ? cuts[c] : lv.size();
            if (to <= from && c < cuts.size())
                continue;
            std::unique_ptr<Scope> block;
            const Scope *here = scope;
            if (c > 0 && from == cuts[c - 1]) {
                // Has to be built while the block's nodes are still in lv, as the next statement
                // moves them out. The scope lives for this round of the loop, and the inner levels
                // borrow it through here.
                block = blockScope(lv, starts[c - 1], scope, ctx.catalog);
                here = block.get();
            }
            Nodes seg = segment(Nodes(std::make_move_iterator(lv.begin() + std::ptrdiff_t(from)),
                                      std::make_move_iterator(lv.begin() + std::ptrdiff_t(to))),
                                here);
            current = here;
            tokens(seg);
            for (Node &n : seg) {
                if (n.isGroup() && n.bare && ctx.options.dialect == Dialect::Postgres)
                    caseTyping(n.kids, here);
                if (n.isGroup())
                    level(n.kids, here, n.bare);
            }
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
    Rewriter r{ctx, nullptr, nullptr, {}};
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
        // By now a parameter is the identifier that tokens() wrote, a question mark and its
        // number.
        if (n.isIdent() && n.text.size() > 1 && n.text[0] == '?')
            return std::all_of(n.text.begin() + 1, n.text.end(),
                               [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
        return false;
    }
    if (s.size() != 2 || !e[s[1]].isGroup() || e[s[1]].bare)
        return false;
    const Node &fn = e[s[0]];
    if (fn.isWord("sum") || fn.isWord("count") || fn.isWord("avg") || fn.isWord("total") ||
        fn.isWord("vx_sum") || fn.isWord("vx_avg"))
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

void decimalAggregates(Nodes &v)
{
    for (std::size_t i = 0; i < v.size(); ++i) {
        Node &n = v[i];
        if (n.isGroup()) {
            decimalAggregates(n.kids);
            continue;
        }
        if (!n.isWord("sum") && !n.isWord("avg"))
            continue;
        // The word is renamed when an argument list follows and no dot comes before it, so a
        // column called sum and a function s.sum(x) stay. The loop reaches the argument list on a
        // later step and renames the calls inside it.
        std::size_t g = i + 1;
        while (g < v.size() && !v[g].significant())
            ++g;
        std::size_t p = i;
        while (p > 0 && !v[p - 1].significant())
            --p;
        if (g < v.size() && v[g].isGroup() && !v[g].bare && !(p > 0 && v[p - 1].isOp(".")))
            n.text = n.isWord("sum") ? "vx_sum" : "vx_avg";
    }
}

namespace {
// Calls whose result may be a decimal text longer than a double holds.
bool givesDecimalText(const Node &fn)
{
    // vx_real is not among these, so a call that has been wrapped in it is not wrapped a second
    // time.
    for (const char *w : {"vx_add", "vx_sub", "vx_mul", "vx_div", "vx_neg", "vx_num", "vx_sum",
                          "vx_avg", "vx_plus", "vx_minus", "round", "trunc"})
        if (fn.isWord(w))
            return true;
    return false;
}

// Calls that read such a text exactly.
bool readsDecimalText(const Node &fn)
{
    if (givesDecimalText(fn))
        return true;
    for (const char *w : {"vx_cmp", "vx_concat", "to_char", "vx_real", "cast"})
        if (fn.isWord(w))
            return true;
    return false;
}

// Calls whose result is one of their arguments as it is.
bool passesThrough(const Node &fn)
{
    return fn.isWord("coalesce") || fn.isWord("ifnull") || fn.isWord("nullif");
}

bool isSubquery(const Nodes &kids)
{
    const auto s = sigIndex(kids);
    return !s.empty() && (kids[s[0]].isWord("select") || kids[s[0]].isWord("with"));
}

// Nodes [from, to) of v; returns the new end, as wrapping a call written "word (args)" makes one
// node of several.
std::size_t leaveAsNumbers(Nodes &v, std::size_t from, std::size_t to, bool exactHere)
{
    // exactHere says that whatever takes these values can read a decimal text. Where it cannot, a
    // call that may give one is wrapped in vx_real, and the arguments of each call are judged by
    // that call. So abs(vx_add(a, b)) becomes abs(vx_real(vx_add(a, b))), while vx_add(vx_mul(a,
    // b), c) keeps its inner call as it is.
    for (std::size_t i = from; i < to; ++i) {
        Node &n = v[i];
        if (n.isGroup() && n.bare && n.kids.size() == 2 && n.kids.front().isIdent() &&
            n.kids.back().isGroup() && !n.kids.back().bare) {
            // a call a pass wrote: word(args)
            Nodes &args = n.kids.back().kids;
            leaveAsNumbers(args, 0, args.size(),
                           readsDecimalText(n.kids.front()) ||
                               (exactHere && passesThrough(n.kids.front())));
            if (!exactHere && givesDecimalText(n.kids.front()))
                v[i] = callOf("vx_real", one(std::move(n)));
            continue;
        }
        if (n.isGroup()) {
            // Plain brackets pass exactHere on. A CASE or a subquery does not, so decimal calls in
            // them are wrapped even in the outermost select list.
            leaveAsNumbers(n.kids, 0, n.kids.size(), exactHere && !n.bare && !isSubquery(n.kids));
            continue;
        }
        if (!n.isIdent())
            continue;
        std::size_t g = i + 1;
        while (g < to && !v[g].significant())
            ++g;
        if (g >= to || !v[g].isGroup() || v[g].bare)
            continue;
        // a call as written: word (args)
        leaveAsNumbers(v[g].kids, 0, v[g].kids.size(),
                       readsDecimalText(n) || (exactHere && passesThrough(n)));
        if (!exactHere && givesDecimalText(n)) {
            // Word, spaces and list become one node, so the range gets shorter: with i = 4 and g =
            // 6 three nodes turn into one and to drops by 2. The next step then starts right
            // behind the new node.
            Nodes whole(std::make_move_iterator(v.begin() + std::ptrdiff_t(i)),
                        std::make_move_iterator(v.begin() + std::ptrdiff_t(g) + 1));
            v.erase(v.begin() + std::ptrdiff_t(i) + 1, v.begin() + std::ptrdiff_t(g) + 1);
            v[i] = callOf("vx_real", std::move(whole));
            to -= g - i;
        } else {
            i = g;
        }
    }
    return to;
}

bool givesDecimalTextAlone(const Nodes &e)
{
    const auto s = sigIndex(e);
    if (s.size() == 1)
        return e[s[0]].isGroup() && e[s[0]].bare && e[s[0]].kids.size() == 2 &&
               givesDecimalText(e[s[0]].kids.front());
    return s.size() == 2 && givesDecimalText(e[s[0]]) && e[s[1]].isGroup() && !e[s[1]].bare;
}
}  // namespace

// The outermost select list goes to the caller as computed, every digit kept; an ORDER BY that
// names one of its numbers by position or alias sorts by that number as SQLite orders numbers.
void decimalsLeaveAsNumbers(Nodes &v)
{
    // The list is the range from listFrom to listTo in v, while orderBy counts in s. A statement
    // that does not start with SELECT leaves the range empty, and the first call at the end then
    // treats the whole of it as a place that needs plain numbers.
    const auto s = sigIndex(v);
    std::size_t listFrom = 0, listTo = 0, orderBy = s.size();
    if (!s.empty() && v[s[0]].isWord("select")) {
        std::size_t k = 1;
        while (k < s.size() &&
               (v[s[k]].isWord("distinct") || v[s[k]].isWord("all") || v[s[k]].isWord("unique")))
            ++k;
        if (k < s.size())
            listFrom = s[k];
        listTo = v.size();
        for (std::size_t j = k; j < s.size(); ++j) {
            const Node &n = v[s[j]];
            if (n.isWord("union") || n.isWord("intersect") || n.isWord("except") ||
                n.isWord("minus")) {
                listFrom = listTo = 0;  // each arm's rows are compared with the others'
                break;
            }
            if (n.isWord("from") && listTo == v.size())
                listTo = s[j];
            if (n.isWord("order") && j + 1 < s.size() && v[s[j + 1]].isWord("by"))
                orderBy = j + 2;
        }
    }
    if (listTo > listFrom && orderBy < s.size()) {
        // the list's items: [start, end) and the alias, if any
        struct Item {
            std::size_t start, end;
            std::string alias;
        };
        std::vector<Item> items;
        std::size_t start = listFrom;
        for (std::size_t k = listFrom; k <= listTo; ++k) {
            if (k < listTo && !v[k].isOp(","))
                continue;
            Item it{start, k, {}};
            std::vector<std::size_t> sig;
            for (std::size_t j = start; j < k; ++j)
                if (v[j].significant())
                    sig.push_back(j);
            // In qty q the alias is q and the expression ends before it; in qty AS q it ends
            // before AS. In t.qty a dot comes before the last word, so there is no alias.
            if (sig.size() >= 2 && v[sig.back()].isIdent() && !isKeyword(v[sig.back()].text) &&
                (v[sig[sig.size() - 2]].isWord("as") || !v[sig[sig.size() - 2]].isOp("."))) {
                it.alias = upper(v[sig.back()].text);
                it.end = v[sig[sig.size() - 2]].isWord("as") ? sig[sig.size() - 2] : sig.back();
            }
            items.push_back(std::move(it));
            start = k + 1;
        }
        for (std::size_t j = orderBy; j < s.size(); ++j) {
            Node &key = v[s[j]];
            if (j > orderBy && !v[s[j - 1]].isOp(","))
                continue;
            const Item *named = nullptr;
            if (key.is(TokenKind::Number)) {
                const long n = std::strtol(key.text.c_str(), nullptr, 10);
                if (n >= 1 && std::size_t(n) <= items.size())
                    named = &items[std::size_t(n) - 1];
            } else if (key.isIdent()) {
                for (const Item &it : items)
                    if (!it.alias.empty() && it.alias == upper(key.text))
                        named = &it;
            }
            if (!named)
                continue;
            // The key is replaced by a copy of the list's expression, as the name stands for the
            // decimal text: with vx_add(a, b) AS t, ORDER BY t becomes ORDER BY vx_real(vx_add(a,
            // b)), and the list still gives the exact value. One node takes the place of one, so
            // the positions in s remain valid.
            const Nodes expr(v.begin() + std::ptrdiff_t(named->start),
                             v.begin() + std::ptrdiff_t(named->end));
            if (givesDecimalTextAlone(expr))
                key = callOf("vx_real", expr);
        }
    }
    // From back to front, because wrapping a call can shorten v. Done the other way round,
    // listFrom and listTo would no longer point at the list's borders.
    leaveAsNumbers(v, listTo, v.size(), false);
    leaveAsNumbers(v, listFrom, listTo, true);
    leaveAsNumbers(v, 0, listFrom, false);
}

void builtinNvl(Nodes &v)
{
    // Writes NVL(x, y) in one of three ways. When x can never be an empty text, it is coalesce(x,
    // y). When x is a column, it is CASE WHEN x <> '' THEN x ELSE y END, where a NULL also goes to
    // ELSE, as its comparison is not true. Otherwise it is coalesce(nullif(x, ''), y).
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
        // Inner calls go first, so that the outer one sees what its argument has become. In
        // NVL(NVL(f(x), 0), 1) the inner call turns into coalesce(nullif(f(x), ''), 0), which ends
        // in a number, so the outer call needs no nullif. The arguments are then done, and i may
        // jump to them.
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
            // This group is not bare, so the CASE stands in brackets beside whatever surrounds it.
            // The old argument list is erased, which moves the later nodes down, and i goes back
            // to the new node so that none of them is missed.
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
