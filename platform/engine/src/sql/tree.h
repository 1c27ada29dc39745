#pragma once
// The token tree the adapter's passes work on: parenthesised groups hold their contents, blanks
// and comments stay as leaves so that the output keeps the text's shape.

#include "sqltokens.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine::sql {

// The adapter will not hand the text to SQLite: an Oracle error, and where it stopped.
struct Refusal {
    std::string message;
    std::size_t pos = std::string_view::npos;
};
[[noreturn]] void refuse(std::string message, std::size_t pos = std::string_view::npos);
// ORA-03001 naming what is not supported.
[[noreturn]] void unsupported(std::string_view construct, std::size_t pos);

// Deeper nesting of parentheses and CASE than this is refused before anything recurses on it;
// SQLite's own parser gives up not far above it.
inline constexpr int kMaxNesting = 50;
inline constexpr std::size_t kMaxStatementBytes = 1u << 20;

struct Node {
    enum class Kind : std::uint8_t { Tok, Group };
    Kind kind = Kind::Tok;
    TokenKind tok = TokenKind::Space;
    bool bare = false;      // a group written without parentheses: CASE ... END
    std::uint32_t pos = 0;  // byte offset in the Oracle text; 0 for nodes a pass made
    std::string text;
    std::vector<Node> kids;

    static Node token(TokenKind k, std::string t, std::uint32_t pos = 0)
    {
        Node n;
        n.tok = k;
        n.text = std::move(t);
        n.pos = pos;
        return n;
    }
    static Node group(std::vector<Node> kids = {}, std::uint32_t pos = 0)
    {
        Node n;
        n.kind = Kind::Group;
        n.kids = std::move(kids);
        n.pos = pos;
        return n;
    }
    static Node word(std::string t) { return token(TokenKind::Ident, std::move(t)); }
    static Node op(std::string t) { return token(TokenKind::Operator, std::move(t)); }
    static Node space() { return token(TokenKind::Space, " "); }

    bool isGroup() const { return kind == Kind::Group; }
    bool significant() const
    {
        return isGroup() || (tok != TokenKind::Space && tok != TokenKind::Comment);
    }
    bool isWord(std::string_view w) const
    {
        return !isGroup() && tok == TokenKind::Ident && equalsNoCase(text, w);
    }
    bool isOp(std::string_view o) const
    {
        return !isGroup() && tok == TokenKind::Operator && text == o;
    }
    bool isIdent() const { return !isGroup() && tok == TokenKind::Ident; }
    bool is(TokenKind k) const { return !isGroup() && tok == k; }
};

using Nodes = std::vector<Node>;

// Throws Refusal on an unbalanced parenthesis or nesting past kMaxNesting.
Nodes buildTree(const std::vector<Token> &toks, std::string_view text);

// The text of the nodes, with a blank wherever SQLite would read two neighbours as one token.
std::string emitText(const Nodes &nodes);
void emit(const Nodes &nodes, std::string &out);

// Positions of the nodes that are neither blanks nor comments.
std::vector<std::size_t> sigIndex(const Nodes &v);
// Significant nodes only, in order.
Nodes significantOnly(const Nodes &v);

std::string lower(std::string_view s);
std::string upper(std::string_view s);
std::string unquoteIdent(std::string_view s);
std::string stringBody(std::string_view s);
std::string sqlString(std::string_view s);
int utf8Length(std::string_view s);

// Words that end or join expressions, never a value of their own.
bool isKeyword(std::string_view w);
bool isNameNode(const Node &n);
// A group holding a query: (SELECT ...), (WITH ...), ((SELECT ...)).
bool isSelectGroup(const Node &n);
// The (+) of an old-style outer join.
bool isOuterMark(const Node &n);

}  // namespace engine::sql
