/*
 * Builds, fills and upgrades the ERP database on a PostgreSQL server, and makes its users login
 * roles. Connection turns libpq's failures into PgError; the functions below send their SQL
 * through it or through the helpers on its raw handle. copyPlant reads an SQLite file table by
 * table and streams the rows through COPY, then sets the identity columns and builds the indexes.
 * Copying, upgrading and adding roles each run in one transaction, which is rolled back on any
 * exception while the connection still stands.
 */
#include "erpdb/postgres.h"

#include "erpdb/plant.h"

#include <engine/postgres_compat.h>

#include <libpq-fe.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace erpdb::pg {

namespace {

// Ties PQclear to the result's lifetime, so results are also freed when an exception passes
// through.
struct ResultDeleter {
    void operator()(PGresult *r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

std::string trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

[[noreturn]] void fail(PGconn *conn, const PGresult *r, const std::string &context = {})
{
    // The server's own sentence, without its "ERROR:" label and the PL/pgSQL context lines.
    const char *primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    // Falls back from the primary message to the result's full text, then to the connection's last
    // error, which is all there is when libpq returned no result.
    std::string message = primary ? primary : r ? PQresultErrorMessage(r) : "";
    if (message.empty())
        message = PQerrorMessage(conn);
    const char *state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    if (PQstatus(conn) == CONNECTION_BAD)
        message = "the connection to the PostgreSQL server was lost: " + trimmed(message);
    // An error that arose on the client side has no SQLSTATE and leaves it empty.
    throw PgError(context + trimmed(message), state ? state : "");
}

// The text may hold several statements. PQexec stops at the first that fails and otherwise returns
// the last one's result. Starting a COPY counts as a failure here, which is why copyTable calls
// PQexec itself.
Result run(PGconn *conn, const std::string &sql)
{
    Result r(PQexec(conn, sql.c_str()));
    const ExecStatusType status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(conn, r.get());
    return r;
}

std::string quoteIdent(PGconn *conn, const std::string &name)
{
    // Quoting also keeps capitals: PostgreSQL folds an unquoted name to lower case. The returned
    // buffer belongs to libpq's allocator and goes back through PQfreemem.
    char *q = PQescapeIdentifier(conn, name.data(), name.size());
    if (!q)
        fail(conn, nullptr);
    std::string out(q);
    PQfreemem(q);
    return out;
}

// SQLite's identifier quoting, with an inner double quote doubled: a"b becomes "a""b".
std::string sqliteIdent(const std::string &name)
{
    std::string out = "\"";
    for (char c : name)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// COPY's text format: backslash, tab and line breaks escaped; \N is null.
void appendCopyText(std::string &out, const char *text, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        const char c = text[i];
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
}

// Writes a blob in bytea's hex form. The literal yields two backslashes and an x, because COPY
// takes one backslash away before bytea reads \x. The byte 171 gives 171 >> 4 = 10 and 171 & 15 =
// 11, so "ab".
void appendCopyBytes(std::string &out, const unsigned char *bytes, std::size_t size)
{
    static const char hex[] = "0123456789abcdef";
    out += "\\\\x";
    for (std::size_t i = 0; i < size; ++i) {
        out += hex[bytes[i] >> 4];
        out += hex[bytes[i] & 15];
    }
}

// "vexal_pec__acerto" -> "vexal_pec.acerto"; empty for a table of no ERP schema.
std::string serverName(const std::string &fileName)
{
    static const char *const schemas[] = {"vexal_pec", "vexal_fin", "vexal_fis", "vexal"};
    for (const char *schema : schemas) {
        // The double underscore belongs to the prefix, so "vexal__" does not match
        // "vexal_pec__acerto". Only this first one turns into a dot; a later "__" stays in the
        // table's name.
        const std::string prefix = std::string(schema) + "__";
        if (fileName.rfind(prefix, 0) == 0 && fileName.size() > prefix.size())
            return std::string(schema) + "." + fileName.substr(prefix.size());
    }
    return {};
}

// The file's tables, each after the tables its foreign keys name.
std::vector<std::string> tablesInLoadOrder(sqlite3 *from)
{
    // Sorted by name, so the load order is the same for the same set of tables. SQLite's internal
    // tables, such as sqlite_sequence, are left out.
    std::vector<std::string> names;
    {
        Statement st(
            from,
            "SELECT name FROM main.sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite%'"
            " ORDER BY name");
        while (st.step())
            names.push_back(st.textAt(0));
    }
    std::map<std::string, std::set<std::string>> parents;
    for (const std::string &name : names) {
        Statement st(from, "SELECT DISTINCT \"table\" FROM pragma_foreign_key_list(?1)");
        st.bind(1, name);
        // A table that refers to itself is not its own parent; otherwise the walk below would take
        // it for a circle.
        while (st.step())
            if (st.textAt(0) != name)
                parents[name].insert(st.textAt(0));
    }
    std::vector<std::string> ordered;
    std::set<std::string> placed, visiting;
    // Depth-first walk: a table is appended only after its parents. If A refers to B, place(A)
    // first places B, giving B, A; the later call for B finds it placed and returns.
    std::function<void(const std::string &)> place = [&](const std::string &name) {
        if (placed.count(name))
            return;
        // A name met again while its own parents are still being placed closes a circle, for which
        // no order exists.
        if (!visiting.insert(name).second)
            throw PgError("the tables' foreign keys go round in a circle at " + name);
        // parents[name] may add an empty entry, and so may the nested calls. A std::map keeps
        // references to its other elements valid then, so the running loop is not disturbed.
        // Parents that are not among the file's tables are passed over.
        for (const std::string &parent : parents[name])
            if (std::find(names.begin(), names.end(), parent) != names.end())
                place(parent);
        visiting.erase(name);
        placed.insert(name);
        ordered.push_back(name);
    };
    for (const std::string &name : names)
        place(name);
    return ordered;
}

// Streams one table into the server and returns the number of rows sent. The target is
// "schema.table" as serverName makes it. The caller holds the transaction, so a failure half way
// leaves no rows once it rolls back.
std::int64_t copyTable(sqlite3 *from, PGconn *conn, const std::string &fileName,
                       const std::string &target)
{
    std::vector<std::string> columns;
    {
        Statement st(from, "SELECT name FROM pragma_table_info(?1) ORDER BY cid");
        st.bind(1, fileName);
        while (st.step())
            columns.push_back(st.textAt(0));
    }
    // The same column list, in the same order, goes into the COPY and the SELECT, so values are
    // matched by name and the server's own column order does not matter.
    std::string list;
    for (const std::string &c : columns)
        list += (list.empty() ? "" : ", ") + quoteIdent(conn, c);
    // Schema and table are quoted apart; quoted together, the dot would become part of one single
    // name.
    const auto dot = target.find('.');
    const std::string qualified =
        quoteIdent(conn, target.substr(0, dot)) + "." + quoteIdent(conn, target.substr(dot + 1));
    {
        Result r(PQexec(conn, ("COPY " + qualified + " (" + list + ") FROM STDIN").c_str()));
        if (!r || PQresultStatus(r.get()) != PGRES_COPY_IN)
            fail(conn, r.get(), "copying " + fileName + ": ");
    }
    std::string select;
    for (const std::string &c : columns)
        select += (select.empty() ? "" : ", ") + sqliteIdent(c);
    Statement st(from, ("SELECT " + select + " FROM main." + sqliteIdent(fileName)).c_str());
    std::string buffer;
    std::int64_t rows = 0;
    const int n = int(columns.size());
    bool copying = true;
    // Only notes that sending failed. The server's reason is fetched with PQgetResult after the
    // copy has ended.
    const auto flush = [&] {
        if (PQputCopyData(conn, buffer.data(), int(buffer.size())) != 1)
            copying = false;
        buffer.clear();
    };
    while (copying && st.step()) {
        sqlite3_stmt *s = st.handle();
        for (int i = 0; i < n; ++i) {
            if (i)
                buffer += '\t';
            // The type is asked per value, not per column, because SQLite lets values of different
            // types stand in one column.
            switch (sqlite3_column_type(s, i)) {
            case SQLITE_NULL:
                buffer += "\\N";
                break;
            case SQLITE_BLOB:
                appendCopyBytes(buffer,
                                static_cast<const unsigned char *>(sqlite3_column_blob(s, i)),
                                std::size_t(sqlite3_column_bytes(s, i)));
                break;
            default: {
                // Integers as they are; reals in 15 significant digits, which hold every
                // NUMERIC(15,2) value the file can store.
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s, i));
                appendCopyText(buffer, text, std::size_t(sqlite3_column_bytes(s, i)));
            }
            }
        }
        buffer += '\n';
        ++rows;
        // Sends once the buffer passes 65536 bytes, so memory stays bounded by about that much
        // plus one row, however large the table.
        if (buffer.size() > (1 << 16))
            flush();
    }
    if (copying && !buffer.empty())
        flush();
    // A null message ends the copy normally; a text makes the server fail it, so a partly sent
    // table is never taken as complete.
    PQputCopyEnd(conn, copying ? nullptr : "the client stopped sending");
    Result r(PQgetResult(conn));
    const bool ok = r && PQresultStatus(r.get()) == PGRES_COMMAND_OK;
    if (!ok) {
        // Drain what else the server says, so the connection is usable for the rollback.
        while (Result more{PQgetResult(conn)}) {
        }
        fail(conn, r.get(), "copying " + fileName + ": ");
    }
    // libpq accepts the next command only after PQgetResult has returned null.
    while (Result more{PQgetResult(conn)}) {
    }
    return rows;
}

// An identity column goes on after the highest identifier of the file, also one that was
// handed out and deleted since (SQLite's AUTOINCREMENT remembers those in sqlite_sequence).
void continueIdentities(sqlite3 *from, PGconn *conn)
{
    // Asks the server which columns are identities, so a new identity column in these schemas
    // needs no change here.
    const Result ids = run(
        conn, "SELECT c.table_schema, c.table_name, c.column_name FROM information_schema.columns c"
              " WHERE c.is_identity = 'YES'"
              " AND c.table_schema IN ('vexal', 'vexal_pec', 'vexal_fin', 'vexal_fis')");
    // SQLite creates sqlite_sequence only once a table with AUTOINCREMENT exists; without this
    // test the query below would fail on a file that has none.
    const bool haveSequences = [&] {
        Statement st(from, "SELECT 1 FROM main.sqlite_schema WHERE name = 'sqlite_sequence'");
        return st.step();
    }();
    for (int i = 0; i < PQntuples(ids.get()); ++i) {
        const std::string schema = PQgetvalue(ids.get(), i, 0), table = PQgetvalue(ids.get(), i, 1),
                          column = PQgetvalue(ids.get(), i, 2);
        // Stays 0 when the file has no sequence entry for the table; then the highest copied value
        // alone decides.
        std::int64_t used = 0;
        if (haveSequences) {
            Statement st(from, "SELECT seq FROM main.sqlite_sequence WHERE name = ?1");
            st.bind(1, schema + "__" + table);
            if (st.step())
                used = st.intAt(0);
        }
        const std::string qualified = quoteIdent(conn, schema) + "." + quoteIdent(conn, table);
        // Takes the higher of the rows' maximum and the file's sequence: with 40 in the rows and
        // 42 in sqlite_sequence, setval(42, true) makes the next identifier 43. An empty table
        // gives v = 0, which a sequence starting at 1 cannot hold, so setval(1, false) makes the
        // next one 1. pg_get_serial_sequence parses its first argument as an identifier, hence the
        // quotes, but takes the column name literally.
        run(conn, "WITH m AS (SELECT greatest(coalesce(max(" + quoteIdent(conn, column) +
                      "), 0), " + std::to_string(used) + ") AS v FROM " + qualified +
                      ")"
                      " SELECT setval(pg_get_serial_sequence('" +
                      qualified + "', '" + column + "'), greatest(v, 1), v > 0) FROM m");
    }
}

}  // namespace

Connection::Connection(const std::string &conninfo, const std::string &database)
{
    // A text libpq cannot parse is refused before connecting; its message is shown only when
    // the text holds no password that it could quote.
    char *err = nullptr;
    PQconninfoOption *options = PQconninfoParse(conninfo.c_str(), &err);
    if (!options) {
        const std::string why = err ? trimmed(err) : "out of memory";
        PQfreemem(err);
        // An '@' counts as well, since a URI may carry user:password before it.
        const bool secret = conninfo.find("password") != std::string::npos ||
                            conninfo.find('@') != std::string::npos;
        throw PgError("the PostgreSQL connection text is not valid" +
                      (secret ? std::string() : ": " + why));
    }
    // Kept only to blank it out of a connection error below. The parser reads both forms of
    // conninfo, so a password inside a URI is found too.
    std::string password;
    for (PQconninfoOption *o = options; o->keyword; ++o)
        if (std::strcmp(o->keyword, "password") == 0 && o->val)
            password = o->val;
    PQconninfoFree(options);

    // With the last argument of PQconnectdbParams set, the first dbname is expanded as a whole
    // conninfo, and a second one then overrides its database. Without a database the second key is
    // null, which ends the list early.
    const char *keys[] = {"dbname", database.empty() ? nullptr : "dbname", nullptr};
    const char *values[] = {conninfo.c_str(), database.c_str(), nullptr};
    m_conn = PQconnectdbParams(keys, values, 1);
    if (!m_conn)
        throw PgError("out of memory while connecting to PostgreSQL");
    if (PQstatus(m_conn) != CONNECTION_OK) {
        std::string message = trimmed(PQerrorMessage(m_conn));
        // An empty password must not reach the loop: find would report it at position 0 each time
        // and the loop would not end.
        if (!password.empty())
            for (std::size_t at; (at = message.find(password)) != std::string::npos;)
                message.replace(at, password.size(), "***");
        // The destructor does not run for an object whose constructor throws, so the connection is
        // closed by hand.
        PQfinish(m_conn);
        m_conn = nullptr;
        throw PgError("cannot connect to PostgreSQL: " + message, "08001");
    }
    // With the setting off, the server reads a backslash in an ordinary quoted literal as an
    // escape, and SQL texts written for the standard rule could change meaning.
    const char *scs = PQparameterStatus(m_conn, "standard_conforming_strings");
    if (!scs || std::strcmp(scs, "on") != 0) {
        PQfinish(m_conn);
        m_conn = nullptr;
        throw PgError("the PostgreSQL server must have standard_conforming_strings on");
    }
    // UTF-8 matches what sqlite3_column_text delivers, so copied text needs no conversion here.
    // The message level keeps notices quiet, such as the one for dropping an index that is not
    // there.
    run(m_conn, "SET client_min_messages = warning; SET client_encoding = 'UTF8'");
}

Connection::~Connection() { PQfinish(m_conn); }

std::string Connection::describe() const
{
    const char *host = PQhost(m_conn), *port = PQport(m_conn), *db = PQdb(m_conn);
    return std::string(db ? db : "?") + " on " + (host ? host : "?") + ":" + (port ? port : "?");
}

void Connection::exec(const std::string &sql) { run(m_conn, sql); }

// Uses the extended protocol, which takes a single statement per call. A statement that returns no
// rows, such as an UPDATE, yields an empty Rows.
Rows Connection::query(const std::string &sql,
                       const std::vector<std::optional<std::string>> &params)
{
    std::vector<const char *> values;
    // The pointers lead into the caller's strings, so the loop has to go by reference; a copy
    // would be gone before the call. Text parameters end at their first zero byte, as no lengths
    // are passed.
    for (const auto &p : params)
        values.push_back(p ? p->c_str() : nullptr);
    const Result r(PQexecParams(m_conn, sql.c_str(), int(values.size()), nullptr, values.data(),
                                nullptr, nullptr, 0));
    const ExecStatusType status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(m_conn, r.get());
    Rows rows;
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        auto &row = rows.emplace_back();
        // Null becomes an empty optional, which keeps it apart from an empty string.
        for (int j = 0; j < PQnfields(r.get()); ++j)
            row.push_back(PQgetisnull(r.get(), i, j) ? std::optional<std::string>()
                                                     : PQgetvalue(r.get(), i, j));
    }
    return rows;
}

// A query without a row throws, while a null value comes back as the text "NULL". A caller cannot
// tell that from a stored text of the same letters.
std::string Connection::scalar(const std::string &sql)
{
    const Result r = run(m_conn, sql);
    if (PQntuples(r.get()) < 1 || PQnfields(r.get()) < 1)
        throw PgError("no row: " + sql);
    return PQgetisnull(r.get(), 0, 0) ? "NULL" : PQgetvalue(r.get(), 0, 0);
}

void requireEmpty(Connection &to)
{
    // string_agg over no rows is null, so "NULL" means that none of the schemas exists.
    const std::string present =
        to.scalar("SELECT string_agg(nspname, ', ' ORDER BY nspname) FROM pg_namespace"
                  " WHERE nspname IN ('vexal', 'vexal_pec', 'vexal_fin', 'vexal_fis')");
    if (present != "NULL")
        throw PgError("the database " + to.describe() + " already holds the ERP's schemas (" +
                      present + "); choose an empty database");
}

std::string serverLibraryPath()
{
    // An empty variable counts as unset. The path is not looked up here, since it has to be valid
    // on the server, which may be another machine.
    if (const char *set = std::getenv("VEXAL_PG_LIBRARY"); set && *set)
        return set;
    std::string exe(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size() - 1);
    if (n <= 0)
        throw PgError("cannot tell where this program lies (/proc/self/exe); set VEXAL_PG_LIBRARY");
    // readlink writes no terminating zero, so its return value is the only length there is.
    exe.resize(std::size_t(n));
    // Cuts two path parts: /opt/erp/bin/tool gives /opt/erp/bin, then /opt/erp, then
    // /opt/erp/lib/libvexal_erpdb_pg.so.
    const std::string folder = exe.substr(0, exe.rfind('/'));
    return folder.substr(0, folder.rfind('/')) + "/lib/libvexal_erpdb_pg.so";
}

// Declares the C function to the server; OR REPLACE lets a new database and an upgrade share this
// step. STRICT makes the server answer null for a null argument without calling the C code, which
// reads its arguments without testing for null.
void createNativeFunctions(Connection &to)
{
    const std::string path = serverLibraryPath();
    char *literal = PQescapeLiteral(to.handle(), path.c_str(), path.size());
    if (!literal)
        throw PgError(PQerrorMessage(to.handle()));
    const std::string quoted = literal;
    PQfreemem(literal);
    try {
        // PBKDF2-HMAC-SHA-256 of the stored hashes ("pbkdf2-sha256$N$salt$key"), 32 bytes.
        to.exec("CREATE OR REPLACE FUNCTION vexal.senha__pbkdf2(p_senha bytea, p_sal bytea,"
                " p_iteracoes integer) RETURNS bytea LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE"
                " AS " + quoted + ", 'vexal_pbkdf2_sha256'");
    } catch (const PgError &e) {
        // PostgreSQL normally opens the library while it creates the function, so a wrong path
        // shows up here and not at the first log-on. The SQLSTATE is passed on unchanged.
        throw PgError(std::string(e.what()) + " (the server loads the log-on's hash from " + path +
                          "; set VEXAL_PG_LIBRARY to where libvexal_erpdb_pg.so lies as the "
                          "server sees it)",
                      e.sqlState());
    }
}

// The native function goes into the schema vexal, so it follows the texts that build the schemas.
// No transaction is opened here; copyPlant calls this inside its own.
void createSchema(Connection &to, bool withIndexes)
{
    requireEmpty(to);
    to.exec(tablesSql());
    to.exec(packagesSql());
    createNativeFunctions(to);
    to.exec(engine::postgres::oracleCompatibilitySchemaScript());
    if (withIndexes)
        to.exec(indexesSql());
}

// What this version added to an earlier database's tables and functions: columns are added
// when missing, and the functions are taken from this version's package text.
static void upgradeTablesAndFunctions(Connection &to)
{
    // The default fills the rows already there, without which NOT NULL would be refused. If the
    // column exists, the whole clause is skipped, so the step can be repeated.
    to.exec("ALTER TABLE vexal.usuario ADD COLUMN IF NOT EXISTS recalcula_alcada integer NOT NULL"
            " DEFAULT 0 CHECK (recalcula_alcada IN (0, 1))");
    // Existing rows get null, which passes the CHECK, because a condition that is not false is
    // accepted.
    to.exec("ALTER TABLE vexal_pec.alcada_teto_empresa ADD COLUMN IF NOT EXISTS nivel_aviso"
            " numeric(15,2) CONSTRAINT ck_alcada_teto_empresa_nivel CHECK (nivel_aviso >= 0)");
    const std::string packages = packagesSql();
    for (const char *name : {"vexal.pkg_vexal__get_recalcula_alcada(", "vexal_pec.alcada__comprado(",
                             "vexal_pec.alcada__faturado("}) {
        // The parenthesis at the end of each name keeps a longer name with the same beginning from
        // matching.
        const std::string head = std::string("CREATE FUNCTION ") + name;
        const std::size_t begin = packages.find(head);
        // Finds the opening "$$" of the body, then the closing "$$;" from two characters further
        // on. A failed search passes npos along, so one test at the end covers all three. The
        // functions named above have to keep this quoting in the package text.
        const std::size_t body = begin == std::string::npos ? begin : packages.find("$$", begin);
        const std::size_t end = body == std::string::npos ? body : packages.find("$$;", body + 2);
        if (end == std::string::npos)
            throw PgError(std::string("this version's packages have no function ") + name);
        // Skips the 16 characters of "CREATE FUNCTION " and keeps the closing "$$;". With begin
        // 1000 and end 1500 it takes 487 characters from 1016 up to 1503.
        to.exec("CREATE OR REPLACE FUNCTION " + packages.substr(begin + 16, end + 3 - begin - 16));
    }
    // The running totals (table, functions, triggers, rights) are written to be run again,
    // and fill themselves from the rows there.
    const std::size_t totals = packages.find("\n-- Running totals per company and day ");
    if (totals == std::string::npos)
        throw PgError("this version's packages have no running totals");
    // Runs everything from that heading to the end of the package text. The heading is thus a
    // marker: rewording it stops the upgrade, and whatever is added after it has to bear being run
    // again.
    to.exec(packages.substr(totals));
}

void upgradeSchema(Connection &to)
{
    // Checked before BEGIN, so a database without the ERP is refused with nothing to roll back.
    if (to.scalar("SELECT count(*) FROM pg_namespace WHERE nspname = 'vexal'") != "1")
        throw PgError("the database " + to.describe() + " holds no ERP database to upgrade");
    to.exec("BEGIN");
    try {
        createNativeFunctions(to);
        upgradeTablesAndFunctions(to);
        to.exec(engine::postgres::oracleCompatibilitySchemaScript());
        // The indexes as this version has them: each dropped and made again.
        const std::string indexes = indexesSql();
        // Captures the index and its table's schema, where PostgreSQL keeps the index: "CREATE
        // INDEX ix_a ON vexal_pec.t" gives "DROP INDEX IF EXISTS vexal_pec.ix_a". The iterator
        // refers to the text and the pattern, so both are named objects that outlive the loop.
        const std::regex create(R"(CREATE INDEX (\w+) ON (\w+)\.)");
        for (std::sregex_iterator it(indexes.begin(), indexes.end(), create), end; it != end; ++it)
            to.exec("DROP INDEX IF EXISTS " + (*it)[2].str() + "." + (*it)[1].str());
        to.exec(indexes);
        to.exec("COMMIT");
    } catch (...) {
        // Calls PQexec directly, so that a failing rollback cannot replace the exception on its
        // way out.
        if (PQstatus(to.handle()) == CONNECTION_OK)
            PQclear(PQexec(to.handle(), "ROLLBACK"));
        throw;
    }
    // Runs after the commit: if it fails, the exception reaches the caller but the upgrade stays.
    to.exec("ANALYZE");
}

void copyPlant(sqlite3 *from, Connection &to)
{
    PGconn *conn = to.handle();
    // Read before BEGIN, so a circle of foreign keys is reported before the server is touched.
    const std::vector<std::string> tables = tablesInLoadOrder(from);
    // PostgreSQL's CREATE statements are transactional too, so a rollback removes the schemas
    // along with the rows. The SET LOCAL settings below end with this transaction.
    to.exec("BEGIN");
    try {
        // The file's moments with a zone (log-on records, locks) are in UTC.
        to.exec("SET LOCAL TimeZone = 'UTC'");
        // Created without indexes; they are built once after the rows, which is cheaper than
        // updating them for each row.
        createSchema(to, false);
        // The rows are copied as they are: no trigger records or checks them again.
        to.exec("SET LOCAL session_replication_role = replica");
        for (const std::string &table : tables) {
            // A table that has no place on the server stops the copy instead of being left out
            // silently.
            const std::string target = serverName(table);
            if (target.empty())
                throw PgError("the file's table " + table + " belongs to no schema of the ERP");
            copyTable(from, conn, table, target);
        }
        // Has to follow the rows, since it reads the highest value of each identity column on the
        // server.
        continueIdentities(from, conn);
        to.exec("SET LOCAL session_replication_role = DEFAULT");
        to.exec(indexesSql());
        to.exec("COMMIT");
    } catch (...) {
        if (PQstatus(conn) == CONNECTION_OK)
            PQclear(PQexec(conn, "ROLLBACK"));
        throw;
    }
    to.exec("ANALYZE");
}

// Grants cover the tables and sequences that exist at the time of the call, so tables added later
// need another one. The order inside the grants matters: the broad GRANT comes first and the
// REVOKE takes single tables out again; the other way round, the GRANT would give them back.
void addLoginRoles(Connection &to, const std::string &password)
{
    PGconn *conn = to.handle();
    const char *schemas = "vexal, vexal_pec, vexal_fin, vexal_fis";
    to.exec("BEGIN");
    try {
        // CREATE ROLE has no IF NOT EXISTS, hence the question first. Roles belong to the whole
        // server, so another database on it may already have brought this one.
        if (to.scalar("SELECT count(*) FROM pg_roles WHERE rolname = 'vexal_usuarios'") == "0")
            to.exec("CREATE ROLE vexal_usuarios NOLOGIN");
        // Least privilege: the users read the plant and write the module's own rows; the
        // users, roles, rights, companies, log-on records and settings change only through
        // the functions that run as the owner, and no password hash is readable.
        to.exec(std::string("GRANT USAGE ON SCHEMA ") + schemas + " TO vexal_usuarios;" +
                " GRANT SELECT ON ALL TABLES IN SCHEMA " + schemas + " TO vexal_usuarios;" +
                " REVOKE ALL ON vexal.usuario, vexal.usuario_empresa, vexal.papel,"
                " vexal.tentativa_logon, vexal.parametro_seguranca FROM vexal_usuarios;"
                " GRANT INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA vexal_pec, vexal_fin"
                " TO vexal_usuarios;"
                " REVOKE INSERT, UPDATE, DELETE ON vexal_pec.situacao_ordem_compra,"
                " vexal_pec.situacao_pagamento FROM vexal_usuarios;"
                // The ceiling's setting, its warnings and excesses and the plans' history
                // are written by the database's own functions and triggers only.
                " REVOKE INSERT, UPDATE, DELETE ON vexal_pec.alcada_teto_empresa,"
                " vexal_pec.alcada_excesso_autorizado, vexal_pec.alcada_aviso_teto,"
                " vexal_pec.alcada_historico, vexal_pec.alcada_total_dia FROM vexal_usuarios;"
                " GRANT INSERT, UPDATE, DELETE ON vexal.vexal_session,"
                " vexal_fis.inconsistencia_contabilizacao TO vexal_usuarios;"
                " GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA vexal_pec, vexal_fin"
                " TO vexal_usuarios");
        for (const auto &row : to.query("SELECT nome_usuario FROM vexal.usuario ORDER BY 1")) {
            const std::string name = row.at(0).value_or("");
            // libpq computes the verifier on this side, asking the server for nothing but settings
            // at most. Each user gets an own verifier, though the password is the same.
            char *verifier =
                PQencryptPasswordConn(conn, password.c_str(), name.c_str(), "scram-sha-256");
            if (!verifier)
                fail(conn, nullptr, "password of " + name + ": ");
            const std::string secret(verifier);
            PQfreemem(verifier);
            char *literal = PQescapeLiteral(conn, secret.data(), secret.size());
            if (!literal)
                fail(conn, nullptr);
            const std::string quotedSecret(literal);
            PQfreemem(literal);
            // Quoted, because addUser stores names in capitals: unquoted, ANA would become the
            // role ana. The lookup below compares the bare name with rolname, so it takes the
            // unquoted form as a parameter.
            const std::string role = quoteIdent(conn, name);
            const bool exists =
                !to.query("SELECT 1 FROM pg_roles WHERE rolname = $1", {name}).empty();
            // Role statements take no bound parameters, so the verifier is put into the text as an
            // escaped literal.
            to.exec((exists ? "ALTER ROLE " + role + " LOGIN PASSWORD "
                            : "CREATE ROLE " + role + " LOGIN PASSWORD ") +
                    quotedSecret);
            // Granting a membership the role already has is no error, so the function can be run
            // again after users were added.
            to.exec("GRANT vexal_usuarios TO " + role);
        }
        to.exec("COMMIT");
    } catch (...) {
        if (PQstatus(conn) == CONNECTION_OK)
            PQclear(PQexec(conn, "ROLLBACK"));
        throw;
    }
}

}  // namespace erpdb::pg
