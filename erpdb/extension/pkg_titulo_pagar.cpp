// VEXAL_FIN.PKG_TITULO_PAGAR.VALOR_ABERTO: a payable title's value less its payments.

#include "ext.h"

#include <algorithm>
#include <cmath>

namespace vexal_ext {

namespace {

VEXAL_FUNCTION(valorAberto)(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const auto seq = integerArg(argv[0], "valor_aberto: title sequence");
    if (!seq) {
        sqlite3_result_null(ctx);
        return;
    }
    // In whole cents, so that sums of payments do not drift in binary fractions.
    Stmt st(ctx, "SELECT round(t.valor * 100),"
                 "       (SELECT coalesce(sum(round(p.valor * 100)), 0)"
                 "          FROM main.vexal_fin__pagamento_titulo_pagar p"
                 "         WHERE p.sequencial_titulo_pagar = t.sequencial_titulo_pagar)"
                 "  FROM main.vexal_fin__titulo_pagar t"
                 " WHERE t.sequencial_titulo_pagar = ?1");
    st.bind(1, *seq);
    if (!st.step()) {
        sqlite3_result_null(ctx);
        return;
    }
    const double openCents = std::max(0.0, st.doubleAt(0) - st.doubleAt(1));
    sqlite3_result_double(ctx, openCents / 100.0);
}

}  // namespace

const std::vector<FunctionDef> &pkgTituloPagarFunctions()
{
    static const std::vector<FunctionDef> defs = {
        {"vexal_fin__pkg_titulo_pagar__valor_aberto", 1, SQLITE_INNOCUOUS, valorAberto},
    };
    return defs;
}

}  // namespace vexal_ext
