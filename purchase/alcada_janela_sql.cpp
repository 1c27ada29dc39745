/*
 * Builds SQL statements as lists of lines with named parameters; nothing is run here. The coming
 * days' statement wraps the one of alcada_sql and adds rounding, a percentage and a status text,
 * while the others read the ceiling mode, a day's debt or its history, or set the reason for a
 * write.
 */
#include "alcada_janela_sql.h"

#include "alcada_sql.h"

namespace alcada_janela_sql {

// A plan of 1000 with 300 bought and 150 invoiced gives comprometido 450, caixa_disponivel 550 and
// 45 percent. A plan of 0 gives a null percentage through nullif instead of a division by zero.
// The missing plan is tested first, because its null caixa_disponivel would fail the < 0 test and
// read as :dentro; exactly 0 left is :dentro.
QStringList proximosDias()
{
    // The set-based statement of what each company's day owes now, as it is, inside: its
    // rules stay in one place.
    QStringList out{
        QStringLiteral("select x.codigo_empresa,"),
        QStringLiteral("       to_char(x.codigo_empresa,'00') || '-' || e.razao_social empresa,"),
        QStringLiteral("       x.data,"),
        QStringLiteral("       round(x.caixa_previsto, 2) caixa_previsto,"),
        QStringLiteral("       round(x.valor_comprado + x.valor_faturado, 2) comprometido,"),
        QStringLiteral("       round(x.caixa_disponivel, 2) caixa_disponivel,"),
        QStringLiteral("       round((x.valor_comprado + x.valor_faturado) * 100"),
        QStringLiteral("             / nullif(x.caixa_previsto, 0), 1) percentual_usado,"),
        QStringLiteral("       case when x.id_alcada_compra_diaria is null then :sem_plano"),
        QStringLiteral("            when x.caixa_disponivel < 0 then :acima"),
        QStringLiteral("            else :dentro end situacao"),
        QStringLiteral("  from ("),
    };
    out += alcada_sql::comprometidoPorDia();
    out += QStringList{
        QStringLiteral("       ) x, vexal_fis.empresa e"),
        QStringLiteral(" where e.codigo_empresa = x.codigo_empresa"),
        QStringLiteral(" order by x.codigo_empresa, x.data"),
    };
    return out;
}

// max() without a group by returns a row even for a company without an entry, so nvl can turn that
// into DESLIGADO.
QStringList modoTeto()
{
    return {
        QStringLiteral("select nvl(max(modo), 'DESLIGADO') modo"),
        QStringLiteral("  from vexal_pec.alcada_teto_empresa"),
        QStringLiteral(" where codigo_empresa = :codigo_empresa"),
    };
}

QStringList comprometidoDia()
{
    return {
        QStringLiteral("select vexal_pec.pkg_alcada.valor_comprometido(:codigo_empresa, trunc(:data_base)) comprometido"),
        QStringLiteral("  from dual"),
    };
}

QStringList defineMotivo()
{
    return {
        QStringLiteral("begin vexal_pec.pkg_alcada.set_motivo(:motivo); end;"),
    };
}

// An insert has no earlier debt and a delete no later one, so those stay null; elsewhere a null
// part counts as 0, and 200 with null gives 200. The id orders entries of the same momento.
QStringList historico()
{
    return {
        QStringLiteral("select h.momento,"),
        QStringLiteral("       h.usuario,"),
        QStringLiteral("       case h.operacao when 'I' then :op_i when 'U' then :op_u else :op_d end operacao,"),
        QStringLiteral("       h.caixa_previsto_anterior, h.caixa_previsto,"),
        QStringLiteral("       case when h.operacao = 'I' then null"),
        QStringLiteral("            else nvl(h.valor_comprado_anterior,0) + nvl(h.valor_faturado_anterior,0)"),
        QStringLiteral("       end comprometido_anterior,"),
        QStringLiteral("       case when h.operacao = 'D' then null"),
        QStringLiteral("            else nvl(h.valor_comprado,0) + nvl(h.valor_faturado,0)"),
        QStringLiteral("       end comprometido,"),
        QStringLiteral("       h.caixa_disponivel_anterior, h.caixa_disponivel,"),
        QStringLiteral("       h.motivo"),
        QStringLiteral("  from vexal_pec.alcada_historico h"),
        QStringLiteral(" where h.codigo_empresa = :codigo_empresa"),
        QStringLiteral("   and h.data = trunc(:data_base)"),
        QStringLiteral(" order by h.momento, h.id_alcada_historico"),
    };
}

}  // namespace alcada_janela_sql
