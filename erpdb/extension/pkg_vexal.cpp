// VEXAL.PKG_VEXAL and VEXAL.SET_NLS_PARAMETERS: the session's company, user, permissions and
// national-language settings.

#include "ext.h"

#include <algorithm>

namespace vexal_ext {

namespace {

VEXAL_FUNCTION(getEmpresa)(sqlite3_context *ctx, int, sqlite3_value **)
{
    const Session &s = session(ctx);
    if (s.empresa)
        sqlite3_result_int64(ctx, *s.empresa);
    else
        sqlite3_result_null(ctx);
}

// A session where a user logged on is held to his companies. One where nobody did is the
// file's holder (the file is the boundary), as the owner is on a server.
bool companyAllowed(sqlite3_context *ctx, const std::optional<std::int64_t> &company)
{
    const Session &s = session(ctx);
    if (s.usuario.empty())
        return true;
    if (!company)
        return false;
    Stmt st(ctx, "SELECT 1 FROM main.vexal__usuario_empresa ue JOIN main.vexal__usuario u"
                 " ON u.nome_usuario = ue.nome_usuario WHERE ue.nome_usuario = ?1"
                 " AND ue.codigo_empresa = ?2 AND u.ativo = 1");
    st.bind(1, s.usuario).bind(2, *company);
    return st.step();
}

// A company that does not exist is left to the foreign key, which names it.
bool companyOpen(sqlite3_context *ctx, sqlite3_value *v)
{
    if (sqlite3_value_type(v) == SQLITE_NULL)
        return false;
    const std::int64_t company = sqlite3_value_int64(v);
    if (companyAllowed(ctx, company))
        return true;
    Stmt st(ctx, "SELECT 1 FROM main.vexal_fis__empresa WHERE codigo_empresa = ?1");
    st.bind(1, company);
    return !st.step();
}

VEXAL_FUNCTION(setEmpresa)(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const auto company = integerArg(argv[0], "set_empresa: company code");
    if (company && !companyAllowed(ctx, company))
        throw Failure("ORA-01031: insufficient privileges");
    session(ctx).empresa = company;
    sqlite3_result_null(ctx);
}

// 1 when the session may not make the change to a row of company old (before) and new
// (after): the triggers of the module's tables ask it.
VEXAL_FUNCTION(direitosNegado)(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const Session &s = session(ctx);
    bool refused = false;
    if (!s.usuario.empty()) {
        const auto op = textArg(argv[0]).value_or(std::string());
        const char *flag = op == "INSERT"   ? "no_insert"
                           : op == "UPDATE" ? "no_update"
                                            : "no_delete";
        Stmt st(ctx, (std::string("SELECT ") + flag +
                      " FROM main.vexal__usuario WHERE nome_usuario = ?1 AND ativo = 1")
                         .c_str());
        st.bind(1, s.usuario);
        refused = !st.step() || st.isNull(0) || st.intAt(0) == 1;
        if (!refused && op != "INSERT")
            refused = !companyOpen(ctx, argv[1]);
        if (!refused && op != "DELETE")
            refused = !companyOpen(ctx, argv[2]);
    }
    sqlite3_result_int(ctx, refused ? 1 : 0);
}

VEXAL_FUNCTION(getUsuario)(sqlite3_context *ctx, int, sqlite3_value **)
{
    const Session &s = session(ctx);
    if (s.usuario.empty())
        sqlite3_result_null(ctx);
    else
        resultText(ctx, s.usuario);
}

// 1 when the logged-on user may not do it; nobody logged on, or a user who is gone or
// locked, may do nothing.
void denied(sqlite3_context *ctx, const char *sql)
{
    const Session &s = session(ctx);
    std::int64_t result = 1;
    if (!s.usuario.empty()) {
        Stmt st(ctx, sql);
        st.bind(1, s.usuario);
        if (st.step() && !st.isNull(0))
            result = st.intAt(0) == 1 ? 1 : 0;
    }
    sqlite3_result_int64(ctx, result);
}

VEXAL_FUNCTION(getNoInsert)(sqlite3_context *ctx, int, sqlite3_value **)
{
    denied(ctx, "SELECT no_insert FROM main.vexal__usuario WHERE nome_usuario = ?1 AND ativo = 1");
}

VEXAL_FUNCTION(getNoUpdate)(sqlite3_context *ctx, int, sqlite3_value **)
{
    denied(ctx, "SELECT no_update FROM main.vexal__usuario WHERE nome_usuario = ?1 AND ativo = 1");
}

VEXAL_FUNCTION(getNoDelete)(sqlite3_context *ctx, int, sqlite3_value **)
{
    denied(ctx, "SELECT no_delete FROM main.vexal__usuario WHERE nome_usuario = ?1 AND ativo = 1");
}

// 1 when the logged-on user may take the daily plans' figures again; 0 otherwise.
VEXAL_FUNCTION(getRecalculaAlcada)(sqlite3_context *ctx, int, sqlite3_value **)
{
    const Session &s = session(ctx);
    std::int64_t result = 0;
    if (!s.usuario.empty()) {
        Stmt st(ctx, "SELECT recalcula_alcada FROM main.vexal__usuario"
                     " WHERE nome_usuario = ?1 AND ativo = 1");
        st.bind(1, s.usuario);
        result = st.step() && !st.isNull(0) && st.intAt(0) == 1 ? 1 : 0;
    }
    sqlite3_result_int64(ctx, result);
}

VEXAL_FUNCTION(papelHabilitado)(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const auto role = textArg(argv[0]);
    const auto &roles = session(ctx).papeis;
    const bool on = role && std::find(roles.begin(), roles.end(), upperAscii(*role)) != roles.end();
    sqlite3_result_int(ctx, on ? 1 : 0);
}

// The settings are also made the session's, as Oracle's ALTER SESSION does, when the
// connection has the database engine's vx_alter_session: language and territory first, as
// they bring defaults the others then change.
VEXAL_FUNCTION(setNlsParameters)(sqlite3_context *ctx, int, sqlite3_value **)
{
    std::map<std::string, std::string> nls;
    Stmt st(ctx, "SELECT nome, valor FROM main.vexal__parametro_nls"
                 " ORDER BY CASE upper(nome) WHEN 'NLS_LANGUAGE' THEN 0"
                 " WHEN 'NLS_TERRITORY' THEN 1 ELSE 2 END, nome");
    sqlite3 *db = sqlite3_context_db_handle(ctx);
    sqlite3_stmt *alter = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT vx_alter_session(?1, ?2)", -1, &alter, nullptr) != SQLITE_OK)
        alter = nullptr;
    struct Finalize {
        sqlite3_stmt *st;
        ~Finalize() { sqlite3_finalize(st); }
    } finalize{alter};
    while (st.step()) {
        const std::string name = upperAscii(st.textAt(0)), value = st.textAt(1);
        if (alter) {
            sqlite3_bind_text(alter, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(alter, 2, value.c_str(), -1, SQLITE_TRANSIENT);
            const int rc = sqlite3_step(alter);
            if (rc != SQLITE_ROW && rc != SQLITE_DONE)
                throw Failure(sqlite3_errmsg(db), sqlite3_extended_errcode(db));
            sqlite3_reset(alter);
        }
        nls[name] = value;
    }
    session(ctx).nls = std::move(nls);
    sqlite3_result_null(ctx);
}

VEXAL_FUNCTION(getNlsParameter)(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const auto name = textArg(argv[0]);
    const auto &nls = session(ctx).nls;
    const auto it = name ? nls.find(upperAscii(*name)) : nls.end();
    if (it == nls.end())
        sqlite3_result_null(ctx);
    else
        resultText(ctx, it->second);
}

}  // namespace

const std::vector<FunctionDef> &pkgVexalFunctions()
{
    static const std::vector<FunctionDef> defs = {
        {"vexal__pkg_vexal__get_empresa", 0, SQLITE_INNOCUOUS, getEmpresa},
        {"vexal__pkg_vexal__set_empresa", 1, SQLITE_DIRECTONLY, setEmpresa},
        {"vexal__direitos__negado", 3, SQLITE_INNOCUOUS, direitosNegado},
        {"vexal__pkg_vexal__get_usuario", 0, SQLITE_INNOCUOUS, getUsuario},
        {"vexal__pkg_vexal__get_no_insert", 0, SQLITE_INNOCUOUS, getNoInsert},
        {"vexal__pkg_vexal__get_no_update", 0, SQLITE_INNOCUOUS, getNoUpdate},
        {"vexal__pkg_vexal__get_no_delete", 0, SQLITE_INNOCUOUS, getNoDelete},
        {"vexal__pkg_vexal__get_recalcula_alcada", 0, SQLITE_INNOCUOUS, getRecalculaAlcada},
        {"vexal__pkg_vexal__papel_habilitado", 1, SQLITE_INNOCUOUS, papelHabilitado},
        {"vexal__set_nls_parameters", 0, SQLITE_DIRECTONLY, setNlsParameters},
        {"vexal__pkg_vexal__get_nls_parameter", 1, SQLITE_INNOCUOUS, getNlsParameter},
    };
    return defs;
}

}  // namespace vexal_ext
