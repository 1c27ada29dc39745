#include "oracle_sqlite.h"

#include "sqltokens.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>

namespace engine::sql {

namespace {

// ---------------------------------------------------------------------------------------------
// Text helpers

std::string lower(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string upper(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool iequals(std::string_view a, std::string_view b) { return equalsNoCase(a, b); }

std::string unquoteIdent(std::string_view s)
{
    if (s.size() >= 2 && s.front() == '"') {
        std::string out;
        for (std::size_t i = 1; i + 1 < s.size(); ++i) {
            out += s[i];
            if (s[i] == '"' && s[i + 1] == '"')
                ++i;
        }
        return out;
    }
    return std::string(s);
}

// The text of a string literal token (which may lack its closing quote).
std::string stringBody(std::string_view s)
{
    std::size_t end = s.size();
    if (end >= 2 && s.back() == '\'')
        --end;
    std::string out;
    for (std::size_t i = 1; i < end; ++i) {
        out += s[i];
        if (s[i] == '\'' && i + 1 < end && s[i + 1] == '\'')
            ++i;
    }
    return out;
}

int utf8Length(std::string_view s)
{
    int n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

std::string sqlString(std::string_view s)
{
    std::string out = "'";
    for (char c : s) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    out += '\'';
    return out;
}

// ---------------------------------------------------------------------------------------------
// A token tree: parenthesised groups hold their contents; spaces and comments stay as leaves so
// the output keeps the text's shape.

struct Node {
    enum class Kind : std::uint8_t { Tok, Group };
    Kind kind = Kind::Tok;
    TokenKind tok = TokenKind::Space;
    bool closed = true;
    std::string text;
    std::vector<Node> kids;

    static Node token(TokenKind k, std::string t)
    {
        Node n;
        n.tok = k;
        n.text = std::move(t);
        return n;
    }
    static Node group(std::vector<Node> kids = {})
    {
        Node n;
        n.kind = Kind::Group;
        n.kids = std::move(kids);
        return n;
    }
    bool isGroup() const { return kind == Kind::Group; }
    bool significant() const { return isGroup() || (tok != TokenKind::Space && tok != TokenKind::Comment); }
    bool isWord(std::string_view w) const { return !isGroup() && tok == TokenKind::Ident && iequals(text, w); }
    bool isOp(std::string_view op) const { return !isGroup() && tok == TokenKind::Operator && text == op; }
    bool isIdent() const { return !isGroup() && tok == TokenKind::Ident; }
};

using Nodes = std::vector<Node>;

Nodes buildTree(const std::vector<Token> &toks, std::size_t &i, bool inGroup, bool &closed)
{
    Nodes out;
    while (i < toks.size()) {
        const Token &t = toks[i++];
        if (t.kind == TokenKind::Operator && t.text == "(") {
            Node g = Node::group();
            g.kids = buildTree(toks, i, true, g.closed);
            out.push_back(std::move(g));
        } else if (t.kind == TokenKind::Operator && t.text == ")" && inGroup) {
            closed = true;
            return out;
        } else {
            out.push_back(Node::token(t.kind, std::string(t.text)));
        }
    }
    closed = !inGroup;
    return out;
}

void emit(const Nodes &nodes, std::string &out)
{
    for (const Node &n : nodes) {
        if (n.isGroup()) {
            out += '(';
            emit(n.kids, out);
            if (n.closed)
                out += ')';
        } else {
            out += n.text;
        }
    }
}

std::string emitText(const Nodes &nodes)
{
    std::string s;
    emit(nodes, s);
    return s;
}

std::vector<std::size_t> sigIndex(const Nodes &v)
{
    std::vector<std::size_t> s;
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v[i].significant())
            s.push_back(i);
    return s;
}

// Words that end or join expressions, never a value of their own.
bool isKeyword(std::string_view w)
{
    static const char *const words[] = {
        "select", "from",   "where",  "and",      "or",     "not",    "as",      "on",     "join",
        "is",     "in",     "like",   "between",  "when",   "then",   "else",    "end",    "case",
        "by",     "order",  "group",  "having",   "union",  "all",    "distinct", "unique", "set",
        "values", "into",   "escape", "exists",   "asc",    "desc",   "inner",   "left",   "right",
        "outer",  "cross",  "full",   "natural",  "intersect", "minus", "except", "update", "delete",
        "insert", "with",   "prior",  "connect",  "start",  "using",  "limit",   "offset", "returning",
        "for",    "any",    "some",   "begin",    "declare",
    };
    const std::string l = lower(w);
    for (const char *k : words)
        if (l == k)
            return true;
    return false;
}

bool isNameNode(const Node &n)
{
    return !n.isGroup() && ((n.tok == TokenKind::Ident && !isKeyword(n.text)) || n.tok == TokenKind::QuotedIdent);
}

const char *const kSchemas[] = {"vexal", "vexal_pec", "vexal_fin", "vexal_fis"};

}  // namespace

bool isMappedSchema(std::string_view word)
{
    for (const char *s : kSchemas)
        if (iequals(word, s))
            return true;
    return false;
}

std::string mappedName(std::string_view schema, std::string_view name)
{
    return lower(schema) + "__" + lower(name);
}

namespace {

// ---------------------------------------------------------------------------------------------
// Rewrites on one level of the tree

// VEXAL_PEC.ACERTO -> vexal_pec__acerto; VEXAL.PKG.FN -> vexal__pkg__fn().
void mapNames(Nodes &v)
{
    for (;;) {
        const auto s = sigIndex(v);
        bool changed = false;
        for (std::size_t k = 0; k + 2 < s.size() && !changed; ++k) {
            const Node &first = v[s[k]];
            if (!first.isIdent() || !isMappedSchema(first.text))
                continue;
            if (k > 0 && v[s[k - 1]].isOp("."))
                continue;
            if (!v[s[k + 1]].isOp(".") || !v[s[k + 2]].isIdent())
                continue;
            std::string name = lower(first.text) + "__" + lower(v[s[k + 2]].text);
            std::size_t last = k + 2;
            bool threePart = false;
            if (k + 4 < s.size() && v[s[k + 3]].isOp(".") && v[s[k + 4]].isIdent()) {
                name += "__" + lower(v[s[k + 4]].text);
                last = k + 4;
                threePart = true;
            }
            const bool called = last + 1 < s.size() && v[s[last + 1]].isGroup();
            Nodes repl;
            repl.push_back(Node::token(TokenKind::Ident, name));
            if (threePart && !called)
                repl.push_back(Node::group());
            v.erase(v.begin() + std::ptrdiff_t(s[k]), v.begin() + std::ptrdiff_t(s[last]) + 1);
            v.insert(v.begin() + std::ptrdiff_t(s[k]), repl.begin(), repl.end());
            changed = true;
        }
        if (!changed)
            return;
    }
}

void mapSysdate(Nodes &v)
{
    const auto s = sigIndex(v);
    std::vector<std::size_t> at;
    for (std::size_t k = 0; k < s.size(); ++k) {
        const Node &n = v[s[k]];
        if (!n.isWord("sysdate"))
            continue;
        if (k > 0 && v[s[k - 1]].isOp("."))
            continue;
        if (k + 1 < s.size() && (v[s[k + 1]].isOp(".") || v[s[k + 1]].isGroup()))
            continue;
        at.push_back(s[k]);
    }
    for (auto it = at.rbegin(); it != at.rend(); ++it) {
        v[*it].text = "sysdate";
        v.insert(v.begin() + std::ptrdiff_t(*it) + 1, Node::group());
    }
}

// Concatenation operands, found on the significant nodes `s` of a level.
struct ChainScanner {
    const Nodes &v;
    const std::vector<std::size_t> &s;
    const Node &at(std::ptrdiff_t k) const { return v[s[std::size_t(k)]]; }
    std::ptrdiff_t size() const { return std::ptrdiff_t(s.size()); }

    bool endsValue(std::ptrdiff_t k) const
    {
        if (k < 0)
            return false;
        const Node &n = at(k);
        if (n.isGroup())
            return true;
        switch (n.tok) {
        case TokenKind::String:
        case TokenKind::Number:
        case TokenKind::Param:
        case TokenKind::QuotedIdent:
            return true;
        case TokenKind::Ident:
            return !isKeyword(n.text) || iequals(n.text, "end");
        default:
            return false;
        }
    }

    // Start of the primary that ends at k, or -1.
    std::ptrdiff_t primaryBack(std::ptrdiff_t k) const
    {
        if (k < 0)
            return -1;
        const Node &n = at(k);
        if (n.isGroup()) {
            if (k > 0 && isNameNode(at(k - 1)))
                return nameBack(k - 1);
            return k;
        }
        if (n.isWord("end")) {
            int depth = 0;
            for (std::ptrdiff_t j = k; j >= 0; --j) {
                if (at(j).isWord("end"))
                    ++depth;
                else if (at(j).isWord("case") && --depth == 0)
                    return j;
            }
            return -1;
        }
        if (isNameNode(n))
            return nameBack(k);
        if (!n.isGroup() && (n.tok == TokenKind::String || n.tok == TokenKind::Number || n.tok == TokenKind::Param))
            return k;
        if (n.isWord("null"))
            return k;
        return -1;
    }
    std::ptrdiff_t nameBack(std::ptrdiff_t k) const
    {
        while (k >= 2 && at(k - 1).isOp(".") && isNameNode(at(k - 2)))
            k -= 2;
        return k;
    }

    // End of the primary that starts at k, or -1.
    std::ptrdiff_t primaryFwd(std::ptrdiff_t k) const
    {
        if (k >= size())
            return -1;
        const Node &n = at(k);
        if (n.isGroup())
            return k;
        if (n.isWord("case")) {
            int depth = 0;
            for (std::ptrdiff_t j = k; j < size(); ++j) {
                if (at(j).isWord("case"))
                    ++depth;
                else if (at(j).isWord("end") && --depth == 0)
                    return j;
            }
            return -1;
        }
        if (n.isWord("null"))
            return k;
        if (isNameNode(n)) {
            while (k + 2 < size() && at(k + 1).isOp(".") && isNameNode(at(k + 2)))
                k += 2;
            if (k + 1 < size() && at(k + 1).isGroup())
                ++k;
            return k;
        }
        if (n.tok == TokenKind::String || n.tok == TokenKind::Number || n.tok == TokenKind::Param)
            return k;
        return -1;
    }

    bool isSign(std::ptrdiff_t k) const { return k >= 0 && k < size() && (at(k).isOp("-") || at(k).isOp("+")); }

    // Oracle gives || the precedence of + and -, left to right: the left operand is the whole
    // additive run before it.
    std::ptrdiff_t leftOperand(std::ptrdiff_t k) const
    {
        std::ptrdiff_t start = primaryBack(k);
        if (start < 0)
            return -1;
        for (;;) {
            std::ptrdiff_t q = start - 1;
            while (isSign(q) && !endsValue(q - 1)) {
                start = q;
                --q;
            }
            if (q >= 0 && (at(q).isOp("*") || at(q).isOp("/") || at(q).isOp("+") || at(q).isOp("-"))) {
                const std::ptrdiff_t r = primaryBack(q - 1);
                if (r < 0)
                    return start;
                start = r;
                continue;
            }
            return start;
        }
    }

    // The multiplicative term after ||.
    std::ptrdiff_t rightOperand(std::ptrdiff_t k) const
    {
        for (;;) {
            while (isSign(k))
                ++k;
            const std::ptrdiff_t end = primaryFwd(k);
            if (end < 0)
                return -1;
            if (end + 1 < size() && (at(end + 1).isOp("*") || at(end + 1).isOp("/"))) {
                k = end + 2;
                continue;
            }
            return end;
        }
    }
};

// a || b || c -> vx_concat(a, b, c): a NULL or empty operand keeps the others, as in Oracle.
void rewriteConcat(Nodes &v)
{
    std::size_t skipBefore = 0;  // chains the scanner could not parse stay as written
    for (;;) {
        const auto s = sigIndex(v);
        ChainScanner sc{v, s};
        std::ptrdiff_t op = -1;
        for (std::ptrdiff_t k = 0; k < sc.size(); ++k)
            if (s[std::size_t(k)] >= skipBefore && sc.at(k).isOp("||")) {
                op = k;
                break;
            }
        if (op < 0)
            return;
        const std::ptrdiff_t start = sc.leftOperand(op - 1);
        std::vector<std::pair<std::ptrdiff_t, std::ptrdiff_t>> operands;
        bool ok = start >= 0;
        if (ok)
            operands.push_back({start, op - 1});
        std::ptrdiff_t k = op;
        while (ok && k < sc.size() && sc.at(k).isOp("||")) {
            const std::ptrdiff_t end = sc.rightOperand(k + 1);
            if (end < 0) {
                ok = false;
                break;
            }
            operands.push_back({k + 1, end});
            k = end + 1;
        }
        if (!ok) {
            skipBefore = s[std::size_t(op)] + 1;
            continue;
        }
        Node call = Node::group();
        for (std::size_t i = 0; i < operands.size(); ++i) {
            if (i)
                call.kids.push_back(Node::token(TokenKind::Operator, ","));
            const std::size_t from = s[std::size_t(operands[i].first)];
            const std::size_t to = s[std::size_t(operands[i].second)];
            for (std::size_t j = from; j <= to; ++j)
                call.kids.push_back(v[j]);
        }
        const std::size_t from = s[std::size_t(operands.front().first)];
        const std::size_t to = s[std::size_t(operands.back().second)];
        v.erase(v.begin() + std::ptrdiff_t(from), v.begin() + std::ptrdiff_t(to) + 1);
        Nodes repl;
        repl.push_back(Node::token(TokenKind::Ident, "vx_concat"));
        repl.push_back(std::move(call));
        v.insert(v.begin() + std::ptrdiff_t(from), repl.begin(), repl.end());
    }
}

void passNames(Nodes &v)
{
    for (Node &n : v)
        if (n.isGroup())
            passNames(n.kids);
    mapNames(v);
    mapSysdate(v);
    rewriteConcat(v);
}

struct ParamTable {
    std::vector<std::string> names;
    int indexOf(std::string_view name)
    {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (iequals(names[i], name))
                return int(i) + 1;
        names.emplace_back(name);
        return int(names.size());
    }
};

void passOperators(Nodes &v, ParamTable &params)
{
    for (Node &n : v) {
        if (n.isGroup()) {
            passOperators(n.kids, params);
        } else if (n.tok == TokenKind::Param) {
            n.text = "?" + std::to_string(params.indexOf(std::string_view(n.text).substr(1)));
        } else if (n.isOp("/")) {
            // Oracle numbers are decimal: 5/2 is 2.5, never SQLite's integer division.
            n.text = "* 1.0 /";
        } else if (n.isWord("minus")) {
            n.text = "EXCEPT";
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Column typing from the select list

struct Scope;

struct Expr {
    enum class Op : std::uint8_t { Known, Column, FirstOf, Trunc, Text, Concat, ToChar, Scalar, Numeric };
    Op op = Op::Known;
    ColumnType type;
    std::string qual, name;
    std::vector<Expr> args;
    int size = 0;               // Text: a literal length; ToChar: the format's length
    bool numberMask = false;    // ToChar
    std::shared_ptr<struct Shape> sub;  // Scalar

    static Expr known(ValueKind k, int size = 0)
    {
        Expr e;
        e.type = {k, size};
        return e;
    }
};

struct Item {
    std::string name;
    bool star = false;
    std::string starQual;
    Expr expr;
};

struct Source {
    std::string alias;
    std::string table;
    std::shared_ptr<struct Shape> sub;
};

struct Scope {
    std::vector<Item> items;
    std::vector<Source> sources;
    const Scope *outer = nullptr;
};

struct Shape {
    std::vector<std::unique_ptr<Scope>> arms;
};

std::optional<long> literalInt(const Nodes &v)
{
    const auto s = sigIndex(v);
    if (s.size() != 1 || v[s[0]].isGroup() || v[s[0]].tok != TokenKind::Number)
        return std::nullopt;
    const std::string &t = v[s[0]].text;
    if (t.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stol(t);
}

std::optional<std::string> literalString(const Nodes &v)
{
    const auto s = sigIndex(v);
    if (s.size() != 1 || v[s[0]].isGroup() || v[s[0]].tok != TokenKind::String)
        return std::nullopt;
    return stringBody(v[s[0]].text);
}

std::vector<Nodes> splitCommas(const Nodes &v)
{
    std::vector<Nodes> out(1);
    for (const Node &n : v) {
        if (n.isOp(","))
            out.emplace_back();
        else
            out.back().push_back(n);
    }
    return out;
}

bool isSelectGroup(const Node &n)
{
    if (!n.isGroup())
        return false;
    const auto s = sigIndex(n.kids);
    return !s.empty() && (n.kids[s[0]].isWord("select") || n.kids[s[0]].isWord("with")
                          || isSelectGroup(n.kids[s[0]]));
}

std::shared_ptr<Shape> buildShape(const Nodes &v, const Scope *outer);
Expr buildExpr(const Nodes &v, const Scope *scope);

Expr buildCall(const std::string &fn, const Nodes &argNodes, const Scope *scope)
{
    std::vector<Nodes> rawArgs;
    if (!sigIndex(argNodes).empty())
        rawArgs = splitCommas(argNodes);
    auto arg = [&](std::size_t i) { return i < rawArgs.size() ? buildExpr(rawArgs[i], scope) : Expr{}; };
    Expr e;
    if (fn == "nvl" || fn == "coalesce" || fn == "greatest" || fn == "least" || fn == "min" || fn == "max"
        || fn == "ifnull" || fn == "nullif") {
        e.op = Expr::Op::FirstOf;
        for (std::size_t i = 0; i < rawArgs.size(); ++i)
            e.args.push_back(arg(i));
    } else if (fn == "nvl2") {
        e.op = Expr::Op::FirstOf;
        e.args = {arg(1), arg(2)};
    } else if (fn == "decode") {
        e.op = Expr::Op::FirstOf;
        for (std::size_t i = 2; i < rawArgs.size(); i += 2)
            e.args.push_back(arg(i));
        if (rawArgs.size() >= 4 && rawArgs.size() % 2 == 0)
            e.args.push_back(arg(rawArgs.size() - 1));
    } else if (fn == "sum" || fn == "avg" || fn == "round" || fn == "mod" || fn == "abs" || fn == "ceil"
               || fn == "floor" || fn == "power" || fn == "sqrt" || fn == "to_number" || fn == "sign"
               || fn == "months_between" || fn == "stddev" || fn == "variance" || fn == "exp" || fn == "ln") {
        e = Expr::known(ValueKind::Float);
    } else if (fn == "count" || fn == "length" || fn == "instr") {
        e = Expr::known(ValueKind::Integer);
    } else if (fn == "sysdate" || fn == "to_date" || fn == "last_day" || fn == "add_months" || fn == "next_day") {
        e = Expr::known(ValueKind::DateTime);
    } else if (fn == "trunc") {
        if (rawArgs.size() >= 2 && literalString(rawArgs[1])) {
            e = Expr::known(ValueKind::DateTime);
        } else {
            e.op = Expr::Op::Trunc;
            e.args = {arg(0)};
        }
    } else if (fn == "rpad" || fn == "lpad" || fn == "substr") {
        e.op = Expr::Op::Text;
        e.args = {arg(0)};
        const std::size_t lenArg = fn == "substr" ? 2 : 1;
        if (rawArgs.size() > lenArg)
            if (auto n = literalInt(rawArgs[lenArg]))
                e.size = int(*n);
    } else if (fn == "upper" || fn == "lower" || fn == "trim" || fn == "ltrim" || fn == "rtrim"
               || fn == "initcap" || fn == "replace" || fn == "translate") {
        e.op = Expr::Op::Text;
        e.args = {arg(0)};
    } else if (fn == "chr") {
        e = Expr::known(ValueKind::Text, 1);
    } else if (fn == "vx_concat") {
        e.op = Expr::Op::Concat;
        for (std::size_t i = 0; i < rawArgs.size(); ++i)
            e.args.push_back(arg(i));
    } else if (fn == "to_char") {
        e.op = Expr::Op::ToChar;
        e.args = {arg(0)};
        if (rawArgs.size() >= 2) {
            if (auto f = literalString(rawArgs[1])) {
                std::string fmt = upper(*f);
                const bool fm = fmt.rfind("FM", 0) == 0;
                if (fm)
                    fmt.erase(0, 2);
                e.numberMask = !fmt.empty() && fmt.find_first_not_of("09.,DGSMI$ ") == std::string::npos;
                e.size = int(fmt.size()) + (e.numberMask && fmt.find('S') == std::string::npos ? 1 : 0);
            }
        }
    } else {
        e = Expr::known(ValueKind::Unknown);
    }
    return e;
}

Expr buildExpr(const Nodes &v, const Scope *scope)
{
    const auto s = sigIndex(v);
    if (s.empty())
        return {};
    const Node &first = v[s[0]];
    if (s.size() == 1) {
        if (first.isGroup()) {
            if (isSelectGroup(first)) {
                Expr e;
                e.op = Expr::Op::Scalar;
                e.sub = buildShape(first.kids, scope);
                return e;
            }
            return buildExpr(first.kids, scope);
        }
        switch (first.tok) {
        case TokenKind::String:
            return Expr::known(ValueKind::Text, std::max(1, utf8Length(stringBody(first.text))));
        case TokenKind::Number:
            return Expr::known(first.text.find_first_not_of("0123456789") == std::string::npos ? ValueKind::Integer
                                                                                               : ValueKind::Float);
        case TokenKind::QuotedIdent: {
            Expr e;
            e.op = Expr::Op::Column;
            e.name = unquoteIdent(first.text);
            return e;
        }
        case TokenKind::Ident:
            if (isKeyword(first.text) || first.isWord("null"))
                return {};
            {
                Expr e;
                e.op = Expr::Op::Column;
                e.name = first.text;
                return e;
            }
        default:
            return {};
        }
    }
    // qualified column: a.b
    if (s.size() == 3 && isNameNode(first) && v[s[1]].isOp(".") && isNameNode(v[s[2]])) {
        Expr e;
        e.op = Expr::Op::Column;
        e.qual = unquoteIdent(first.text);
        e.name = unquoteIdent(v[s[2]].text);
        return e;
    }
    // function call
    if (s.size() == 2 && first.isIdent() && v[s[1]].isGroup())
        return buildCall(lower(first.text), v[s[1]].kids, scope);
    // CASE ... THEN r ... ELSE r END
    if (first.isWord("case")) {
        Expr e;
        e.op = Expr::Op::FirstOf;
        int depth = 0;
        Nodes cur;
        bool collecting = false;
        for (std::size_t k = 1; k < s.size(); ++k) {
            const Node &n = v[s[k]];
            if (n.isWord("case"))
                ++depth;
            if (depth == 0 && (n.isWord("then") || n.isWord("else"))) {
                if (collecting)
                    e.args.push_back(buildExpr(cur, scope));
                cur.clear();
                collecting = true;
                continue;
            }
            if (depth == 0 && (n.isWord("when") || n.isWord("end"))) {
                if (collecting)
                    e.args.push_back(buildExpr(cur, scope));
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
    // unary sign
    if (first.isOp("-") || first.isOp("+")) {
        Expr e;
        e.op = Expr::Op::Numeric;
        e.args = {buildExpr(Nodes(v.begin() + std::ptrdiff_t(s[1]), v.end()), scope)};
        return e;
    }
    for (std::size_t k = 1; k < s.size(); ++k) {
        const Node &n = v[s[k]];
        if (n.isOp("+") || n.isOp("-") || n.isOp("*") || n.isOp("/"))
            return Expr::known(ValueKind::Float);
        if (n.isOp("=") || n.isOp("<") || n.isOp(">") || n.isOp("<=") || n.isOp(">=") || n.isOp("<>")
            || n.isOp("!="))
            return Expr::known(ValueKind::Integer);
    }
    return {};
}

bool endsClause(const Node &n)
{
    static const char *const words[] = {"where", "group", "order", "having", "union", "intersect", "minus",
                                        "except", "connect", "start", "limit", "for"};
    for (const char *w : words)
        if (n.isWord(w))
            return true;
    return n.isOp(";");
}

bool isJoinWord(const Node &n)
{
    static const char *const words[] = {"join", "left", "right", "inner", "outer", "cross", "full", "natural"};
    for (const char *w : words)
        if (n.isWord(w))
            return true;
    return false;
}

void parseSource(const Nodes &v, const std::vector<std::size_t> &s, std::size_t from, std::size_t to,
                 const Scope *scope, std::vector<Source> &out)
{
    if (from >= to)
        return;
    Source src;
    const Node &first = v[s[from]];
    std::size_t k = from + 1;
    if (isSelectGroup(first)) {
        src.sub = buildShape(first.kids, scope->outer);
    } else if (isNameNode(first)) {
        src.table = unquoteIdent(first.text);
        while (k + 1 < to && v[s[k]].isOp(".") && isNameNode(v[s[k + 1]])) {
            src.table += "." + unquoteIdent(v[s[k + 1]].text);
            k += 2;
        }
    } else {
        return;
    }
    if (k < to && v[s[k]].isWord("as"))
        ++k;
    if (k < to && isNameNode(v[s[k]]))
        src.alias = unquoteIdent(v[s[k]].text);
    out.push_back(std::move(src));
}

void parseFrom(const Nodes &v, const std::vector<std::size_t> &s, std::size_t k, Scope &scope)
{
    std::size_t start = k;
    bool inCondition = false;
    for (; k <= s.size(); ++k) {
        const bool atEnd = k == s.size() || endsClause(v[s[k]]);
        const Node *n = atEnd ? nullptr : &v[s[k]];
        if (atEnd || n->isOp(",") || isJoinWord(*n)) {
            if (!inCondition)
                parseSource(v, s, start, k, &scope, scope.sources);
            if (atEnd)
                return;
            if (n->isOp(","))
                ++k;
            while (k < s.size() && isJoinWord(v[s[k]]))
                ++k;
            start = k;
            --k;
            inCondition = false;
            continue;
        }
        if (n->isWord("on") || n->isWord("using")) {
            parseSource(v, s, start, k, &scope, scope.sources);
            inCondition = true;
        }
    }
}

// One SELECT (no compound): its items and sources.
std::unique_ptr<Scope> buildScope(const Nodes &v, const std::vector<std::size_t> &s, std::size_t from,
                                  std::size_t to, const Scope *outer)
{
    auto scope = std::make_unique<Scope>();
    scope->outer = outer;
    std::size_t k = from;
    if (k < to && v[s[k]].isGroup() && isSelectGroup(v[s[k]])) {
        // a parenthesised arm
        const Nodes &inner = v[s[k]].kids;
        auto sub = buildShape(inner, outer);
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
        std::vector<std::size_t> sub(s.begin() + std::ptrdiff_t(fromAt) + 1, s.begin() + std::ptrdiff_t(to));
        parseFrom(v, sub, 0, *scope);
    }
    // select items: split the nodes between k and fromAt on commas
    std::vector<Nodes> items(1);
    const std::size_t itemsTo = fromAt < s.size() ? s[fromAt] : v.size();
    for (std::size_t i = k < s.size() ? s[k] : v.size(); i < itemsTo; ++i) {
        if (v[i].isOp(","))
            items.emplace_back();
        else
            items.back().push_back(v[i]);
    }
    for (Nodes &nodes : items) {
        const auto is = sigIndex(nodes);
        if (is.empty())
            continue;
        Item item;
        const Node &last = nodes[is.back()];
        if (last.isOp("*")) {
            item.star = true;
            if (is.size() >= 3 && nodes[is[is.size() - 2]].isOp("."))
                item.starQual = unquoteIdent(nodes[is[is.size() - 3]].text);
            scope->items.push_back(std::move(item));
            continue;
        }
        std::size_t exprEnd = nodes.size();
        if (is.size() >= 2 && isNameNode(last) && !nodes[is[is.size() - 2]].isOp(".")) {
            const Node &before = nodes[is[is.size() - 2]];
            const bool afterValue = before.isGroup() || before.tok == TokenKind::String
                                    || before.tok == TokenKind::Number || before.tok == TokenKind::Param
                                    || before.tok == TokenKind::QuotedIdent || before.isWord("as")
                                    || before.isWord("end") || before.isWord("null")
                                    || (before.tok == TokenKind::Ident && !isKeyword(before.text));
            if (afterValue) {
                item.name = unquoteIdent(last.text);
                exprEnd = before.isWord("as") ? is[is.size() - 2] : is.back();
            }
        }
        Nodes exprNodes(nodes.begin(), nodes.begin() + std::ptrdiff_t(exprEnd));
        item.expr = buildExpr(exprNodes, scope.get());
        if (item.name.empty() && item.expr.op == Expr::Op::Column)
            item.name = item.expr.name;
        scope->items.push_back(std::move(item));
    }
    return scope;
}

std::shared_ptr<Shape> buildShape(const Nodes &v, const Scope *outer)
{
    const auto s = sigIndex(v);
    auto shape = std::make_shared<Shape>();
    std::size_t start = 0;
    if (!s.empty() && v[s[0]].isWord("with"))
        return shape;
    for (std::size_t k = 0; k <= s.size(); ++k) {
        const bool atEnd = k == s.size() || v[s[k]].isOp(";");
        if (atEnd || v[s[k]].isWord("union") || v[s[k]].isWord("intersect") || v[s[k]].isWord("minus")
            || v[s[k]].isWord("except")) {
            shape->arms.push_back(buildScope(v, s, start, k, outer));
            if (atEnd)
                break;
            if (k + 1 < s.size() && v[s[k + 1]].isWord("all"))
                ++k;
            start = k + 1;
        }
    }
    return shape;
}

// ---------------------------------------------------------------------------------------------
// Evaluation against the database's tables

struct Evaluator {
    const TableColumns &tables;
    std::map<std::string, std::vector<ResultColumn>> cache;

    const std::vector<ResultColumn> &tableColumns(const std::string &table)
    {
        const std::string key = lower(table);
        auto it = cache.find(key);
        if (it != cache.end())
            return it->second;
        std::vector<ResultColumn> cols;
        if (tables)
            for (const TableColumn &c : tables(table))
                cols.push_back({c.name, columnTypeFromDecl(c.declType)});
        return cache.emplace(key, std::move(cols)).first->second;
    }

    std::vector<ResultColumn> sourceColumns(const Source &src)
    {
        if (src.sub)
            return shapeColumns(*src.sub);
        return tableColumns(src.table);
    }

    std::optional<ColumnType> findColumn(const Scope &scope, const std::string &qual, const std::string &name)
    {
        for (const Source &src : scope.sources) {
            if (!qual.empty()) {
                const std::string &id = src.alias.empty() ? src.table : src.alias;
                if (!iequals(id, qual))
                    continue;
            }
            for (const ResultColumn &c : sourceColumns(src))
                if (iequals(c.name, name))
                    return c.type;
        }
        if (scope.outer)
            return findColumn(*scope.outer, qual, name);
        return std::nullopt;
    }

    static int textSize(const ColumnType &t)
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

    static bool numeric(ValueKind k)
    {
        return k == ValueKind::Integer || k == ValueKind::Smallint || k == ValueKind::Largeint
               || k == ValueKind::Float || k == ValueKind::Currency;
    }

    ColumnType eval(const Expr &e, const Scope &scope)
    {
        switch (e.op) {
        case Expr::Op::Known:
            return e.type;
        case Expr::Op::Column:
            return findColumn(scope, e.qual, e.name).value_or(ColumnType{});
        case Expr::Op::FirstOf:
            for (const Expr &a : e.args) {
                const ColumnType t = eval(a, scope);
                if (t.kind != ValueKind::Unknown)
                    return t;
            }
            return {};
        case Expr::Op::Trunc: {
            const ColumnType t = e.args.empty() ? ColumnType{} : eval(e.args[0], scope);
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
            return cols.empty() ? ColumnType{} : cols.front().type;
        }
        case Expr::Op::Numeric: {
            const ColumnType t = e.args.empty() ? ColumnType{} : eval(e.args[0], scope);
            return numeric(t.kind) ? t : ColumnType{ValueKind::Float, 0};
        }
        }
        return {};
    }

    std::vector<ResultColumn> scopeColumns(const Scope &scope)
    {
        std::vector<ResultColumn> out;
        for (const Item &item : scope.items) {
            if (item.star) {
                for (const Source &src : scope.sources) {
                    if (!item.starQual.empty()) {
                        const std::string &id = src.alias.empty() ? src.table : src.alias;
                        if (!iequals(id, item.starQual))
                            continue;
                    }
                    const auto cols = sourceColumns(src);
                    out.insert(out.end(), cols.begin(), cols.end());
                }
                continue;
            }
            out.push_back({item.name, eval(item.expr, scope)});
        }
        return out;
    }

    // A compound takes its names from the first arm; a type unknown there comes from a later
    // arm, mixed numbers are floats and texts take the widest.
    std::vector<ResultColumn> shapeColumns(const Shape &shape)
    {
        if (shape.arms.empty())
            return {};
        std::vector<ResultColumn> cols = scopeColumns(*shape.arms.front());
        for (std::size_t a = 1; a < shape.arms.size(); ++a) {
            const auto more = scopeColumns(*shape.arms[a]);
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

// ---------------------------------------------------------------------------------------------
// Statements

std::vector<Nodes> splitStatements(const Nodes &v)
{
    std::vector<Nodes> out(1);
    for (const Node &n : v) {
        if (n.isOp(";"))
            out.emplace_back();
        else
            out.back().push_back(n);
    }
    return out;
}

bool isCallStatement(const Nodes &v)
{
    const auto s = sigIndex(v);
    if (s.empty() || !v[s[0]].isIdent())
        return false;
    static const char *const sqlWords[] = {"select", "insert", "update", "delete", "merge", "with", "values",
                                           "commit", "rollback", "savepoint", "create", "drop", "alter",
                                           "pragma", "replace", "null", "set", "release", "begin", "end"};
    for (const char *w : sqlWords)
        if (v[s[0]].isWord(w))
            return false;
    return true;
}

}  // namespace

struct SelectShape {
    std::shared_ptr<Shape> shape;
};

ColumnType columnTypeFromDecl(std::string_view declType)
{
    std::string d = upper(declType);
    int size = 0;
    const auto paren = d.find('(');
    if (paren != std::string::npos) {
        size = std::atoi(d.c_str() + paren + 1);
        d.erase(paren);
    }
    while (!d.empty() && d.back() == ' ')
        d.pop_back();
    while (!d.empty() && d.front() == ' ')
        d.erase(0, 1);
    if (d.empty())
        return {};
    if (d == "SMALLINT" || d == "TINYINT" || d == "INT2")
        return {ValueKind::Smallint, 0};
    if (d == "BIGINT" || d == "INT8" || d == "UNSIGNED BIG INT")
        return {ValueKind::Largeint, 0};
    if (d == "BOOLEAN" || d == "BOOL")
        return {ValueKind::Boolean, 0};
    if (d == "MONEY" || d == "CURRENCY")
        return {ValueKind::Currency, 0};
    if (d == "DATE" || d == "DATETIME" || d == "TIMESTAMP")
        return {ValueKind::DateTime, 0};
    if (d == "CLOB" || d == "NCLOB" || d == "LONG" || d == "MEMO")
        return {ValueKind::Memo, 0};
    if (d == "BLOB" || d == "LONG RAW" || d == "RAW" || d == "BYTEA")
        return {ValueKind::Blob, 0};
    if (d == "TEXT")
        return {ValueKind::Text, 255};
    if (d.find("INT") != std::string::npos)
        return {ValueKind::Integer, 0};
    if (d.find("CHAR") != std::string::npos)
        return {ValueKind::Text, size > 0 ? size : 255};
    if (d.find("CLOB") != std::string::npos || d.find("TEXT") != std::string::npos)
        return {ValueKind::Memo, 0};
    if (d.find("BLOB") != std::string::npos)
        return {ValueKind::Blob, 0};
    return {ValueKind::Float, 0};  // NUMBER, NUMERIC, DECIMAL, REAL, FLOAT, DOUBLE
}

SqliteText adaptOracleToSqlite(std::string_view oracleSql)
{
    SqliteText out;
    const auto toks = tokenize(oracleSql);

    // Secrets: whatever follows IDENTIFIED BY up to the end of the statement.
    std::vector<std::size_t> sigTok;
    for (std::size_t i = 0; i < toks.size(); ++i)
        if (toks[i].kind != TokenKind::Space && toks[i].kind != TokenKind::Comment)
            sigTok.push_back(i);
    auto tokWord = [&](std::size_t k, std::string_view w) {
        return k < sigTok.size() && toks[sigTok[k]].kind == TokenKind::Ident && iequals(toks[sigTok[k]].text, w);
    };
    for (std::size_t k = 0; k + 2 < sigTok.size(); ++k) {
        if (!tokWord(k, "identified") || !tokWord(k + 1, "by"))
            continue;
        const std::size_t from = sigTok[k + 2];
        std::size_t to = from;
        while (to < toks.size() && !(toks[to].kind == TokenKind::Operator && toks[to].text == ";"))
            ++to;
        std::string secret;
        for (std::size_t i = from; i < to; ++i)
            secret += toks[i].text;
        while (!secret.empty() && std::isspace(static_cast<unsigned char>(secret.back())))
            secret.pop_back();
        if (!secret.empty())
            out.secrets.push_back(secret);
        const std::string unq = unquoteIdent(secret);
        if (unq != secret && !unq.empty())
            out.secrets.push_back(unq);
    }

    std::size_t i = 0;
    bool closed = true;
    Nodes tree = buildTree(toks, i, false, closed);

    // A PL/SQL block: BEGIN stmt; stmt; END;
    auto s = sigIndex(tree);
    if (!s.empty() && tree[s[0]].isWord("begin")
        && !(s.size() > 1 && (tree[s[1]].isWord("transaction") || tree[s[1]].isWord("deferred")
                              || tree[s[1]].isWord("immediate") || tree[s[1]].isWord("exclusive")))) {
        out.block = true;
        std::size_t endAt = s.size();
        for (std::size_t k = s.size(); k-- > 1;) {
            if (tree[s[k]].isWord("end")) {
                endAt = k;
                break;
            }
        }
        if (endAt == s.size()) {
            out.error = "PL/SQL block without END";
            return out;
        }
        const std::size_t to = s[endAt];
        tree = Nodes(tree.begin() + std::ptrdiff_t(s[0]) + 1, tree.begin() + std::ptrdiff_t(to));
    }

    ParamTable params;
    // Names in order of first appearance across the whole text, before any rewrite reorders.
    for (const Token &t : toks)
        if (t.kind == TokenKind::Param)
            params.indexOf(t.text.substr(1));

    std::vector<Nodes> stmts = splitStatements(tree);
    std::vector<Nodes> kept;
    for (Nodes &st : stmts) {
        const auto ss = sigIndex(st);
        if (ss.empty())
            continue;
        if (out.block && ss.size() == 1 && st[ss[0]].isWord("null"))
            continue;
        kept.push_back(std::move(st));
    }

    std::vector<std::size_t> hiddenAt;
    for (Nodes &st : kept) {
        auto ss = sigIndex(st);
        // SET ROLE r IDENTIFIED BY secret -> SELECT set_role('R', ?n), the secret bound apart.
        if (ss.size() >= 3 && st[ss[0]].isWord("set") && st[ss[1]].isWord("role")) {
            std::string role;
            std::size_t k = 2;
            if (st[ss[k]].tok == TokenKind::QuotedIdent)
                role = unquoteIdent(st[ss[k]].text);
            else
                role = upper(st[ss[k]].text);
            std::string secret;
            bool hasSecret = false;
            if (k + 2 < ss.size() && st[ss[k + 1]].isWord("identified") && st[ss[k + 2]].isWord("by")) {
                hasSecret = true;
                for (std::size_t j = ss[k + 2] + 1; j < st.size(); ++j)
                    secret += emitText(Nodes{st[j]});
                while (!secret.empty() && std::isspace(static_cast<unsigned char>(secret.front())))
                    secret.erase(0, 1);
                while (!secret.empty() && std::isspace(static_cast<unsigned char>(secret.back())))
                    secret.pop_back();
                secret = unquoteIdent(secret);
            }
            std::string text = "SELECT set_role(" + sqlString(role) + ", ";
            // IDENTIFIED BY :name: the password is that parameter's bound value.
            if (hasSecret && ss.size() == k + 4 && st[ss[k + 3]].tok == TokenKind::Param && !st[ss[k + 3]].isGroup()) {
                text += "?" + std::to_string(params.indexOf(std::string_view(st[ss[k + 3]].text).substr(1))) + ")";
                out.statements.push_back(std::move(text));
                continue;
            }
            if (hasSecret) {
                out.hiddenValues.push_back(secret);
                text += "?@" + std::to_string(out.hiddenValues.size() - 1) + "@";
            } else {
                text += "NULL";
            }
            text += ")";
            out.statements.push_back(std::move(text));
            continue;
        }
        // DELETE table WHERE ... -> DELETE FROM table WHERE ...
        if (ss.size() >= 2 && st[ss[0]].isWord("delete") && !st[ss[1]].isWord("from"))
            st.insert(st.begin() + std::ptrdiff_t(ss[0]) + 1, Node::token(TokenKind::Ident, " FROM"));

        passNames(st);
        ss = sigIndex(st);
        if (out.block && isCallStatement(st)) {
            // a procedure call: SELECT proc(args)
            if (!st[ss.back()].isGroup())
                st.push_back(Node::group());
            st.insert(st.begin() + std::ptrdiff_t(ss[0]), Node::token(TokenKind::Ident, "SELECT "));
        }
        if (!out.block && kept.size() == 1 && !ss.empty() && (st[ss[0]].isWord("select") || isSelectGroup(st[ss[0]])))
            out.shape = std::make_shared<const SelectShape>(SelectShape{buildShape(st, nullptr)});
        passOperators(st, params);
        out.statements.push_back(emitText(st));
    }
    out.params = params.names;
    // Hidden values come after the named parameters.
    for (std::string &text : out.statements) {
        for (std::size_t h = 0; h < out.hiddenValues.size(); ++h) {
            const std::string mark = "?@" + std::to_string(h) + "@";
            const auto at = text.find(mark);
            if (at != std::string::npos)
                text.replace(at, mark.size(), "?" + std::to_string(out.params.size() + 1 + h));
        }
    }
    for (const std::string &h : out.hiddenValues)
        if (!h.empty() && std::find(out.secrets.begin(), out.secrets.end(), h) == out.secrets.end())
            out.secrets.push_back(h);
    return out;
}

std::vector<ResultColumn> inferColumns(const SqliteText &text, const TableColumns &tables)
{
    if (!text.shape)
        return {};
    Evaluator ev{tables, {}};
    return ev.shapeColumns(*text.shape->shape);
}

}  // namespace engine::sql
