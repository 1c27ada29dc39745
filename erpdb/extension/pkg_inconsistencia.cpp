// VEXAL_FIS.PKG_INCONSISTENCIA_CONTABIL. An accounting posting that finds inconsistencies
// records them in the package (adiciona_inconsistencia) and is then rejected with a
// "CTB_ONLINE" error (verifica_inconsistencia). The rejection rolls back the posting's
// writes, but not the package's record, so the client can still have it written to the
// connection's temporary table (grava_inconsistencia), show it, and reset the record
// (zera_inconsistencia).

#include "ext.h"

namespace vexal_ext {

namespace {

std::optional<std::string> dateArg(sqlite3_value *v)
{
    auto text = textArg(v);
    if (text && text->size() == 10)
        *text += " 00:00:00";
    return text;
}

VEXAL_FUNCTION(adicionaInconsistencia)(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    Inconsistencia i;
    i.codigoEmpresa = integerArg(argv[0], "adiciona_inconsistencia: company code");
    i.data = dateArg(argv[1]);
    i.chave = integerArg(argv[2], "adiciona_inconsistencia: key");
    i.especie = textArg(argv[3]);
    i.documento = textArg(argv[4]);
    i.descricaoErro = textArg(argv[5]);
    Session &s = session(ctx);
    s.inconsistencias.push_back(std::move(i));
    sqlite3_result_int64(ctx, std::int64_t(s.inconsistencias.size()));
}

VEXAL_FUNCTION(verificaInconsistencia)(sqlite3_context *ctx, int, sqlite3_value **)
{
    const std::size_t n = session(ctx).inconsistencias.size();
    if (n > 0)
        throw Failure("CTB_ONLINE: accounting posting rejected with " + std::to_string(n) +
                      (n == 1 ? " inconsistency" : " inconsistencies"));
    sqlite3_result_null(ctx);
}

// Writes what the record holds and was not written before; returns the rows written.
VEXAL_FUNCTION(gravaInconsistencia)(sqlite3_context *ctx, int, sqlite3_value **)
{
    Session &s = session(ctx);
    Stmt st(ctx, "INSERT INTO temp.vexal_fis__inconsistencia_contabilizacao"
                 " (codigo_empresa, data, chave, especie, documento, descricao_erro, nome_usuario)"
                 " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    const std::optional<std::string> user =
        s.usuario.empty() ? std::nullopt : std::optional<std::string>(s.usuario);
    std::int64_t written = 0;
    for (std::size_t k = s.inconsistenciasGravadas; k < s.inconsistencias.size(); ++k) {
        const Inconsistencia &i = s.inconsistencias[k];
        st.bind(1, i.codigoEmpresa).bind(2, i.data).bind(3, i.chave).bind(4, i.especie);
        st.bind(5, i.documento).bind(6, i.descricaoErro).bind(7, user);
        st.step();
        st.reset();
        s.inconsistenciasGravadas = k + 1;
        ++written;
    }
    sqlite3_result_int64(ctx, written);
}

VEXAL_FUNCTION(zeraInconsistencia)(sqlite3_context *ctx, int, sqlite3_value **)
{
    Session &s = session(ctx);
    s.inconsistencias.clear();
    s.inconsistenciasGravadas = 0;
    sqlite3_result_null(ctx);
}

}  // namespace

const std::vector<FunctionDef> &pkgInconsistenciaFunctions()
{
    static const std::vector<FunctionDef> defs = {
        {"vexal_fis__pkg_inconsistencia_contabil__adiciona_inconsistencia", 6, SQLITE_DIRECTONLY,
         adicionaInconsistencia},
        {"vexal_fis__pkg_inconsistencia_contabil__verifica_inconsistencia", 0, SQLITE_DIRECTONLY,
         verificaInconsistencia},
        {"vexal_fis__pkg_inconsistencia_contabil__grava_inconsistencia", 0, SQLITE_DIRECTONLY,
         gravaInconsistencia},
        {"vexal_fis__pkg_inconsistencia_contabil__zera_inconsistencia", 0, SQLITE_DIRECTONLY,
         zeraInconsistencia},
    };
    return defs;
}

}  // namespace vexal_ext
