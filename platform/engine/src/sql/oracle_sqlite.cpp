/*
 * Translates one Oracle statement, or one BEGIN ... END block, into statements for SQLite or
 * PostgreSQL. The text is cut into tokens, validated and built into a node tree; the tree is split
 * at semicolons, and each statement goes through the rewriting passes before it is emitted as text
 * again. ALTER SESSION and SET ROLE leave that path early and become SELECTs of functions.
 * Anything the engine will not run is thrown as a Refusal, which the public entry point turns into
 * an error text with line and column. Alongside the statements, the result carries the parameter
 * names, hidden values, texts to mask and, for a lone query, the shape from which its column types
 * are inferred later.
 */
#include "oracle_sqlite.h"

#include "nls.h"
#include "passes.h"
#include "select_typing.h"
#include "sqltokens.h"
#include "tree.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace engine::sql {

// Keeps the shape of a query together with the schemas it was resolved with, so that inferColumns
// can build an equivalent catalog later, when the column types of the tables are at hand.
struct SelectShape {
    std::shared_ptr<Shape> shape;
    std::vector<std::string> schemas;
};

namespace {

// Expects t to begin with the opening quote. A doubled quote is an escaped one and is stepped
// over; the first single one must be the last character. In 'it''s' the pair at 3 and 4 is skipped
// and the quote at 6 closes the text of size 7. A lone quote gives false.
bool terminated(std::string_view t, char quote)
{
    std::size_t i = 1;
    while (i < t.size()) {
        if (t[i] == quote) {
            if (i + 1 < t.size() && t[i + 1] == quote) {
                i += 2;
                continue;
            }
            return i + 1 == t.size();
        }
        ++i;
    }
    return false;
}

// The quotes are part of t, so an even total size means an even number of hex digits, and the
// minimum of 4 demands at least one byte. '0102' has size 6 and passes; '' and '012' do not.
bool isHexBody(std::string_view t)
{
    if (t.size() < 4 || t.size() % 2 != 0)
        return false;
    for (std::size_t i = 1; i + 1 < t.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(t[i])))
            return false;
    return true;
}

// Where the text stops being UTF-8 (overlong forms and surrogates included), or npos.
std::size_t invalidUtf8At(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int n = 0;
        char32_t cp = 0, least = 0;
        // C0 and C1 are left out because they could only start overlong forms. A continuation byte
        // in lead position matches no range either and is reported as invalid.
        if (c >= 0xC2 && c <= 0xDF) {
            n = 1;
            cp = c & 0x1F;
            least = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            cp = c & 0x0F;
            least = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            cp = c & 0x07;
            least = 0x10000;
        } else {
            return i;
        }
        // The lead byte needs n more bytes after it. Without this test a sequence cut off at the
        // end of the text would be read past its end.
        if (s.size() - i <= std::size_t(n))
            return i;
        for (int k = 1; k <= n; ++k) {
            const auto b = static_cast<unsigned char>(s[i + std::size_t(k)]);
            if ((b & 0xC0) != 0x80)
                return i;
            cp = (cp << 6) | (b & 0x3F);
        }
        // Overlong forms have valid continuation bytes and show only in the decoded value: E0 80
        // AF decodes to 0x2F, which is below the 0x800 a three-byte form must reach.
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return i;
        i += std::size_t(n) + 1;
    }
    return std::string_view::npos;
}

// A whole number literal past Oracle's NUMBER (126 digits), or one past the doubles: Oracle's
// error, on both backends alike. A literal of more digits than a double holds is kept whole.
void checkNumber(std::string_view t, std::size_t pos, bool)
{
    const bool whole = std::all_of(
        t.begin(), t.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    if (whole) {
        // Leading zeros do not count towards the 126 digits. The size test keeps the last digit,
        // so 000 becomes 0 and not an empty text.
        while (t.size() > 1 && t.front() == '0')
            t.remove_prefix(1);
        if (t.size() > 126)
            refuse("ORA-01426: numeric overflow", pos);
        return;
    }
    // strtod needs a terminated string, which a view into the statement is not. 1e400 comes back
    // as infinity and is refused; a value too small for a double is finite and passes.
    const std::string text(t);
    if (!std::isfinite(std::strtod(text.c_str(), nullptr)))
        refuse("ORA-01426: numeric overflow", pos);
}

// What Oracle's tokenizer would refuse, and what SQLite would read differently.
void validate(const std::vector<Token> &toks, std::string_view text)
{
    static constexpr std::string_view allowed[] = {"(", ")",  ",",  ".",  "+",  "-",  "*",
                                                   "/", "||", "=",  "<>", "!=", "^=", "<",
                                                   ">", "<=", ">=", ";",  ":=", "=>"};
    // The NUL and UTF-8 checks cover the whole text, comments and literals included, and come
    // before the check of any single token.
    const auto nul = text.find('\0');
    if (nul != std::string_view::npos)
        refuse("ORA-00911: invalid character", nul);
    if (const auto bad = invalidUtf8At(text); bad != std::string_view::npos)
        refuse("ORA-29275: partial multibyte character (the statement is not valid UTF-8)", bad);
    for (std::size_t i = 0; i < toks.size(); ++i) {
        const Token &t = toks[i];
        // Token texts are views into the statement, so the pointer difference is the byte offset.
        // This holds only while toks was made from this very text.
        const std::size_t pos = std::size_t(t.text.data() - text.data());
        switch (t.kind) {
        case TokenKind::String:
            if (!terminated(t.text, '\''))
                refuse("ORA-01756: quoted string not properly terminated", pos);
            // A word ending exactly where the quote starts is a literal prefix, not a separate
            // name. Only x before a proper hex body is accepted; the others are refused here,
            // before SQLite or PostgreSQL could give them a meaning of their own.
            if (i > 0 && toks[i - 1].kind == TokenKind::Ident &&
                toks[i - 1].text.data() + toks[i - 1].text.size() == t.text.data()) {
                const std::string prefix = lower(toks[i - 1].text);
                if (prefix == "x" && isHexBody(t.text))
                    break;  // a blob literal: X'0102'
                // The position is moved back by the length of the prefix, so that the error points
                // at the N or Q and not at the quote.
                if (prefix == "n" || prefix == "q" || prefix == "nq")
                    unsupported("N'...' and Q'...' literals", pos - toks[i - 1].text.size());
                refuse("ORA-00933: SQL command not properly ended", pos);
            }
            break;
        case TokenKind::QuotedIdent:
            if (!terminated(t.text, '"'))
                refuse("ORA-01740: missing double quote in identifier", pos);
            if (t.text == "\"\"")
                refuse("ORA-01741: illegal zero-length identifier", pos);
            break;
        case TokenKind::Number:
            // Digits that directly follow an identifier token are not checked as a literal of
            // their own.
            if (!(i > 0 && toks[i - 1].kind == TokenKind::Ident &&
                  toks[i - 1].text.data() + toks[i - 1].text.size() == t.text.data())) {
                std::size_t p = i;
                while (p > 0 && (toks[p - 1].kind == TokenKind::Space ||
                                 toks[p - 1].kind == TokenKind::Comment))
                    --p;
                checkNumber(t.text, pos,
                            p > 0 && toks[p - 1].kind == TokenKind::Operator &&
                                toks[p - 1].text == "-");
            }
            break;
        case TokenKind::Operator:
            // The list is closed: an operator token spelled in any other way is refused, so the
            // later passes meet just these.
            if (std::find(std::begin(allowed), std::end(allowed), t.text) == std::end(allowed))
                refuse("ORA-00911: invalid character", pos);
            break;
        default:
            break;
        }
    }
}

// Turns the byte offset of a refusal into a line and column, both counted from 1. UTF-8
// continuation bytes do not advance the column, so after a two-byte é at the start of a line the
// next character is in column 2. An offset equal to the text size is valid and means the end; npos
// or anything beyond leaves the message without a place.
std::string located(const Refusal &r, std::string_view text)
{
    if (r.pos == std::string_view::npos || r.pos > text.size())
        return r.message;
    int line = 1, column = 1;
    for (std::size_t i = 0; i < r.pos; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++column;
        }
    }
    return r.message + " (line " + std::to_string(line) + ", column " + std::to_string(column) +
           ")";
}

// Tells BEGIN TRANSACTION and its SQLite variants from a PL/SQL block. A BEGIN with none of these
// words after it counts as a block and therefore needs an END.
bool isBeginTransaction(const Nodes &v, const std::vector<std::size_t> &s)
{
    return s.size() > 1 && (v[s[1]].isWord("transaction") || v[s[1]].isWord("deferred") ||
                            v[s[1]].isWord("immediate") || v[s[1]].isWord("exclusive"));
}

// Splits at the semicolons of the top level and moves the nodes out, so v must not be used
// afterwards. A trailing semicolon leaves an empty last statement, which the caller has to skip.
std::vector<Nodes> splitStatements(Nodes &v)
{
    std::vector<Nodes> out(1);
    for (Node &n : v) {
        if (n.isOp(";"))
            out.emplace_back();
        else
            out.back().push_back(std::move(n));
    }
    return out;
}

// The first word of a statement decides whether SQLite may see it at all.
void checkStatementWord(const Nodes &st, const std::vector<std::size_t> &ss, bool inBlock)
{
    // ss must not be empty; adapt drops empty statements before it calls this.
    const Node &first = st[ss[0]];
    if (first.isGroup())
        return;  // (SELECT ...)
    static const char *const sql[] = {"select", "with",   "insert", "update",
                                      "delete", "create", "drop",   "alter"};
    for (const char *w : sql)
        if (first.isWord(w)) {
            if (first.isWord("insert") && ss.size() > 1 &&
                (st[ss[1]].isWord("all") || st[ss[1]].isWord("first")))
                unsupported("INSERT ALL", first.pos);
            return;
        }
    if (first.isWord("merge"))
        unsupported("MERGE", first.pos);
    if (first.isWord("declare"))
        unsupported("PL/SQL DECLARE blocks", first.pos);
    if (first.isWord("truncate") || first.isWord("lock") || first.isWord("grant") ||
        first.isWord("revoke") || first.isWord("explain") || first.isWord("call"))
        unsupported(upper(first.text), first.pos);
    // Inside a block, control flow and transaction words are refused by name. An identifier that
    // is not a keyword is taken as a procedure call, which adapt later turns into a SELECT.
    if (inBlock) {
        static const char *const plsql[] = {
            "if",     "loop",     "for",       "while", "exception", "raise",   "return",
            "goto",   "exit",     "open",      "fetch", "close",     "execute", "case",
            "commit", "rollback", "savepoint", "begin", "set"};
        for (const char *w : plsql)
            if (first.isWord(w))
                unsupported("PL/SQL " + upper(first.text) + " in a block", first.pos);
        if (first.isIdent() && !isKeyword(first.text))
            return;  // a procedure call
        refuse("ORA-00900: invalid SQL statement", first.pos);
    }
    // These words are accepted only outside a block; the same ones are refused above when inBlock
    // is set.
    static const char *const session[] = {"commit", "rollback", "savepoint", "set", "begin"};
    for (const char *w : session)
        if (first.isWord(w))
            return;
    refuse("ORA-00900: invalid SQL statement", first.pos);
}

// SELECT ... FOR UPDATE [OF ...] [NOWAIT | WAIT n | SKIP LOCKED]: the clause comes off.
void takeForUpdate(Nodes &st, SqliteText &out, bool pg)
{
    const auto s = sigIndex(st);
    // Only the nodes of this level are searched, so a FOR UPDATE inside parentheses is not found
    // here.
    for (std::size_t k = 0; k + 1 < s.size(); ++k) {
        if (!st[s[k]].isWord("for") || !st[s[k + 1]].isWord("update"))
            continue;
        if (!(st[s[0]].isWord("select") || st[s[0]].isGroup() || st[s[0]].isWord("with")))
            refuse("ORA-00933: SQL command not properly ended", st[s[k]].pos);
        // NOWAIT is remembered and SKIP LOCKED refused. An OF list and WAIT n are read past and
        // vanish with the rest of the clause.
        for (std::size_t j = k + 2; j < s.size(); ++j) {
            const Node &n = st[s[j]];
            if (n.isWord("skip"))
                unsupported("SKIP LOCKED", n.pos);
            if (n.isWord("nowait"))
                out.noWait = true;
        }
        out.forUpdate = true;
        if (pg) {
            // PostgreSQL locks rows itself; OF names columns on Oracle and tables here
            Nodes tail{Node::space(), Node::word("FOR"), Node::space(), Node::word("UPDATE")};
            if (out.noWait)
                tail.insert(tail.end(), {Node::space(), Node::word("NOWAIT")});
            st.erase(st.begin() + std::ptrdiff_t(s[k]), st.end());
            st.insert(st.end(), tail.begin(), tail.end());
            return;
        }
        // SQLite has no such clause, so everything from FOR to the end of the statement goes and
        // only the flags in out tell that it was there.
        st.erase(st.begin() + std::ptrdiff_t(s[k]), st.end());
        return;
    }
}

// UPDATE t [a] SET ... and DELETE [FROM] t [a] WHERE ...: the target is the scope of the rest.
std::unique_ptr<Scope> targetScope(const Nodes &st, Catalog &catalog)
{
    // Returns null for any statement but UPDATE and DELETE, and when no table name follows; the
    // expression pass then runs without an outer scope.
    const auto s = sigIndex(st);
    if (s.empty() || !(st[s[0]].isWord("update") || st[s[0]].isWord("delete")))
        return nullptr;
    std::size_t k = 1;
    if (k < s.size() && st[s[k]].isWord("from"))
        ++k;
    if (k >= s.size() || !isNameNode(st[s[k]]))
        return nullptr;
    std::string table = unquoteIdent(st[s[k]].text);
    ++k;
    // Collects a qualified name part by part, so hr.emp is looked up in the catalog as one dotted
    // name.
    while (k + 1 < s.size() && st[s[k]].isOp(".") && isNameNode(st[s[k + 1]])) {
        table += "." + unquoteIdent(st[s[k + 1]].text);
        k += 2;
    }
    auto scope = std::make_unique<Scope>();
    Source src;
    src.table = catalog.sqliteTable(table);
    // A name after the table is its alias unless it is SET or WHERE, which already begin the next
    // clause.
    if (k < s.size() && isNameNode(st[s[k]]) && !st[s[k]].isWord("set") &&
        !st[s[k]].isWord("where"))
        src.alias = unquoteIdent(st[s[k]].text);
    scope->sources.push_back(std::move(src));
    return scope;
}

// Answers by exclusion: any leading identifier outside the list counts as a call. That is enough
// only because checkStatementWord has already refused the other statement words in a block.
bool isCallStatement(const Nodes &v)
{
    const auto s = sigIndex(v);
    if (s.empty() || !v[s[0]].isIdent())
        return false;
    static const char *const sqlWords[] = {"select", "insert", "update", "delete", "with",
                                           "create", "drop",   "alter",  "null"};
    for (const char *w : sqlWords)
        if (v[s[0]].isWord(w))
            return false;
    return true;
}

// Secrets: whatever follows IDENTIFIED BY up to the end of the statement.
void collectSecrets(const std::vector<Token> &toks, SqliteText &out)
{
    // Works on tokens, not on the tree, so it can also run for a statement that was refused before
    // a tree existed.
    std::vector<std::size_t> sigTok;
    for (std::size_t i = 0; i < toks.size(); ++i)
        if (toks[i].kind != TokenKind::Space && toks[i].kind != TokenKind::Comment)
            sigTok.push_back(i);
    auto tokWord = [&](std::size_t k, std::string_view w) {
        return k < sigTok.size() && toks[sigTok[k]].kind == TokenKind::Ident &&
               equalsNoCase(toks[sigTok[k]].text, w);
    };
    for (std::size_t k = 0; k + 2 < sigTok.size(); ++k) {
        if (!tokWord(k, "identified") || !tokWord(k + 1, "by"))
            continue;
        const std::size_t from = sigTok[k + 2];
        // Takes the raw text up to the next semicolon or the end, inner spaces and comments
        // included, because the masking has to match what was written.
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
        // If removing quotes changes the text, both forms are recorded, so that either spelling
        // can be masked in a report.
        const std::string unq = unquoteIdent(secret);
        if (unq != secret && !unq.empty())
            out.secrets.push_back(unq);
    }
}

// SET ROLE r IDENTIFIED BY secret -> SELECT set_role('R', ?n), the secret bound apart.
bool setRole(const Nodes &st, const ParamTable &params, SqliteText &out, bool pg)
{
    // Returns false with out untouched when the statement is not SET ROLE. Otherwise it adds one
    // statement and, on PostgreSQL, one entry to statementParams, since the two lists must stay
    // parallel.
    const auto ss = sigIndex(st);
    if (!(ss.size() >= 3 && st[ss[0]].isWord("set") && st[ss[1]].isWord("role")))
        return false;
    std::string role;
    const std::size_t k = 2;
    // A quoted role keeps its letter case; an unquoted one is raised to upper case, so admin is
    // passed as 'ADMIN'.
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
    const char *mark = pg ? "$" : "?";
    std::string text = "SELECT set_role(" + sqlString(role) + ", ";
    // IDENTIFIED BY :name: the password is that parameter's bound value and never text.
    if (hasSecret && ss.size() == k + 4 && st[ss[k + 3]].tok == TokenKind::Param &&
        !st[ss[k + 3]].isGroup()) {
        // The first character is the parameter mark and is not part of the name. SQLite refers to
        // the position in the whole table, counted from 1, while PostgreSQL numbers each statement
        // from $1 and keeps the index from 0 in statementParams.
        const std::string_view name = std::string_view(st[ss[k + 3]].text).substr(1);
        for (std::size_t i = 0; i < params.names.size(); ++i) {
            if (equalsNoCase(params.names[i], name)) {
                out.statements.push_back(text + mark + std::to_string(pg ? 1 : i + 1) + ")");
                if (pg)
                    out.statementParams.push_back({int(i)});
                return true;
            }
        }
    }
    if (hasSecret) {
        // The secret travels as a bound value, never in the statement text. With two named
        // parameters and one hidden value, global is 3: SQLite gets ?3, PostgreSQL gets $1 with
        // the index 2 in statementParams.
        out.hiddenValues.push_back(secret);
        // after every named parameter of the text, all of them known before any statement
        const std::size_t global = params.names.size() + out.hiddenValues.size();
        text += mark + std::to_string(pg ? 1 : global);
        if (pg)
            out.statementParams.push_back({int(global - 1)});
    } else if (pg) {
        text += "NULL";
        out.statementParams.emplace_back();
    } else {
        text += "NULL";
    }
    text += ")";
    out.statements.push_back(std::move(text));
    return true;
}

// ALTER SESSION SET NLS_x = 'value' ...: SQLite keeps the settings with its functions
// (vx_alter_session), PostgreSQL as the session's vx_nls.* settings the functions read.
bool alterSession(const Nodes &st, SqliteText &out, bool pg)
{
    const auto ss = sigIndex(st);
    if (ss.size() < 2 || !st[ss[0]].isWord("alter") || !st[ss[1]].isWord("session"))
        return false;
    if (ss.size() < 3 || !st[ss[2]].isWord("set"))
        unsupported("ALTER SESSION " + (ss.size() > 2 ? upper(st[ss[2]].text) : std::string()),
                    st[ss[0]].pos);
    std::vector<NlsSetting> settings;
    std::size_t k = 3;
    if (k >= ss.size())
        refuse("ORA-00922: missing or invalid option", st[ss.back()].pos);
    // Each round consumes three nodes, name, = and value, so several settings may follow one SET
    // without commas.
    while (k < ss.size()) {
        const Node &name = st[ss[k]];
        if (!name.isIdent())
            refuse("ORA-00922: missing or invalid option", name.pos);
        if (upper(name.text).rfind("NLS_", 0) != 0)
            unsupported("ALTER SESSION SET " + upper(name.text), name.pos);
        if (k + 2 >= ss.size() || !st[ss[k + 1]].isOp("="))
            refuse("ORA-00922: missing or invalid option", name.pos);
        const Node &value = st[ss[k + 2]];
        std::string text;
        if (value.is(TokenKind::String))
            text = stringBody(value.text);
        else if (value.isIdent())
            text = value.text;
        else
            refuse("ORA-00922: missing or invalid option", value.pos);
        try {
            for (NlsSetting &s : nlsSettings(name.text, text))
                settings.push_back(std::move(s));
        } catch (Refusal &r) {
            // nlsSettings does not know where the name stands in the statement. The refusal is
            // caught by reference, given the position of the name and rethrown as the same object.
            r.pos = name.pos;
            throw;
        }
        k += 3;
    }
    std::string text = "SELECT ";
    // Settings that change nothing still yield a statement, SELECT NULL, so the caller has
    // something to run.
    if (settings.empty())
        text += "NULL";
    for (std::size_t i = 0; i < settings.size(); ++i) {
        if (i)
            text += ", ";
        // NLS_DATE_FORMAT becomes vx_nls.date_format: the first four characters are dropped and
        // the rest is lowered. The false makes set_config last for the session instead of the
        // current transaction.
        if (pg)
            text += "set_config(" + sqlString("vx_nls." + lower(settings[i].name.substr(4))) +
                    ", " + sqlString(settings[i].value) + ", false)";
        else
            text += "vx_alter_session(" + sqlString(settings[i].name) + ", " +
                    sqlString(settings[i].value) + ")";
    }
    out.statements.push_back(std::move(text));
    if (pg)
        out.statementParams.emplace_back();
    return true;
}

// Does the whole translation and throws Refusal on the first problem. The order matters:
// validation comes before the tree, the parameter table before any statement, and the shape of a
// query before its rewrites.
SqliteText adapt(std::string_view oracleSql, const AdaptOptions &options)
{
    const bool pg = options.dialect == Dialect::Postgres;
    SqliteText out;
    if (oracleSql.size() > kMaxStatementBytes)
        refuse("ORA-00900: invalid SQL statement: longer than " +
               std::to_string(kMaxStatementBytes) + " bytes");
    const auto toks = tokenize(oracleSql);
    collectSecrets(toks, out);
    validate(toks, oracleSql);
    Nodes tree = buildTree(toks, oracleSql);

    // A PL/SQL block: BEGIN stmt; stmt; END;
    auto s = sigIndex(tree);
    if (!s.empty() && tree[s[0]].isWord("begin") && !isBeginTransaction(tree, s)) {
        out.block = true;
        std::size_t endAt = s.size();
        // The search runs backwards to the last END, so the END of a CASE expression inside the
        // block is not taken for the end of the block. Index 0, the BEGIN itself, is never tested.
        for (std::size_t k = s.size(); k-- > 1;)
            if (tree[s[k]].isWord("end")) {
                endAt = k;
                break;
            }
        if (endAt == s.size())
            refuse("ORA-06550: PL/SQL block without END", oracleSql.size());
        // After END only a label and one semicolon may follow, both optional. What lies between
        // BEGIN and END then replaces the tree.
        std::size_t k = endAt + 1;
        if (k < s.size() && tree[s[k]].isIdent() && !isKeyword(tree[s[k]].text))
            ++k;  // END label
        if (k < s.size() && tree[s[k]].isOp(";"))
            ++k;
        if (k < s.size())
            refuse("ORA-06550: PLS-00103: text after the END of the block", tree[s[k]].pos);
        tree =
            Nodes(tree.begin() + std::ptrdiff_t(s[0]) + 1, tree.begin() + std::ptrdiff_t(s[endAt]));
    }

    ParamTable params;
    // All named parameters are registered before any statement is translated, because setRole
    // numbers hidden values after the last of them. A parameter met later would shift those
    // numbers.
    for (const Token &t : toks)
        if (t.kind == TokenKind::Param)
            params.indexOf(t.text.substr(1));

    std::vector<Nodes> kept;
    for (Nodes &st : splitStatements(tree)) {
        const auto ss = sigIndex(st);
        if (ss.empty())
            continue;
        // NULL; is the empty statement of PL/SQL and needs no counterpart.
        if (out.block && ss.size() == 1 && st[ss[0]].isWord("null"))
            continue;
        // Outside a block one statement is the limit; a trailing semicolon does no harm, since
        // empty statements were skipped above.
        if (!out.block && !kept.empty())
            refuse("ORA-00933: SQL command not properly ended", st[ss[0]].pos);
        kept.push_back(std::move(st));
    }

    Catalog catalog(options.schemas, options.tables);
    PassContext ctx{catalog, options, params};
    for (Nodes &st : kept) {
        auto ss = sigIndex(st);
        // Comes before the word check and returns true once it has added its statement, so no
        // other pass sees ALTER SESSION.
        if (!out.block && alterSession(st, out, pg))
            continue;
        checkStatementWord(st, ss, out.block);
        if (setRole(st, params, out, pg))
            continue;
        refuseUnsupported(st);
        if (!out.block)
            takeForUpdate(st, out, pg);
        // DELETE table WHERE ... -> DELETE FROM table WHERE ...
        if (ss.size() >= 2 && st[ss[0]].isWord("delete") && !st[ss[1]].isWord("from"))
            st.insert(st.begin() + std::ptrdiff_t(ss[0]) + 1, {Node::space(), Node::word("FROM")});
        // The passes above may have removed or inserted nodes, which makes the earlier indexes
        // stale.
        ss = sigIndex(st);
        const bool query = !ss.empty() && (st[ss[0]].isWord("select") || isSelectGroup(st[ss[0]]));
        // The shape is taken before the rewrites below, while the query still has its Oracle form.
        // Blocks and statements that are not queries get none.
        if (!out.block && kept.size() == 1 && query)
            out.shape = std::make_shared<const SelectShape>(
                SelectShape{buildShape(st, nullptr, catalog), options.schemas});
        rewriteOuterJoins(st, ctx);
        rewriteRownum(st);
        const auto target = targetScope(st, catalog);
        // Decided before the expressions are rewritten, while the statement still starts with the
        // name as it was written.
        const bool call = out.block && isCallStatement(st);
        rewriteExpressions(st, target.get(), ctx);
        if (call) {
            // a procedure call: SELECT proc(args)
            ss = sigIndex(st);
            // A call without parentheses gets an empty argument group, so refresh becomes SELECT
            // refresh(). The group is added at the end, which keeps ss[0] valid for the insert
            // that follows.
            if (!st[ss.back()].isGroup())
                st.push_back(Node::group());
            st.insert(st.begin() + std::ptrdiff_t(ss[0]), {Node::word("SELECT"), Node::space()});
        }
        if (pg) {
            finishForPostgres(st);
            // Parameters are numbered anew in each PostgreSQL statement, and the returned list
            // says which ones it uses; it must be added together with the statement.
            out.statementParams.push_back(renumberParameters(st));
        } else {
            finishForSqlite(st);
            builtinNvl(st);
            decimalAggregates(st);
            decimalsLeaveAsNumbers(st);
        }
        out.statements.push_back(emitText(st));
    }
    out.params = params.names;
    // Hidden values must be masked as well. Empty ones are left out, and so are those
    // collectSecrets has already found.
    for (const std::string &h : out.hiddenValues)
        if (!h.empty() && std::find(out.secrets.begin(), out.secrets.end(), h) == out.secrets.end())
            out.secrets.push_back(h);
    return out;
}

}  // namespace

// Maps a declared column type to a value kind. Exact names are tested before fragments, and the
// order decides: BIGINT must be caught before the search for INT, or it would become a plain
// Integer.
ColumnType columnTypeFromDecl(std::string_view declType)
{
    std::string d = upper(declType);
    int size = 0;
    const auto paren = d.find('(');
    if (paren != std::string::npos) {
        // atoi stops at the first character that is no digit, so VARCHAR2(30) gives 30 and
        // NUMBER(10,2) gives 10. Everything from the parenthesis on is then cut, which turns
        // TIMESTAMP(6) WITH TIME ZONE into TIMESTAMP.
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
    // Only the bare name TEXT is a short text of 255; longer names that contain it, such as
    // MEDIUMTEXT, reach the Memo branch below.
    if (d == "TEXT")
        return {ValueKind::Text, 255};
    if (d.find("INT") != std::string::npos)
        return {ValueKind::Integer, 0};
    // The size matters only here: VARCHAR2(30) gives 30, and a missing or zero size gives 255.
    if (d.find("CHAR") != std::string::npos)
        return {ValueKind::Text, size > 0 ? size : 255};
    if (d.find("CLOB") != std::string::npos || d.find("TEXT") != std::string::npos)
        return {ValueKind::Memo, 0};
    if (d.find("BLOB") != std::string::npos)
        return {ValueKind::Blob, 0};
    for (const char *number : {"NUM", "DEC", "REAL", "FLOA", "DOUB"})
        if (d.find(number) != std::string::npos)
            return {ValueKind::Float, 0};  // NUMBER, NUMERIC, DECIMAL, REAL, FLOAT, DOUBLE
    if (d == "NAME" || d == "UUID" || d == "JSON" || d == "JSONB" || d == "XML")
        return {ValueKind::Text, 255};  // PostgreSQL's own texts
    return {};                          // a type of no kind the engine knows: the values decide
}

// Reports a refusal through the error field instead of throwing it. The result then starts afresh,
// so no half-translated statements reach the caller; other exceptions pass through.
SqliteText adaptOracleToSqlite(std::string_view oracleSql, const AdaptOptions &options)
{
    try {
        return adapt(oracleSql, options);
    } catch (const Refusal &r) {
        SqliteText out;
        out.error = located(r, oracleSql);
        // secrets still need masking in whatever reports the text
        const auto toks = tokenize(oracleSql);
        collectSecrets(toks, out);
        return out;
    }
}

// Takes the options by value in order to set the dialect in its own copy, then follows the same
// path, errors included.
PostgresText adaptOracleToPostgres(std::string_view oracleSql, AdaptOptions options)
{
    options.dialect = Dialect::Postgres;
    return adaptOracleToSqlite(oracleSql, options);
}

// Gives no columns when the translation left no shape, as for a refused text, a block or a
// statement that is not a query. The catalog combines the schemas used in the translation with the
// table columns passed in now.
std::vector<ResultColumn> inferColumns(const SqliteText &text, const TableColumns &tables)
{
    if (!text.shape || !text.shape->shape)
        return {};
    Catalog catalog(text.shape->schemas, tables);
    return shapeColumns(*text.shape->shape, catalog);
}

}  // namespace engine::sql
