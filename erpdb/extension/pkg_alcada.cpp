// VEXAL_PEC.PKG_ALCADA: what a day's purchases and payables commit, the ceiling a company's
// setting keeps on new commitments, authorised excesses, and the reason the history of the
// daily plans records.

#include "ext.h"

#include <string>
#include <utility>

namespace vexal_ext {

namespace {

// The rules of the module's per-day statement (CalculaValores), in this backend's names: order
// instalments of the day (situation out of PE/CA, value above zero, no closed settlement), and
// the open value of the titles due that day (settlements' titles, automatic conversions by
// their origin's due date, manual conversions' destinations). ?1 company, ?2 day; whole cents.
// The instalments' sum leaves out the instalment its argument names (NULL for none).
std::string compradoSql(const char *exceto)
{
    return std::string(R"sql(CAST(round(coalesce((
  SELECT sum(CASE WHEN coalesce(p.valor_parcela, 0) = 0 THEN (o.valor_total * p.porcentagem) / 100
                  ELSE coalesce(p.valor_parcela, 0) END)
    FROM main.vexal_pec__forma_pagamento_ordem_compra p
   CROSS JOIN main.vexal_pec__ordem_compra_gado o
   WHERE o.id_ordem_compra_gado = p.id_ordem_compra_gado
     AND o.situacao NOT IN ('PE', 'CA')
     AND o.codigo_empresa = ?1
     AND coalesce(p.valor_parcela, 0) > 0
     AND p.data BETWEEN substr(?2, 1, 10) || ' 00:00:00' AND substr(?2, 1, 10) || ' 23:59:59'
     AND p.id_forma_pagamento_ordem IS NOT )sql") +
           exceto + R"sql(
     AND NOT EXISTS (SELECT 1 FROM main.vexal_pec__acerto ac
                      WHERE ac.id_ordem_compra_gado = o.id_ordem_compra_gado AND ac.encerrado = 1)
  ), 0) * 100) AS INTEGER))sql";
}

// The titles of the day first (CROSS JOIN keeps SQLite's order): a day has few, a company
// many settlements. So with the instalments of the day above.
constexpr char faturadoSql[] = R"sql(CAST(coalesce((
  SELECT sum(round(v * 100)) FROM (
    SELECT vexal_fin__pkg_titulo_pagar__valor_aberto(t.sequencial_titulo_pagar) v
      FROM main.vexal_fin__titulo_pagar t
     CROSS JOIN main.vexal_pec__acerto_forma_pagamento a
      JOIN main.vexal_pec__acerto ac ON ac.id_acerto = a.id_acerto
      JOIN main.vexal_pec__ordem_compra_gado o ON o.id_ordem_compra_gado = ac.id_ordem_compra_gado
     WHERE t.sequencial_titulo_pagar = a.sequencial_titulo_pagar AND o.codigo_empresa = ?1 AND a.situacao_pagamento = 'C' AND ac.encerrado = 1
       AND t.data_vencimento BETWEEN substr(?2, 1, 10) || ' 00:00:00' AND substr(?2, 1, 10) || ' 23:59:59'
    UNION ALL
    SELECT v FROM (
      SELECT DISTINCT i.sequencial_titulo_destino,
             vexal_fin__pkg_titulo_pagar__valor_aberto(i.sequencial_titulo_destino) v
        FROM main.vexal_fin__titulo_pagar t
       CROSS JOIN main.vexal_fin__item_conversao_pagar i
        JOIN main.vexal_fin__conversao_titulo_pagar c ON c.sequencial_conversao = i.sequencial_conversao
        JOIN main.vexal_pec__acerto_forma_pagamento a ON a.id_acerto = c.id_acerto
        JOIN main.vexal_pec__acerto ac ON ac.id_acerto = a.id_acerto
        JOIN main.vexal_pec__ordem_compra_gado o ON o.id_ordem_compra_gado = ac.id_ordem_compra_gado
       WHERE i.sequencial_titulo_origem = t.sequencial_titulo_pagar AND o.codigo_empresa = ?1 AND a.situacao_pagamento = 'C' AND ac.encerrado = 1
         AND t.data_vencimento BETWEEN substr(?2, 1, 10) || ' 00:00:00' AND substr(?2, 1, 10) || ' 23:59:59')
    UNION ALL
    SELECT vexal_fin__pkg_titulo_pagar__valor_aberto(t.sequencial_titulo_pagar) v
      FROM main.vexal_fin__titulo_pagar t
     WHERE t.sequencial_titulo_pagar IN (SELECT i.sequencial_titulo_destino
                                           FROM main.vexal_fin__conversao_titulo_pagar c
                                           JOIN main.vexal_fin__item_conversao_pagar i
                                             ON i.sequencial_conversao = c.sequencial_conversao
                                          WHERE c.id_acerto IS NULL AND c.codigo_empresa = ?1)
       AND t.data_vencimento BETWEEN substr(?2, 1, 10) || ' 00:00:00' AND substr(?2, 1, 10) || ' 23:59:59'
  )), 0) AS INTEGER))sql";

// What the day owes, in its currency.
const std::string &comprometidoSql()
{
    static const std::string sql =
        "SELECT round((" + compradoSql("NULL") + " + " + faturadoSql + ") / 100.0, 2)";
    return sql;
}

// An instalment's share of its company's day (row R: NEW or OLD): the per-day rules for one
// row. Columns c company, d day, v cents; no row when the instalment counts for nothing.
std::string parcelaSql(const char *r)
{
    std::string sql =
        "SELECT o.codigo_empresa c, substr(R.data, 1, 10) || ' 00:00:00' d,"
        " CAST(round(R.valor_parcela * 100) AS INTEGER) v"
        " FROM main.vexal_pec__ordem_compra_gado o"
        " WHERE o.id_ordem_compra_gado = R.id_ordem_compra_gado AND o.situacao NOT IN ('PE', 'CA')"
        " AND coalesce(R.valor_parcela, 0) > 0"
        " AND NOT EXISTS (SELECT 1 FROM main.vexal_pec__acerto ac"
        " WHERE ac.id_ordem_compra_gado = o.id_ordem_compra_gado AND ac.encerrado = 1)";
    for (std::size_t at = sql.find("R."); at != std::string::npos; at = sql.find("R.", at + 1))
        sql.replace(at, 1, r);
    return sql;
}

// Adds (sign "+") or takes away ("-") an instalment's share from its day's running total. (A
// trigger's INSERT names its table unqualified: it is main's, the temporary schema has none.)
std::string somaParcelaSql(const char *r, const char *sign)
{
    return "INSERT INTO vexal_pec__alcada_total_dia (codigo_empresa, data, valor_comprado,"
           " valor_faturado) SELECT k.c, k.d, round(" + std::string(sign) +
           "k.v / 100.0, 2), 0 FROM (" + parcelaSql(r) +
           ") k WHERE true ON CONFLICT (codigo_empresa, data) DO UPDATE SET valor_comprado ="
           " round((round(valor_comprado * 100) + round(excluded.valor_comprado * 100)) / 100.0, 2);";
}

// The companies and days an order's rows reach (its instalments, its settlements' titles and
// the origins of their conversions), for the order X.
std::string diasDaOrdemSql(const std::string &x)
{
    return "SELECT o.codigo_empresa c, k.d || ' 00:00:00' d FROM main.vexal_pec__ordem_compra_gado o, ("
           " SELECT substr(p.data, 1, 10) d FROM main.vexal_pec__forma_pagamento_ordem_compra p"
           "  WHERE p.id_ordem_compra_gado = " + x +
           " UNION SELECT substr(t.data_vencimento, 1, 10) FROM main.vexal_pec__acerto ac"
           "  JOIN main.vexal_pec__acerto_forma_pagamento a ON a.id_acerto = ac.id_acerto"
           "  JOIN main.vexal_fin__titulo_pagar t ON t.sequencial_titulo_pagar = a.sequencial_titulo_pagar"
           "  WHERE ac.id_ordem_compra_gado = " + x +
           " UNION SELECT substr(t.data_vencimento, 1, 10) FROM main.vexal_pec__acerto ac"
           "  JOIN main.vexal_fin__conversao_titulo_pagar c ON c.id_acerto = ac.id_acerto"
           "  JOIN main.vexal_fin__item_conversao_pagar i ON i.sequencial_conversao = c.sequencial_conversao"
           "  JOIN main.vexal_fin__titulo_pagar t ON t.sequencial_titulo_pagar = i.sequencial_titulo_origem"
           "  WHERE ac.id_ordem_compra_gado = " + x + ") k WHERE o.id_ordem_compra_gado = " + x;
}

// The automatic conversions' days and companies of the items that i's condition picks.
std::string conversaoAutomaticaSql(const std::string &condicao)
{
    return "SELECT o.codigo_empresa c, substr(t.data_vencimento, 1, 10) || ' 00:00:00' d"
           " FROM main.vexal_fin__item_conversao_pagar i"
           " JOIN main.vexal_fin__titulo_pagar t ON t.sequencial_titulo_pagar = i.sequencial_titulo_origem"
           " JOIN main.vexal_fin__conversao_titulo_pagar c ON c.sequencial_conversao = i.sequencial_conversao"
           " JOIN main.vexal_pec__acerto ac ON ac.id_acerto = c.id_acerto"
           " JOIN main.vexal_pec__ordem_compra_gado o ON o.id_ordem_compra_gado = ac.id_ordem_compra_gado"
           " WHERE " + condicao;
}

// The conversions' destinations by their conversion's company.
std::string conversaoManualSql(const std::string &condicao)
{
    return "SELECT c.codigo_empresa c, substr(t.data_vencimento, 1, 10) || ' 00:00:00' d"
           " FROM main.vexal_fin__item_conversao_pagar i"
           " JOIN main.vexal_fin__titulo_pagar t ON t.sequencial_titulo_pagar = i.sequencial_titulo_destino"
           " JOIN main.vexal_fin__conversao_titulo_pagar c ON c.sequencial_conversao = i.sequencial_conversao"
           " WHERE " + condicao;
}

// The companies and days whose open values the title X enters.
std::string diasDoTituloSql(const std::string &x)
{
    return "SELECT o.codigo_empresa c, substr(t.data_vencimento, 1, 10) || ' 00:00:00' d"
           " FROM main.vexal_fin__titulo_pagar t"
           " JOIN main.vexal_pec__acerto_forma_pagamento a ON a.sequencial_titulo_pagar = t.sequencial_titulo_pagar"
           " JOIN main.vexal_pec__acerto ac ON ac.id_acerto = a.id_acerto"
           " JOIN main.vexal_pec__ordem_compra_gado o ON o.id_ordem_compra_gado = ac.id_ordem_compra_gado"
           " WHERE t.sequencial_titulo_pagar = " + x +
           " UNION " + conversaoAutomaticaSql("i.sequencial_titulo_origem = " + x) +
           " UNION " + conversaoAutomaticaSql("i.sequencial_titulo_destino = " + x) +
           " UNION " + conversaoManualSql("i.sequencial_titulo_destino = " + x);
}

std::string diasDaConversaoSql(const std::string &x)
{
    return conversaoAutomaticaSql("i.sequencial_conversao = " + x) + " UNION " +
           conversaoManualSql("i.sequencial_conversao = " + x);
}

std::string marcaSql(const std::string &dias)
{
    return "SELECT vexal_pec__alcada__total_marca(k.c, k.d) FROM (" + dias + ") k;";
}

// The check of a trigger, compiled with the writing statement (no statement prepared per
// row): for each (c company, d day, x instalment or NULL) of source whose company's ceiling
// acts and whose day has a plan, the mode, the plan, the authorised excesses, and from the
// day's running totals what it owes with and without x's share go to confere_teto.
std::string tetoTriggerSql(const std::string &source, bool parcela = true)
{
    return "SELECT vexal_pec__alcada__confere_teto(k.c, k.d, k.x, t.modo,"
           " CAST(round(coalesce(a.caixa_previsto, 0) * 100) AS INTEGER),"
           " (SELECT CAST(coalesce(sum(round(e.valor * 100)), 0) AS INTEGER)"
           "    FROM main.vexal_pec__alcada_excesso_autorizado e"
           "   WHERE e.codigo_empresa = k.c AND e.data = k.d),"
           " CAST(round(coalesce(s.valor_comprado, 0) * 100) AS INTEGER),"
           " CAST(round(coalesce(s.valor_comprado, 0) * 100) AS INTEGER)" +
           (parcela ? " - coalesce((SELECT x.v FROM (" + parcelaSql("NEW") +
                          ") x WHERE x.c = k.c AND x.d = k.d), 0)"
                    : std::string()) +
           ","
           " CAST(round(coalesce(s.valor_faturado, 0) * 100) AS INTEGER)) FROM (" + source +
           ") k"
           "  JOIN main.vexal_pec__alcada_teto_empresa t ON t.codigo_empresa = k.c"
           "   AND t.modo IN ('AVISO', 'BLOQUEIO')"
           "  JOIN main.vexal_pec__alcada_compra_diaria a ON a.codigo_empresa = k.c AND a.data = k.d"
           "  LEFT JOIN main.vexal_pec__alcada_total_dia s ON s.codigo_empresa = k.c AND s.data = k.d;";
}

std::string dayArg(sqlite3_value *v)
{
    const auto text = textArg(v);
    if (!text || text->size() < 10)
        throw Failure("ORA-01858: a non-numeric character was found where a numeric was expected");
    return text->substr(0, 10) + " 00:00:00";
}

// "1.234.567,89", as the user reads money.
std::string money(std::int64_t cents)
{
    const bool negative = cents < 0;
    const unsigned long long v = negative ? 0ULL - static_cast<unsigned long long>(cents)
                                          : static_cast<unsigned long long>(cents);
    std::string whole = std::to_string(v / 100);
    for (int i = int(whole.size()) - 3; i > 0; i -= 3)
        whole.insert(std::size_t(i), ".");
    const unsigned long long c = v % 100;
    return (negative ? "-" : "") + whole + "," + (c < 10 ? "0" : "") + std::to_string(c);
}

// The package's own writes of the rows a logged-on user may not write himself.
class EscritaDoPacote {
public:
    explicit EscritaDoPacote(sqlite3_context *ctx) : m_session(session(ctx))
    {
        ++m_session.escritaAlcada;
    }
    ~EscritaDoPacote() { --m_session.escritaAlcada; }
    EscritaDoPacote(const EscritaDoPacote &) = delete;
    EscritaDoPacote &operator=(const EscritaDoPacote &) = delete;

private:
    Session &m_session;
};

std::string usuarioOuBanco(sqlite3_context *ctx)
{
    const std::string &u = session(ctx).usuario;
    return u.empty() ? std::string("BANCO") : u;
}

VEXAL_FUNCTION(valorComprometido)(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const auto empresa = integerArg(argv[0], "valor_comprometido: company code");
    if (!empresa || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    Stmt st(ctx, comprometidoSql().c_str());
    st.bind(1, *empresa).bind(2, dayArg(argv[1]));
    st.step();
    sqlite3_result_value(ctx, sqlite3_column_value(st.raw(), 0));
}

// Called by the triggers on instalments and orders, inside the writing statement (the
// connection holds the file's write lock), for a day of a company whose ceiling acts: company,
// day, the instalment just written (null when an order's situation brought all its instalments
// in), mode, plan, authorised excesses, the day's instalments with and without that one, and
// its payables, in cents.
VEXAL_FUNCTION(confereTeto)(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    sqlite3_result_null(ctx);
    const auto empresa = integerArg(argv[0], "confere_teto: company code");
    if (!empresa || sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return;
    const std::string dia = dayArg(argv[1]);
    const bool umaParcela = sqlite3_value_type(argv[2]) != SQLITE_NULL;
    const std::string m = textArg(argv[3]).value_or(std::string());
    const auto cents = [&](int i) {
        return integerArg(argv[i], "confere_teto: amount").value_or(0);
    };
    const std::int64_t previsto = cents(4), autorizado = cents(5);
    if (umaParcela && cents(6) <= cents(7))
        return;  // the instalment adds nothing to the day
    const std::int64_t devido = cents(6) + cents(8);
    const std::int64_t excedido = devido - previsto - autorizado;
    if (excedido <= 0)
        return;
    if (m == "BLOQUEIO")
        throw Failure("ORA-20103: teto de caixa do dia " + dia.substr(8, 2) + "/" +
                      dia.substr(5, 2) + "/" + dia.substr(0, 4) + ": previsto " +
                      money(previsto + autorizado) + ", comprometido " + money(devido) +
                      ", excedido " + money(excedido));
    Stmt aviso(ctx, "INSERT INTO main.vexal_pec__alcada_aviso_teto (codigo_empresa, data,"
                    " caixa_previsto, valor_comprometido, valor_excedido, usuario, momento)"
                    " VALUES (?1, ?2, round(?3 / 100.0, 2), round(?4 / 100.0, 2),"
                    " round(?5 / 100.0, 2), ?6, datetime('now', 'localtime'))");
    aviso.bind(1, *empresa).bind(2, dia).bind(3, previsto + autorizado).bind(4, devido);
    aviso.bind(5, excedido).bind(6, usuarioOuBanco(ctx));
    EscritaDoPacote escrita(ctx);
    aviso.step();
}

// A company and day whose running total a write changed: summed again by total_aplica.
VEXAL_FUNCTION(totalMarca)(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    sqlite3_result_null(ctx);
    const auto empresa = integerArg(argv[0], "total_marca: company code");
    if (empresa && sqlite3_value_type(argv[1]) != SQLITE_NULL)
        session(ctx).totaisPendentes.emplace(*empresa, dayArg(argv[1]));
}

// The marked days' totals again, by the per-day rules.
VEXAL_FUNCTION(totalAplica)(sqlite3_context *ctx, int, sqlite3_value **)
{
    sqlite3_result_null(ctx);
    auto &pendentes = session(ctx).totaisPendentes;
    if (pendentes.empty())
        return;
    static const std::string sql =
        "INSERT INTO main.vexal_pec__alcada_total_dia (codigo_empresa, data, valor_comprado,"
        " valor_faturado) SELECT ?1, ?2, round(" + compradoSql("NULL") + " / 100.0, 2), round(" +
        faturadoSql + " / 100.0, 2) WHERE true ON CONFLICT (codigo_empresa, data) DO UPDATE SET"
        " valor_comprado = excluded.valor_comprado, valor_faturado = excluded.valor_faturado";
    Stmt soma(ctx, sql.c_str());
    while (!pendentes.empty()) {
        const auto [empresa, dia] = *pendentes.begin();
        soma.bind(1, empresa).bind(2, dia);
        soma.step();
        soma.reset();
        pendentes.erase(pendentes.begin());
    }
}

std::size_t utf8Length(const std::string &s)
{
    std::size_t n = 0;
    for (const char c : s)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

constexpr std::size_t motivoMaximo = 200;

VEXAL_FUNCTION(setMotivo)(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const std::string motivo = textArg(argv[0]).value_or(std::string());
    if (utf8Length(motivo) > motivoMaximo)
        throw Failure("ORA-20102: motivo vazio ou com mais de 200 caracteres");
    session(ctx).motivoAlcada = motivo;
    sqlite3_result_null(ctx);
}

// A row of the daily plans' history: operation, plan, company, day, then the planned cash,
// committed, billed and available cash, each before and after.
VEXAL_FUNCTION(historico)(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    Stmt insere(ctx, "INSERT INTO main.vexal_pec__alcada_historico (operacao,"
                     " id_alcada_compra_diaria, codigo_empresa, data, caixa_previsto_anterior,"
                     " caixa_previsto, valor_comprado_anterior, valor_comprado,"
                     " valor_faturado_anterior, valor_faturado, caixa_disponivel_anterior,"
                     " caixa_disponivel, motivo, usuario, momento)"
                     " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14,"
                     " datetime('now', 'localtime'))");
    for (int i = 0; i < 12; ++i)
        insere.bindValue(i + 1, argv[i]);
    std::string &motivo = session(ctx).motivoAlcada;
    insere.bind(13, motivo.empty() ? std::optional<std::string>() : std::optional(motivo));
    insere.bind(14, usuarioOuBanco(ctx));
    EscritaDoPacote escrita(ctx);
    insere.step();
    motivo.clear();
    sqlite3_result_null(ctx);
}

// 1 when the session may write the ceiling's rows directly: nobody logged on (the file's
// holder), or the package writing them.
VEXAL_FUNCTION(escritaLivre)(sqlite3_context *ctx, int, sqlite3_value **)
{
    const Session &s = session(ctx);
    sqlite3_result_int(ctx, s.usuario.empty() || s.escritaAlcada > 0 ? 1 : 0);
}

VEXAL_FUNCTION(autorizaExcesso)(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const auto empresa = integerArg(argv[0], "autoriza_excesso: company code");
    const std::string &usuario = session(ctx).usuario;
    Stmt direito(ctx, "SELECT 1 FROM main.vexal__usuario u"
                      "  JOIN main.vexal__usuario_empresa ue ON ue.nome_usuario = u.nome_usuario"
                      " WHERE u.nome_usuario = ?1 AND u.ativo = 1 AND u.autoriza_excesso = 1"
                      "   AND ue.codigo_empresa = ?2");
    direito.bind(1, usuario).bind(2, empresa);
    if (usuario.empty() || !empresa || !direito.step())
        throw Failure("ORA-01031: insufficient privileges");
    Stmt insere(ctx, "INSERT INTO main.vexal_pec__alcada_excesso_autorizado (codigo_empresa,"
                     " data, valor, motivo, usuario, momento)"
                     " VALUES (?1, ?2, ?3, ?4, ?5, datetime('now', 'localtime'))");
    insere.bind(1, *empresa).bind(2, dayArg(argv[1]));
    insere.bindValue(3, argv[2]);
    insere.bindValue(4, argv[3]);
    insere.bind(5, usuario);
    EscritaDoPacote escrita(ctx);
    insere.step();
    sqlite3_result_int64(ctx, sqlite3_last_insert_rowid(sqlite3_context_db_handle(ctx)));
}

}  // namespace

const std::vector<FunctionDef> &pkgAlcadaFunctions()
{
    static const std::vector<FunctionDef> defs = {
        {"vexal_pec__pkg_alcada__valor_comprometido", 2, SQLITE_INNOCUOUS, valorComprometido},
        {"vexal_pec__pkg_alcada__set_motivo", 1, SQLITE_DIRECTONLY, setMotivo},
        {"vexal_pec__pkg_alcada__autoriza_excesso", 4, SQLITE_DIRECTONLY, autorizaExcesso},
        {"vexal_pec__alcada__confere_teto", 9, 0, confereTeto},
        {"vexal_pec__alcada__historico", 12, 0, historico},
        {"vexal_pec__alcada__escrita_livre", 0, 0, escritaLivre},
        {"vexal_pec__alcada__total_marca", 2, 0, totalMarca},
        {"vexal_pec__alcada__total_aplica", 0, 0, totalAplica},
    };
    return defs;
}

namespace {

std::string historicoSql(const char *op, const char *row, bool old, bool neu)
{
    const auto col = [](bool has, const char *rec, const char *name) {
        return has ? std::string(rec) + "." + name : std::string("NULL");
    };
    std::string values = std::string("'") + op + "', " + row + ".id_alcada_compra_diaria, " + row +
                         ".codigo_empresa, " + row + ".data";
    for (const char *c : {"caixa_previsto", "valor_comprado", "valor_faturado", "caixa_disponivel"})
        values += ", " + col(old, "OLD", c) + ", " + col(neu, "NEW", c);
    return "SELECT vexal_pec__alcada__historico(" + values + ");";
}

}  // namespace

int createAlcadaTriggers(sqlite3 *db)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(
            db,
            "SELECT count(*) FROM main.sqlite_schema WHERE type = 'table' AND name IN"
            " ('vexal_pec__alcada_teto_empresa', 'vexal_pec__alcada_historico',"
            " 'vexal_pec__alcada_total_dia')",
            -1, &st, nullptr) != SQLITE_OK)
        return sqlite3_errcode(db);
    const bool present = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) == 3;
    sqlite3_finalize(st);
    if (!present)
        return SQLITE_OK;  // a file of an older schema: nothing to keep
    const std::string parcela =
        "SELECT o.codigo_empresa c, substr(NEW.data, 1, 10) || ' 00:00:00' d,"
        " NEW.id_forma_pagamento_ordem x FROM main.vexal_pec__ordem_compra_gado o"
        " WHERE o.id_ordem_compra_gado = NEW.id_ordem_compra_gado";
    // Each trigger first brings the day's running totals up to the write, then checks the
    // ceiling against them. An instalment moves its own share; the other rows mark the days
    // they reach before (OLD) and after (NEW) the write, and those days are summed again.
    std::string sql =
        "CREATE TEMP TRIGGER IF NOT EXISTS vexal_pec__forma_pagamento_total_ai"
        " AFTER INSERT ON main.vexal_pec__forma_pagamento_ordem_compra BEGIN " +
        somaParcelaSql("NEW", "+") + tetoTriggerSql(parcela) +
        " END;"
        // A change that keeps the instalment's order and day and does not raise its value
        // commits nothing new.
        "CREATE TEMP TRIGGER IF NOT EXISTS vexal_pec__forma_pagamento_total_au"
        " AFTER UPDATE ON main.vexal_pec__forma_pagamento_ordem_compra BEGIN " +
        somaParcelaSql("OLD", "-") + somaParcelaSql("NEW", "+") +
        tetoTriggerSql(parcela +
                       " AND NOT (OLD.id_ordem_compra_gado = NEW.id_ordem_compra_gado"
                       " AND substr(OLD.data, 1, 10) = substr(NEW.data, 1, 10)"
                       " AND coalesce(OLD.valor_parcela, 0) >= coalesce(NEW.valor_parcela, 0))") +
        " END;"
        "CREATE TEMP TRIGGER IF NOT EXISTS vexal_pec__forma_pagamento_total_ad"
        " AFTER DELETE ON main.vexal_pec__forma_pagamento_ordem_compra BEGIN " +
        somaParcelaSql("OLD", "-") +
        " END;"
        "CREATE TEMP TRIGGER IF NOT EXISTS vexal_pec__ordem_compra_gado_total_au"
        " AFTER UPDATE OF situacao, codigo_empresa ON main.vexal_pec__ordem_compra_gado BEGIN " +
        marcaSql(diasDaOrdemSql("NEW.id_ordem_compra_gado")) +
        "SELECT vexal_pec__alcada__total_aplica();" +
        tetoTriggerSql("SELECT DISTINCT NEW.codigo_empresa c,"
                       " substr(p.data, 1, 10) || ' 00:00:00' d, NULL x"
                       " FROM main.vexal_pec__forma_pagamento_ordem_compra p"
                       " WHERE p.id_ordem_compra_gado = NEW.id_ordem_compra_gado"
                       " AND coalesce(p.valor_parcela, 0) > 0"
                       " AND OLD.situacao IN ('PE', 'CA') AND NEW.situacao NOT IN ('PE', 'CA')",
                       false) +
        " END;";
    struct Origem {
        const char *table;
        const char *columns;  // the columns the per-day rules read
        std::string (*dias)(const std::string &);
        const char *key;
    };
    const auto diasDoAcerto = [](const std::string &acerto) {
        return diasDaOrdemSql("(SELECT ac.id_ordem_compra_gado FROM main.vexal_pec__acerto ac"
                              " WHERE ac.id_acerto = " + acerto + ")");
    };
    const Origem origens[] = {
        {"vexal_pec__ordem_compra_gado", nullptr, diasDaOrdemSql, "id_ordem_compra_gado"},
        {"vexal_pec__acerto", "id_ordem_compra_gado, encerrado", diasDaOrdemSql,
         "id_ordem_compra_gado"},
        {"vexal_pec__acerto_forma_pagamento", "id_acerto, situacao_pagamento, sequencial_titulo_pagar",
         diasDoAcerto, "id_acerto"},
        {"vexal_fin__titulo_pagar", "sequencial_titulo_pagar, data_vencimento, valor",
         diasDoTituloSql, "sequencial_titulo_pagar"},
        {"vexal_fin__pagamento_titulo_pagar", "sequencial_titulo_pagar, valor", diasDoTituloSql,
         "sequencial_titulo_pagar"},
        {"vexal_fin__conversao_titulo_pagar", "sequencial_conversao, codigo_empresa, id_acerto",
         diasDaConversaoSql, "sequencial_conversao"},
        {"vexal_fin__item_conversao_pagar",
         "sequencial_conversao, sequencial_titulo_origem, sequencial_titulo_destino",
         diasDaConversaoSql, "sequencial_conversao"},
    };
    for (const Origem &o : origens) {
        const std::string name = std::string("CREATE TEMP TRIGGER IF NOT EXISTS ") + o.table + "_total_";
        const std::string on = std::string(" ON main.") + o.table + " BEGIN ";
        const std::string update = o.columns ? std::string("UPDATE OF ") + o.columns
                                             : std::string("UPDATE OF situacao, codigo_empresa");
        const std::string antes = marcaSql(o.dias(std::string("OLD.") + o.key));
        sql += name + "bu BEFORE " + update + on + antes + " END;";
        sql += name + "bd BEFORE DELETE" + on + antes + " END;";
        sql += name + "ad AFTER DELETE" + on + "SELECT vexal_pec__alcada__total_aplica(); END;";
        if (o.columns) {  // the order's own update is the trigger above, with the check
            const std::string depois = marcaSql(o.dias(std::string("NEW.") + o.key)) +
                                       "SELECT vexal_pec__alcada__total_aplica();";
            sql += name + "ai AFTER INSERT" + on + depois + " END;";
            sql += name + "au AFTER " + update + on + depois + " END;";
        }
    }
    sql +=
        "CREATE TEMP TRIGGER IF NOT EXISTS vexal_pec__alcada_compra_diaria_historico_ai"
        " AFTER INSERT ON main.vexal_pec__alcada_compra_diaria BEGIN " +
        historicoSql("I", "NEW", false, true) +
        " END;"
        "CREATE TEMP TRIGGER IF NOT EXISTS vexal_pec__alcada_compra_diaria_historico_au"
        " AFTER UPDATE ON main.vexal_pec__alcada_compra_diaria BEGIN " +
        historicoSql("U", "NEW", true, true) +
        " END;"
        "CREATE TEMP TRIGGER IF NOT EXISTS vexal_pec__alcada_compra_diaria_historico_ad"
        " AFTER DELETE ON main.vexal_pec__alcada_compra_diaria BEGIN " +
        historicoSql("D", "OLD", true, false) + " END;";
    for (const char *table :
         {"vexal_pec__alcada_teto_empresa", "vexal_pec__alcada_excesso_autorizado",
          "vexal_pec__alcada_aviso_teto", "vexal_pec__alcada_historico"})
        for (const char *op : {"INSERT", "UPDATE", "DELETE"})
            sql += std::string("CREATE TEMP TRIGGER IF NOT EXISTS ") + table + "_guarda_" + op +
                   " BEFORE " + op + " ON main." + table +
                   " WHEN vexal_pec__alcada__escrita_livre() = 0 BEGIN"
                   " SELECT RAISE(ABORT, 'ORA-01031: insufficient privileges'); END;";
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

}  // namespace vexal_ext
