/*
 * Carries calls from SQLite into C++ functions and their results or errors back. guarded runs a
 * function, which reads its arguments with textArg and integerArg, queries the calling connection
 * through Stmt and answers with resultText. Errors travel as exceptions up to guarded, which turns
 * them into SQL errors so that none reaches SQLite's C code.
 */
#include "ext.h"

#include <memory>
#include <new>

namespace vexal_ext {

// The function must be registered with a pointer to a shared_ptr as its user data. The reference
// returned takes no share in the ownership.
Session &session(sqlite3_context *ctx)
{
    return **static_cast<std::shared_ptr<Session> *>(sqlite3_user_data(ctx));
}

Stmt::Stmt(sqlite3_context *ctx, const char *sql) : m_db(sqlite3_context_db_handle(ctx))
{
    // On an error SQLite sets the statement to null, so throwing from the constructor, which skips
    // the destructor, leaks nothing.
    if (sqlite3_prepare_v2(m_db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
        throw Failure(sqlite3_errmsg(m_db), sqlite3_extended_errcode(m_db));
}

Stmt::~Stmt() { sqlite3_finalize(m_stmt); }

Stmt &Stmt::bind(int index, std::int64_t value)
{
    sqlite3_bind_int64(m_stmt, index, value);
    return *this;
}

Stmt &Stmt::bind(int index, const std::string &value)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary string may be passed.
    sqlite3_bind_text(m_stmt, index, value.data(), int(value.size()), SQLITE_TRANSIENT);
    return *this;
}

Stmt &Stmt::bind(int index, const std::optional<std::int64_t> &value)
{
    if (value)
        return bind(index, *value);
    sqlite3_bind_null(m_stmt, index);
    return *this;
}

Stmt &Stmt::bind(int index, const std::optional<std::string> &value)
{
    if (value)
        return bind(index, *value);
    sqlite3_bind_null(m_stmt, index);
    return *this;
}

Stmt &Stmt::bindValue(int index, sqlite3_value *value)
{
    sqlite3_bind_value(m_stmt, index, value);
    return *this;
}

bool Stmt::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw Failure(sqlite3_errmsg(m_db), sqlite3_extended_errcode(m_db));
}

void Stmt::reset()
{
    // A reset alone keeps the old bindings; once cleared, a parameter not bound again is NULL.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

std::string Stmt::textAt(int col) const
{
    // The text is fetched before its length because the conversion to UTF-8 can change the byte
    // count. NULL comes back as an empty string.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, col));
    return text ? std::string(text, std::size_t(sqlite3_column_bytes(m_stmt, col))) : std::string();
}

std::optional<std::string> textArg(sqlite3_value *v)
{
    if (sqlite3_value_type(v) == SQLITE_NULL)
        return std::nullopt;
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(v));
    // The value is not NULL, so a missing text means that memory ran out.
    if (!text)
        throw std::bad_alloc();
    return std::string(text, std::size_t(sqlite3_value_bytes(v)));
}

std::optional<std::int64_t> integerArg(sqlite3_value *v, const char *what)
{
    sqlite3_value *numeric = v;
    // Text that looks like a number is converted first, so '12' passes as 12 while 'abc' fails.
    switch (sqlite3_value_numeric_type(numeric)) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_INTEGER:
        return sqlite3_value_int64(numeric);
    case SQLITE_FLOAT: {
        const double d = sqlite3_value_double(numeric);
        // The bounds lie inside the 64-bit range, which keeps the cast defined; 3.0 gives 3, 3.5
        // is refused.
        if (d >= -9.2e18 && d <= 9.2e18 && d == double(std::int64_t(d)))
            return std::int64_t(d);
        break;
    }
    default:
        break;
    }
    throw Failure(std::string(what) + ": not a whole number");
}

std::string upperAscii(std::string s)
{
    for (char &c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return s;
}

std::string displayName(const std::string &name)
{
    std::string out;
    for (char c : upperAscii(name)) {
        const bool startsCharacter = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        // Cuts only where a UTF-8 character starts: after 29 ASCII letters a two-byte character is
        // kept whole, giving 31 bytes before the dots. A name of exactly 30 bytes stays uncut.
        if (out.size() >= 30 && startsCharacter) {
            out += "...";
            break;
        }
        out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    }
    return out;
}

void resultText(sqlite3_context *ctx, const std::string &text)
{
    sqlite3_result_text(ctx, text.data(), int(text.size()), SQLITE_TRANSIENT);
}

void guarded(sqlite3_context *ctx, int argc, sqlite3_value **argv, Function fn)
{
    try {
        fn(ctx, argc, argv);
    } catch (const Failure &e) {
        sqlite3_result_error(ctx, e.what(), -1);
        // Has to follow sqlite3_result_error, which sets the code to SQLITE_ERROR.
        sqlite3_result_error_code(ctx, e.code());
    } catch (const std::bad_alloc &) {
        sqlite3_result_error_nomem(ctx);
    } catch (const std::exception &e) {
        sqlite3_result_error(ctx, e.what(), -1);
    } catch (...) {
        sqlite3_result_error(ctx, "vexal erpdb: unexpected failure", -1);
    }
}

}  // namespace vexal_ext
