#include "alcada_janela_sql.h"

namespace alcada_janela_sql {

namespace {

// The digits 0 to 9 as rows of one column K, under an alias.
QString digitos(const char *alias)
{
    QString t = QStringLiteral("(select 0 k from dual");
    for (int k = 1; k <= 9; ++k)
        t += QStringLiteral(" union all select %1 from dual").arg(k);
    return t + QStringLiteral(") ") + QString::fromLatin1(alias);
}

}  // namespace

QStringList proximosDias()
{
    return {
        QStringLiteral("select x.codigo_empresa, x.empresa, x.data, round(x.caixa_previsto, 2) caixa_previsto,"),
        QStringLiteral("       x.comprometido,"),
        QStringLiteral("       round(x.caixa_previsto - x.comprometido, 2) caixa_disponivel,"),
        QStringLiteral("       round(x.comprometido * 100 / nullif(x.caixa_previsto, 0), 1) percentual_usado,"),
        QStringLiteral("       case when x.caixa_previsto is null then :sem_plano"),
        QStringLiteral("            when x.comprometido > x.caixa_previsto then :acima"),
        QStringLiteral("            else :dentro end situacao"),
        QStringLiteral("  from (select e.codigo_empresa, e.empresa, d.dia data,"),
        QStringLiteral("               (select p.caixa_previsto from vexal_pec.alcada_compra_diaria p"),
        QStringLiteral("                 where p.codigo_empresa = e.codigo_empresa and p.data = d.dia) caixa_previsto,"),
        QStringLiteral("               vexal_pec.pkg_alcada.valor_comprometido(e.codigo_empresa, d.dia) comprometido"),
        // The days of the range from three tables of digits: the dialect has no row generator
        // that both backends run, and a range is at most a year.
        QStringLiteral("          from (select trunc(:inicio) + (a.k + 10 * b.k + 100 * c.k) dia"),
        QStringLiteral("                  from ") + digitos("a") + QStringLiteral(","),
        QStringLiteral("                       ") + digitos("b") + QStringLiteral(","),
        QStringLiteral("                       ") + digitos("c"),
        QStringLiteral("                 where a.k + 10 * b.k + 100 * c.k <= trunc(:fim) - trunc(:inicio)) d,"),
        QStringLiteral("               (select e.codigo_empresa,"),
        QStringLiteral("                       to_char(e.codigo_empresa,'00') || '-' || e.razao_social empresa"),
        QStringLiteral("                  from vexal.empresas_permitidas t, vexal_fis.empresa e"),
        QStringLiteral("                 where e.codigo_empresa = t.codigo_empresa"),
        QStringLiteral("                   and (:codigo_empresa = 0 or e.codigo_empresa = :codigo_empresa)) e) x"),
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
