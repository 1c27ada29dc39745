/*
 * Turns a failed libpq result, or a bare connection message when there is no result, into a
 * DatabaseError worded like Oracle's. Callers first use failureOf to copy the diagnostic fields
 * into a Failure, then oracleError to pick the text and number from it. The text is chosen by
 * SQLSTATE, and the wording of the message splits states that cover several Oracle errors. Nothing
 * here keeps state or touches the connection.
 */
#include "pg_errors.h"

#include <libpq-fe.h>

#include <cctype>

namespace engine::postgres {

namespace {

std::string upper(std::string_view s)
{
    std::string out(s);
    // The cast matters because toupper is undefined for a negative char, which bytes of UTF-8
    // names can be.
    for (char &c : out)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string field(const pg_result *r, int code)
{
    // libpq returns null for a field the server did not send; that and a null result both become
    // an empty string.
    const char *v = r ? PQresultErrorField(r, code) : nullptr;
    return v ? v : "";
}

// A name as Oracle prints it: unquoted names are upper case.
std::string oracleName(std::string_view name)
{
    // PostgreSQL folds unquoted names to lower case, so a capital means the name was quoted and
    // must stay as it is: orders becomes ORDERS, but Orders stays Orders.
    for (const char c : name)
        if (std::isupper(static_cast<unsigned char>(c)))
            return std::string(name);
    return upper(name);
}

// With schema app, orders_pk gives APP.ORDERS_PK; without a schema, just ORDERS_PK.
std::string qualified(const Failure &f, const std::string &name)
{
    return f.schema.empty() ? oracleName(name) : oracleName(f.schema) + "." + oracleName(name);
}

std::string quotedColumn(const Failure &f)
{
    std::string out;
    // Empty parts are skipped along with their dot, so a missing schema gives "ORDERS"."ID" with
    // no leading dot.
    for (const std::string *part : {&f.schema, &f.table, &f.column})
        if (!part->empty())
            out += (out.empty() ? "\"" : ".\"") + oracleName(*part) + "\"";
    return out;
}

// The quoted word of a message: relation "x" does not exist -> x.
std::string quoted(std::string_view message)
{
    const auto a = message.find('"');
    if (a == std::string_view::npos)
        return {};
    // Only the first quoted word is taken; an unpaired quote yields an empty string.
    const auto b = message.find('"', a + 1);
    return b == std::string_view::npos ? std::string()
                                       : std::string(message.substr(a + 1, b - a - 1));
}

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// The first match wins, so exact states must stay ahead of the class prefixes tested near the end.
std::string text(const Failure &f)
{
    const std::string &s = f.sqlstate;
    const std::string &m = f.message;
    // Tested before any state, so that such a message does not get a second ORA code, as the P0001
    // branch would add.
    if (startsWith(m, "ORA-"))
        return m;  // raised by the database's own code in Oracle's words
    if (s == "23505")
        return "ORA-00001: unique constraint (" + qualified(f, f.constraint) + ") violated";
    if (s == "23502")
        return "ORA-01400: cannot insert NULL into (" + quotedColumn(f) + ")";
    if (s == "23503") {
        if (m.find("still referenced") != std::string::npos ||
            m.find("update or delete") != std::string::npos)
            return "ORA-02292: integrity constraint (" + qualified(f, f.constraint) +
                   ") violated - child record found";
        return "ORA-02291: integrity constraint (" + qualified(f, f.constraint) +
               ") violated - parent key not found";
    }
    if (s == "23514")
        return "ORA-02290: check constraint (" + qualified(f, f.constraint) + ") violated";
    if (s == "42P01")
        return "ORA-00942: table or view does not exist: " + oracleName(quoted(m));
    if (s == "42703")
        return "ORA-00904: \"" + oracleName(quoted(m)) + "\": invalid identifier";
    // PostgreSQL uses this one state for unknown operators and unknown functions; an operator
    // missing for its operand types is reported as a type mismatch.
    if (s == "42883") {
        if (startsWith(m, "operator"))
            return "ORA-00932: inconsistent datatypes (" + m + ")";
        std::string fn = m;
        if (startsWith(m, "function ")) {
            // Drops the nine characters of "function " and then the argument list: function
            // foo(integer) does not exist leaves foo, printed as FOO.
            fn = m.substr(9);
            fn = fn.substr(0, fn.find('('));
        }
        return "ORA-00904: \"" + oracleName(fn) + "\": invalid identifier";
    }
    if (s == "42702")
        return "ORA-00918: column ambiguously defined: " + oracleName(quoted(m));
    if (s == "42601")
        return "ORA-00900: invalid SQL statement (" + m + ")";
    if (s == "42804" || s == "42846" || s == "42P18")
        return "ORA-00932: inconsistent datatypes (" + m + ")";
    if (s == "42P07" || s == "42710" || s == "42723")
        return "ORA-00955: name is already used by an existing object";
    if (s == "42501")
        return "ORA-01031: insufficient privileges";
    if (s == "21000")
        return "ORA-01427: single-row subquery returns more than one row";
    if (s == "22012")
        return "ORA-01476: divisor is equal to zero";
    if (s == "22003")
        return "ORA-01426: numeric overflow";
    if (s == "22001")
        return "ORA-12899: value too large for column" +
               (f.column.empty() ? std::string() : " " + quotedColumn(f));
    if (s == "22P02") {
        if (m.find("numeric") != std::string::npos || m.find("integer") != std::string::npos ||
            m.find("double") != std::string::npos)
            return "ORA-01722: invalid number";
        return "ORA-01858: a non-numeric character was found where a numeric was expected (" + m +
               ")";
    }
    if (s == "22007" || s == "22008")
        return "ORA-01861: literal does not match format string (" + m + ")";
    if (s == "40001")
        return "ORA-08177: can't serialize access for this transaction";
    if (s == "40P01")
        return "ORA-00060: deadlock detected while waiting for resource";
    if (s == "55P03")
        return "ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired";
    if (s == "25006")
        return "ORA-16000: database open for read-only access";
    if (s == "57014")
        return "ORA-01013: user requested cancel of current operation";
    if (s == "28P01" || s == "28000")
        return "ORA-01017: invalid username/password; logon denied";
    if (s == "3D000")
        return "ORA-12154: TNS:could not resolve the connect identifier specified (" + m + ")";
    if (s == "53300")
        return "ORA-00020: maximum number of processes exceeded";
    if (s == "P0001")
        return "ORA-20000: " + m;
    // An empty state means no diagnostics came from the server, so it is reported as a lost
    // connection together with classes 08 and 57P.
    if (s.empty() || startsWith(s, "08") || startsWith(s, "57P"))
        return "ORA-03113: end-of-file on communication channel (" + m + ")";
    // 53300, too many connections, belongs to this class too but has already returned above.
    if (startsWith(s, "53"))
        return "ORA-04030: out of process memory (" + m + ")";
    return "ORA-00600: internal error code, arguments: [" + s + "], [" + m + "]";
}

// 23505 becomes 3505685. Five characters stay below 36^5 = 60466176, so they fit an int; an empty
// state gives 0.
int codeOf(std::string_view sqlstate)
{
    int code = 0;
    for (const char c : sqlstate) {
        // Digits count as 0 to 9 and letters as 10 to 35, so P is 25.
        const int d =
            std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10;
        code = code * 36 + d;
    }
    return code;
}

}  // namespace

// Every field is copied into a string, so the Failure stays valid after the result is cleared.
Failure failureOf(const pg_result *r, std::string_view connectionMessage)
{
    Failure f;
    f.sqlstate = field(r, PG_DIAG_SQLSTATE);
    f.message = field(r, PG_DIAG_MESSAGE_PRIMARY);
    f.detail = field(r, PG_DIAG_MESSAGE_DETAIL);
    f.schema = field(r, PG_DIAG_SCHEMA_NAME);
    f.table = field(r, PG_DIAG_TABLE_NAME);
    f.column = field(r, PG_DIAG_COLUMN_NAME);
    f.constraint = field(r, PG_DIAG_CONSTRAINT_NAME);
    // Without a primary message the connection's text stands in; libpq ends it with a newline,
    // which would otherwise land inside the parentheses of the final text.
    if (f.message.empty()) {
        f.message = std::string(connectionMessage);
        while (!f.message.empty() && std::isspace(static_cast<unsigned char>(f.message.back())))
            f.message.pop_back();
    }
    return f;
}

DatabaseError oracleError(const Failure &f) { return DatabaseError(text(f), codeOf(f.sqlstate)); }

}  // namespace engine::postgres
