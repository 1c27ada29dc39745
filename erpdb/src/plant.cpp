/*
 * Fills an SQLite file with the ERP's schema, companies, users and roles. Statement wraps a
 * prepared statement so that binds chain and failures surface as SqliteError; the add functions
 * bind their values and run it once per row. The schema has to be there before any row is added.
 * Of the functions here only createSchema groups its work, in a savepoint.
 */
#include "erpdb/plant.h"

#include "erpdb/schema.h"

#include <string>

namespace erpdb {

namespace {

// Reads the connection's latest error, so it has to be called straight after the failing call,
// before another one on the same connection replaces the message.
[[noreturn]] void fail(sqlite3 *db)
{
    throw SqliteError(sqlite3_errmsg(db), sqlite3_extended_errcode(db));
}

// Changes only the bytes a to z. The bytes of an accented UTF-8 letter stay as they are, so "joão"
// becomes "JOãO".
std::string upperAscii(std::string s)
{
    for (char &c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return s;
}

}  // namespace

void exec(sqlite3 *db, const char *sql)
{
    char *err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        // The message is copied before sqlite3_free releases SQLite's own buffer.
        std::string message = err ? err : sqlite3_errmsg(db);
        sqlite3_free(err);
        throw SqliteError(message, sqlite3_extended_errcode(db));
    }
}

Statement::Statement(sqlite3 *db, const char *sql) : m_db(db)
{
    if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
        fail(db);
}

Statement::~Statement() { sqlite3_finalize(m_stmt); }

Statement &Statement::bind(int index, std::int64_t value)
{
    if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK)
        fail(m_db);
    return *this;
}

Statement &Statement::bind(int index, double value)
{
    if (sqlite3_bind_double(m_stmt, index, value) != SQLITE_OK)
        fail(m_db);
    return *this;
}

Statement &Statement::bind(int index, const std::string &value)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so a temporary string may be
    // bound. The size is passed along, so an embedded zero byte does not cut the text.
    if (sqlite3_bind_text(m_stmt, index, value.data(), int(value.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK)
        fail(m_db);
    return *this;
}

Statement &Statement::bind(int index, const QByteArray &blob)
{
    // An empty QByteArray is bound as a blob of zero length, not as null; a caller that means null
    // uses bindNull.
    if (sqlite3_bind_blob(m_stmt, index, blob.constData(), int(blob.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK)
        fail(m_db);
    return *this;
}

Statement &Statement::bindNull(int index)
{
    if (sqlite3_bind_null(m_stmt, index) != SQLITE_OK)
        fail(m_db);
    return *this;
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Message and code are taken before the reset, which is itself a call on the connection and
    // could change them.
    std::string message = sqlite3_errmsg(m_db);
    const int code = sqlite3_extended_errcode(m_db);
    sqlite3_reset(m_stmt);
    throw SqliteError(message, code);
}

// The reset at the end is what allows the next round of binds: SQLite refuses to bind to a
// statement that was stepped and not reset.
void Statement::run()
{
    while (step()) {
    }
    reset();
}

void Statement::reset()
{
    sqlite3_reset(m_stmt);
    // sqlite3_reset keeps the bound values. Clearing them makes a parameter forgotten in the next
    // round null instead of the previous row's value.
    sqlite3_clear_bindings(m_stmt);
}

std::int64_t Statement::intAt(int col) const { return sqlite3_column_int64(m_stmt, col); }
double Statement::doubleAt(int col) const { return sqlite3_column_double(m_stmt, col); }
bool Statement::nullAt(int col) const { return sqlite3_column_type(m_stmt, col) == SQLITE_NULL; }

std::string Statement::textAt(int col) const
{
    // The text is fetched before its byte count, because fetching may convert the value and so
    // change its length. Null comes back as an empty string; nullAt tells the two apart.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, col));
    return text ? std::string(text, std::size_t(sqlite3_column_bytes(m_stmt, col))) : std::string();
}

void createSchema(sqlite3 *db, bool withIndexes)
{
    // The ERP's database keeps a write-ahead log, so readers never wait for a writer. The
    // mode stays with the file; the engine never changes a file's journal mode itself.
    sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    // Opened after the journal mode is set, since SQLite cannot switch to WAL inside a
    // transaction. A savepoint also nests in a transaction the caller already has open.
    exec(db, "SAVEPOINT vexal_create_schema");
    try {
        exec(db, tablesSql());
        exec(db, referenceDataSql());
        if (withIndexes)
            exec(db, indexesSql());
        exec(db, ("PRAGMA user_version = " + std::to_string(schemaVersion)).c_str());
        exec(db, ("PRAGMA application_id = " + std::to_string(applicationId)).c_str());
        exec(db, "RELEASE vexal_create_schema");
    } catch (...) {
        // ROLLBACK TO undoes the work but leaves the savepoint open, hence the RELEASE. Errors are
        // ignored here so that the first exception reaches the caller.
        sqlite3_exec(db, "ROLLBACK TO vexal_create_schema; RELEASE vexal_create_schema", nullptr,
                     nullptr, nullptr);
        throw;
    }
}

void createIndexes(sqlite3 *db) { exec(db, indexesSql()); }

void addCompany(sqlite3 *db, const Company &c)
{
    Statement st(
        db, "INSERT INTO vexal_fis__empresa (codigo_empresa, razao_social, nome_fantasia, cnpj,"
            " cidade, uf, logotipo) VALUES (?, ?, ?, ?, ?, ?, ?)");
    st.bind(1, c.code)
        .bind(2, c.name)
        .bind(3, c.tradeName)
        .bind(4, c.cnpj)
        .bind(5, c.city)
        .bind(6, c.state);
    if (c.logo.isEmpty())
        st.bindNull(7);
    else
        st.bind(7, c.logo);
    st.run();
}

void addUser(sqlite3 *db, const User &u, const QByteArray &passwordHash)
{
    const std::string name = upperAscii(u.name);
    Statement st(
        db, "INSERT INTO vexal__usuario (nome_usuario, nome_completo, senha_hash, ativo, no_insert,"
            " no_update, no_delete, codigo_empresa_padrao) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    // The flags are stored as 0 or 1, and an absent default company as null.
    st.bind(1, name)
        .bind(2, u.fullName)
        .bind(3, passwordHash.toStdString())
        .bind(4, int(u.active))
        .bind(5, int(u.noInsert))
        .bind(6, int(u.noUpdate))
        .bind(7, int(u.noDelete))
        .bind(8, u.defaultCompany);
    st.run();
    Statement allow(
        db, "INSERT INTO vexal__usuario_empresa (nome_usuario, codigo_empresa) VALUES (?, ?)");
    // run() clears the bindings, so the name is bound again for each company.
    for (std::int64_t company : u.companies)
        allow.bind(1, name).bind(2, company).run();
}

void addRole(sqlite3 *db, const std::string &role, const QByteArray &passwordHash)
{
    Statement st(db, "INSERT INTO vexal__papel (nome_papel, senha_hash) VALUES (?, ?)");
    st.bind(1, upperAscii(role)).bind(2, passwordHash.toStdString()).run();
}

}  // namespace erpdb
