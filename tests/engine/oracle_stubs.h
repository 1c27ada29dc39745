/*
 * Lets Oracle-style statements run on a plain SQLite connection by supplying tables, scalar
 * functions and the statement texts. SQLite has no packages, so schema and package dots become
 * double underscores in the names here. The tables must exist and registerStubs() must have run on
 * the connection before a statement is prepared, because SQLite looks up table and function names
 * at that point. The functions keep what they remember in function-local statics, which all
 * connections of the process share.
 */
#pragma once
// The ERP tables the module's statements name, under their SQLite names, and stand-ins for
// the package functions they call. The real objects are the ERP database extension's; these
// only let the statements prepare and run.

#include "oracle_sqlite.h"

#include <sqlite3.h>

#include <cstring>
#include <initializer_list>
#include <string>

namespace oracle_stubs {

// The schemas of the ERP, as its connections name them in SCHEMAS.
inline const char kSchemas[] = "VEXAL,VEXAL_PEC,VEXAL_FIN,VEXAL_FIS";

// The same four schemas as kSchemas, as a list instead of one comma-separated text; a schema added
// to one belongs in the other too.
inline engine::sql::AdaptOptions options()
{
    engine::sql::AdaptOptions o;
    o.schemas = {"VEXAL", "VEXAL_PEC", "VEXAL_FIN", "VEXAL_FIS"};
    return o;
}

// One complete statement per element. vexal_pec.alcada_compra_diaria in a statement is
// vexal_pec__alcada_compra_diaria here. Neighbouring literals without a comma form one statement,
// so a comma lost between two tables would join them into invalid SQL.
inline const char *const kSchema[] = {
    "create table vexal__vexal_session (name varchar(60), n_value number, c_value varchar(400))",
    "create table vexal_fis__empresa (codigo_empresa integer primary key, razao_social "
    "varchar(60), logotipo blob)",
    "create table vexal__empresas_permitidas (codigo_empresa integer)",
    "create table vexal_pec__alcada_compra_diaria (id_alcada_compra_diaria integer primary key,"
    " codigo_empresa integer, data date, caixa_previsto number(15,2), valor_comprado number(15,2),"
    " valor_faturado number(15,2), caixa_disponivel number(15,2))",
    "create table vexal_pec__ordem_compra_gado (id_ordem_compra_gado integer primary key, "
    "codigo_empresa integer,"
    " situacao varchar(2), valor_total number(15,2))",
    "create table vexal_pec__forma_pagamento_ordem_compra (id_ordem_compra_gado integer, data date,"
    " valor_parcela number(15,2), porcentagem number(5,2))",
    "create table vexal_pec__acerto (id_acerto integer primary key, id_ordem_compra_gado integer, "
    "encerrado integer)",
    "create table vexal_pec__acerto_forma_pagamento (id_acerto integer, sequencial_titulo_pagar "
    "integer,"
    " situacao_pagamento varchar(1))",
    "create table vexal_fin__titulo_pagar (sequencial_titulo_pagar integer primary key, "
    "data_vencimento date,"
    " valor number(15,2))",
    "create table vexal_fin__conversao_titulo_pagar (sequencial_conversao integer primary key, "
    "id_acerto integer,"
    " codigo_empresa integer)",
    "create table vexal_fin__item_conversao_pagar (sequencial_conversao integer, "
    "sequencial_titulo_origem integer,"
    " sequencial_titulo_destino integer)",
    "create table vexal_fis__inconsistencia_contabilizacao (codigo_empresa integer, data date, "
    "chave varchar(40),"
    " especie varchar(10), documento varchar(20), descricao_erro varchar(4000))",
};

// The role password the set_role stand-in accepts.
inline const char kRolePassword[] = "ROLEPASSWORD0123456789ABCDEFG";

// What the session package remembers between calls: the current company, written by setEmpresa()
// and read by getEmpresa().
struct State {
    // Company 1 is current until a statement sets another.
    long long empresa = 1;
};

inline State &state()
{
    // A single object for the whole program, not one per connection. A company set in one test is
    // still current in the next test of the same process, unless that one sets its own.
    static State s;
    return s;
}

inline void getEmpresa(sqlite3_context *ctx, int, sqlite3_value **)
{
    sqlite3_result_int64(ctx, state().empresa);
}

inline void setEmpresa(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // SQLite converts the argument: a null becomes 0 and the text "12" becomes 12.
    state().empresa = sqlite3_value_int64(argv[0]);
    sqlite3_result_null(ctx);
}

// Stands in for procedures whose effect the tests do not need: the call succeeds, changes nothing
// and yields null.
inline void nothing(sqlite3_context *ctx, int, sqlite3_value **) { sqlite3_result_null(ctx); }

inline void zero(sqlite3_context *ctx, int, sqlite3_value **) { sqlite3_result_int(ctx, 0); }

// Hands the argument back with its type unchanged, so a message comes out as it went in and a null
// stays null.
inline void echo(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    sqlite3_result_value(ctx, argv[0]);
}

// The open amount of a payable: its face value, read on the calling connection.
inline void valorAberto(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // The lookup has to run on the connection that called the function, since that is the one
    // holding the test's tables.
    sqlite3 *db = sqlite3_context_db_handle(ctx);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(
        db, "select valor from vexal_fin__titulo_pagar where sequencial_titulo_pagar = ?1", -1, &st,
        nullptr);
    sqlite3_bind_value(st, 1, argv[0]);
    // An unknown or null payable number matches no row and yields null. sum() in the module's
    // statements passes over nulls, and their nvl() turns a sum of nothing into 0.
    if (sqlite3_step(st) == SQLITE_ROW)
        sqlite3_result_value(ctx, sqlite3_column_value(st, 0));
    else
        sqlite3_result_null(ctx);
    // Finalized only after the result was copied, because the column value belongs to the
    // statement. A statement left open would also keep the connection from closing.
    sqlite3_finalize(st);
}

// The role password the last successful set_role received, byte for byte.
inline std::string &lastRolePassword()
{
    static std::string s;
    return s;
}

inline void setRole(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const char *pw = reinterpret_cast<const char *>(sqlite3_value_text(argv[1]));
    // A null argument arrives as a null pointer, which strcmp must not be given. The role name in
    // argv[0] plays no part in the check.
    if (!pw || std::strcmp(pw, kRolePassword) != 0) {
        // Raised as an SQL error, so the calling statement fails with an Oracle-style message; -1
        // means the text runs to its terminating zero.
        sqlite3_result_error(ctx, "ORA-01979: missing or invalid password for role 'VEXAL_USER'",
                             -1);
        return;
    }
    // Copied into a string because SQLite's pointer is good only during this call. A refused
    // password does not get here, so the earlier value stays.
    lastRolePassword() = pw;
    sqlite3_result_null(ctx);
}

// Accepts the user "joao" with the password kRolePassword; anyone else is refused.
inline void logon(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const char *user = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const char *pw = reinterpret_cast<const char *>(sqlite3_value_text(argv[1]));
    // The comparison is exact, so the user name in capitals is refused. A wrong user and a wrong
    // password give the same message, as Oracle does.
    if (!user || !pw || std::strcmp(user, "joao") != 0 || std::strcmp(pw, kRolePassword) != 0) {
        sqlite3_result_error(ctx, "ORA-01017: invalid username/password; logon denied", -1);
        return;
    }
    sqlite3_result_null(ctx);
}

// Functions belong to one connection, so every connection that runs the module's statements needs
// this call. It returns the first error code and leaves the functions registered before it in
// place.
inline int registerStubs(sqlite3 *db)
{
    // The argument count is part of a function's identity in SQLite: a call with a different
    // number of arguments does not find it.
    struct Fn {
        const char *name;
        int args;
        void (*f)(sqlite3_context *, int, sqlite3_value **);
    };
    // Names follow the double underscore rule: vexal_fin.pkg_titulo_pagar.valor_aberto is
    // registered as vexal_fin__pkg_titulo_pagar__valor_aberto. A package function that a new
    // statement calls needs a row here, or preparing the statement fails.
    static const Fn fns[] = {
        {"vexal__pkg_vexal__get_empresa", 0, getEmpresa},
        {"vexal__pkg_vexal__set_empresa", 1, setEmpresa},
        {"vexal__set_nls_parameters", 0, nothing},
        {"vexal__pkg_vexal__get_no_insert", 0, zero},
        {"vexal__pkg_vexal__get_no_update", 0, nothing},
        {"vexal__pkg_vexal__get_no_delete", 0, zero},
        {"vexal__pkg_erro__mensagem_erro", 1, echo},
        {"vexal_fis__pkg_inconsistencia_contabil__grava_inconsistencia", 0, nothing},
        {"vexal_fis__pkg_inconsistencia_contabil__zera_inconsistencia", 0, nothing},
        {"vexal_fin__pkg_titulo_pagar__valor_aberto", 1, valorAberto},
        {"set_role", 2, setRole},
    };
    for (const Fn &fn : fns) {
        // Registered as a scalar function: only the first callback is set, and the step and final
        // callbacks of an aggregate stay null. No user data is passed, which is why the functions
        // reach their state through state().
        const int rc = sqlite3_create_function_v2(db, fn.name, fn.args, SQLITE_UTF8, nullptr, fn.f,
                                                  nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

// ---------------------------------------------------------------------------------------------
// The module's statements, word for word

inline std::string joinLines(std::initializer_list<const char *> lines)
{
    std::string out;
    for (const char *l : lines) {
        // Newlines go between lines and not after the last: "a", "", "b" gives "a\n\nb", with the
        // blank line kept. They matter beyond looks, since a "--" comment in a statement runs to
        // the end of its line and would otherwise swallow the rest.
        if (!out.empty())
            out += "\n";
        out += l;
    }
    return out;
}

// The daily purchase authority list, line by line.
inline std::string mainTable()
{
    // Each amount passes through nvl() before the addition, because a null operand would make the
    // whole total null: with nothing invoiced and 500 purchased, total_pagar is 500. The blank
    // line before the order clause is part of the text.
    return joinLines({
        "select id_alcada_compra_diaria",
        "     , codigo_empresa",
        "     , data",
        "     , nvl(caixa_previsto,0) caixa_previsto",
        "     , nvl(valor_comprado,0) valor_comprado",
        "     , nvl(valor_faturado,0) valor_faturado",
        "     , nvl(caixa_disponivel,0) caixa_disponivel",
        "     , (nvl(valor_faturado,0) + nvl(valor_comprado,0))  total_pagar",
        "  from vexal_pec.alcada_compra_diaria",
        " where codigo_empresa = :codigo_empresa",
        "",
        " order by data desc",
    });
}

// The filter builder's criteria table: no row, five fixed-width texts.
inline std::string criteriaTable()
{
    // The false condition leaves only the column layout, and rpad(' ',30) is what gives campo its
    // 30 characters. The space at the end of the first line belongs to the text as well.
    return joinLines({
        "select  rpad(' ',2) conector, ",
        "           rpad(' ',30) campo,",
        "           rpad(' ',15) operador,",
        "           rpad(' ',40) valor1,",
        "           rpad(' ',40) valor2",
        "    from dual",
        "where 1 = 0",
    });
}

// The companies of the user plus the all-companies row.
inline std::string qryEmpresa()
{
    // The all-companies row has number 0 and so sorts ahead of companies with positive numbers.
    // The union sits in a subselect so that the order applies to both halves. In Oracle
    // to_char(7,'00') keeps a place for the sign, so the label of company 7 starts with " 07-".
    return joinLines({"select codigo_empresa, razao_social, empresa from (", "",
                      "select e.codigo_empresa,", "       e.razao_social,",
                      "       to_char(e.codigo_empresa,'00') || '-' || e.razao_social empresa",
                      "  from vexal.empresas_permitidas t , vexal_fis.empresa e",
                      " where e.codigo_empresa = t.codigo_empresa", " union all",
                      " select 0 codigo_empresa, '<Todas>' razao_social, to_char(0,'00') || '-' || "
                      "'<Todas>' empresa",
                      " from dual", " )v", "order by codigo_empresa"});
}

// The daily values of purchases and payables, line by line as the screen sends it.
inline std::string calculaValores()
{
    // Returns one row with two sums for a company and a day. An order with a closed settlement
    // (encerrado = 1) drops out of valor_Comprado, while the first two branches of valor_faturado
    // demand a closed one, so an order does not count on both sides. The third branch takes
    // conversions without a settlement, which the second cannot match. Its distinct matters: a
    // converted payable of 100 joined to two payment lines would otherwise add 200. union all
    // keeps branches with equal sums, so 100 and 100 make 200, and nvl() makes an empty branch 0.
    return joinLines({
        "select",
        " (select nvl(sum(",
        "             case when nvl(P.valor_parcela,0) = 0 then",
        "                -- se o valor da parcela na OC estiver zerado faz o cálculo do valor da "
        "parcela pelo percentual",
        "                ((o.valor_total * P.porcentagem)/100)",
        "             else",
        "                -- senão pega o valor gravado na parcela da OC",
        "                nvl(P.valor_parcela,0)",
        "             end",
        "  ),0) valor_parcela",
        "    from vexal_pec.forma_pagamento_ordem_compra p,",
        "         vexal_pec.ordem_compra_gado o",
        "   where o.situacao  not in ('PE','CA')",
        "     and o.codigo_empresa       = :codigo_empresa",
        "     and o.id_ordem_compra_gado = p.id_ordem_compra_gado",
        "     and nvl(p.valor_parcela,0) > 0",
        "     and trunc(p.data) = trunc(to_date(:data_base))",
        "     and not exists (select 1 from vexal_pec.acerto ac",
        "                           where ac.id_ordem_compra_gado = o.id_ordem_compra_gado",
        "                             and ac.encerrado = 1 )",
        "  ) valor_Comprado,",
        "  (select sum(valor) valor",
        "   from (",
        "            -- títulos do acerto",
        "            select "
        "nvl(sum((vexal_fin.pkg_titulo_pagar.valor_aberto(t.sequencial_titulo_pagar))),0) valor",
        "              from vexal_pec.acerto_forma_pagamento a,",
        "                   vexal_pec.acerto ac,",
        "                   vexal_pec.ordem_compra_gado o,",
        "                   vexal_fin.titulo_pagar t",
        "             where t.sequencial_titulo_pagar    = a.sequencial_titulo_pagar",
        "               and a.id_acerto                  = ac.id_acerto",
        "               and ac.id_ordem_compra_gado      = o.id_ordem_compra_gado",
        "               and o.codigo_empresa             = :codigo_empresa",
        "               and a.situacao_pagamento         = 'C'",
        "               and ac.encerrado                 = 1",
        "               and trunc(T.Data_Vencimento)     = trunc(:data_base)",
        "",
        "            union all",
        "            -- conversão de títulos Automática (id_acerto vinculado)",
        "            select nvl(sum(valor),0) valor",
        "              from (",
        "                 select distinct",
        "                        i.sequencial_titulo_destino,",
        "                        "
        "vexal_fin.pkg_titulo_pagar.valor_aberto(i.sequencial_titulo_destino) valor",
        "                   from vexal_pec.acerto_forma_pagamento a,",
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
        "                      and o.codigo_empresa             = :codigo_empresa",
        "                      and a.situacao_pagamento         = 'C'",
        "                      and ac.encerrado                 = 1",
        "                      and trunc(T.Data_Vencimento)     = trunc(:data_base)",
        "                ) T",
        "",
        "            union all",
        "            -- conversão de títulos Manual (id_acerto nulo)",
        "            select "
        "nvl(sum((vexal_fin.pkg_titulo_pagar.valor_aberto(t.sequencial_titulo_pagar))),0) valor",
        "              from vexal_fin.conversao_titulo_pagar c,",
        "                   vexal_fin.item_conversao_pagar i,",
        "                   vexal_fin.titulo_pagar t",
        "             where t.sequencial_titulo_pagar    = i.sequencial_titulo_destino",
        "               and i.sequencial_conversao       = c.sequencial_conversao",
        "               and c.id_acerto is null",
        "               and c.codigo_empresa             = :codigo_empresa",
        "               and trunc(T.Data_Vencimento)     = trunc(:data_base)",
        "        ) T",
        "   ) valor_faturado",
        " from dual",
    });
}

// Every statement text the module sends, word for word (test_adapter.cpp).
std::vector<std::string> moduleStatements();

}  // namespace oracle_stubs
