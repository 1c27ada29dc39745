// Log-on and SET ROLE ... IDENTIFIED BY: passwords are checked against the salted hashes the
// database stores. No message names a password, and a refused log-on reads the same whether
// the user exists or not; only the right password learns that an account is locked.

#include "ext.h"

#include "erpdb/password.h"

#include <algorithm>
#include <memory>

#include <unistd.h>

namespace vexal_ext {

namespace {

// A database without the ERP's tables gets a message that says so.
std::unique_ptr<Stmt> lookup(sqlite3_context *ctx, const char *sql, const std::string &denied)
{
    try {
        return std::make_unique<Stmt>(ctx, sql);
    } catch (const Failure &e) {
        throw Failure(denied + " (this is no ERP database: " + e.what() + ")", SQLITE_AUTH);
    }
}

QByteArray passwordArg(sqlite3_value *v)
{
    const auto text = textArg(v);
    return text ? QByteArray(text->data(), qsizetype(text->size())) : QByteArray();
}

constexpr char logonDenied[] = "ORA-01017: invalid username/password; logon denied";
constexpr char accountLocked[] = "ORA-28000: the account is locked";

// What an unknown user's password is checked against: a hash of the plant's own strength, so
// that the refusal costs one key derivation, as a wrong password's does, and tells nothing
// by its time.
std::string unknownUserHash(sqlite3_context *ctx)
{
    std::string iterations = std::to_string(erpdb::defaultKdfIterations);
    Stmt st(ctx, "SELECT senha_hash FROM main.vexal__usuario ORDER BY nome_usuario LIMIT 1");
    if (st.step() && !st.isNull(0)) {
        const std::string hash = st.textAt(0);
        const auto from = hash.find('$'), to = hash.find('$', from + 1);
        if (from != std::string::npos && to != std::string::npos && to > from + 1)
            iterations = hash.substr(from + 1, to - from - 1);
    }
    return "pbkdf2-sha256$" + iterations +
           "$dW5rbm93bi11c2VyLXNhbHQ=$AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
}

bool passwordMatches(sqlite3_value *given, const std::string &storedHash)
{
    return erpdb::checkPassword(passwordArg(given), QByteArray::fromStdString(storedHash)) ==
           erpdb::PasswordCheck::Match;
}

// At most n characters of a UTF-8 text, never half of one.
std::string firstCharacters(const std::string &text, std::size_t n)
{
    std::size_t at = 0;
    for (std::size_t count = 0; at < text.size() && count < n; ++count) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xc0) == 0x80)
            ++at;
    }
    return text.substr(0, at);
}

std::string machineName()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return firstCharacters(name, 100);
}

std::int64_t setting(sqlite3_context *ctx, const char *name, std::int64_t fallback)
{
    try {
        Stmt st(ctx, "SELECT valor FROM main.vexal__parametro_seguranca WHERE nome = ?1");
        st.bind(1, std::string(name));
        if (st.step() && !st.isNull(0))
            return st.intAt(0);
    } catch (const Failure &) {
        // a plant made before the setting existed
    }
    return fallback;
}

void writeRecord(sqlite3_context *ctx, const std::string &name, const char *result, bool known);

// The attempt, and the account's count of refusals. The refusal that follows does not take
// them back: the function's own statements are done before the error ends the caller's. A
// file opened read-only keeps no record.
void record(sqlite3_context *ctx, const std::string &name, const char *result, bool known)
{
    // One commit for each attempt, whichever way it ends.
    sqlite3 *db = sqlite3_context_db_handle(ctx);
    if (sqlite3_exec(db, "SAVEPOINT vexal_logon", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw Failure(sqlite3_errmsg(db), sqlite3_extended_errcode(db));
    try {
        writeRecord(ctx, name, result, known);
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK TO vexal_logon; RELEASE vexal_logon", nullptr, nullptr, nullptr);
        throw;
    }
    if (sqlite3_exec(db, "RELEASE vexal_logon", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw Failure(sqlite3_errmsg(db), sqlite3_extended_errcode(db));
}

void writeRecord(sqlite3_context *ctx, const std::string &name, const char *result, bool known)
{
    try {
        Stmt add(ctx, "INSERT INTO main.vexal__tentativa_logon (nome_usuario, data_hora, resultado,"
                      " maquina) VALUES (?1, datetime('now'), ?2, ?3)");
        add.bind(1, firstCharacters(name, 30)).bind(2, std::string(result)).bind(3, machineName());
        add.step();
        if (!known)
            return;
        if (std::string(result) == "ACEITO") {
            Stmt reset(ctx, "UPDATE main.vexal__usuario SET falhas_logon = 0, bloqueado_ate = NULL"
                            " WHERE nome_usuario = ?1");
            reset.bind(1, name).step();
        } else if (std::string(result) == "SENHA_INVALIDA") {
            const std::int64_t limit = setting(ctx, "FALHAS_BLOQUEIO", 5);
            const std::int64_t minutes = setting(ctx, "MINUTOS_BLOQUEIO", 15);
            // A lock that ran out starts the count afresh; FALHAS_BLOQUEIO 0 locks nobody.
            Stmt count(ctx,
                       "UPDATE main.vexal__usuario SET falhas_logon = f, bloqueado_ate = CASE"
                       " WHEN ?2 > 0 AND f >= ?2 THEN CASE WHEN ?3 = 0 THEN '9999-12-31 23:59:59'"
                       " ELSE datetime('now', '+' || ?3 || ' minutes') END END"
                       " FROM (SELECT CASE WHEN u.bloqueado_ate IS NOT NULL THEN 1"
                       " ELSE u.falhas_logon + 1 END AS f FROM main.vexal__usuario u"
                       " WHERE u.nome_usuario = ?1) n WHERE nome_usuario = ?1");
            count.bind(1, name).bind(2, limit).bind(3, minutes).step();
        }
    } catch (const Failure &e) {
        if ((e.code() & 0xff) != SQLITE_READONLY)
            throw;
    }
}

VEXAL_FUNCTION(logon)(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    Session &s = session(ctx);
    // A failed log-on leaves nobody logged on rather than the previous user.
    s.usuario.clear();
    s.papeis.clear();

    const std::string name = upperAscii(textArg(argv[0]).value_or(std::string()));
    const auto found = lookup(ctx,
                              "SELECT senha_hash, ativo, codigo_empresa_padrao,"
                              " coalesce(bloqueado_ate > datetime('now'), 0)"
                              " FROM main.vexal__usuario WHERE nome_usuario = ?1",
                              logonDenied);
    Stmt &st = *found;
    st.bind(1, name);
    const bool known = st.step() && !name.empty();
    const std::string hash = known ? st.textAt(0) : std::string();
    const bool active = known && st.intAt(1) == 1, locked = known && st.intAt(3) == 1;
    const bool hasCompany = known && !st.isNull(2);
    const std::int64_t company = hasCompany ? st.intAt(2) : 0;
    st.reset();
    const std::string unknown = unknownUserHash(ctx);
    const bool matches = passwordMatches(argv[1], known ? hash : unknown);
    if (!known) {
        record(ctx, name, "DESCONHECIDO", false);
        throw Failure(logonDenied, SQLITE_AUTH);
    }
    // Only the right password learns that the account is locked.
    if (locked) {
        record(ctx, name, "BLOQUEADO", true);
        throw Failure(matches ? accountLocked : logonDenied, SQLITE_AUTH);
    }
    if (!matches) {
        record(ctx, name, "SENHA_INVALIDA", true);
        throw Failure(logonDenied, SQLITE_AUTH);
    }
    if (!active) {
        record(ctx, name, "INATIVO", true);
        throw Failure(accountLocked, SQLITE_AUTH);
    }
    record(ctx, name, "ACEITO", true);

    s.usuario = name;
    if (hasCompany)
        s.empresa = company;
    // the plant's language settings hold from the log-on on
    Stmt nls(ctx, "SELECT vexal__set_nls_parameters()");
    nls.step();
    sqlite3_result_null(ctx);
}

VEXAL_FUNCTION(setRole)(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    Session &s = session(ctx);
    const std::string role = upperAscii(textArg(argv[0]).value_or(std::string()));
    const std::string quoted = "'" + displayName(role) + "'";
    const std::string unknown = "ORA-01919: role " + quoted + " does not exist";
    if (role.empty())
        throw Failure(unknown, SQLITE_AUTH);

    const auto found =
        lookup(ctx, "SELECT senha_hash FROM main.vexal__papel WHERE nome_papel = ?1", unknown);
    Stmt &st = *found;
    st.bind(1, role);
    if (!st.step())
        throw Failure(unknown, SQLITE_AUTH);
    if (!passwordMatches(argv[1], st.textAt(0)))
        throw Failure("ORA-01979: missing or invalid password for role " + quoted, SQLITE_AUTH);
    if (std::find(s.papeis.begin(), s.papeis.end(), role) == s.papeis.end())
        s.papeis.push_back(role);
    sqlite3_result_null(ctx);
}

}  // namespace

const std::vector<FunctionDef> &securityFunctions()
{
    static const std::vector<FunctionDef> defs = {
        {"logon", 2, SQLITE_DIRECTONLY, logon},
        {"set_role", 2, SQLITE_DIRECTONLY, setRole},
    };
    return defs;
}

}  // namespace vexal_ext
