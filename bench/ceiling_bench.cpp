// What the daily ceiling costs, each side against a baseline doing the same work in the same
// run, in alternating rounds (median of the rounds' ratios, with their least and greatest):
//
//   VEXAL_PASSWORD=... ceiling_bench PLANT.db [company] [--postgres]
//
// PLANT.db: a demo plant (vexal-demo --size large for the figures of record), as GERENTE. With
// --postgres the same plant is copied into a new database of the server VEXAL_TEST_PG names
// (or of one the bench starts with scripts/pg.sh in /tmp/vexal-ceiling-bench) and measured
// there too.
//   page ratio    = the list screen re-read on the company (its first page, painted into an
//                   image) with the live columns / the same screen without them (target <= 1.5);
//                   the read ratio is the same without painting, for information
//   window ratio  = comprometidoPorDia() for every company, the 30 days up to the latest plan,
//                   every value read through the engine / the same statement written for the
//                   backend and run on its C API (target <= 1.3)
//   insert ratio  = 200 instalments inserted (each undone) on a planned day of a company in
//                   BLOQUEIO mode, with the ceiling's check and the day's running totals / with
//                   the running totals only (target <= 1.2)
//   totals cost   = the same inserts with the running totals only / without any trigger (the
//                   price every insert pays for the totals, for information)

#include <U_AlcadaCompraDiaria.h>
#include <alcada_sql.h>

#include "bench_plant.h"
#include "command.h"
#include "rounds.h"

#include <engine/dataset.h>
#include <engine/paths.h>
#include <erpdb/connection.h>
#include <erpdb/postgres.h>
#include <toolkit/dbbandedtableview.h>
#include <toolkit/speedbutton.h>

#include <QApplication>
#include <QTableView>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <memory>
#include <string>

namespace {

// Ends the bench with status 2, which main does not return itself: there 0 means that the targets
// were met and 1 that one was missed, so a script can tell a slow run from one that could not
// finish.
[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "ceiling_bench: %s\n", what.c_str());
    std::exit(2);
}

// Takes the three codes that mean success, so that one helper serves prepare and exec (SQLITE_OK)
// as well as step (SQLITE_ROW or SQLITE_DONE). The message comes from db, which therefore has to
// be the handle the call was made on.
void check(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        fail(sqlite3_errmsg(db));
}

// Returns the first column of the first row. Statements without a parameter can go through it as
// well: binding ?1 then only returns an error code, which is not looked at. A NULL counts as no
// row, because max() or min() over an empty table gives one row holding NULL, and the callers need
// a real value.
std::string text(sqlite3 *db, const char *sql, int company = 0)
{
    sqlite3_stmt *st = nullptr;
    check(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), db);
    sqlite3_bind_int(st, 1, company);
    if (sqlite3_step(st) != SQLITE_ROW || sqlite3_column_type(st, 0) == SQLITE_NULL)
        fail(std::string("no row for: ") + sql);
    std::string out = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    return out;
}

// comprometidoPorDia() as one writes it for SQLite by hand: ?1 company (0: all allowed), ?2 and
// ?3 the first and last day ('YYYY-MM-DD 00:00:00').
const char *const rawPorDia = R"sql(
WITH RECURSIVE empresa(codigo_empresa) AS (
  SELECT codigo_empresa FROM vexal__empresas_permitidas WHERE ?1 IN (0, codigo_empresa)),
n(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM n WHERE k < julianday(?3) - julianday(?2)),
dia(codigo_empresa, data) AS (
  SELECT e.codigo_empresa, date(?2, '+' || k || ' days') || ' 00:00:00' FROM empresa e, n),
compromisso AS (
  SELECT codigo_empresa, data, sum(comprado) valor_comprado, sum(faturado) valor_faturado FROM (
    SELECT o.codigo_empresa, substr(p.data, 1, 10) || ' 00:00:00' data,
           CASE WHEN coalesce(p.valor_parcela, 0) = 0 THEN o.valor_total * p.porcentagem / 100
                ELSE coalesce(p.valor_parcela, 0) END comprado, 0 faturado
      FROM vexal_pec__forma_pagamento_ordem_compra p, vexal_pec__ordem_compra_gado o
     WHERE o.situacao NOT IN ('PE', 'CA') AND o.codigo_empresa + 0 IN (SELECT codigo_empresa FROM empresa)
       AND o.id_ordem_compra_gado = p.id_ordem_compra_gado AND coalesce(p.valor_parcela, 0) > 0
       AND p.data >= ?2 AND p.data < date(?3, '+1 day')
       AND NOT EXISTS (SELECT 1 FROM vexal_pec__acerto ac
                        WHERE ac.id_ordem_compra_gado = o.id_ordem_compra_gado AND ac.encerrado = 1)
    UNION ALL
    SELECT o.codigo_empresa, substr(t.data_vencimento, 1, 10) || ' 00:00:00', 0,
           vexal_fin__pkg_titulo_pagar__valor_aberto(t.sequencial_titulo_pagar)
      FROM vexal_pec__acerto_forma_pagamento a, vexal_pec__acerto ac,
           vexal_pec__ordem_compra_gado o, vexal_fin__titulo_pagar t
     WHERE t.sequencial_titulo_pagar = a.sequencial_titulo_pagar AND a.id_acerto = ac.id_acerto
       AND ac.id_ordem_compra_gado = o.id_ordem_compra_gado
       AND o.codigo_empresa + 0 IN (SELECT codigo_empresa FROM empresa)
       AND a.situacao_pagamento = 'C' AND ac.encerrado = 1
       AND t.data_vencimento >= ?2 AND t.data_vencimento < date(?3, '+1 day')
    UNION ALL
    SELECT codigo_empresa, data, 0, valor FROM (
      SELECT DISTINCT o.codigo_empresa, substr(t.data_vencimento, 1, 10) || ' 00:00:00' data,
             i.sequencial_titulo_destino,
             vexal_fin__pkg_titulo_pagar__valor_aberto(i.sequencial_titulo_destino) valor
        FROM vexal_pec__acerto_forma_pagamento a, vexal_pec__acerto ac,
             vexal_pec__ordem_compra_gado o, vexal_fin__conversao_titulo_pagar c,
             vexal_fin__item_conversao_pagar i, vexal_fin__titulo_pagar t
       WHERE t.sequencial_titulo_pagar = i.sequencial_titulo_origem
         AND i.sequencial_conversao = c.sequencial_conversao AND c.id_acerto = a.id_acerto
         AND a.id_acerto = ac.id_acerto AND ac.id_ordem_compra_gado = o.id_ordem_compra_gado
         AND o.codigo_empresa + 0 IN (SELECT codigo_empresa FROM empresa)
         AND a.situacao_pagamento = 'C' AND ac.encerrado = 1
         AND t.data_vencimento >= ?2 AND t.data_vencimento < date(?3, '+1 day'))
    UNION ALL
    SELECT m.codigo_empresa, substr(t.data_vencimento, 1, 10) || ' 00:00:00', 0,
           vexal_fin__pkg_titulo_pagar__valor_aberto(t.sequencial_titulo_pagar)
      FROM vexal_fin__titulo_pagar t,
           (SELECT DISTINCT c.codigo_empresa, i.sequencial_titulo_destino
              FROM vexal_fin__conversao_titulo_pagar c, vexal_fin__item_conversao_pagar i
             WHERE i.sequencial_conversao = c.sequencial_conversao AND c.id_acerto IS NULL
               AND c.codigo_empresa + 0 IN (SELECT codigo_empresa FROM empresa)) m
     WHERE t.sequencial_titulo_pagar = m.sequencial_titulo_destino
       AND t.data_vencimento >= ?2 AND t.data_vencimento < date(?3, '+1 day'))
  GROUP BY codigo_empresa, data)
SELECT d.codigo_empresa, d.data, a.id_alcada_compra_diaria, a.caixa_previsto,
       coalesce(c.valor_comprado, 0), coalesce(c.valor_faturado, 0),
       a.caixa_previsto - coalesce(c.valor_comprado, 0) - coalesce(c.valor_faturado, 0)
  FROM dia d
  LEFT JOIN vexal_pec__alcada_compra_diaria a ON a.codigo_empresa = d.codigo_empresa AND a.data = d.data
  LEFT JOIN compromisso c ON c.codigo_empresa = d.codigo_empresa AND c.data = d.data
 ORDER BY 1, 2)sql";

// The same for PostgreSQL: $1 company (0: all allowed), $2 and $3 the first and last day.
const char *const rawPorDiaPg = R"sql(
WITH empresa AS (
  SELECT codigo_empresa FROM vexal.empresas_permitidas WHERE $1::bigint IN (0, codigo_empresa)),
dia AS (
  SELECT e.codigo_empresa, d::timestamp data
    FROM empresa e, generate_series($2::timestamp, $3::timestamp, interval '1 day') d),
compromisso AS (
  SELECT codigo_empresa, data, sum(comprado) valor_comprado, sum(faturado) valor_faturado FROM (
    SELECT o.codigo_empresa, date_trunc('day', p.data) data,
           CASE WHEN coalesce(p.valor_parcela, 0) = 0 THEN o.valor_total * p.porcentagem / 100
                ELSE coalesce(p.valor_parcela, 0) END comprado, 0 faturado
      FROM vexal_pec.forma_pagamento_ordem_compra p, vexal_pec.ordem_compra_gado o
     WHERE o.situacao NOT IN ('PE', 'CA') AND o.codigo_empresa IN (SELECT codigo_empresa FROM empresa)
       AND o.id_ordem_compra_gado = p.id_ordem_compra_gado AND coalesce(p.valor_parcela, 0) > 0
       AND p.data >= $2::timestamp AND p.data < $3::timestamp + interval '1 day'
       AND NOT EXISTS (SELECT 1 FROM vexal_pec.acerto ac
                        WHERE ac.id_ordem_compra_gado = o.id_ordem_compra_gado AND ac.encerrado = 1)
    UNION ALL
    SELECT o.codigo_empresa, date_trunc('day', t.data_vencimento), 0,
           vexal_fin.pkg_titulo_pagar__valor_aberto(t.sequencial_titulo_pagar)
      FROM vexal_pec.acerto_forma_pagamento a, vexal_pec.acerto ac,
           vexal_pec.ordem_compra_gado o, vexal_fin.titulo_pagar t
     WHERE t.sequencial_titulo_pagar = a.sequencial_titulo_pagar AND a.id_acerto = ac.id_acerto
       AND ac.id_ordem_compra_gado = o.id_ordem_compra_gado
       AND o.codigo_empresa IN (SELECT codigo_empresa FROM empresa)
       AND a.situacao_pagamento = 'C' AND ac.encerrado = 1
       AND t.data_vencimento >= $2::timestamp AND t.data_vencimento < $3::timestamp + interval '1 day'
    UNION ALL
    SELECT codigo_empresa, data, 0, valor FROM (
      SELECT DISTINCT o.codigo_empresa, date_trunc('day', t.data_vencimento) data,
             i.sequencial_titulo_destino,
             vexal_fin.pkg_titulo_pagar__valor_aberto(i.sequencial_titulo_destino) valor
        FROM vexal_pec.acerto_forma_pagamento a, vexal_pec.acerto ac,
             vexal_pec.ordem_compra_gado o, vexal_fin.conversao_titulo_pagar c,
             vexal_fin.item_conversao_pagar i, vexal_fin.titulo_pagar t
       WHERE t.sequencial_titulo_pagar = i.sequencial_titulo_origem
         AND i.sequencial_conversao = c.sequencial_conversao AND c.id_acerto = a.id_acerto
         AND a.id_acerto = ac.id_acerto AND ac.id_ordem_compra_gado = o.id_ordem_compra_gado
         AND o.codigo_empresa IN (SELECT codigo_empresa FROM empresa)
         AND a.situacao_pagamento = 'C' AND ac.encerrado = 1
         AND t.data_vencimento >= $2::timestamp
         AND t.data_vencimento < $3::timestamp + interval '1 day') automatica
    UNION ALL
    SELECT m.codigo_empresa, date_trunc('day', t.data_vencimento), 0,
           vexal_fin.pkg_titulo_pagar__valor_aberto(t.sequencial_titulo_pagar)
      FROM vexal_fin.titulo_pagar t,
           (SELECT DISTINCT c.codigo_empresa, i.sequencial_titulo_destino
              FROM vexal_fin.conversao_titulo_pagar c, vexal_fin.item_conversao_pagar i
             WHERE i.sequencial_conversao = c.sequencial_conversao AND c.id_acerto IS NULL
               AND c.codigo_empresa IN (SELECT codigo_empresa FROM empresa)) m
     WHERE t.sequencial_titulo_pagar = m.sequencial_titulo_destino
       AND t.data_vencimento >= $2::timestamp
       AND t.data_vencimento < $3::timestamp + interval '1 day') v
  GROUP BY codigo_empresa, data)
SELECT d.codigo_empresa, d.data, a.id_alcada_compra_diaria, a.caixa_previsto,
       coalesce(c.valor_comprado, 0), coalesce(c.valor_faturado, 0),
       a.caixa_previsto - coalesce(c.valor_comprado, 0) - coalesce(c.valor_faturado, 0)
  FROM dia d
  LEFT JOIN vexal_pec.alcada_compra_diaria a ON a.codigo_empresa = d.codigo_empresa AND a.data = d.data
  LEFT JOIN compromisso c ON c.codigo_empresa = d.codigo_empresa AND c.data = d.data
 ORDER BY 1, 2)sql";

// "-1234.5" as whole cents, exactly (the server's numeric text).
long long centsOf(const char *text)
{
    // The sign is taken off first and put back at the end, so that the whole part and the fraction
    // add up in the same direction: -1234.5 becomes -(1234 * 100 + 50) = -123450. Empty text,
    // which libpq gives for NULL, comes out as 0.
    const bool negative = *text == '-';
    if (negative)
        ++text;
    long long whole = 0, fraction = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        whole = whole * 10 + (*text - '0');
    if (*text == '.') {
        ++text;
        // Runs twice whatever the text holds: at its end the pointer stays on the terminator and a
        // 0 is counted, so ".5" gives 50 and ".05" gives 5. Decimals past the second are dropped,
        // not rounded.
        for (int digits = 0; digits < 2; ++digits, text += *text ? 1 : 0)
            fraction = fraction * 10 + (*text >= '0' && *text <= '9' ? *text - '0' : 0);
    }
    return (negative ? -1 : 1) * (whole * 100 + fraction);
}

// The results for one backend. In each Turns, a is the side under test and b its baseline, timed
// in seconds, and ratio is a over b. first, last and day are texts that begin with YYYY-MM-DD, and
// blocking is the company the inserts are made for.
struct Figures {
    bench::Turns page, read, window, insert, totals;
    long long rows = 0;
    std::string first, last, day;
    int blocking = 0;
};

// The list's page, with and without the live columns: two screens on the same company, on the
// engine's default database.
bench::Turns measurePage(int company, int rounds, bench::Turns &read)
{
    toolkit::Application app(QStringLiteral("bench"));
    app.setExceptionHandler([](QObject *, const std::exception &e) { fail(e.what()); });
    // The company is set by a function called inside a select, so the query has to be opened for
    // the call to happen; its result is not used. This comes before the screens are made, so both
    // list the same company.
    engine::Query setCompany;
    setCompany.sql().add(
        QStringLiteral("select vexal.pkg_vexal.set_empresa(%1) X from dual").arg(company));
    setCompany.open();
    setCompany.close();
    auto *live = toolkit::createForm<TF_AlcadaCompraDiaria>(app);
    auto *plain = toolkit::createForm<TF_AlcadaCompraDiaria>(app);
    plain->setValoresAgora(false);
    for (TF_AlcadaCompraDiaria *s : {live, plain})
        s->ExibeTela(false);
    // Painted into an image: a window the platform does not show paints nothing on repaint.
    const auto reread = [](TF_AlcadaCompraDiaria *s, bool paint) {
        return [s, paint] {
            s->B_Localiza->click();
            if (paint)
                (void)s->view_CompraDiaria->table()->viewport()->grab();
        };
    };
    const bench::Turns page = bench::inTurns(rounds, reread(live, true), reread(plain, true));
    read = bench::inTurns(rounds, reread(live, false), reread(plain, false));
    // Two screens without rows or live figures would do the same work, give a ratio near 1 and
    // pass the target, so an empty result ends the bench instead.
    if (live->view_CompraDiaria->table()->model()->rowCount() == 0 || !live->ComprometidoAgora(0))
        fail("the screen shows no day, or no live figure");
    delete live;
    delete plain;
    app.finalize();
    return page;
}

// comprometidoPorDia() through the engine's default database: rows and cents read.
std::pair<long long, long long> windowViaEngine(const QDate &firstDay, const QDate &lastDay)
{
    engine::Query q;
    q.sql().assign(alcada_sql::comprometidoPorDia());
    q.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(0);
    for (auto [name, day] : {std::pair{"data_inicial", firstDay}, {"data_final", lastDay}}) {
        engine::Param &p = q.paramByName(QString::fromLatin1(name));
        p.setDataType(engine::ftDate);
        p.setAsDateTime(engine::naiveDateTime(day));
    }
    q.open();
    long long rows = 0, cents = 0;
    for (; !q.eof(); q.next(), ++rows) {
        // Every column of every row is turned into a value, so that the whole cost of reading
        // through the engine is timed. Columns 4 and 5, valor_comprado and valor_faturado in the
        // handwritten statements, are also added up in cents as a checksum that the caller
        // compares with the raw side's.
        for (int c = 0; c < q.fieldCount(); ++c)
            (void)q.field(c).value();
        cents += q.field(4).asMoney().cents() + q.field(5).asMoney().cents();
    }
    return {rows, cents};
}

// Times are kept in seconds, so 1e3 gives milliseconds, and an insert time covers a round of 200
// rows: a median of 0.1 s prints as 0.1 * 1000 / 200 = 0.5 ms per row. The 200 must follow the
// loops in onSqlite and onPostgres. The time without a trigger comes from totals.b, as insert only
// compares the check with the running totals.
void print(const char *backend, const Figures &f)
{
    std::printf("-- %s\n", backend);
    std::printf("page: with the live columns %.3f ms, without %.3f ms (medians)\n",
                f.page.a.median * 1e3, f.page.b.median * 1e3);
    bench::printRatio("page ratio  ", f.page.ratio, "(target <= 1.5)");
    std::printf("the page read only: with the live columns %.3f ms, without %.3f ms (medians)\n",
                f.read.a.median * 1e3, f.read.b.median * 1e3);
    bench::printRatio("read ratio  ", f.read.ratio, "(the page not painted, for information)");
    std::printf("window %s..%s, %lld rows: engine %.3f ms, C API %.3f ms (medians)\n",
                f.first.substr(0, 10).c_str(), f.last.substr(0, 10).c_str(), f.rows,
                f.window.a.median * 1e3, f.window.b.median * 1e3);
    bench::printRatio("window ratio", f.window.ratio, "(target <= 1.3)");
    std::printf("insert on company %d, day %s: with the check %.3f ms, totals only %.3f ms,"
                " no trigger %.3f ms per row (medians)\n",
                f.blocking, f.day.substr(0, 10).c_str(), f.insert.a.median * 1e3 / 200,
                f.insert.b.median * 1e3 / 200, f.totals.b.median * 1e3 / 200);
    bench::printRatio("insert ratio", f.insert.ratio, "(target <= 1.2)");
    bench::printRatio("totals cost ", f.totals.ratio, "(totals only / no trigger)");
}

// Only the three ratios that have a target decide, by their medians; read and totals are left out.
// A ratio exactly on its target passes.
bool met(const Figures &f)
{
    return f.page.ratio.median <= 1.5 && f.window.ratio.median <= 1.3 &&
           f.insert.ratio.median <= 1.2;
}

// min() gives the lowest company number in that mode, so the choice is the same on every run; with
// no such company it gives NULL and the helper that reads it ends the bench. It is written with
// the SQLite file's table names, which serverText() turns into the server's.
const char *const blockingSql =
    "SELECT min(codigo_empresa) FROM vexal_pec__alcada_teto_empresa WHERE modo = 'BLOQUEIO'";
// On the day with the most caixa_disponivel, one more instalment of 1.00 is least likely to be
// refused, and a refusal would end the bench. Only the SQLite side uses this text; onPostgres has
// its own, which formats the date with to_char.
const char *const roomiestDaySql = "SELECT data FROM vexal_pec__alcada_compra_diaria"
                                   " WHERE codigo_empresa = ?1 ORDER BY caixa_disponivel DESC LIMIT 1";
// The conditions are those of the first branch of the window statements: an order counts when its
// situacao is neither 'PE' nor 'CA' and it has no acerto with encerrado = 1.
const char *const countingOrderSql =
    "SELECT min(o.id_ordem_compra_gado) FROM vexal_pec__ordem_compra_gado o"
    " WHERE o.codigo_empresa = ?1 AND o.situacao NOT IN ('PE', 'CA')"
    " AND NOT EXISTS (SELECT 1 FROM vexal_pec__acerto ac"
    "  WHERE ac.id_ordem_compra_gado = o.id_ordem_compra_gado AND ac.encerrado = 1)";

// The values are pasted into the text, so the statement needs no parameters on either backend.
// next must be a free id; it can serve for all the inserts because each one is undone before the
// following one. valor_parcela is above 0, which the window statements ask of an instalment that
// counts.
std::string insertSql(const std::string &next, const std::string &order, const std::string &day)
{
    return "INSERT INTO vexal_pec__forma_pagamento_ordem_compra (id_forma_pagamento_ordem,"
           " id_ordem_compra_gado, parcela, data, valor_parcela, porcentagem) VALUES (" +
           next + ", " + order + ", 99, '" + day + "', 1.00, NULL)";
}

// A connection whose instalment trigger keeps the running totals but checks no ceiling, made
// from the extension's own trigger by leaving its check out; with totals false, no trigger.
sqlite3 *withoutCheck(const QString &path, const QByteArray &password, bool totals)
{
    // The trigger lives in this connection's temp schema, so dropping or remaking it here leaves
    // the other connections and the plant file as they were. Its text has to be read before the
    // drop, which removes it from sqlite_temp_master.
    sqlite3 *c = openDemoPlantRaw(path, password);
    const char *const name = "vexal_pec__forma_pagamento_total_ai";
    std::string sql = text(c, (std::string("SELECT sql FROM sqlite_temp_master WHERE name = '") +
                               name + "'").c_str());
    check(sqlite3_exec(c, (std::string("DROP TRIGGER temp.") + name).c_str(), nullptr, nullptr,
                       nullptr),
          c);
    if (!totals)
        return c;
    // The check is cut from its SELECT to just before the trigger's last END, which leaves the
    // statements ahead of it in place: "UPDATE ...; SELECT vexal_pec__alcada__confere_teto(...);
    // END" would keep its UPDATE and its END. The check therefore has to be the last statement of
    // the body, as whatever came after it would go too.
    const std::size_t at = sql.find("SELECT vexal_pec__alcada__confere_teto(");
    const std::size_t end = sql.rfind(" END");
    if (at == std::string::npos || end == std::string::npos || end < at)
        fail("the instalments' trigger has no check to leave out");
    sql.erase(at, end - at);
    // The schema keeps a temporary trigger's text without TEMP.
    if (sql.rfind("CREATE TRIGGER ", 0) != 0)
        fail("unexpected text of the instalments' trigger");
    // Position 7 is right after "CREATE ", so the text now starts with CREATE TEMP TRIGGER. The
    // prefix is tested first because in any other text the word could land in the wrong place.
    sql.insert(7, "TEMP ");
    check(sqlite3_exec(c, sql.c_str(), nullptr, nullptr, nullptr), c);
    // Without TEMP the trigger would be written into the plant and stay there for later
    // connections, so the file's own schema is counted to prove that this did not happen.
    if (std::stoi(text(c, "SELECT count(*) FROM main.sqlite_schema WHERE type = 'trigger'"
                          " AND name LIKE 'vexal_pec__forma_pagamento_total_%'")) != 0)
        fail("the plant file holds a trigger of the bench");
    return c;
}

// Measures the page, the window and the inserts, in that order, on one plant file. It works with
// four connections: the engine's, raw as both the C API baseline and the connection with the
// ceiling's check, and two more with the trigger cut down or dropped. The engine's must be open
// before measurePage and windowViaEngine, whose queries name no database and so run on the default
// one.
Figures onSqlite(const QString &path, const QByteArray &password, int company, int rounds)
{
    Figures f;
    sqlite3 *raw = openDemoPlantRaw(path, password);
    engine::Database db;
    openDemoPlant(db, path, password);
    f.page = measurePage(company, rounds, f.read);

    f.last = text(raw, "SELECT max(data) FROM vexal_pec__alcada_compra_diaria");
    const QDate lastDay = QDate::fromString(QString::fromStdString(f.last.substr(0, 10)), Qt::ISODate);
    // Both ends belong to the window, so going 29 days back makes 30 days: a window up to
    // 2026-03-31 starts on 2026-03-02.
    const QDate firstDay = lastDay.addDays(-29);
    f.first = firstDay.toString(Qt::ISODate).toStdString() + " 00:00:00";
    std::pair<long long, long long> viaEngine, viaRaw;
    f.window = bench::inTurns(
        rounds, [&] { viaEngine = windowViaEngine(firstDay, lastDay); },
        [&] {
            // Prepared, bound and finalized inside the round, because the engine's side sets up a
            // new query each time too.
            sqlite3_stmt *st = nullptr;
            check(sqlite3_prepare_v2(raw, rawPorDia, -1, &st, nullptr), raw);
            sqlite3_bind_int(st, 1, 0);
            sqlite3_bind_text(st, 2, f.first.c_str(), int(f.first.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 3, f.last.c_str(), int(f.last.size()), SQLITE_TRANSIENT);
            viaRaw = {0, 0};
            while (sqlite3_step(st) == SQLITE_ROW) {
                ++viaRaw.first;
                // Rounded, not cut: a sum kept as a double can sit just under its cent. 0.29 *
                // 100, for example, gives 28.999999999999996, which a cast would turn into 28.
                viaRaw.second += std::llround(sqlite3_column_double(st, 4) * 100) +
                                 std::llround(sqlite3_column_double(st, 5) * 100);
                for (int c = 0; c < sqlite3_column_count(st); ++c)
                    if (sqlite3_column_type(st, c) == SQLITE_TEXT)
                        (void)sqlite3_column_text(st, c);
            }
            sqlite3_finalize(st);
        });
    // The ratio only means something if both sides did the same work, so rows and cents of the
    // last round have to agree. Every allowed company gives at least one row per day through dia,
    // so fewer than 30 rows means that there was no company to read.
    if (viaEngine != viaRaw || viaEngine.first < 30)
        fail("the window differs: engine " + std::to_string(viaEngine.first) + " rows, " +
             std::to_string(viaEngine.second) + " cents; sqlite3 " + std::to_string(viaRaw.first) +
             " rows, " + std::to_string(viaRaw.second) + " cents");
    f.rows = viaEngine.first;

    // An instalment on the planned day with the most cash left of a company in BLOQUEIO mode,
    // for an order that counts.
    f.blocking = std::stoi(text(raw, blockingSql));
    f.day = text(raw, roomiestDaySql, f.blocking);
    const std::string order = text(raw, countingOrderSql, f.blocking);
    const std::string next = text(
        raw, "SELECT max(id_forma_pagamento_ordem) + 1 FROM vexal_pec__forma_pagamento_ordem_compra");
    // raw keeps the extension's trigger as it is, totalsOnly has it without the check and bare has
    // none, so the two sides of each pair below differ by one piece of work.
    sqlite3 *totalsOnly = withoutCheck(path, password, true);
    sqlite3 *bare = withoutCheck(path, password, false);
    const std::string insert = insertSql(next, order, f.day);
    const auto inserts = [&insert](sqlite3 *c) {
        return [&insert, c] {
            sqlite3_stmt *st = nullptr;
            check(sqlite3_prepare_v2(c, insert.c_str(), -1, &st, nullptr), c);
            for (int k = 0; k < 200; ++k) {
                // Each row gets its own transaction. Undoing it frees the id for the next insert
                // and puts the day's running totals back; otherwise a round would use up 200 *
                // 1.00 of the day's cash and later rounds could meet the ceiling.
                check(sqlite3_exec(c, "BEGIN", nullptr, nullptr, nullptr), c);
                check(sqlite3_step(st), c);
                // The reset comes before the ROLLBACK, so that the statement is no longer active
                // when the transaction ends, and it makes the statement ready for the next step.
                sqlite3_reset(st);
                // This also gives up the write lock, which the other connection of the pair needs
                // for its own round.
                check(sqlite3_exec(c, "ROLLBACK", nullptr, nullptr, nullptr), c);
            }
            sqlite3_finalize(st);
        };
    };
    f.insert = bench::inTurns(rounds, inserts(raw), inserts(totalsOnly));
    f.totals = bench::inTurns(rounds, inserts(totalsOnly), inserts(bare));
    // onPostgres opens another engine connection under the same database name, so this one has to
    // be closed by then.
    db.close();
    sqlite3_close(bare);
    sqlite3_close(totalsOnly);
    sqlite3_close(raw);
    return f;
}

// The plant copied into a new database of the server, measured the same way there.
Figures onPostgres(const QString &path, const QByteArray &password, int company, int rounds)
{
    // A server named by the environment is used as it is; otherwise the script starts one, and
    // what it prints is taken as the connection text.
    std::string server = qEnvironmentVariable("VEXAL_TEST_PG").toStdString();
    if (server.empty())
        server = bench::runCommand(std::string(VEXAL_SOURCE_DIR) +
                            "/scripts/pg.sh start /tmp/vexal-ceiling-bench 55691");
    const std::string database = "vexal_ceiling_bench";
    {
        erpdb::pg::Connection admin(server);
        // FORCE ends sessions still open on the database, which would otherwise make the drop
        // fail. The drop and the create are sent separately, since PostgreSQL refuses CREATE
        // DATABASE inside a transaction block, and several statements in one string run as one
        // transaction.
        admin.exec("DROP DATABASE IF EXISTS " + database + " WITH (FORCE)");
        admin.exec("CREATE DATABASE " + database);
    }
    {
        sqlite3 *file = nullptr;
        check(sqlite3_open_v2(path.toUtf8().constData(), &file, SQLITE_OPEN_READONLY, nullptr), file);
        erpdb::pg::Connection to(server, database);
        erpdb::pg::copyPlant(file, to);
        sqlite3_close(file);
    }
    erpdb::pg::Connection raw(server, database);
    raw.exec("SET search_path TO vexal, vexal_pec, vexal_fis, vexal_fin, public");
    raw.query("SELECT vexal.logon('GERENTE', $1)", {password.toStdString()});
    const auto one = [&raw](const std::string &sql,
                            const std::vector<std::optional<std::string>> &params = {}) {
        const auto rows = raw.query(sql, params);
        if (rows.empty() || rows[0].empty() || !rows[0][0])
            fail("no row for: " + sql);
        return *rows[0][0];
    };
    // Turns a statement written for the SQLite file into the server's: ?1 becomes $1, and the
    // double underscore after a schema becomes a dot. Both prefixes have 9 characters before the
    // underscores, so the two characters from at + 9 are replaced: vexal_pec__acerto becomes
    // vexal_pec.acerto.
    const auto serverText = [](std::string sql) {
        for (std::size_t at = sql.find("?1"); at != std::string::npos; at = sql.find("?1", at))
            sql.replace(at, 2, "$1");
        for (const char *schema : {"vexal_pec__", "vexal_fin__"})
            for (std::size_t at = sql.find(schema); at != std::string::npos; at = sql.find(schema, at))
                sql.replace(at + 9, 2, ".");
        return sql;
    };

    Figures f;
    engine::Database db;
    db.setDatabaseName(QStringLiteral("Data_Base"));
    db.setParams(erpdb::postgresConnectionParams(
                     QString::fromStdString(server + " dbname=" + database)) +
                 QStringList{QStringLiteral("USER NAME=GERENTE"),
                             QStringLiteral("PASSWORD=") + QString::fromUtf8(password)});
    db.open();
    f.page = measurePage(company, rounds, f.read);

    f.last = one("SELECT to_char(max(data), 'YYYY-MM-DD HH24:MI:SS') FROM vexal_pec.alcada_compra_diaria");
    const QDate lastDay = QDate::fromString(QString::fromStdString(f.last.substr(0, 10)), Qt::ISODate);
    const QDate firstDay = lastDay.addDays(-29);
    f.first = firstDay.toString(Qt::ISODate).toStdString() + " 00:00:00";
    std::pair<long long, long long> viaEngine, viaRaw;
    f.window = bench::inTurns(
        rounds, [&] { viaEngine = windowViaEngine(firstDay, lastDay); },
        [&] {
            // Parameters and results travel as text, and the casts in the statement give the
            // values their types. Company 0 again asks for every allowed one.
            const char *values[] = {"0", f.first.c_str(), f.last.c_str()};
            PGresult *r = PQexecParams(raw.handle(), rawPorDiaPg, 3, nullptr, values, nullptr,
                                       nullptr, 0);
            if (PQresultStatus(r) != PGRES_TUPLES_OK)
                fail(PQresultErrorMessage(r));
            viaRaw = {PQntuples(r), 0};
            // Adding up the lengths makes the loop go through every value, as the engine's side
            // does. A NULL arrives as an empty text and adds nothing.
            std::size_t length = 0;
            for (int i = 0; i < PQntuples(r); ++i) {
                viaRaw.second += centsOf(PQgetvalue(r, i, 4)) + centsOf(PQgetvalue(r, i, 5));
                for (int c = 0; c < PQnfields(r); ++c)
                    length += std::strlen(PQgetvalue(r, i, c));
            }
            if (length == 0)
                fail("the window read nothing");
            PQclear(r);
        });
    if (viaEngine != viaRaw || viaEngine.first < 30)
        fail("the window differs: engine " + std::to_string(viaEngine.first) + " rows, " +
             std::to_string(viaEngine.second) + " cents; libpq " + std::to_string(viaRaw.first) +
             " rows, " + std::to_string(viaRaw.second) + " cents");
    f.rows = viaEngine.first;

    f.blocking = std::stoi(one(serverText(blockingSql)));
    f.day = one("SELECT to_char(data, 'YYYY-MM-DD HH24:MI:SS') FROM vexal_pec.alcada_compra_diaria"
                " WHERE codigo_empresa = $1 ORDER BY caixa_disponivel DESC LIMIT 1",
                {std::to_string(f.blocking)});
    const std::string order = one(serverText(countingOrderSql), {std::to_string(f.blocking)});
    const std::string next =
        one("SELECT max(id_forma_pagamento_ordem) + 1 FROM vexal_pec.forma_pagamento_ordem_compra");
    const std::string insert = serverText(insertSql(next, order, f.day));
    // Each round in one transaction, each row undone to a savepoint; the baselines switch the
    // check's trigger (and the totals' one) off inside it.
    const std::string off = "; ALTER TABLE vexal_pec.forma_pagamento_ordem_compra DISABLE TRIGGER ";
    const std::string noCheck = off + "forma_pagamento_ordem_compra_teto_aiu";
    const std::string noTrigger = noCheck + off + "forma_pagamento_ordem_compra_acumula_aiud";
    // disable is captured by value, since the argument is gone by the time inTurns runs the
    // returned function; raw and insert outlive it. An empty text leaves both triggers on.
    const auto inserts = [&raw, &insert](std::string disable) {
        return [&raw, &insert, disable] {
            raw.exec("BEGIN" + disable);
            // The savepoint lets the same id go in 200 times within one transaction and keeps the
            // running totals from piling up on the day.
            for (int k = 0; k < 200; ++k)
                raw.exec("SAVEPOINT s; " + insert + "; ROLLBACK TO SAVEPOINT s");
            // PostgreSQL undoes ALTER TABLE with the transaction, so this also switches the
            // triggers back on. Without it the other side's next round would run without the
            // triggers it is meant to time.
            raw.exec("ROLLBACK");
        };
    };
    f.insert = bench::inTurns(rounds, inserts(""), inserts(noCheck));
    f.totals = bench::inTurns(rounds, inserts(noCheck), inserts(noTrigger));
    db.close();
    return f;
}

}  // namespace

int main(int argc, char **argv)
{
    // Has to be set before the QApplication is made, which picks its platform then. Offscreen lets
    // the bench run without a display, and a platform already named in the environment is kept.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    QApplication qapp(argc, argv);
    // Taken from qapp and not from argv, so the options Qt uses itself are already gone; mid(1)
    // drops the program's name.
    QStringList args = qapp.arguments().mid(1);
    const bool postgres = args.removeAll(QStringLiteral("--postgres")) > 0;
    if (args.isEmpty())
        fail("usage: VEXAL_PASSWORD=... ceiling_bench PLANT.db [company] [--postgres]");
    const QString path = args.at(0);
    const int company = args.size() > 1 ? args.at(1).toInt() : 7;
    const QByteArray password = qgetenv("VEXAL_PASSWORD");
    const int rounds = 15;

    std::printf("plant %s, company %d; %d rounds in turn\n", qPrintable(path), company, rounds);
    // The file is measured first. Its inserts are all rolled back, so the server later gets a copy
    // of the same instalments.
    const Figures file = onSqlite(path, password, company, rounds);
    print("SQLite", file);
    bool ok = met(file);
    if (postgres) {
        const Figures server = onPostgres(path, password, company, rounds);
        print("PostgreSQL", server);
        ok = ok && met(server);
    }
    return ok ? 0 : 1;
}
