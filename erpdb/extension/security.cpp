// Log-on and SET ROLE ... IDENTIFIED BY: passwords are checked against the salted hashes the
// database stores. No message names a password, and a refused log-on reads the same whether
// the user exists or not; only the right password learns that an account is locked.

#include "ext.h"

#include "erpdb/password.h"

#include <algorithm>
#include <memory>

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

// The hash an unknown user's password is checked against, so that the refusal takes as long
// as a wrong password's and tells nothing by its timing either.
const std::string &unknownUserHash()
{
    static const std::string hash =
        erpdb::hashPassword(QByteArray(), QByteArray("unknown-user-salt")).toStdString();
    return hash;
}

bool passwordMatches(sqlite3_value *given, const std::string &storedHash)
{
    return erpdb::checkPassword(passwordArg(given), QByteArray::fromStdString(storedHash)) ==
           erpdb::PasswordCheck::Match;
}

VEXAL_FUNCTION(logon)(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    Session &s = session(ctx);
    // A failed log-on leaves nobody logged on rather than the previous user.
    s.usuario.clear();
    s.papeis.clear();

    const std::string name = upperAscii(textArg(argv[0]).value_or(std::string()));
    if (name.empty())
        throw Failure(logonDenied, SQLITE_AUTH);

    const auto found =
        lookup(ctx,
               "SELECT senha_hash, ativo, codigo_empresa_padrao FROM main.vexal__usuario"
               " WHERE nome_usuario = ?1",
               logonDenied);
    Stmt &st = *found;
    st.bind(1, name);
    // An unknown user, a wrong password and a damaged hash are one refusal.
    const bool known = st.step();
    if (!passwordMatches(argv[1], known ? st.textAt(0) : unknownUserHash()) || !known)
        throw Failure(logonDenied, SQLITE_AUTH);
    if (st.intAt(1) != 1)
        throw Failure("ORA-28000: the account is locked", SQLITE_AUTH);

    s.usuario = name;
    if (!st.isNull(2))
        s.empresa = st.intAt(2);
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
