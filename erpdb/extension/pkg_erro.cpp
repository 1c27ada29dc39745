// VEXAL.PKG_ERRO.MENSAGEM_ERRO: the user's text for a technical message, from the patterns
// of vexal.mensagem_erro.

#include "ext.h"

namespace vexal_ext {

namespace {

constexpr char generalText[] = "Ocorreu um erro no banco de dados.";
constexpr char technicalLabel[] = "Mensagem técnica: ";

std::string withTechnical(const std::string &text, const std::string &technical)
{
    return technical.empty() ? text : text + "\n" + technicalLabel + technical;
}

VEXAL_FUNCTION(mensagemErro)(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const std::string technical = textArg(argv[0]).value_or(std::string());
    try {
        Stmt st(ctx,
                "SELECT padrao, mensagem, anexa_mensagem_tecnica FROM main.vexal__mensagem_erro"
                " ORDER BY prioridade, id_mensagem_erro");
        while (st.step()) {
            if (sqlite3_strlike(st.textAt(0).c_str(), technical.c_str(), 0) == 0) {
                const std::string text = st.textAt(1);
                resultText(ctx, st.intAt(2) == 1 ? withTechnical(text, technical) : text);
                return;
            }
        }
    } catch (const Failure &) {
        // Without its table of patterns the translation still owes the user a text.
    }
    resultText(ctx, withTechnical(generalText, technical));
}

}  // namespace

const std::vector<FunctionDef> &pkgErroFunctions()
{
    static const std::vector<FunctionDef> defs = {
        {"vexal__pkg_erro__mensagem_erro", 1, SQLITE_INNOCUOUS, mensagemErro},
    };
    return defs;
}

}  // namespace vexal_ext
