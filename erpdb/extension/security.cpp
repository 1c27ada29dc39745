// Log-on and SET ROLE ... IDENTIFIED BY: passwords are checked against the salted hashes the
// database stores. No message names a password.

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
        throw Failure(denied + ": this is no ERP database (" + e.what() + ")", SQLITE_AUTH);
    }
}

QByteArray passwordArg(sqlite3_value *v)
{
    const auto text = textArg(v);
    return text ? QByteArray(text->data(), qsizetype(text->size())) : QByteArray();
}

// Refusals name the account, never the password given.
void requirePassword(sqlite3_value *given, const std::string &storedHash, const std::string &refusal,
                     const std::string &account)
{
    switch (erpdb::checkPassword(passwordArg(given), QByteArray::fromStdString(storedHash))) {
    case erpdb::PasswordCheck::Match:
        return;
    case erpdb::PasswordCheck::Mismatch:
        throw Failure(refusal + ": wrong password for " + account, SQLITE_AUTH);
    case erpdb::PasswordCheck::Malformed:
        throw Failure(refusal + ": the stored password hash of " + account + " is not valid", SQLITE_AUTH);
    }
}

VEXAL_FUNCTION(logon)(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    Session &s = session(ctx);
    // A failed log-on leaves nobody logged on rather than the previous user.
    s.usuario.clear();
    s.papeis.clear();

    const std::string name = upperAscii(textArg(argv[0]).value_or(std::string()));
    if (name.empty())
        throw Failure("logon denied: no user name given", SQLITE_AUTH);
    const std::string quoted = "\"" + displayName(name) + "\"";

    const auto found = lookup(ctx, "SELECT senha_hash, ativo, codigo_empresa_padrao FROM main.vexal__usuario"
                                   " WHERE nome_usuario = ?1",
                              "logon denied");
    Stmt &st = *found;
    st.bind(1, name);
    if (!st.step())
        throw Failure("logon denied: unknown user " + quoted, SQLITE_AUTH);
    requirePassword(argv[1], st.textAt(0), "logon denied", "user " + quoted);
    if (st.intAt(1) != 1)
        throw Failure("logon denied: user " + quoted + " is locked", SQLITE_AUTH);

    s.usuario = name;
    if (!st.isNull(2))
        s.empresa = st.intAt(2);
    sqlite3_result_null(ctx);
}

VEXAL_FUNCTION(setRole)(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    Session &s = session(ctx);
    const std::string role = upperAscii(textArg(argv[0]).value_or(std::string()));
    if (role.empty())
        throw Failure("set role denied: no role name given", SQLITE_AUTH);
    const std::string quoted = "\"" + displayName(role) + "\"";

    const auto found = lookup(ctx, "SELECT senha_hash FROM main.vexal__papel WHERE nome_papel = ?1", "set role denied");
    Stmt &st = *found;
    st.bind(1, role);
    if (!st.step())
        throw Failure("set role denied: unknown role " + quoted, SQLITE_AUTH);
    requirePassword(argv[1], st.textAt(0), "set role denied", "role " + quoted);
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
