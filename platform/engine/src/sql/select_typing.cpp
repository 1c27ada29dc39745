/*
 * Works out the column names and types a SELECT yields, from its token tree and the declared types
 * of its tables. The work has two stages: buildShape splits a query into the arms of its set
 * operators, and buildScope records the sources and select items of an arm, with Builder turning
 * item text into Expr trees. Evaluator then walks those trees, looking names up through the scopes
 * from the inside out and asking the Catalog for table columns. The first stage takes a const
 * Catalog, while the second needs a mutable one because column lookups fill its cache. Wherever
 * the type stays undecided the answer is Unknown rather than an error.
 */
#include "select_typing.h"

#include <algorithm>
#include <map>

namespace engine::sql {

bool Catalog::isMappedSchema(std::string_view word) const
{
    for (const std::string &s : m_schemas)
        if (equalsNoCase(word, s))
            return true;
    return false;
}

// Folds a mapped schema into the table name, splitting at the first dot: with hr mapped, "HR.Emp"
// becomes "hr__emp". A name without a dot, or with an unmapped prefix, comes back with its case
// and dots untouched.
std::string Catalog::sqliteTable(std::string_view dottedName) const
{
    const auto dot = dottedName.find('.');
    if (dot != std::string_view::npos && isMappedSchema(dottedName.substr(0, dot)))
        return lower(dottedName.substr(0, dot)) + "__" + lower(dottedName.substr(dot + 1));
    return std::string(dottedName);
}

// The lower-case name is the cache key, so spellings that differ in case share one entry, while
// the lookup callback gets the name as first written. An empty answer is cached too, including the
// one stored when no callback is set, so a table that appears later is not asked for again.
const std::vector<ResultColumn> &Catalog::columns(const std::string &sqliteTable)
{
    const std::string key = lower(sqliteTable);
    auto it = m_cache.find(key);
    if (it != m_cache.end())
        return it->second;
    std::vector<ResultColumn> cols;
    if (m_tables)
        for (const TableColumn &c : m_tables(sqliteTable))
            cols.push_back({c.name, columnTypeFromDecl(c.declType)});
    return m_cache.emplace(key, std::move(cols)).first->second;
}

// An expression reduced to what decides its type. Column types are not looked up while the tree is
// built, so a node keeps names and operands until Evaluator::eval resolves them. A
// default-constructed Expr is a Known node whose type evaluates as Unknown, which is how Builder
// says it cannot tell.
struct Expr {
    enum class Op : std::uint8_t {
        Known,
        Column,
        FirstOf,
        Trunc,
        Text,
        Concat,
        ToChar,
        Scalar,
        Numeric,
        Add,
        Sub
    };
    Op op = Op::Known;
    ColumnType type;
    // Used by Column nodes; an empty qual lets the lookup match the name in any source.
    std::string qual, name;
    std::vector<Expr> args;
    // On a Known node, -1 marks the literal NULL, which strict evaluation skips instead of giving
    // up. Zero means the width has to come from the operand.
    int size = 0;  // Text: a literal length; ToChar: the format's length
    std::shared_ptr<Shape> sub;

    static Expr known(ValueKind k, int size = 0)
    {
        Expr e;
        e.type = {k, size};
        return e;
    }
};

namespace {

// Accepts a single all-digit token, so a signed or computed length yields nothing. The limit of
// six digits keeps std::stol from overflowing and lets callers narrow the result to int without
// loss.
std::optional<long> literalInt(const Nodes &v)
{
    const auto s = sigIndex(v);
    if (s.size() != 1 || !v[s[0]].is(TokenKind::Number))
        return std::nullopt;
    const std::string &t = v[s[0]].text;
    if (t.size() > 6 || t.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stol(t);
}

std::optional<std::string> literalString(const Nodes &v)
{
    const auto s = sigIndex(v);
    if (s.size() != 1 || !v[s[0]].is(TokenKind::String))
        return std::nullopt;
    return stringBody(v[s[0]].text);
}

// Cuts at this nesting level; an operator inside parentheses stays hidden in its group node. The
// result has at least one piece and empty pieces are kept, so "a,,b" gives three.
std::vector<Nodes> splitOn(const Nodes &v, std::string_view op)
{
    std::vector<Nodes> out(1);
    for (const Node &n : v) {
        if (n.isOp(op))
            out.emplace_back();
        else
            out.back().push_back(n);
    }
    return out;
}

// Turns a node list into an Expr by recursive descent: expr splits at the loosest operator,
// primary handles what has none left, and call and caseExpr send their operands back to expr.
struct Builder {
    const Catalog &catalog;

    // Expects fn in lower case, as primary passes it. Functions with a fixed result type become
    // Known, those that depend on an argument keep it as an operand, and a name not listed gives
    // Unknown.
    Expr call(const std::string &fn, const Nodes &argNodes, const Scope *scope)
    {
        std::vector<Nodes> rawArgs;
        // splitOn returns one empty piece for empty input, so without this test a call such as f()
        // would seem to have one argument.
        if (!sigIndex(argNodes).empty())
            rawArgs = splitOn(argNodes, ",");
        // A missing argument becomes an Expr of unknown type, so the branches below can ask for a
        // position without checking the count.
        auto arg = [&](std::size_t i) {
            return i < rawArgs.size() ? expr(rawArgs[i], scope) : Expr{};
        };
        Expr e;
        if (fn == "nvl" || fn == "coalesce" || fn == "greatest" || fn == "least" || fn == "min" ||
            fn == "max" || fn == "ifnull" || fn == "nullif") {
            e.op = Expr::Op::FirstOf;
            for (std::size_t i = 0; i < rawArgs.size(); ++i)
                e.args.push_back(arg(i));
        } else if (fn == "nvl2") {
            // The first argument is just tested for null; the result is one of the other two.
            e.op = Expr::Op::FirstOf;
            e.args = {arg(1), arg(2)};
        } else if (fn == "decode") {
            e.op = Expr::Op::FirstOf;
            // Results sit at every second position from index 2, and an even count means a
            // trailing default. For decode(x, 1, a, 2, b, d) the loop takes a and b at 2 and 4,
            // and the six arguments add d at 5. With five arguments there is no default.
            for (std::size_t i = 2; i < rawArgs.size(); i += 2)
                e.args.push_back(arg(i));
            if (rawArgs.size() >= 4 && rawArgs.size() % 2 == 0)
                e.args.push_back(arg(rawArgs.size() - 1));
        } else if (fn == "sum" || fn == "avg" || fn == "round" || fn == "mod" || fn == "abs" ||
                   fn == "ceil" || fn == "floor" || fn == "power" || fn == "sqrt" ||
                   fn == "to_number" || fn == "sign" || fn == "months_between" || fn == "stddev" ||
                   fn == "variance" || fn == "exp" || fn == "ln") {
            e = Expr::known(ValueKind::Float);
        } else if (fn == "count" || fn == "length" || fn == "instr") {
            e = Expr::known(ValueKind::Integer);
        } else if (fn == "sysdate" || fn == "to_date" || fn == "last_day" || fn == "add_months" ||
                   fn == "next_day") {
            e = Expr::known(ValueKind::DateTime);
        } else if (fn == "trunc") {
            // A text literal as second argument is a date unit, which settles the type at once.
            // Otherwise trunc may be cutting a number or a date, and the operand has to decide
            // during evaluation.
            if (rawArgs.size() >= 2 && literalString(rawArgs[1])) {
                e = Expr::known(ValueKind::DateTime);
            } else {
                e.op = Expr::Op::Trunc;
                e.args = {arg(0)};
            }
        } else if (fn == "rpad" || fn == "lpad" || fn == "substr") {
            e.op = Expr::Op::Text;
            e.args = {arg(0)};
            // The length is the third argument of substr but the second of the pads: substr(name,
            // 1, 10) and rpad(name, 10) both give size 10. A length that is not a plain literal
            // leaves size at 0, and the first argument's width is used.
            const std::size_t lenArg = fn == "substr" ? 2 : 1;
            if (rawArgs.size() > lenArg)
                if (auto n = literalInt(rawArgs[lenArg]))
                    e.size = int(*n);
        } else if (fn == "upper" || fn == "lower" || fn == "trim" || fn == "ltrim" ||
                   fn == "rtrim" || fn == "initcap" || fn == "replace" || fn == "translate") {
            e.op = Expr::Op::Text;
            e.args = {arg(0)};
        } else if (fn == "chr") {
            e = Expr::known(ValueKind::Text, 1);
        } else if (fn == "to_char") {
            e.op = Expr::Op::ToChar;
            e.args = {arg(0)};
            if (rawArgs.size() >= 2) {
                if (auto f = literalString(rawArgs[1])) {
                    std::string fmt = upper(*f);
                    // A leading FM is a modifier that prints nothing, so it must not count towards
                    // the width.
                    if (fmt.rfind("FM", 0) == 0)
                        fmt.erase(0, 2);
                    // A number mask without S needs one more place for the sign: '999.99' gives 7,
                    // 'S999' gives 4. 'YYYY-MM-DD' contains letters outside the mask set, so it
                    // stays at 10.
                    const bool numberMask =
                        !fmt.empty() && fmt.find_first_not_of("09.,DGSMI$ ") == std::string::npos;
                    e.size = int(fmt.size()) +
                             (numberMask && fmt.find('S') == std::string::npos ? 1 : 0);
                }
            }
        } else {
            e = Expr::known(ValueKind::Unknown);
        }
        return e;
    }

    // Keeps the THEN and ELSE results as candidates and drops the conditions, which have no say in
    // the type. CASE WHEN a THEN 1 ELSE 'x' END yields the operands 1 and 'x'. The scan starts at
    // 1 to step over the CASE that belongs to this expression.
    Expr caseExpr(const Nodes &v, const std::vector<std::size_t> &s, const Scope *scope)
    {
        Expr e;
        e.op = Expr::Op::FirstOf;
        int depth = 0;
        Nodes cur;
        bool collecting = false;
        for (std::size_t k = 1; k < s.size(); ++k) {
            const Node &n = v[s[k]];
            // Depth goes up before the keyword tests and down after them, so the WHEN, THEN, ELSE
            // and END of a nested CASE are collected as ordinary operand text. Lowering it earlier
            // would let the inner END close the outer branch.
            if (n.isWord("case"))
                ++depth;
            if (depth == 0 && (n.isWord("then") || n.isWord("else"))) {
                if (collecting)
                    e.args.push_back(expr(cur, scope));
                cur.clear();
                collecting = true;
                continue;
            }
            if (depth == 0 && (n.isWord("when") || n.isWord("end"))) {
                if (collecting)
                    e.args.push_back(expr(cur, scope));
                cur.clear();
                collecting = false;
                continue;
            }
            if (n.isWord("end"))
                --depth;
            if (collecting)
                cur.push_back(n);
        }
        return e;
    }

    // Types an operand that has no operator left at its own level. The index list s must not be
    // empty; expr returns before calling this when it is. A form not recognised here, such as a
    // name with three parts, has no type.
    Expr primary(const Nodes &v, const std::vector<std::size_t> &s, const Scope *scope)
    {
        const Node &first = v[s[0]];
        if (s.size() == 1) {
            if (first.isGroup()) {
                if (isSelectGroup(first)) {
                    Expr e;
                    e.op = Expr::Op::Scalar;
                    // The current scope becomes the subquery's outer one, so that a correlated
                    // column can be found there.
                    e.sub = buildShape(first.kids, scope, catalog);
                    return e;
                }
                return expr(first.kids, scope);
            }
            switch (first.tok) {
            case TokenKind::String:
                // An empty literal still counts as one character, because a size of 0 stands for
                // an unknown width.
                return Expr::known(ValueKind::Text,
                                   std::max(1, utf8Length(stringBody(first.text))));
            case TokenKind::Number:
                // Digits alone make an integer; a point or an exponent, as in 1.5 or 1e3, makes a
                // float.
                return Expr::known(first.text.find_first_not_of("0123456789") == std::string::npos
                                       ? ValueKind::Integer
                                       : ValueKind::Float);
            // A quoted name goes straight to a column, so "USER" in quotes does not reach the
            // pseudo-column tests of the plain identifiers.
            case TokenKind::QuotedIdent: {
                Expr e;
                e.op = Expr::Op::Column;
                e.name = unquoteIdent(first.text);
                return e;
            }
            case TokenKind::Ident: {
                if (first.isWord("sysdate"))
                    return Expr::known(ValueKind::DateTime);
                if (first.isWord("user"))
                    return Expr::known(ValueKind::Text, 30);
                if (first.isWord("rownum"))
                    return Expr::known(ValueKind::Integer);
                if (first.isWord("null")) {
                    Expr e;
                    e.size = -1;  // NULL: no type, and none needed
                    return e;
                }
                // Any other bare keyword is not a column, and looking it up could match one of
                // that name by chance.
                if (isKeyword(first.text))
                    return {};
                Expr e;
                e.op = Expr::Op::Column;
                e.name = first.text;
                return e;
            }
            default:
                return {};
            }
        }
        if (s.size() == 2 && first.isWord("date") && v[s[1]].is(TokenKind::String))
            return Expr::known(ValueKind::DateTime);
        if (s.size() == 3 && isNameNode(first) && v[s[1]].isOp(".") && isNameNode(v[s[2]])) {
            Expr e;
            e.op = Expr::Op::Column;
            e.qual = unquoteIdent(first.text);
            e.name = unquoteIdent(v[s[2]].text);
            return e;
        }
        if (s.size() == 2 && first.isIdent() && v[s[1]].isGroup())
            return call(lower(first.text), v[s[1]].kids, scope);
        if (first.isWord("case"))
            return caseExpr(v, s, scope);
        return {};
    }

    // Tests the operators from loosest to tightest and returns at the first kind present:
    // comparison, concatenation, addition, multiplication, leading sign, then primary. In a + b *
    // c the split is at the plus, and the product is met in the recursive call for the second
    // operand.
    Expr expr(const Nodes &v, const Scope *scope)
    {
        const auto s = sigIndex(v);
        if (s.empty())
            return {};
        // Operators outside CASE ... END, binary ones only (after a value).
        int depth = 0;
        std::vector<std::size_t> concat, additive;
        bool multiplicative = false, comparison = false;
        for (std::size_t k = 0; k < s.size(); ++k) {
            const Node &n = v[s[k]];
            if (n.isWord("case"))
                ++depth;
            else if (n.isWord("end") && depth > 0)
                --depth;
            if (depth > 0 || k == 0)
                continue;
            const Node &prev = v[s[k - 1]];
            // Tells a binary plus or minus from a sign. In a - -1 the second minus follows an
            // operator, so it stays with its operand. END is a keyword but closes a value, hence
            // the exception.
            const bool afterValue =
                prev.isGroup() || (!prev.is(TokenKind::Operator) && !prev.is(TokenKind::Ident)) ||
                (prev.isIdent() && (!isKeyword(prev.text) || prev.isWord("end")));
            if (n.isOp("||"))
                concat.push_back(k);
            else if ((n.isOp("+") || n.isOp("-")) && afterValue)
                additive.push_back(k);
            else if (n.isOp("*") || n.isOp("/"))
                multiplicative = true;
            else if (n.isOp("=") || n.isOp("<") || n.isOp(">") || n.isOp("<=") || n.isOp(">=") ||
                     n.isOp("<>") || n.isOp("!="))
                comparison = true;
        }
        // SQLite yields 0 or 1 for a comparison.
        if (comparison)
            return Expr::known(ValueKind::Integer);
        // Text is certain here whatever the operands are; just the width is given up, which spares
        // a very long chain the cost of copying and typing its parts.
        if (concat.size() > 256)
            return Expr::known(ValueKind::Text);
        if (!concat.empty()) {
            Expr e;
            e.op = Expr::Op::Concat;
            // The collected operator positions index s, while the slices are cut from v, so each
            // one goes through s[k] first. Mixing up the two numberings would shift the cuts as
            // soon as a blank or comment appears.
            std::size_t from = 0;
            for (std::size_t k : concat) {
                e.args.push_back(
                    expr(Nodes(v.begin() + std::ptrdiff_t(from), v.begin() + std::ptrdiff_t(s[k])),
                         scope));
                from = s[k] + 1;
            }
            e.args.push_back(expr(Nodes(v.begin() + std::ptrdiff_t(from), v.end()), scope));
            return e;
        }
        if (additive.size() > 16)
            return {};  // a generated sum: its type is left to the values
        if (!additive.empty()) {
            // left to right: ((a op b) op c)
            std::size_t from = 0;
            Expr acc;
            bool first = true;
            // Runs one step past the last operator to pick up the final operand. For a - b + c the
            // steps give a, then Sub(a, b), then Add(Sub(a, b), c). The grouping matters because a
            // date minus a date is a number, while a date plus a number is a date.
            for (std::size_t i = 0; i <= additive.size(); ++i) {
                const std::size_t to = i < additive.size() ? s[additive[i]] : v.size();
                Expr term = expr(
                    Nodes(v.begin() + std::ptrdiff_t(from), v.begin() + std::ptrdiff_t(to)), scope);
                if (first) {
                    acc = std::move(term);
                    first = false;
                } else {
                    Expr bin;
                    bin.op = v[s[additive[i - 1]]].isOp("+") ? Expr::Op::Add : Expr::Op::Sub;
                    bin.args.reserve(2);
                    bin.args.push_back(std::move(acc));
                    bin.args.push_back(std::move(term));
                    acc = std::move(bin);
                }
                if (i < additive.size())
                    from = s[additive[i]] + 1;
            }
            return acc;
        }
        if (multiplicative)
            return Expr::known(ValueKind::Float);
        if (v[s[0]].isOp("-") || v[s[0]].isOp("+")) {
            // the whole run of signs at once: one copy of the operand, however many signs
            std::size_t k = 1;
            while (k < s.size() && (v[s[k]].isOp("-") || v[s[k]].isOp("+")))
                ++k;
            // Signs with nothing after them leave an empty operand, which evaluates to Float like
            // any other operand that is not numeric.
            Expr e;
            e.op = Expr::Op::Numeric;
            e.args = {expr(Nodes(v.begin() + std::ptrdiff_t(s[k - 1]) + 1, v.end()), scope)};
            return e;
        }
        return primary(v, s, scope);
    }
};

// Words that close a FROM list. buildScope also stops at them while looking for FROM, so a select
// without one does not run on into a later clause.
bool endsClause(const Node &n)
{
    static const char *const words[] = {"where",   "group",     "order", "having",
                                        "union",   "intersect", "minus", "except",
                                        "connect", "start",     "limit", "for"};
    for (const char *w : words)
        if (n.isWord(w))
            return true;
    return n.isOp(";");
}

bool isJoinWord(const Node &n)
{
    static const char *const words[] = {"join",  "left",  "right", "inner",
                                        "outer", "cross", "full",  "natural"};
    for (const char *w : words)
        if (n.isWord(w))
            return true;
    return false;
}

// Reads one FROM entry from the half-open range of positions in s and appends it to out. With hr
// mapped, "hr.emp e" becomes table hr__emp with alias e. An empty range, or one that starts with
// neither a name nor a subquery, adds nothing. The scope must not be null.
void parseSource(const Nodes &v, const std::vector<std::size_t> &s, std::size_t from,
                 std::size_t to, const Scope *scope, const Catalog &catalog,
                 std::vector<Source> &out)
{
    if (from >= to)
        return;
    Source src;
    const Node &first = v[s[from]];
    std::size_t k = from + 1;
    if (isSelectGroup(first)) {
        // A derived table gets the enclosing query's outer scope instead of this one, so its
        // columns cannot resolve against the sources listed beside it.
        src.sub = buildShape(first.kids, scope->outer, catalog);
    } else if (isNameNode(first)) {
        std::string table = unquoteIdent(first.text);
        while (k + 1 < to && v[s[k]].isOp(".") && isNameNode(v[s[k + 1]])) {
            table += "." + unquoteIdent(v[s[k + 1]].text);
            k += 2;
        }
        src.table = catalog.sqliteTable(table);
    } else {
        return;
    }
    if (k < to && v[s[k]].isWord("as"))
        ++k;
    if (k < to && isNameNode(v[s[k]]))
        src.alias = unquoteIdent(v[s[k]].text);
    out.push_back(std::move(src));
}

void parseFrom(const Nodes &v, const std::vector<std::size_t> &s, std::size_t k, Scope &scope,
               const Catalog &catalog)
{
    std::size_t start = k;
    bool inCondition = false;
    for (; k <= s.size(); ++k) {
        const bool atEnd = k == s.size() || endsClause(v[s[k]]);
        const Node *n = atEnd ? nullptr : &v[s[k]];
        if (atEnd || n->isOp(",") || isJoinWord(*n)) {
            // An entry followed by a condition was stored when ON or USING was met; storing again
            // here would read the condition as a table.
            if (!inCondition)
                parseSource(v, s, start, k, &scope, catalog, scope.sources);
            if (atEnd)
                return;
            if (n->isOp(","))
                ++k;
            while (k < s.size() && isJoinWord(v[s[k]]))
                ++k;
            start = k;
            // Offsets the loop's own increment, so the next pass looks at the first token of the
            // new entry. At least one token was consumed above, so k cannot drop below zero.
            --k;
            inCondition = false;
            continue;
        }
        if (n->isWord("on") || n->isWord("using")) {
            parseSource(v, s, start, k, &scope, catalog, scope.sources);
            inCondition = true;
        }
    }
}

// EMP_ID and emp_id both give EMP_ID, while EmpId, or a name with a blank in it, is returned as it
// is.
std::string upperIfPlain(const std::string &name)
{
    // A name SQLite keeps as the table was created: Oracle would report an unquoted one upper case.
    bool hasLower = false, hasUpper = false;
    for (unsigned char c : name) {
        if (!(std::isalnum(c) || c == '_' || c == '$' || c == '#'))
            return name;
        hasLower |= std::islower(c) != 0;
        hasUpper |= std::isupper(c) != 0;
    }
    return hasLower && hasUpper ? name : upper(name);
}

// Builds the scope of one arm from the half-open range of positions in s. The result is not null:
// text that does not start with SELECT gives a scope without sources or items. With items false
// the select list is skipped, which suffices for looking up columns.
std::unique_ptr<Scope> buildScope(const Nodes &v, const std::vector<std::size_t> &s,
                                  std::size_t from, std::size_t to, const Scope *outer,
                                  const Catalog &catalog, bool items)
{
    auto scope = std::make_unique<Scope>();
    scope->outer = outer;
    std::size_t k = from;
    // A parenthesised arm is unwrapped by building its contents and taking the first arm found
    // there, since set operators name their columns after the first arm.
    if (k < to && v[s[k]].isGroup() && isSelectGroup(v[s[k]])) {
        auto sub = buildShape(v[s[k]].kids, outer, catalog);
        if (sub && !sub->arms.empty())
            return std::move(sub->arms.front());
        return scope;
    }
    if (k >= to || !v[s[k]].isWord("select"))
        return scope;
    ++k;
    if (k < to && (v[s[k]].isWord("distinct") || v[s[k]].isWord("all") || v[s[k]].isWord("unique")))
        ++k;
    std::size_t fromAt = k;
    while (fromAt < to && !v[s[fromAt]].isWord("from") && !endsClause(v[s[fromAt]]))
        ++fromAt;
    if (fromAt < to && v[s[fromAt]].isWord("from")) {
        // The copied index list ends where the arm ends, because parseFrom reads to the end of the
        // list it is given.
        std::vector<std::size_t> sub(s.begin() + std::ptrdiff_t(fromAt) + 1,
                                     s.begin() + std::ptrdiff_t(to));
        parseFrom(v, sub, 0, *scope, catalog);
    }
    if (!items)
        return scope;
    std::vector<Nodes> list(1);
    // These bounds are positions in v, not in s. Without a FROM the list ends at the token that
    // stopped the search, such as WHERE or UNION, or at the end of the text.
    const std::size_t itemsTo = fromAt < s.size() ? s[fromAt] : v.size();
    for (std::size_t i = k < s.size() ? s[k] : v.size(); i < itemsTo; ++i) {
        if (v[i].isOp(","))
            list.emplace_back();
        else
            list.back().push_back(v[i]);
    }
    Builder b{catalog};
    for (Nodes &nodes : list) {
        const auto is = sigIndex(nodes);
        if (is.empty())
            continue;
        Item item;
        const Node &last = nodes[is.back()];
        if (last.isOp("*")) {
            item.star = true;
            // For e.* the token two before the star is the qualifier; a bare star leaves it empty
            // and takes in all sources.
            if (is.size() >= 3 && nodes[is[is.size() - 2]].isOp("."))
                item.starQual = unquoteIdent(nodes[is[is.size() - 3]].text);
            scope->items.push_back(std::move(item));
            continue;
        }
        std::size_t exprEnd = nodes.size();
        // A trailing name is an alias when it follows a complete value. In "sal * 12 yearly" it
        // follows a number and is one; in "a + b" it follows an operator, and in "e.name" a dot,
        // so it belongs to the expression.
        if (is.size() >= 2 && isNameNode(last) && !nodes[is[is.size() - 2]].isOp(".")) {
            const Node &before = nodes[is[is.size() - 2]];
            const bool afterValue = before.isGroup() || before.is(TokenKind::String) ||
                                    before.is(TokenKind::Number) || before.is(TokenKind::Param) ||
                                    before.is(TokenKind::QuotedIdent) || before.isWord("as") ||
                                    before.isWord("end") || before.isWord("null") ||
                                    (before.is(TokenKind::Ident) && !isKeyword(before.text));
            if (afterValue) {
                item.name =
                    last.is(TokenKind::QuotedIdent) ? unquoteIdent(last.text) : upper(last.text);
                // AS has to be cut off together with the alias, or it would end up in the
                // expression.
                exprEnd = before.isWord("as") ? is[is.size() - 2] : is.back();
            }
        }
        const Nodes exprNodes(nodes.begin(), nodes.begin() + std::ptrdiff_t(exprEnd));
        item.expr = std::make_shared<Expr>(b.expr(exprNodes, scope.get()));
        if (item.name.empty()) {
            const auto es = sigIndex(exprNodes);
            const Node &tail = exprNodes[es.back()];
            // Without an alias, ename and e.ename both report ENAME; a computed item is named
            // after its own text.
            const bool column = item.expr->op == Expr::Op::Column &&
                                (es.size() == 1 || (es.size() == 3 && exprNodes[es[1]].isOp(".")));
            if (column)
                item.name =
                    tail.is(TokenKind::QuotedIdent) ? unquoteIdent(tail.text) : upper(tail.text);
            else
                item.name = expressionName(exprNodes);
        }
        scope->items.push_back(std::move(item));
    }
    return scope;
}

bool numeric(ValueKind k)
{
    return k == ValueKind::Integer || k == ValueKind::Smallint || k == ValueKind::Largeint ||
           k == ValueKind::Float || k == ValueKind::Currency;
}

// Width of a value once written as text. Zero means unknown, and Concat relies on that to give up
// its total.
int textSize(const ColumnType &t)
{
    switch (t.kind) {
    case ValueKind::Text:
        return t.size;
    case ValueKind::DateTime:
        return 19;
    case ValueKind::Integer:
    case ValueKind::Smallint:
    case ValueKind::Largeint:
        return 20;
    case ValueKind::Float:
    case ValueKind::Currency:
        return 40;
    default:
        return 0;
    }
}

// Resolves Expr trees to types. Its cached subquery results depend on strict and are keyed by the
// address of the Shape, so strict must not change after the first use and the shapes must outlive
// the evaluator.
struct Evaluator {
    Catalog &catalog;
    // Strict: a type only when every operand that decides it is known (for date arithmetic,
    // where a guess would be a wrong result); otherwise the first known one (for column types).
    bool strict = false;

    std::vector<ResultColumn> sourceColumns(const Source &src)
    {
        if (src.sub)
            return shapeColumns(*src.sub);
        // This has to be a copy: the names are rewritten below, and the catalog's cache must keep
        // them as they were declared.
        std::vector<ResultColumn> cols = catalog.columns(src.table);
        for (ResultColumn &c : cols)
            c.name = upperIfPlain(c.name);
        return cols;
    }

    // Searches this scope's sources in FROM order and moves outward when none matches, so an inner
    // column hides an outer one of the same name. An empty optional means no such column, whereas
    // a column that was found may still have type Unknown.
    std::optional<ColumnType> findColumn(const Scope &scope, const std::string &qual,
                                         const std::string &name)
    {
        for (const Source &src : scope.sources) {
            if (!qual.empty() && !equalsNoCase(src.id(), qual))
                continue;
            for (const ResultColumn &c : sourceColumns(src))
                if (equalsNoCase(c.name, name))
                    return c.type;
        }
        if (scope.outer)
            return findColumn(*scope.outer, qual, name);
        return std::nullopt;
    }

    // A null scope is allowed and makes each column Unknown. Evaluation recurses through the
    // operands and, for subqueries, through shapeColumns.
    ColumnType eval(const Expr &e, const Scope *scope)
    {
        switch (e.op) {
        case Expr::Op::Known:
            return e.type;
        case Expr::Op::Column:
            return scope ? findColumn(*scope, e.qual, e.name).value_or(ColumnType{}) : ColumnType{};
        case Expr::Op::FirstOf: {
            ColumnType first;
            for (const Expr &a : e.args) {
                const ColumnType t = eval(a, scope);
                // Strict mode gives up on an unknown operand unless it is the literal NULL, which
                // fits any type: nvl(hired, null) is still a date if hired is one.
                if (t.kind == ValueKind::Unknown) {
                    if (strict && !(a.op == Expr::Op::Known && a.size == -1))
                        return {};
                    continue;
                }
                if (!strict)
                    return t;
                if (first.kind == ValueKind::Unknown)
                    first = t;
                else if ((first.kind == ValueKind::DateTime) != (t.kind == ValueKind::DateTime))
                    return {};
            }
            return first;
        }
        case Expr::Op::Trunc: {
            const ColumnType t = e.args.empty() ? ColumnType{} : eval(e.args[0], scope);
            // Text counts as a date here, as dates may be held in text columns.
            if (t.kind == ValueKind::DateTime || t.kind == ValueKind::Text)
                return {ValueKind::DateTime, 0};
            if (numeric(t.kind))
                return {ValueKind::Float, 0};
            return {};
        }
        case Expr::Op::Text: {
            if (e.size > 0)
                return {ValueKind::Text, e.size};
            const ColumnType t = e.args.empty() ? ColumnType{} : eval(e.args[0], scope);
            return {ValueKind::Text, textSize(t)};
        }
        case Expr::Op::Concat: {
            int total = 0;
            for (const Expr &a : e.args) {
                const int n = textSize(eval(a, scope));
                // One operand of unknown width makes the total unknown, as a partial sum would be
                // too narrow. With known widths 'ab' || 5 gives 2 + 20 = 22.
                if (n == 0)
                    return {ValueKind::Text, 0};
                total += n;
            }
            return {ValueKind::Text, total};
        }
        case Expr::Op::ToChar: {
            if (e.size > 0)
                return {ValueKind::Text, e.size};
            const ColumnType t = e.args.empty() ? ColumnType{} : eval(e.args[0], scope);
            return {ValueKind::Text, textSize(t)};
        }
        case Expr::Op::Scalar: {
            if (!e.sub)
                return {};
            const auto cols = shapeColumns(*e.sub);
            // A scalar subquery has the type of its first column.
            return cols.empty() ? ColumnType{} : cols.front().type;
        }
        case Expr::Op::Numeric: {
            const ColumnType t = e.args.empty() ? ColumnType{} : eval(e.args[0], scope);
            return numeric(t.kind) ? t : ColumnType{ValueKind::Float, 0};
        }
        case Expr::Op::Add:
        case Expr::Op::Sub: {
            const ColumnType a = eval(e.args[0], scope), b = eval(e.args[1], scope);
            const bool da = a.kind == ValueKind::DateTime, db = b.kind == ValueKind::DateTime;
            // Must come before the next test, which would call the difference of two dates a date.
            if (e.op == Expr::Op::Sub && da && db)
                return {ValueKind::Float, 0};
            if (da || (db && e.op == Expr::Op::Add))
                return {ValueKind::DateTime, 0};
            if (a.kind == ValueKind::Unknown || b.kind == ValueKind::Unknown)
                return {};
            return {ValueKind::Float, 0};
        }
        }
        return {};
    }

    // Expands stars in FROM order, so the columns line up with what the query returns. A qualified
    // star takes the sources whose id matches, and adds nothing if there are none.
    std::vector<ResultColumn> scopeColumns(const Scope &scope)
    {
        std::vector<ResultColumn> out;
        for (const Item &item : scope.items) {
            if (item.star) {
                for (const Source &src : scope.sources) {
                    if (!item.starQual.empty() && !equalsNoCase(src.id(), item.starQual))
                        continue;
                    const auto cols = sourceColumns(src);
                    out.insert(out.end(), cols.begin(), cols.end());
                }
                continue;
            }
            out.push_back({item.name, item.expr ? eval(*item.expr, &scope) : ColumnType{}});
        }
        return out;
    }

    // A compound takes its names from the first arm; a type unknown there comes from a later
    // arm, mixed numbers are floats and texts take the widest.
    // Each subquery's columns once: a column looked up through nested subqueries would type
    // every column of each of them again, and again for each level (exponential time).
    std::map<const Shape *, std::vector<ResultColumn>> typed;

    std::vector<ResultColumn> shapeColumns(const Shape &shape)
    {
        if (const auto it = typed.find(&shape); it != typed.end())
            return it->second;
        auto cols = typeShape(shape);
        typed.emplace(&shape, cols);
        return cols;
    }

    // Merges the arms position by position into the first one's columns. Texts of 10 and 30 give
    // 30, but a width of 0 in either makes the result 0. Integer with Float gives Float, and a
    // text beside a date keeps the earlier type.
    std::vector<ResultColumn> typeShape(const Shape &shape)
    {
        if (shape.arms.empty())
            return {};
        std::vector<ResultColumn> cols = scopeColumns(*shape.arms.front());
        for (std::size_t a = 1; a < shape.arms.size(); ++a) {
            const auto more = scopeColumns(*shape.arms[a]);
            // Columns are paired by position, so an arm with another count is left out; the loop
            // below would otherwise index past its end.
            if (more.size() != cols.size())
                continue;
            for (std::size_t i = 0; i < cols.size(); ++i) {
                ColumnType &t = cols[i].type;
                const ColumnType &u = more[i].type;
                if (t.kind == ValueKind::Unknown)
                    t = u;
                else if (t.kind == ValueKind::Text && u.kind == ValueKind::Text)
                    t.size = (t.size == 0 || u.size == 0) ? 0 : std::max(t.size, u.size);
                else if (numeric(t.kind) && numeric(u.kind) && t.kind != u.kind)
                    t = {ValueKind::Float, 0};
            }
        }
        return cols;
    }
};

}  // namespace

// Splits a query at its set operators and builds one scope for each arm; a semicolon ends the
// reading. A query that starts with WITH gives a shape without arms, which evaluates to no
// columns. Other input, even empty text, gives at least one arm.
std::shared_ptr<Shape> buildShape(const Nodes &v, const Scope *outer, const Catalog &catalog)
{
    const auto s = sigIndex(v);
    auto shape = std::make_shared<Shape>();
    std::size_t start = 0;
    if (!s.empty() && v[s[0]].isWord("with"))
        return shape;
    for (std::size_t k = 0; k <= s.size(); ++k) {
        const bool atEnd = k == s.size() || v[s[k]].isOp(";");
        if (atEnd || v[s[k]].isWord("union") || v[s[k]].isWord("intersect") ||
            v[s[k]].isWord("minus") || v[s[k]].isWord("except")) {
            shape->arms.push_back(buildScope(v, s, start, k, outer, catalog, true));
            if (atEnd)
                break;
            // ALL belongs to the operator. Left in place, it would be the first token of the next
            // arm, and buildScope would return an empty scope for lack of a SELECT.
            if (k + 1 < s.size() && v[s[k + 1]].isWord("all"))
                ++k;
            start = k + 1;
        }
    }
    return shape;
}

// Gives the sources visible in the block that starts at from, a position among the significant
// tokens and not in v. The block reaches to the next set operator at this level, and the select
// items are not built.
std::unique_ptr<Scope> blockScope(const Nodes &v, std::size_t from, const Scope *outer,
                                  const Catalog &catalog)
{
    const auto s = sigIndex(v);
    std::size_t to = from + 1;
    while (to < s.size() && !(v[s[to]].isWord("union") || v[s[to]].isWord("intersect") ||
                              v[s[to]].isWord("minus") || v[s[to]].isWord("except")))
        ++to;
    return buildScope(v, s, from, to, outer, catalog, false);
}

// Uses strict evaluation, so a caller can act on a date result without risking a guess from the
// first known operand; doubtful choices come back as Unknown.
ColumnType typeOf(const Nodes &expr, const Scope *scope, Catalog &catalog)
{
    Builder b{catalog};
    const Expr e = b.expr(expr, scope);
    return Evaluator{catalog, true, {}}.eval(e, scope);
}

// Empty when there is no scope or when no enclosing scope has the column. Evaluation is not
// strict, so a column computed in a subquery takes the first known type.
std::optional<ColumnType> columnType(const Scope *scope, const std::string &qual,
                                     const std::string &name, Catalog &catalog)
{
    if (!scope)
        return std::nullopt;
    return Evaluator{catalog, false, {}}.findColumn(*scope, qual, name);
}

std::vector<ResultColumn> shapeColumns(const Shape &shape, Catalog &catalog)
{
    // The evaluator lives for this call, so subquery results are reused within one shape but not
    // between calls.
    return Evaluator{catalog, false, {}}.shapeColumns(shape);
}

namespace {
// Rebuilds groups recursively, since a comment can sit at any depth inside parentheses.
Nodes withoutComments(const Nodes &v)
{
    Nodes out;
    for (const Node &n : v) {
        if (n.isGroup())
            out.push_back(Node::group(withoutComments(n.kids)));
        else if (n.significant())
            out.push_back(n);
    }
    return out;
}
}  // namespace

// Comments go first, at token level, so that their text does not end up in the name. For example,
// nvl( sal, 0 ) becomes NVL(SAL,0), and a quoted "My Col" keeps its quotes, blank and case.
std::string expressionName(const Nodes &item)
{
    std::string name;
    const std::string text = emitText(withoutComments(item));
    // Oracle's heading: the text upper case without blanks; quoted names keep their case.
    bool quoted = false;
    for (char c : text) {
        if (c == '"')
            quoted = !quoted;
        if (!quoted && std::isspace(static_cast<unsigned char>(c)))
            continue;
        name += quoted ? c : char(std::toupper(static_cast<unsigned char>(c)));
    }
    return name;
}

}  // namespace engine::sql
