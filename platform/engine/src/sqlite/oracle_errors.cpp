/*
 * Turns an SQLite result code and message into a DatabaseError whose text starts, wherever a
 * translation is found, with an ORA code. oracleError hands its arguments to a short-lived
 * Translator, whose translate() goes from the most specific evidence to the least: a message that
 * is already Oracle's, the extended constraint code, the wording of the message, the primary code,
 * and last ORA-00600. Names met on the way pass through SchemaNames, which splits schema__name
 * only when the part before the first double underscore is a listed schema. The statement text is
 * consulted just for the case of quoted names and for the kind of statement that broke a
 * constraint.
 */
#include "oracle_errors.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>

namespace engine::sqlite {

namespace {

bool isWordChar(char c)
{
    // Bytes with the high bit set count as word characters, so a UTF-8 letter is not cut in the
    // middle of a name. The cast matters because isalnum is undefined for negative values.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#' ||
           (static_cast<unsigned char>(c) & 0x80);
}

// Folds ASCII letters only, independent of locale; bytes of multi-byte characters pass unchanged
// and the length stays the same.
std::string upper(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return out;
}

bool startsWith(std::string_view s, std::string_view prefix)
{
    // substr clamps its count, so a text shorter than the prefix simply compares unequal.
    return s.substr(0, prefix.size()) == prefix;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && upper(s.substr(0, prefix.size())) == upper(prefix);
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// The first keyword of the statement, upper case: INSERT, UPDATE, DELETE, SELECT, ...
std::string statementKind(std::string_view sql)
{
    for (;;) {
        sql = trimmed(sql);
        if (startsWith(sql, "--")) {
            const auto eol = sql.find('\n');
            sql = eol == std::string_view::npos ? std::string_view() : sql.substr(eol + 1);
        } else if (startsWith(sql, "/*")) {
            const auto end = sql.find("*/");
            sql = end == std::string_view::npos ? std::string_view() : sql.substr(end + 2);
        } else {
            break;
        }
    }
    std::size_t n = 0;
    while (n < sql.size() && std::isalpha(static_cast<unsigned char>(sql[n])))
        ++n;
    return upper(sql.substr(0, n));
}

// One part of a name, quoted as Oracle quotes names in its messages. A part the statement
// wrote in double quotes keeps its case; any other is upper case, as Oracle folds it.
std::string quotedPart(std::string_view part, std::string_view statement)
{
    // SQLite's message has lost the quotes, so the statement is searched for them: the part Name
    // stays "Name" if the statement contains it in double quotes, and becomes "NAME" otherwise.
    const std::string asQuoted = "\"" + std::string(part) + "\"";
    if (statement.find(asQuoted) != std::string_view::npos)
        return asQuoted;
    return "\"" + upper(part) + "\"";
}

}  // namespace

SchemaNames::SchemaNames(std::string_view list)
{
    std::size_t at = 0;
    // Anything that is not a word character separates names. Trailing separators leave end equal
    // to at, which is why the push is guarded against an empty name.
    while (at < list.size()) {
        while (at < list.size() && !isWordChar(list[at]))
            ++at;
        std::size_t end = at;
        while (end < list.size() && isWordChar(list[end]))
            ++end;
        if (end > at)
            m_schemas.push_back(upper(list.substr(at, end - at)));
        at = end;
    }
    // The longest first, so that sales_eu__x is SALES_EU.X and not SALES.EU__X.
    std::sort(m_schemas.begin(), m_schemas.end(),
              [](const std::string &a, const std::string &b) { return a.size() > b.size(); });
}

bool SchemaNames::isSchema(std::string_view word) const
{
    const std::string u = upper(word);
    return std::find(m_schemas.begin(), m_schemas.end(), u) != m_schemas.end();
}

std::string SchemaNames::oracleName(std::string_view name) const
{
    // SQLite's own database qualifiers mean nothing to an Oracle user and would also hide the
    // schema prefix from the lookup below.
    for (const char *db : {"main.", "temp."})
        if (startsWithNoCase(name, db))
            name.remove_prefix(std::string_view(db).size());
    const auto sep = name.find("__");
    // A double underscore alone proves nothing: with only SALES listed, my__table stays MY__TABLE.
    if (sep == std::string_view::npos || !isSchema(name.substr(0, sep)))
        return upper(name);
    // A package function is schema__package__function.
    std::string out = upper(name.substr(0, sep));
    std::string_view rest = name.substr(sep + 2);
    const auto inner = rest.find("__");
    // Both halves must be non-empty to count as package and function. sales__pkg__fn gives
    // SALES.PKG.FN, while sales__x__ has nothing after the second separator and gives SALES.X__.
    if (inner != std::string_view::npos && inner > 0 && inner + 2 < rest.size())
        return out + "." + upper(rest.substr(0, inner)) + "." + upper(rest.substr(inner + 2));
    return out + "." + upper(rest);
}

std::string SchemaNames::mapNames(std::string_view text) const
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // Punctuation and blanks are copied as they are, so the text around the names survives
        // intact.
        if (!isWordChar(text[i])) {
            out += text[i++];
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && isWordChar(text[end]))
            ++end;
        const std::string_view word = text.substr(i, end - i);
        const auto sep = word.find("__");
        // Words that carry no listed schema keep their case, unlike in oracleName, because this
        // runs over whole messages and not just names.
        if (sep != std::string_view::npos && sep > 0 && isSchema(word.substr(0, sep)))
            out += oracleName(word);
        else
            out += word;
        i = end;
    }
    return out;
}

namespace {

// Borrows the message, the statement and the schemas, so it must not outlive them; its results are
// strings of their own.
struct Translator {
    int code;
    std::string_view message;
    std::string_view statement;
    const SchemaNames &schemas;

    // "t.c" or "main.t.c" -> "SCHEMA"."T"."C"
    std::string column(std::string_view qualified) const
    {
        qualified = trimmed(qualified);
        // The last dot parts the column from its table, whatever qualifies the table:
        // main.sales__orders.id, with SALES listed, splits into main.sales__orders and id, giving
        // "SALES"."ORDERS"."ID".
        const auto dot = qualified.rfind('.');
        if (dot == std::string_view::npos)
            return quotedPart(qualified, statement);
        return object(qualified.substr(0, dot)) + "." +
               quotedPart(qualified.substr(dot + 1), statement);
    }

    // A table or function name -> "SCHEMA"."NAME"
    std::string object(std::string_view name) const
    {
        name = trimmed(name);
        const std::string oracle = schemas.oracleName(name);
        // An unchanged name, case aside, means that no schema was recognised. A name with a dot
        // must still go on to the loop, or aux.t would be quoted as one identifier instead of
        // "AUX"."T".
        if (oracle == upper(name) && name.find('.') == std::string_view::npos)
            return quotedPart(name, statement);  // no schema: keep a quoted name's case
        std::string out;
        std::size_t at = 0;
        // Quotes each dotted piece by itself; the loop ends at the piece with no dot after it.
        while (at <= oracle.size()) {
            const auto dot = oracle.find('.', at);
            if (!out.empty())
                out += '.';
            out += "\"" +
                   oracle.substr(at, dot == std::string::npos ? std::string::npos : dot - at) +
                   "\"";
            if (dot == std::string::npos)
                break;
            at = dot + 1;
        }
        return out;
    }

    // "a.x, a.y" -> "A"."X", "A"."Y"
    std::string columns(std::string_view list) const
    {
        std::string out;
        std::size_t at = 0;
        while (at < list.size()) {
            // The last item has no comma, so the end of the list stands in for one. The blank
            // after each comma is trimmed by column().
            auto comma = list.find(',', at);
            if (comma == std::string_view::npos)
                comma = list.size();
            if (!out.empty())
                out += ", ";
            out += column(list.substr(at, comma - at));
            at = comma + 1;
        }
        return out;
    }

    // The caller must have matched the prefix already; substr throws if the message is shorter
    // than it.
    std::string_view after(std::string_view prefix) const
    {
        return trimmed(message.substr(prefix.size()));
    }

    // Chooses by the extended code, since the primary code is the same for every kind of
    // constraint. An empty result tells translate() to keep looking.
    std::string constraint() const
    {
        const std::string kind = statementKind(statement);
        switch (code) {
        case SQLITE_CONSTRAINT_UNIQUE:
        case SQLITE_CONSTRAINT_PRIMARYKEY: {
            std::string_view what = message;
            if (const auto colon = message.find(": "); colon != std::string_view::npos)
                what = message.substr(colon + 2);
            // An index is reported by name instead of by columns. The opening text takes 7
            // characters and the closing quote 1, hence the 8: index 'ix_a' has 12 characters, so
            // 4 are taken from position 7, giving IX_A.
            if (startsWith(what, "index '") && what.size() > 8)
                return "ORA-00001: unique constraint (" + upper(what.substr(7, what.size() - 8)) +
                       ") violated";
            return "ORA-00001: unique constraint (" + columns(what) + ") violated";
        }
        case SQLITE_CONSTRAINT_NOTNULL: {
            const auto colon = message.find(": ");
            const std::string col =
                colon == std::string_view::npos ? std::string() : column(message.substr(colon + 2));
            // SQLite has one code for both cases where Oracle has two errors, so the statement's
            // first keyword decides; anything but UPDATE is reported as an insert.
            if (kind == "UPDATE")
                return "ORA-01407: cannot update (" + col + ") to NULL";
            return "ORA-01400: cannot insert NULL into (" + col + ")";
        }
        case SQLITE_CONSTRAINT_FOREIGNKEY:
            // Deleting a parent row and writing an orphaned child give the same SQLite code. Only
            // DELETE is read as the first; other statements get the missing-parent error.
            if (kind == "DELETE")
                return "ORA-02292: integrity constraint violated - child record found";
            return "ORA-02291: integrity constraint violated - parent key not found";
        case SQLITE_CONSTRAINT_CHECK: {
            const auto colon = message.find(": ");
            const std::string name =
                colon == std::string_view::npos ? std::string() : upper(message.substr(colon + 2));
            // The name is already upper case here, which does not disturb mapNames because schemas
            // are compared in upper case: sales__ck_qty becomes SALES.CK_QTY when SALES is listed.
            return "ORA-02290: check constraint (" + schemas.mapNames(name) + ") violated";
        }
        case SQLITE_CONSTRAINT_TRIGGER:
            // A trigger's RAISE speaks for the database that declared it.
            return std::string(message);
        default:
            return {};
        }
    }

    std::string translate() const
    {
        // Comes first so that a message already in Oracle's form is not wrapped in a second ORA
        // code; only its schema names are mapped.
        if (startsWith(message, "ORA-"))
            return schemas.mapNames(message);
        // The low byte of an extended code is its primary code: SQLITE_CONSTRAINT_UNIQUE is 2067,
        // and 2067 & 0xff is 19, SQLITE_CONSTRAINT.
        const int primary = code & 0xff;
        if (primary == SQLITE_CONSTRAINT) {
            std::string c = constraint();
            if (!c.empty())
                return c;
        }
        // SQLite reports many different mistakes under the plain SQLITE_ERROR, so from here on the
        // wording has to tell them apart before the primary code is tried.
        if (startsWith(message, "no such table: "))
            return "ORA-00942: table or view " + object(after("no such table: ")) +
                   " does not exist";
        if (startsWith(message, "no such view: "))
            return "ORA-00942: table or view " + object(after("no such view: ")) +
                   " does not exist";
        if (startsWith(message, "no such column: "))
            return "ORA-00904: " + column(after("no such column: ")) + ": invalid identifier";
        if (startsWith(message, "no such function: "))
            return "ORA-00904: " + object(after("no such function: ")) + ": invalid identifier";
        if (startsWith(message, "wrong number of arguments to function "))
            return "ORA-00909: invalid number of arguments";
        if (startsWith(message, "ambiguous column name: "))
            return "ORA-00918: column ambiguously defined: " +
                   column(after("ambiguous column name: "));
        if (startsWith(message, "near \"")) {
            // The token starts at position 6, after the opening quote. For near "FORM": syntax
            // error the closing quote is at 10, so 10 - 6 = 4 characters are taken. Without a
            // closing match the token is empty.
            const auto close = message.find("\": ", 6);
            const std::string_view near =
                message.substr(6, close == std::string_view::npos ? 0 : close - 6);
            return "ORA-00900: invalid SQL statement near \"" + schemas.mapNames(near) + "\"";
        }
        if (message == "incomplete input")
            return "ORA-00921: unexpected end of SQL command";
        if (startsWith(message, "unrecognized token: "))
            return "ORA-00911: invalid character " + std::string(after("unrecognized token: "));
        // Searched for inside the message, because SQLite puts the position of the term, such as
        // 2nd, in front.
        if (message.find(" ORDER BY term out of range") != std::string_view::npos)
            return "ORA-01785: ORDER BY item must be the number of a SELECT-list expression";
        if (message == "integer overflow")
            return "ORA-01426: numeric overflow";
        // The ending is 15 characters long, and the size check keeps the subtraction from wrapping
        // around on a shorter message.
        if ((startsWith(message, "table ") || startsWith(message, "index ") ||
             startsWith(message, "view ") || startsWith(message, "trigger ")) &&
            message.size() > 15 && message.substr(message.size() - 15) == " already exists")
            return "ORA-00955: name is already used by an existing object";
        if (startsWith(message, "no such index: "))
            return "ORA-01418: specified index does not exist";
        // Switching on the primary code lets extended variants, such as SQLITE_BUSY_SNAPSHOT,
        // share the answer of their family.
        switch (primary) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return "ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired";
        case SQLITE_READONLY:
            return "ORA-16000: database open for read-only access";
        case SQLITE_AUTH:
        case SQLITE_PERM:
            return "ORA-01031: insufficient privileges";
        case SQLITE_IOERR:
        case SQLITE_CANTOPEN:
        case SQLITE_PROTOCOL:
            // Several SQLite failures share this ORA code, so SQLite's message is kept in brackets
            // to tell them apart.
            return "ORA-03113: end-of-file on communication channel (" + std::string(message) + ")";
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return "ORA-01578: ORACLE data block corrupted (" + std::string(message) + ")";
        case SQLITE_FULL:
            return "ORA-01653: unable to extend table (" + std::string(message) + ")";
        case SQLITE_NOMEM:
            return "ORA-04030: out of process memory";
        case SQLITE_TOOBIG:
            return "ORA-01489: result of string concatenation is too long";
        case SQLITE_INTERRUPT:
            return "ORA-01013: user requested cancel of current operation";
        case SQLITE_MISMATCH:
            return "ORA-00932: inconsistent datatypes";
        case SQLITE_RANGE:
            return "ORA-01006: bind variable does not exist";
        default:
            break;
        }
        // Nothing Oracle has a word for: its internal error, with SQLite's own words.
        return "ORA-00600: internal error code, arguments: [" + std::string(sqlite3_errstr(code)) +
               "], [" + schemas.mapNames(message) + "]";
    }
};

}  // namespace

DatabaseError oracleError(int code, std::string_view message, std::string_view statement,
                          const SchemaNames &schemas)
{
    // The code is passed on unmasked. The Translator is a temporary, which is enough because
    // translate() returns its own string.
    return DatabaseError(Translator{code, message, statement, schemas}.translate(), code);
}

}  // namespace engine::sqlite
