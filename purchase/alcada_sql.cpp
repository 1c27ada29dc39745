#include "alcada_sql.h"

namespace alcada_sql {

QStringList mainTable()
{
    return {
        QStringLiteral("select id_alcada_compra_diaria"),
        QStringLiteral("     , codigo_empresa"),
        QStringLiteral("     , data"),
        QStringLiteral("     , nvl(caixa_previsto,0) caixa_previsto"),
        QStringLiteral("     , nvl(valor_comprado,0) valor_comprado"),
        QStringLiteral("     , nvl(valor_faturado,0) valor_faturado"),
        QStringLiteral("     , nvl(caixa_disponivel,0) caixa_disponivel"),
        QStringLiteral("     , (nvl(valor_faturado,0) + nvl(valor_comprado,0))  total_pagar"),
        QStringLiteral("  from vexal_pec.alcada_compra_diaria"),
        QStringLiteral(" where codigo_empresa = :codigo_empresa"),
        QString(),
        QStringLiteral(" order by data desc"),
    };
}

QStringList modifica()
{
    return {
        QStringLiteral("update VEXAL_PEC.ALCADA_COMPRA_DIARIA"),
        QStringLiteral("   set ID_ALCADA_COMPRA_DIARIA =:ID_ALCADA_COMPRA_DIARIA"),
        QStringLiteral("     , CODIGO_EMPRESA          =:CODIGO_EMPRESA"),
        QStringLiteral("     , DATA                    =Trunc(:DATA)"),
        QStringLiteral("     , CAIXA_PREVISTO          =:CAIXA_PREVISTO"),
        QStringLiteral("     , VALOR_COMPRADO          =:VALOR_COMPRADO"),
        QStringLiteral("     , VALOR_FATURADO          =:VALOR_FATURADO"),
        QStringLiteral("     , CAIXA_DISPONIVEL        =:CAIXA_DISPONIVEL"),
        QStringLiteral(" where ID_ALCADA_COMPRA_DIARIA = :OLD_ID_ALCADA_COMPRA_DIARIA"),
    };
}

// Appended to modifica(): the row is written only while it still holds what the screen read
// (the same expressions as mainTable()), so a save over another user's change since then
// updates nothing and is refused instead of silently undoing it.
QStringList modificaSeInalterado()
{
    return {
        QStringLiteral("   and CODIGO_EMPRESA          = :OLD_CODIGO_EMPRESA"),
        QStringLiteral("   and DATA                    = :OLD_DATA"),
        QStringLiteral("   and nvl(CAIXA_PREVISTO,0)   = :OLD_CAIXA_PREVISTO"),
        QStringLiteral("   and nvl(VALOR_COMPRADO,0)   = :OLD_VALOR_COMPRADO"),
        QStringLiteral("   and nvl(VALOR_FATURADO,0)   = :OLD_VALOR_FATURADO"),
        QStringLiteral("   and nvl(CAIXA_DISPONIVEL,0) = :OLD_CAIXA_DISPONIVEL"),
    };
}

QStringList insere()
{
    return {
        QStringLiteral("insert into VEXAL_PEC.ALCADA_COMPRA_DIARIA"),
        QStringLiteral("  (ID_ALCADA_COMPRA_DIARIA,"),
        QStringLiteral("   CODIGO_EMPRESA,"),
        QStringLiteral("   DATA,"),
        QStringLiteral("   CAIXA_PREVISTO,"),
        QStringLiteral("   VALOR_COMPRADO,"),
        QStringLiteral("   VALOR_FATURADO,"),
        QStringLiteral("   CAIXA_DISPONIVEL)"),
        QStringLiteral("values"),
        QStringLiteral("  (:ID_ALCADA_COMPRA_DIARIA,"),
        QStringLiteral("   :CODIGO_EMPRESA,"),
        QStringLiteral("   Trunc(:DATA),"),
        QStringLiteral("   :CAIXA_PREVISTO,"),
        QStringLiteral("   :VALOR_COMPRADO,"),
        QStringLiteral("   :VALOR_FATURADO,"),
        QStringLiteral("   :CAIXA_DISPONIVEL)"),
        QString(),
    };
}

QStringList exclui()
{
    return {
        QStringLiteral("delete from VEXAL_PEC.ALCADA_COMPRA_DIARIA"),
        QStringLiteral("where"),
        QStringLiteral(" ID_ALCADA_COMPRA_DIARIA = :OLD_ID_ALCADA_COMPRA_DIARIA"),
    };
}

QStringList empresas()
{
    return {
        QStringLiteral("select codigo_empresa, razao_social, empresa from ("),
        QString(),
        QStringLiteral("select e.codigo_empresa,"),
        QStringLiteral("       e.razao_social,"),
        QStringLiteral("       to_char(e.codigo_empresa,'00') || '-' || e.razao_social empresa"),
        QStringLiteral("  from vexal.empresas_permitidas t , vexal_fis.empresa e"),
        QStringLiteral(" where e.codigo_empresa = t.codigo_empresa"),
        QStringLiteral(" union all"),
        QStringLiteral(" select 0 codigo_empresa, '<Todas>' razao_social, to_char(0,'00') || '-' "
                       "|| '<Todas>' empresa"),
        QStringLiteral(" from dual"),
        QStringLiteral(" )v"),
        QStringLiteral("order by codigo_empresa"),
    };
}

QStringList calculaValores()
{
    return {
        QStringLiteral("select"),
        QStringLiteral(" (select nvl(sum("),
        QStringLiteral("             case when nvl(P.valor_parcela,0) = 0 then"),
        QStringLiteral("                -- se o valor da parcela na OC estiver zerado faz o "
                       "cálculo do valor da parcela pelo percentual"),
        QStringLiteral("                ((o.valor_total * P.porcentagem)/100)"),
        QStringLiteral("             else"),
        QStringLiteral("                -- senão pega o valor gravado na parcela da OC"),
        QStringLiteral("                nvl(P.valor_parcela,0)"),
        QStringLiteral("             end"),
        QStringLiteral("  ),0) valor_parcela"),
        QStringLiteral("    from vexal_pec.forma_pagamento_ordem_compra p,"),
        QStringLiteral("         vexal_pec.ordem_compra_gado o"),
        QStringLiteral("   where o.situacao  not in ('PE','CA')"),
        QStringLiteral("     and o.codigo_empresa       = :codigo_empresa"),
        QStringLiteral("     and o.id_ordem_compra_gado = p.id_ordem_compra_gado"),
        QStringLiteral("     and nvl(p.valor_parcela,0) > 0"),
        QStringLiteral("     and trunc(p.data) = trunc(to_date(:data_base))"),
        QStringLiteral("     and not exists (select 1 from vexal_pec.acerto ac"),
        QStringLiteral(
            "                           where ac.id_ordem_compra_gado = o.id_ordem_compra_gado"),
        QStringLiteral("                             and ac.encerrado = 1 )"),
        QStringLiteral("  ) valor_Comprado,"),
        QStringLiteral("  (select sum(valor) valor"),
        QStringLiteral("   from ("),
        QStringLiteral("            -- títulos do acerto"),
        QStringLiteral("            select "
                       "nvl(sum((vexal_fin.pkg_titulo_pagar.valor_aberto(t.sequencial_titulo_pagar)"
                       ")),0) valor"),
        QStringLiteral("              from vexal_pec.acerto_forma_pagamento a,"),
        QStringLiteral("                   vexal_pec.acerto ac,"),
        QStringLiteral("                   vexal_pec.ordem_compra_gado o,"),
        QStringLiteral("                   vexal_fin.titulo_pagar t"),
        QStringLiteral(
            "             where t.sequencial_titulo_pagar    = a.sequencial_titulo_pagar"),
        QStringLiteral("               and a.id_acerto                  = ac.id_acerto"),
        QStringLiteral("               and ac.id_ordem_compra_gado      = o.id_ordem_compra_gado"),
        QStringLiteral("               and o.codigo_empresa             = :codigo_empresa"),
        QStringLiteral("               and a.situacao_pagamento         = 'C'"),
        QStringLiteral("               and ac.encerrado                 = 1"),
        QStringLiteral("               and trunc(T.Data_Vencimento)     = trunc(:data_base)"),
        QString(),
        QStringLiteral("            union all"),
        QStringLiteral("            -- conversão de títulos Automática (id_acerto vinculado)"),
        QStringLiteral("            select nvl(sum(valor),0) valor"),
        QStringLiteral("              from ("),
        QStringLiteral("                 select distinct"),
        QStringLiteral("                        i.sequencial_titulo_destino,"),
        QStringLiteral(
            "                        "
            "vexal_fin.pkg_titulo_pagar.valor_aberto(i.sequencial_titulo_destino) valor"),
        QStringLiteral("                   from vexal_pec.acerto_forma_pagamento a,"),
        QStringLiteral("                          vexal_pec.acerto ac,"),
        QStringLiteral("                          vexal_pec.ordem_compra_gado o,"),
        QStringLiteral("                          vexal_fin.conversao_titulo_pagar c,"),
        QStringLiteral("                          vexal_fin.item_conversao_pagar i,"),
        QStringLiteral("                          vexal_fin.titulo_pagar t"),
        QStringLiteral(
            "                    where t.sequencial_titulo_pagar    = i.sequencial_titulo_origem"),
        QStringLiteral(
            "                      and i.sequencial_conversao       = c.sequencial_conversao"),
        QStringLiteral("                      and c.id_acerto                  = a.id_acerto"),
        QStringLiteral("                      and a.id_acerto                  = ac.id_acerto"),
        QStringLiteral(
            "                      and ac.id_ordem_compra_gado      = o.id_ordem_compra_gado"),
        QStringLiteral("                      and o.codigo_empresa             = :codigo_empresa"),
        QStringLiteral("                      and a.situacao_pagamento         = 'C'"),
        QStringLiteral("                      and ac.encerrado                 = 1"),
        QStringLiteral(
            "                      and trunc(T.Data_Vencimento)     = trunc(:data_base)"),
        QStringLiteral("                ) T"),
        QString(),
        QStringLiteral("            union all"),
        QStringLiteral("            -- conversão de títulos Manual (id_acerto nulo)"),
        // A destination that several origin titles were converted into is one title: it
        // counts once, as in the automatic branch.
        QStringLiteral("            select "
                       "nvl(sum((vexal_fin.pkg_titulo_pagar.valor_aberto(t.sequencial_titulo_pagar)"
                       ")),0) valor"),
        QStringLiteral("              from vexal_fin.titulo_pagar t"),
        QStringLiteral(
            "             where t.sequencial_titulo_pagar in (select i.sequencial_titulo_destino"),
        QStringLiteral("                                                   from "
                       "vexal_fin.conversao_titulo_pagar c,"),
        QStringLiteral("                                                        "
                       "vexal_fin.item_conversao_pagar i"),
        QStringLiteral("                                                  where "
                       "i.sequencial_conversao = c.sequencial_conversao"),
        QStringLiteral(
            "                                                    and c.id_acerto is null"),
        QStringLiteral("                                                    and c.codigo_empresa   "
                       "    = :codigo_empresa)"),
        QStringLiteral("               and trunc(T.Data_Vencimento)     = trunc(:data_base)"),
        QStringLiteral("        ) T"),
        QStringLiteral("   ) valor_faturado"),
        QStringLiteral(" from dual"),
    };
}

}  // namespace alcada_sql
