/*
 * Splits SQL text into tokens whose views lie end to end over the input, so joining them gives the
 * input back byte for byte. tokenize makes one pass and picks the token kind from the first
 * characters; parameterNames and isBlank run it and filter by kind. The views point into the
 * caller's buffer, which has to outlive the tokens. A character that fits no other kind still
 * comes out, as a one-character operator.
 */
#include "sqltokens.h"

#include <cctype>

namespace engine::sql {

namespace {
// Bytes from 0x80 up count as letters, which keeps a multi-byte UTF-8 name in one token.
bool identStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool identPart(unsigned char c)
{
    return std::isalnum(c) || c == '_' || c == '$' || c == '#' || c >= 0x80;
}

}  // namespace

std::vector<Token> tokenize(std::string_view s)
{
    std::vector<Token> out;
    std::size_t i = 0;
    const std::size_t n = s.size();
    // Called after i has moved past the token; the view covers start up to but not including i.
    auto push = [&](TokenKind k, std::size_t start) {
        out.push_back({k, s.substr(start, i - start)});
    };
    while (i < n) {
        const std::size_t start = i;
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (std::isspace(c)) {
            while (i < n && std::isspace(static_cast<unsigned char>(s[i])))
                ++i;
            push(TokenKind::Space, start);
        } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            // The line break stays outside the comment and becomes part of the next Space token.
            while (i < n && s[i] != '\n')
                ++i;
            push(TokenKind::Comment, start);
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            const std::size_t end = s.find("*/", i + 2);
            i = end == std::string_view::npos ? n : end + 2;
            push(TokenKind::Comment, start);
        } else if (c == '\'' || c == '"') {
            ++i;
            while (i < n) {
                if (s[i] == char(c)) {
                    // A doubled quote stands for one quote inside the text, so 'it''s' is a single
                    // token.
                    if (i + 1 < n && s[i + 1] == char(c)) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            push(c == '\'' ? TokenKind::String : TokenKind::QuotedIdent, start);
        } else if (identStart(c)) {
            while (i < n && identPart(static_cast<unsigned char>(s[i])))
                ++i;
            push(TokenKind::Ident, start);
        } else if (std::isdigit(c) ||
                   (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            while (i < n && std::isdigit(static_cast<unsigned char>(s[i])))
                ++i;
            // A point followed by another point is not taken into the number, so the 1 of 1..10
            // ends before both.
            if (i < n && s[i] == '.' && !(i + 1 < n && s[i + 1] == '.')) {
                ++i;
                while (i < n && std::isdigit(static_cast<unsigned char>(s[i])))
                    ++i;
            }
            if (i < n && (s[i] == 'e' || s[i] == 'E')) {
                // j looks ahead so that i moves only when a digit follows: 1e+5 is one number,
                // while 1em is 1 and then em.
                std::size_t j = i + 1;
                if (j < n && (s[j] == '+' || s[j] == '-'))
                    ++j;
                if (j < n && std::isdigit(static_cast<unsigned char>(s[j]))) {
                    i = j;
                    while (i < n && std::isdigit(static_cast<unsigned char>(s[i])))
                        ++i;
                }
            }
            push(TokenKind::Number, start);
        } else if (c == ':' && i + 1 < n && s[i + 1] != ':' && s[i + 1] != '=' &&
                   identPart(static_cast<unsigned char>(s[i + 1])) &&
                   !(start > 0 && s[start - 1] == ':')) {
            ++i;
            while (i < n && identPart(static_cast<unsigned char>(s[i])))
                ++i;
            push(TokenKind::Param, start);
        } else {
            static constexpr std::string_view two[] = {
                "||", "<=", ">=", "<>", "!=", "^=", ":=", "::", "=>"};
            bool matched = false;
            // At the last character substr yields one byte, which matches no pair.
            for (auto op : two)
                if (s.substr(i, 2) == op) {
                    i += 2;
                    matched = true;
                    break;
                }
            if (!matched)
                ++i;
            push(TokenKind::Operator, start);
        }
    }
    return out;
}

std::vector<std::string> parameterNames(std::string_view sql)
{
    std::vector<std::string> names;
    for (const Token &t : tokenize(sql)) {
        if (t.kind != TokenKind::Param)
            continue;
        // Drops the colon. The first spelling seen is kept, so :Id followed by :id yields only Id.
        const std::string_view name = t.text.substr(1);
        bool seen = false;
        for (const auto &existing : names)
            if (equalsNoCase(existing, name)) {
                seen = true;
                break;
            }
        if (!seen)
            names.emplace_back(name);
    }
    return names;
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool isBlank(std::string_view sql)
{
    for (const Token &t : tokenize(sql))
        if (t.kind != TokenKind::Space && t.kind != TokenKind::Comment)
            return false;
    return true;
}

}  // namespace engine::sql
