/*
 * Turns a token list into a tree of parenthesised groups, turns trees back into text, and holds
 * the small tests and text helpers for working on nodes. buildTree checks balance and nesting
 * depth while it reads and throws Refusal at the first violation, before a tree is returned. emit
 * walks the tree with an Emitter that remembers the last token written and adds a blank where two
 * neighbours would fuse. Both directions use explicit stacks, so the depth of the input does not
 * become call depth there.
 */
#include "tree.h"

#include <cctype>

namespace engine::sql {

void refuse(std::string message, std::size_t pos) { throw Refusal{std::move(message), pos}; }

void unsupported(std::string_view construct, std::size_t pos)
{
    refuse("ORA-03001: unimplemented feature: " + std::string(construct), pos);
}

namespace {

// Whether a sign here is unary: nothing before it, or nothing that ends a value.
bool startsOperand(const Token *prev)
{
    if (!prev)
        return true;
    if (prev->kind == TokenKind::Operator)
        return prev->text != ")";
    // END closes a CASE value, so the sign in END - 1 is binary; after the other keywords, as in
    // THEN - 1, a sign is unary.
    if (prev->kind == TokenKind::Ident)
        return isKeyword(prev->text) && !equalsNoCase(prev->text, "end");
    return false;
}

}  // namespace

Nodes buildTree(const std::vector<Token> &toks, std::string_view text)
{
    // Iterative: the depth of the input must not become the depth of our stack.
    std::vector<Nodes> open(1);
    std::vector<int> cases(1, 0);  // CASEs still open at each level
    // cases runs parallel to open, which starts with the top level; openedAt and signedBy have an
    // entry per open parenthesis, one fewer.
    std::vector<std::uint32_t> openedAt;
    // Unary signs nest as parentheses do (- - - 1 is -(-(-1))): a run of them counts while it
    // lasts, and for as long as the group it stands before stays open.
    std::vector<int> signedBy;
    int signs = 0;
    const Token *prev = nullptr;  // the last token that is neither a blank nor a comment
    int depth = 0;
    for (const Token &t : toks) {
        // Tokens must be views into text itself, since the offset comes from pointer subtraction.
        const auto pos = std::uint32_t(t.text.data() - text.data());
        if (t.kind != TokenKind::Space && t.kind != TokenKind::Comment) {
            const bool sign = t.kind == TokenKind::Operator && (t.text == "+" || t.text == "-");
            if (sign && startsOperand(prev)) {
                // For - - - 1 signs reaches 3 and is tested on top of depth, though depth itself
                // stays unchanged until a parenthesis follows.
                if (depth + ++signs > kMaxNesting)
                    refuse("ORA-00900: invalid SQL statement: nested deeper than " +
                               std::to_string(kMaxNesting) + " levels",
                           pos);
            } else if (!(t.kind == TokenKind::Operator && t.text == "(")) {
                signs = 0;
            }
            prev = &t;
        }
        if (t.kind == TokenKind::Operator && t.text == "(") {
            // The pending signs enclose the group: -( raises depth by two, one for the sign and
            // one for the parenthesis. signedBy remembers the signs' share for the matching close.
            depth += signs;
            signedBy.push_back(signs);
            signs = 0;
            if (++depth > kMaxNesting)
                refuse("ORA-00900: invalid SQL statement: nested deeper than " +
                           std::to_string(kMaxNesting) + " levels",
                       pos);
            open.emplace_back();
            cases.push_back(0);
            openedAt.push_back(pos);
        } else if (t.kind == TokenKind::Operator && t.text == ")") {
            if (open.size() == 1)
                refuse("ORA-00933: SQL command not properly ended", pos);
            Node g = Node::group(std::move(open.back()), openedAt.back());
            open.pop_back();
            // Gives back everything the group added: its parenthesis, the signs before it and each
            // CASE left without an END inside it.
            depth -= 1 + cases.back() + signedBy.back();
            signedBy.pop_back();
            cases.pop_back();
            openedAt.pop_back();
            open.back().push_back(std::move(g));
        } else if (t.kind == TokenKind::String && !open.back().empty() &&
                   open.back().back().isWord("x") && open.back().back().pos + 1 == pos) {
            // X'0102': one blob literal, never a name and a text
            Node &x = open.back().back();
            // As a Number it no longer answers isWord("x") or isNameNode, and pos still marks the
            // x.
            x.tok = TokenKind::Number;
            x.text += t.text;
        } else {
            if (t.kind == TokenKind::Ident && equalsNoCase(t.text, "case")) {
                if (++depth > kMaxNesting)
                    refuse("ORA-00900: invalid SQL statement: nested deeper than " +
                               std::to_string(kMaxNesting) + " levels",
                           pos);
                // Counted per level so that an END closes only a CASE of its own parenthesis
                // level; any other END is kept as a plain word.
                ++cases.back();
            } else if (t.kind == TokenKind::Ident && equalsNoCase(t.text, "end") &&
                       cases.back() > 0) {
                --cases.back();
                --depth;
            }
            open.back().push_back(Node::token(t.kind, std::string(t.text), pos));
        }
    }
    if (open.size() > 1)
        refuse("ORA-00907: missing right parenthesis", text.size());
    return std::move(open.front());
}

namespace {

// Kinds that would merge when written side by side, such as a number and the word after it, or two
// strings whose quotes would read as one doubled quote.
bool wordLike(TokenKind k)
{
    return k == TokenKind::Ident || k == TokenKind::Number || k == TokenKind::String ||
           k == TokenKind::QuotedIdent || k == TokenKind::Param || k == TokenKind::Keyword;
}

bool separator(std::string_view op)
{
    return op == "(" || op == ")" || op == "," || op == ";" || op == ".";
}

struct Emitter {
    std::string &out;
    TokenKind last = TokenKind::Space;
    // A view into the node written last, so the nodes must stay unchanged while text is written.
    std::string_view lastText;

    void put(TokenKind k, std::string_view text)
    {
        // Two minus operators in a row would otherwise start a comment; a parenthesis, comma,
        // semicolon or point needs no blank.
        const bool glue = (wordLike(last) && wordLike(k)) ||
                          (last == TokenKind::Operator && k == TokenKind::Operator &&
                           !separator(lastText) && !separator(text));
        if (glue)
            out += ' ';
        out += text;
        last = k;
        lastText = text;
    }

    void token(const Node &n)
    {
        if (n.tok == TokenKind::Space) {
            out += n.text;
            last = TokenKind::Space;
            return;
        }
        if (n.tok == TokenKind::Comment) {
            out += n.text;
            if (n.text.rfind("--", 0) == 0)
                out += '\n';  // a line comment ends its line even where the text ended first
            else if (n.text.size() < 4 || n.text.compare(n.text.size() - 2, 2, "*/") != 0)
                out += "*/";  // an unterminated comment must not swallow what follows
            last = TokenKind::Space;
            return;
        }
        put(n.tok, n.text);
    }

    void nodes(const Nodes &v)
    {
        // Explicit stack: groups are bounded by kMaxNesting, but passes build nodes too.
        struct Frame {
            const Nodes *v;
            std::size_t i;
            bool bare;
        };
        // The outer list counts as bare, so it gets no parentheses of its own.
        std::vector<Frame> stack{{&v, 0, true}};
        while (!stack.empty()) {
            Frame &f = stack.back();
            if (f.i == f.v->size()) {
                const bool bare = f.bare;
                stack.pop_back();
                if (!bare)
                    put(TokenKind::Operator, ")");
                continue;
            }
            // i moves on before a child frame is pushed, because push_back may move the frames and
            // leave f dangling; n refers to the tree, not the stack.
            const Node &n = (*f.v)[f.i++];
            if (n.isGroup()) {
                if (!n.bare)
                    put(TokenKind::Operator, "(");
                stack.push_back({&n.kids, 0, n.bare});
            } else {
                token(n);
            }
        }
    }
};

}  // namespace

void emit(const Nodes &nodes, std::string &out)
{
    // Starting from Space means the first token gets no blank before it, whatever out already ends
    // with.
    Emitter e{out, TokenKind::Space, {}};
    e.nodes(nodes);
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

// Filters this level only; groups are copied whole with the blanks and comments inside them.
Nodes significantOnly(const Nodes &v)
{
    Nodes out;
    for (const Node &n : v)
        if (n.significant())
            out.push_back(n);
    return out;
}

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

std::string unquoteIdent(std::string_view s)
{
    if (s.size() >= 2 && s.front() == '"') {
        std::string out;
        // Stops before the closing quote and folds each doubled one: "a""b" becomes a"b.
        for (std::size_t i = 1; i + 1 < s.size(); ++i) {
            out += s[i];
            if (s[i] == '"' && s[i + 1] == '"')
                ++i;
        }
        return out;
    }
    return std::string(s);
}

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

int utf8Length(std::string_view s)
{
    int n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a two-byte letter counts
    // once.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

bool isKeyword(std::string_view w)
{
    static const char *const words[] = {
        "select",    "from",   "where",   "and",    "or",      "not",       "as",     "on",
        "join",      "is",     "in",      "like",   "between", "when",      "then",   "else",
        "end",       "case",   "by",      "order",  "group",   "having",    "union",  "all",
        "distinct",  "unique", "set",     "values", "into",    "escape",    "exists", "asc",
        "desc",      "inner",  "left",    "right",  "outer",   "cross",     "full",   "natural",
        "intersect", "minus",  "except",  "update", "delete",  "insert",    "with",   "prior",
        "connect",   "start",  "using",   "limit",  "offset",  "returning", "for",    "any",
        "some",      "begin",  "declare",
    };
    // Nine is the length of the longest entries, intersect and returning; a longer addition to the
    // list needs a higher limit.
    if (w.size() > 9)
        return false;
    for (const char *k : words)
        if (equalsNoCase(w, k))
            return true;
    return false;
}

bool isNameNode(const Node &n)
{
    return !n.isGroup() &&
           ((n.tok == TokenKind::Ident && !isKeyword(n.text)) || n.tok == TokenKind::QuotedIdent);
}

bool isSelectGroup(const Node &n)
{
    // Follows the first significant child inward, so ((select 1)) qualifies while (1, (select 2))
    // stops at the 1.
    const Node *g = &n;
    while (g->isGroup()) {
        const Node *first = nullptr;
        for (const Node &k : g->kids)
            if (k.significant()) {
                first = &k;
                break;
            }
        if (!first)
            return false;
        if (first->isWord("select") || first->isWord("with"))
            return true;
        g = first;
    }
    return false;
}

bool isOuterMark(const Node &n)
{
    if (!n.isGroup())
        return false;
    int plus = 0;
    for (const Node &k : n.kids) {
        if (!k.significant())
            continue;
        if (!k.isOp("+"))
            return false;
        ++plus;
    }
    return plus == 1;
}

}  // namespace engine::sql
