/*
 * Holds the SQL of the daily purchase plans: reading and writing the plan rows, the company list,
 * and what a company owes on a day. That debt has two parts, order instalments as valor_comprado
 * and open titles as valor_faturado. calculaValores() works it out for one company and day,
 * comprometidoPorDia() for a range of days and one or all permitted companies, and the two must
 * keep the same tables and filters. recalcula() stores such figures, given as parameters, in an
 * existing plan.
 */
#include "alcada_sql.h"

namespace alcada_sql {

// A null amount reads as 0, and modificaSeInalterado() compares with the same expressions, so a
// change to one must be made in both. total_pagar is derived, 300 bought and 150 invoiced giving
// 450, and is not among the columns written back. The newest day comes first.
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

// The row is found by the key as it was read, because the set list may give it a new one.
// CAIXA_DISPONIVEL is written as bound, so the caller must supply a value that agrees with the
// other amounts. The text has to end inside the where clause, as further conditions are appended
// after its last line.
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
    // A null CAIXA_PREVISTO was read as 0 by mainTable(); without nvl() here, null = 0 would not
    // be true and an untouched row would be refused. DATA is compared as stored, without trunc().
    // When a column differs the update matches no row and raises no error, so the count of updated
    // rows is what tells the caller.
    return {
        QStringLiteral("   and CODIGO_EMPRESA          = :OLD_CODIGO_EMPRESA"),
        QStringLiteral("   and DATA                    = :OLD_DATA"),
        QStringLiteral("   and nvl(CAIXA_PREVISTO,0)   = :OLD_CAIXA_PREVISTO"),
        QStringLiteral("   and nvl(VALOR_COMPRADO,0)   = :OLD_VALOR_COMPRADO"),
        QStringLiteral("   and nvl(VALOR_FATURADO,0)   = :OLD_VALOR_FATURADO"),
        QStringLiteral("   and nvl(CAIXA_DISPONIVEL,0) = :OLD_CAIXA_DISPONIVEL"),
    };
}

// Trunc() drops the time of day, as modifica() does: comprometidoPorDia() joins plans to days by
// equality, so a DATA stored with a time would not find its day. The caller binds the id.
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

// The key alone decides, taken as it was read, so pending edits in other fields do not affect the
// delete.
QStringList exclui()
{
    return {
        QStringLiteral("delete from VEXAL_PEC.ALCADA_COMPRA_DIARIA"),
        QStringLiteral("where"),
        QStringLiteral(" ID_ALCADA_COMPRA_DIARIA = :OLD_ID_ALCADA_COMPRA_DIARIA"),
    };
}

// The row with code 0 stands for all companies: comprometidoPorDia() reads a :codigo_empresa of 0
// as every company permitted to the user. The union sits in an inner select so that the outer
// order by sorts both halves together, which puts 0 ahead of positive codes. The empresa column is
// the code and name joined for display, as 05-NAME for company 5.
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

// Returns one row with two figures for :codigo_empresa on :data_base. An order counts under
// valor_Comprado until a settlement of it has encerrado = 1; the settlement's titles count under
// valor_faturado only with that same flag. The order's instalments thus leave the first figure
// when its titles enter the second, and a change to the flag's test in one place must be made in
// the other.
QStringList calculaValores()
{
    // The automatic branch can meet one destination title many times: two payment rows and three
    // origin titles give six joined rows. The DISTINCT brings them back to one, so a title of 900
    // adds 900, not 5400. That branch takes the due date from the origin title, the manual one
    // from the destination. nvl() turns a branch's sum over no rows into 0, so a day without
    // titles gives 0, not null.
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

namespace {

// Lines as the screen sends them.
void add(QStringList &out, std::initializer_list<const char *> lines)
{
    // fromUtf8() is needed because some lines carry accented letters. The list must be joined with
    // line breaks: a -- comment would otherwise swallow the SQL after it.
    for (const char *l : lines)
        out << QString::fromUtf8(l);
}

// calculaValores() for every company and day of :data_inicial..:data_final at once: each of its
// subqueries, with its company and day conditions turned into a range of days and a grouping
// by company and day, is one branch of the union below (same tables, joins, filters and, for
// the converted titles, the same DISTINCT per company and day), so each day sums the rows the
// per-day statement sums for it. The tests hold the two to each other on the demo plants.
// The company :codigo_empresa, or with 0 every company the user may work with.
void empresas(QStringList &out)
{
    // With :codigo_empresa 0 the test holds for every permitted row, with 7 only for row 7. A
    // company that is not permitted leaves the list empty, and the whole statement then returns no
    // rows. The text opens the with clause and ends without a comma, which the next block has to
    // bring.
    add(out, {
        "with empresa as (",
        "       select codigo_empresa from vexal.empresas_permitidas",
        "        where :codigo_empresa in (0, codigo_empresa))",
    });
}

// The days lead (the window, usually every company): "+ 0" keeps the company's index out of the
// way, so that SQLite's planner, without statistics, reads the range's rows through the day
// index instead of every company's whole history; the rows are the same.
void compromissos(QStringList &out)
{
    const QString empresa = QStringLiteral("codigo_empresa + 0 in");
    const qsizetype first = out.size();
    // The branches line up by position as company, day, bought, invoiced, with 0 in the column
    // they do not feed, so a single group by sums both. Days form a half-open range on the bare
    // column, which an index can serve: for days 10 to 12, a row at 17:30 on day 12 is in and one
    // at midnight opening day 13 is out. In the automatic branch the day belongs to the DISTINCT,
    // so a title whose origins fall due on two days counts on each, as in two runs of
    // calculaValores().
    add(out, {
        "     compromisso as (",
        "       select codigo_empresa, data,",
        "              sum(comprado) valor_comprado, sum(faturado) valor_faturado",
        "         from (",
        "              -- parcelas das OCs",
        "              select o.codigo_empresa, trunc(p.data) data,",
        "                     case when nvl(P.valor_parcela,0) = 0 then",
        "                        ((o.valor_total * P.porcentagem)/100)",
        "                     else",
        "                        nvl(P.valor_parcela,0)",
        "                     end comprado,",
        "                     0 faturado",
        "                from vexal_pec.forma_pagamento_ordem_compra p,",
        "                     vexal_pec.ordem_compra_gado o",
        "               where o.situacao  not in ('PE','CA')",
        "                 and o.codigo_empresa in (select codigo_empresa from empresa)",
        "                 and o.id_ordem_compra_gado = p.id_ordem_compra_gado",
        "                 and nvl(p.valor_parcela,0) > 0",
        "                 and p.data >= trunc(:data_inicial)",
        "                 and p.data <  trunc(:data_final) + 1",
        "                 and not exists (select 1 from vexal_pec.acerto ac",
        "                                  where ac.id_ordem_compra_gado = o.id_ordem_compra_gado",
        "                                    and ac.encerrado = 1 )",
        "              union all",
        "              -- títulos do acerto",
        "              select o.codigo_empresa, trunc(T.Data_Vencimento) data, 0 comprado,",
        "                     vexal_fin.pkg_titulo_pagar.valor_aberto(t.sequencial_titulo_pagar) faturado",
        "                from vexal_pec.acerto_forma_pagamento a,",
        "                     vexal_pec.acerto ac,",
        "                     vexal_pec.ordem_compra_gado o,",
        "                     vexal_fin.titulo_pagar t",
        "               where t.sequencial_titulo_pagar    = a.sequencial_titulo_pagar",
        "                 and a.id_acerto                  = ac.id_acerto",
        "                 and ac.id_ordem_compra_gado      = o.id_ordem_compra_gado",
        "                 and o.codigo_empresa in (select codigo_empresa from empresa)",
        "                 and a.situacao_pagamento         = 'C'",
        "                 and ac.encerrado                 = 1",
        "                 and T.Data_Vencimento >= trunc(:data_inicial)",
        "                 and T.Data_Vencimento <  trunc(:data_final) + 1",
        "              union all",
        "              -- conversão de títulos Automática (id_acerto vinculado)",
        "              select codigo_empresa, data, 0 comprado, valor faturado",
        "                from (",
        "                   select distinct",
        "                          o.codigo_empresa,",
        "                          trunc(T.Data_Vencimento) data,",
        "                          i.sequencial_titulo_destino,",
        "                          vexal_fin.pkg_titulo_pagar.valor_aberto(i.sequencial_titulo_destino) valor",
        "                     from vexal_pec.acerto_forma_pagamento a,",
        "                          vexal_pec.acerto ac,",
        "                          vexal_pec.ordem_compra_gado o,",
        "                          vexal_fin.conversao_titulo_pagar c,",
        "                          vexal_fin.item_conversao_pagar i,",
        "                          vexal_fin.titulo_pagar t",
        "                    where t.sequencial_titulo_pagar    = i.sequencial_titulo_origem",
        "                      and i.sequencial_conversao       = c.sequencial_conversao",
        "                      and c.id_acerto                  = a.id_acerto",
        "                      and a.id_acerto                  = ac.id_acerto",
        "                      and ac.id_ordem_compra_gado      = o.id_ordem_compra_gado",
        "                      and o.codigo_empresa in (select codigo_empresa from empresa)",
        "                      and a.situacao_pagamento         = 'C'",
        "                      and ac.encerrado                 = 1",
        "                      and T.Data_Vencimento >= trunc(:data_inicial)",
        "                      and T.Data_Vencimento <  trunc(:data_final) + 1",
        "                     ) automatica",
        "              union all",
        "              -- conversão de títulos Manual (id_acerto nulo)",
        "              select m.codigo_empresa, trunc(T.Data_Vencimento) data, 0 comprado,",
        "                     vexal_fin.pkg_titulo_pagar.valor_aberto(t.sequencial_titulo_pagar) faturado",
        "                from vexal_fin.titulo_pagar t,",
        "                     (select distinct c.codigo_empresa, i.sequencial_titulo_destino",
        "                        from vexal_fin.conversao_titulo_pagar c,",
        "                             vexal_fin.item_conversao_pagar i",
        "                       where i.sequencial_conversao = c.sequencial_conversao",
        "                         and c.id_acerto is null",
        "                         and c.codigo_empresa in (select codigo_empresa from empresa)) m",
        "               where t.sequencial_titulo_pagar = m.sequencial_titulo_destino",
        "                 and T.Data_Vencimento >= trunc(:data_inicial)",
        "                 and T.Data_Vencimento <  trunc(:data_final) + 1",
        "              ) v",
        "        group by codigo_empresa, data)",
    });
    // Only the lines added by this function are rewritten, o.codigo_empresa in (select becoming
    // o.codigo_empresa + 0 in (select. The match is on the exact text, lower case with single
    // spaces, so a new branch has to spell its company filter the same way to be covered.
    for (qsizetype i = first; i < out.size(); ++i)
        out[i].replace(QStringLiteral("codigo_empresa in (select"), empresa + QStringLiteral(" (select"));
}

}  // namespace

// Gives a row for every listed company and day of the range, even with neither plan nor debt,
// because the calendar dia leads and the rest is left joined. The debt comes from the current
// orders and titles, not from the amounts stored in the plan. proximosDias() embeds this text as a
// subquery and relies on its column names.
QStringList comprometidoPorDia()
{
    QStringList out;
    empresas(out);
    // Three digits give the offsets 0 to 999, so the calendar covers at most 1000 days; the
    // window's limit of 366 fits in that. For 30 days the ends differ by 29 and the offsets 0 to
    // 29 pass, the last being c = 0, d = 2, u = 9. A reversed range has a negative difference and
    // yields no days.
    add(out, {
        "     ,digito as (",
        "       select 0 n from dual union all select 1 from dual union all",
        "       select 2 from dual union all select 3 from dual union all",
        "       select 4 from dual union all select 5 from dual union all",
        "       select 6 from dual union all select 7 from dual union all",
        "       select 8 from dual union all select 9 from dual),",
        "     dia as (",
        "       select e.codigo_empresa, trunc(:data_inicial) + c.n * 100 + d.n * 10 + u.n * 1 data",
        "         from empresa e, digito c, digito d, digito u",
        "        where c.n * 100 + d.n * 10 + u.n * 1 <= trunc(:data_final) - trunc(:data_inicial)),",
    });
    // Has to follow dia, whose text ends in the comma this block needs in front, and it reads the
    // empresa block opened earlier.
    compromissos(out);
    // A day without orders or titles gets 0 for both debts. A missing plan stays null and makes
    // caixa_disponivel null too, which keeps it distinct from a plan of 0: with a debt of 450 the
    // first gives null, the second -450.
    add(out, {
        "select dia.codigo_empresa,",
        "       dia.data,",
        "       a.id_alcada_compra_diaria,",
        "       a.caixa_previsto,",
        "       nvl(c.valor_comprado,0) valor_comprado,",
        "       nvl(c.valor_faturado,0) valor_faturado,",
        "       a.caixa_previsto - nvl(c.valor_comprado,0) - nvl(c.valor_faturado,0) caixa_disponivel",
        "  from dia",
        "  left join vexal_pec.alcada_compra_diaria a",
        "         on a.codigo_empresa = dia.codigo_empresa and a.data = dia.data",
        "  left join compromisso c",
        "         on c.codigo_empresa = dia.codigo_empresa and c.data = dia.data",
        " order by dia.codigo_empresa, dia.data",
    });
    return out;
}

// With the lookup as a subquery of dual there is a row even for a company without an entry, and
// its level reads 0; a plain select from the table would return nothing and lose recalcula as
// well. The subquery may find at most one row, or the database raises an error.
QStringList nivelAviso()
{
    QStringList out;
    add(out, {
        "select nvl((select t.nivel_aviso",
        "              from vexal_pec.alcada_teto_empresa t",
        "             where t.codigo_empresa = :codigo_empresa),0) nivel_aviso,",
        "       nvl(vexal.pkg_vexal.get_recalcula_alcada,0) recalcula",
        "  from dual",
    });
    return out;
}

// The reason is set first so that it is in place when the row is written. The new balance is
// worked out from the parameters because columns on the right of a set clause still hold the old
// values: with a plan of 1000, old debts of 300 and 100 and new ones of 450 and 150, it stores
// 400, where the columns would give 600. A null plan counts as 0, and a day without a plan matches
// no row and raises no error.
QStringList recalcula()
{
    QStringList out;
    add(out, {
        "begin",
        "  vexal_pec.pkg_alcada.set_motivo(:motivo);",
        "  update vexal_pec.alcada_compra_diaria",
        "     set valor_comprado   = :valor_comprado,",
        "         valor_faturado   = :valor_faturado,",
        "         caixa_disponivel = nvl(caixa_previsto,0) - :valor_comprado - :valor_faturado",
        "   where codigo_empresa = :codigo_empresa",
        "     and data = trunc(:data);",
        "end;",
    });
    return out;
}

// Takes the totals from alcada_total_dia instead of summing orders and titles. The plans lead, so
// a day without a plan gives no row, and a plan without a total shows 0 for both. The company is
// matched exactly: 0 does not mean all here, unlike in comprometidoPorDia().
QStringList comprometidoDosPlanos()
{
    QStringList out;
    add(out, {
        "select a.codigo_empresa,",
        "       a.data,",
        "       nvl(s.valor_comprado,0) valor_comprado,",
        "       nvl(s.valor_faturado,0) valor_faturado",
        "  from vexal_pec.alcada_compra_diaria a",
        "  left join vexal_pec.alcada_total_dia s",
        "         on s.codigo_empresa = a.codigo_empresa and s.data = a.data",
        " where a.codigo_empresa = :codigo_empresa",
        "   and a.data >= trunc(:data_inicial)",
        "   and a.data <  trunc(:data_final) + 1",
        " order by a.data",
    });
    return out;
}

}  // namespace alcada_sql
