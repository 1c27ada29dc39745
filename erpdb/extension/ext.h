#pragma once
// Shared pieces of the loadable extension: the per-connection session, failures raised by a
// function, and prepared statements on the calling connection.

#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT3

#include <cstdint>
#include <map>
#include <set>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vexal_ext {

struct Inconsistencia {
    std::optional<std::int64_t> codigoEmpresa;
    std::optional<std::string> data;
    std::optional<std::int64_t> chave;
    std::optional<std::string> especie;
    std::optional<std::string> documento;
    std::optional<std::string> descricaoErro;
};

// What the database keeps per connection, as an Oracle session keeps package state.
struct Session {
    std::optional<std::int64_t> empresa;
    std::string usuario;  // empty: nobody logged on
    std::vector<std::string> papeis;
    std::map<std::string, std::string> nls;
    std::vector<Inconsistencia> inconsistencias;
    std::size_t inconsistenciasGravadas = 0;
    std::string motivoAlcada;  // the reason of the next write of a daily plan
    int escritaAlcada = 0;     // > 0 while the package itself writes the ceiling's rows
    // Companies and days whose running totals a write has touched, to be summed again.
    std::set<std::pair<std::int64_t, std::string>> totaisPendentes;
};

Session &session(sqlite3_context *ctx);

// A failure of a function; its text becomes the statement's error message.
class Failure : public std::runtime_error {
public:
    explicit Failure(const std::string &message, int code = SQLITE_ERROR)
        : std::runtime_error(message), m_code(code)
    {}
    int code() const { return m_code; }

private:
    int m_code;
};

class Stmt {
public:
    Stmt(sqlite3_context *ctx, const char *sql);
    ~Stmt();
    Stmt(const Stmt &) = delete;
    Stmt &operator=(const Stmt &) = delete;

    Stmt &bind(int index, std::int64_t value);
    Stmt &bind(int index, const std::string &value);
    Stmt &bind(int index, const std::optional<std::int64_t> &value);
    Stmt &bind(int index, const std::optional<std::string> &value);
    Stmt &bindValue(int index, sqlite3_value *value);
    bool step();  // true while a row is ready; throws Failure on an error
    void reset();

    bool isNull(int col) const { return sqlite3_column_type(m_stmt, col) == SQLITE_NULL; }
    std::int64_t intAt(int col) const { return sqlite3_column_int64(m_stmt, col); }
    double doubleAt(int col) const { return sqlite3_column_double(m_stmt, col); }
    std::string textAt(int col) const;
    sqlite3_stmt *raw() const { return m_stmt; }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

// Argument helpers.
std::optional<std::string> textArg(sqlite3_value *v);
std::optional<std::int64_t> integerArg(sqlite3_value *v, const char *what);
// A name as it may appear in a message: capitals, printable, at most 30 characters.
std::string displayName(const std::string &name);
std::string upperAscii(std::string s);

void resultText(sqlite3_context *ctx, const std::string &text);

using Function = void (*)(sqlite3_context *, int, sqlite3_value **);

struct FunctionDef {
    const char *name;
    int args;
    int flags;  // SQLITE_INNOCUOUS or SQLITE_DIRECTONLY
    Function fn;
};

// The functions of each package, registered by the entry point.
const std::vector<FunctionDef> &pkgVexalFunctions();
const std::vector<FunctionDef> &securityFunctions();
const std::vector<FunctionDef> &pkgErroFunctions();
const std::vector<FunctionDef> &pkgInconsistenciaFunctions();
const std::vector<FunctionDef> &pkgTituloPagarFunctions();
const std::vector<FunctionDef> &pkgAlcadaFunctions();

// The daily ceiling's checks and the daily plans' history: temporary triggers of the connection.
int createAlcadaTriggers(sqlite3 *db);

// Runs fn, turning every exception into the function's error.
void guarded(sqlite3_context *ctx, int argc, sqlite3_value **argv, Function fn);

}  // namespace vexal_ext

// Wraps a function body so that no exception crosses into SQLite.
#define VEXAL_FUNCTION(name)                                                                       \
    static void name##_body(sqlite3_context *, int, sqlite3_value **);                             \
    static void name(sqlite3_context *ctx, int argc, sqlite3_value **argv)                         \
    {                                                                                              \
        ::vexal_ext::guarded(ctx, argc, argv, &name##_body);                                       \
    }                                                                                              \
    static void name##_body
