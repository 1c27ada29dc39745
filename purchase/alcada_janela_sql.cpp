#include "alcada_janela_sql.h"

namespace alcada_janela_sql {

QStringList proximosDias()
{
    return {
        // The days of the range from ten-digit tables: the dialect has no row generator that
        // both backends run, and a range is at most a year.
        QStringLiteral("with n as (select 0 k from dual union all select 1 from dual"),
        QStringLiteral("           union all select 2 from dual union all select 3 from dual"),
        QStringLiteral("           union all select 4 from dual union all select 5 from dual"),
        QStringLiteral("           union all select 6 from dual union all select 7 from dual"),
        QStringLiteral("           union all select 8 from dual union all select 9 from dual),"),
        QStringLiteral("     dias as (select trunc(:inicio) + (a.k + 10 * b.k + 100 * c.k) dia"),
        QStringLiteral("                from n a, n b, n c"),
        QStringLiteral("               where a.k + 10 * b.k + 100 * c.k <= trunc(:fim) - trunc(:inicio)),"),
        QStringLiteral("     emp as (select e.codigo_empresa,"),
        QStringLiteral("                    to_char(e.codigo_empresa,'00') || '-' || e.razao_social empresa"),
        QStringLiteral("               from vexal.empresas_permitidas t, vexal_fis.empresa e"),
        QStringLiteral("              where e.codigo_empresa = t.codigo_empresa"),
        QStringLiteral("                and (:codigo_empresa = 0 or e.codigo_empresa = :codigo_empresa))"),
        QStringLiteral("select x.codigo_empresa, x.empresa, x.data, x.caixa_previsto, x.comprometido,"),
        QStringLiteral("       x.caixa_previsto - x.comprometido caixa_disponivel,"),
        QStringLiteral("       case when x.caixa_previsto > 0"),
        QStringLiteral("            then round(x.comprometido * 100 / x.caixa_previsto, 1) end percentual_usado,"),
        QStringLiteral("       case when x.caixa_previsto is null then :sem_plano"),
        QStringLiteral("            when x.comprometido > x.caixa_previsto then :acima"),
        QStringLiteral("            else :dentro end situacao"),
        QStringLiteral("  from (select e.codigo_empresa, e.empresa, d.dia data, p.caixa_previsto,"),
        QStringLiteral("               vexal_pec.pkg_alcada.valor_comprometido(e.codigo_empresa, d.dia) comprometido"),
        QStringLiteral("          from dias d, emp e, vexal_pec.alcada_compra_diaria p"),
        QStringLiteral("         where p.codigo_empresa (+) = e.codigo_empresa"),
        QStringLiteral("           and p.data (+) = d.dia) x"),
        QStringLiteral(" order by x.codigo_empresa, x.data"),
    };
}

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
