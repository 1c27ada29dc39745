#pragma once
// Tokens of Oracle-dialect SQL. Strings, quoted identifiers and comments are single tokens
// so that nothing rewrites inside them.

#include <string>
#include <string_view>
#include <vector>

namespace engine::sql {

enum class TokenKind {
    Space,        // blanks and line breaks
    Comment,      // -- to end of line, or /* ... */
    String,       // '...' with '' inside
    QuotedIdent,  // "..." with "" inside
    Ident,        // letters, digits, _, $, #; starting with a letter or _
    Number,       // 12, 1.5, .5, 1e3
    Param,        // :name or :1 (text holds the colon)
    Operator,     // || <= >= <> != := :: and single characters
    Keyword,      // a word of SQLite's the adapter wrote, never a name (LIMIT)
};

struct Token {
    TokenKind kind;
    std::string_view text;
};

// Never fails: an unterminated string or comment runs to the end of the text.
std::vector<Token> tokenize(std::string_view sql);

// Parameter names in order of first appearance, each once (compared without regard to case).
std::vector<std::string> parameterNames(std::string_view sql);

// ASCII comparison without regard to case, as SQL names compare.
bool equalsNoCase(std::string_view a, std::string_view b);

// True when the text holds nothing but blanks and comments.
bool isBlank(std::string_view sql);

}  // namespace engine::sql
