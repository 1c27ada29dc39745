// What the daily ceiling costs, each side against a baseline doing the same work in the same
// run, in alternating rounds (median of the rounds' ratios, with their least and greatest):
//
//   VEXAL_PASSWORD=... ceiling_bench PLANT.db [company]
//
// PLANT.db: a demo plant (vexal-demo --size large for the figures of record), as GERENTE.
//   page ratio    = the list screen re-read on the company (its first page, painted) with the
//                   live columns / the same screen without them (target <= 1.5)
//   window ratio  = comprometidoPorDia() for every company, the 30 days up to the latest plan,
//                   every value read through the engine / the same statement written for SQLite
//                   and run on the sqlite3 C API (target <= 1.3)
//   insert ratio  = 200 instalments inserted (each in a transaction rolled back) on a planned
//                   day of a company in BLOQUEIO mode, with the ceiling's check / on a connection
//                   where the check's trigger was dropped (target <= 1.2)

#include <U_AlcadaCompraDiaria.h>
#include <alcada_sql.h>

#include "rounds.h"

#include <engine/dataset.h>
#include <engine/paths.h>
#include <erpdb/connection.h>
#include <toolkit/dbbandedtableview.h>
#include <toolkit/speedbutton.h>

#include <QApplication>
#include <QTableView>

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "ceiling_bench: %s\n", what.c_str());
    std::exit(2);
}

void check(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        fail(sqlite3_errmsg(db));
}

sqlite3 *rawConnection(const QString &path, const QByteArray &password)
{
    sqlite3 *raw = nullptr;
    check(sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr), raw);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 1, nullptr);
    char *err = nullptr;
    if (sqlite3_load_extension(raw,
                               erpdb::extensionPath(engine::executableFolder()).toUtf8().constData(),
                               "sqlite3_vexal_erpdb_init", &err) != SQLITE_OK)
        fail(err ? err : "extension");
    sqlite3_stmt *st = nullptr;
    check(sqlite3_prepare_v2(raw, "SELECT logon('GERENTE', ?1)", -1, &st, nullptr), raw);
    sqlite3_bind_text(st, 1, password.constData(), int(password.size()), SQLITE_TRANSIENT);
    check(sqlite3_step(st), raw);
    sqlite3_finalize(st);
    return raw;
}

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

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    QApplication qapp(argc, argv);
    if (argc < 2)
        fail("usage: VEXAL_PASSWORD=... ceiling_bench PLANT.db [company]");
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int company = argc > 2 ? std::atoi(argv[2]) : 7;
    const QByteArray password = qgetenv("VEXAL_PASSWORD");
    const int rounds = 15;

    sqlite3 *raw = rawConnection(path, password);
    engine::Database db;
    db.setDatabaseName(QStringLiteral("Data_Base"));
    db.setParams(QStringList{QStringLiteral("SERVER NAME=") + path,
                             QStringLiteral("USER NAME=GERENTE"),
                             QStringLiteral("PASSWORD=") + QString::fromUtf8(password)} +
                 erpdb::sqliteConnectionParams(engine::executableFolder()));
    db.open();

    // The list's page, with and without the live columns: two screens on the same company.
    bench::Turns page;
    {
        toolkit::Application app(QStringLiteral("bench"));
        app.setExceptionHandler([](QObject *, const std::exception &e) { fail(e.what()); });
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
        const auto reread = [](TF_AlcadaCompraDiaria *s) {
            return [s] {
                s->B_Localiza->click();
                s->view_CompraDiaria->table()->viewport()->repaint();
            };
        };
        page = bench::inTurns(rounds, reread(live), reread(plain));
        if (live->view_CompraDiaria->table()->model()->rowCount() == 0 ||
            !live->ComprometidoAgora(0))
            fail("the screen shows no day, or no live figure");
        delete live;
        delete plain;
        app.finalize();
    }

    // The window of 30 days for every company.
    const std::string last = text(raw, "SELECT max(data) FROM vexal_pec__alcada_compra_diaria");
    const QDate lastDay = QDate::fromString(QString::fromStdString(last.substr(0, 10)), Qt::ISODate);
    const QDate firstDay = lastDay.addDays(-29);
    const std::string first = firstDay.toString(Qt::ISODate).toStdString() + " 00:00:00";
    long long engineRows = 0, rawRows = 0, engineCents = 0, rawCents = 0;
    const auto viaEngine = [&] {
        engine::Query q;
        q.sql().assign(alcada_sql::comprometidoPorDia());
        q.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(0);
        for (auto [name, day] : {std::pair{"data_inicial", firstDay}, {"data_final", lastDay}}) {
            engine::Param &p = q.paramByName(QString::fromLatin1(name));
            p.setDataType(engine::ftDate);
            p.setAsDateTime(engine::naiveDateTime(day));
        }
        q.open();
        engineRows = engineCents = 0;
        for (; !q.eof(); q.next(), ++engineRows) {
            for (int c = 0; c < q.fieldCount(); ++c)
                (void)q.field(c).value();
            engineCents += q.field(4).asMoney().cents() + q.field(5).asMoney().cents();
        }
    };
    const auto viaRaw = [&] {
        sqlite3_stmt *st = nullptr;
        check(sqlite3_prepare_v2(raw, rawPorDia, -1, &st, nullptr), raw);
        sqlite3_bind_int(st, 1, 0);
        sqlite3_bind_text(st, 2, first.c_str(), int(first.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, last.c_str(), int(last.size()), SQLITE_TRANSIENT);
        rawRows = rawCents = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            ++rawRows;
            rawCents += std::llround(sqlite3_column_double(st, 4) * 100) +
                        std::llround(sqlite3_column_double(st, 5) * 100);
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                if (sqlite3_column_type(st, c) == SQLITE_TEXT)
                    (void)sqlite3_column_text(st, c);
        }
        sqlite3_finalize(st);
    };
    const bench::Turns window = bench::inTurns(rounds, viaEngine, viaRaw);
    if (engineRows != rawRows || engineCents != rawCents || engineRows < 30)
        fail("the window differs: engine " + std::to_string(engineRows) + " rows, " +
             std::to_string(engineCents) + " cents; sqlite3 " + std::to_string(rawRows) +
             " rows, " + std::to_string(rawCents) + " cents");

    // An instalment on the planned day with the most cash left of a company in BLOQUEIO mode,
    // for an order that counts; the same on a connection without the check's trigger.
    const int blocking = std::stoi(text(
        raw, "SELECT min(codigo_empresa) FROM vexal_pec__alcada_teto_empresa WHERE modo = 'BLOQUEIO'"));
    const std::string day = text(raw,
                                 "SELECT data FROM vexal_pec__alcada_compra_diaria"
                                 " WHERE codigo_empresa = ?1 ORDER BY caixa_disponivel DESC LIMIT 1",
                                 blocking);
    const std::string order = text(raw,
                                   "SELECT min(o.id_ordem_compra_gado) FROM vexal_pec__ordem_compra_gado o"
                                   " WHERE o.codigo_empresa = ?1 AND o.situacao NOT IN ('PE', 'CA')"
                                   " AND NOT EXISTS (SELECT 1 FROM vexal_pec__acerto ac"
                                   "  WHERE ac.id_ordem_compra_gado = o.id_ordem_compra_gado"
                                   "    AND ac.encerrado = 1)",
                                   blocking);
    const std::string next =
        text(raw, "SELECT max(id_forma_pagamento_ordem) + 1 FROM vexal_pec__forma_pagamento_ordem_compra");
    sqlite3 *unchecked = rawConnection(path, password);
    check(sqlite3_exec(unchecked, "DROP TRIGGER temp.vexal_pec__forma_pagamento_teto_ai", nullptr,
                       nullptr, nullptr),
          unchecked);
    const std::string insert = "INSERT INTO vexal_pec__forma_pagamento_ordem_compra"
                               " (id_forma_pagamento_ordem, id_ordem_compra_gado, parcela, data,"
                               " valor_parcela, porcentagem) VALUES (" +
                               next + ", " + order + ", 99, '" + day + "', 1.00, NULL)";
    const auto inserts = [&insert](sqlite3 *c) {
        return [&insert, c] {
            sqlite3_stmt *st = nullptr;
            check(sqlite3_prepare_v2(c, insert.c_str(), -1, &st, nullptr), c);
            for (int k = 0; k < 200; ++k) {
                check(sqlite3_exec(c, "BEGIN", nullptr, nullptr, nullptr), c);
                check(sqlite3_step(st), c);
                sqlite3_reset(st);
                check(sqlite3_exec(c, "ROLLBACK", nullptr, nullptr, nullptr), c);
            }
            sqlite3_finalize(st);
        };
    };
    const bench::Turns insertTurns = bench::inTurns(rounds, inserts(raw), inserts(unchecked));

    std::printf("plant %s, company %d; %d rounds in turn\n", argv[1], company, rounds);
    std::printf("page: with the live columns %.3f ms, without %.3f ms (medians)\n",
                page.a.median * 1e3, page.b.median * 1e3);
    bench::printRatio("page ratio  ", page.ratio, "(target <= 1.5)");
    std::printf("window %s..%s, %lld rows: engine %.3f ms, sqlite3 %.3f ms (medians)\n",
                first.substr(0, 10).c_str(), last.substr(0, 10).c_str(), engineRows,
                window.a.median * 1e3, window.b.median * 1e3);
    bench::printRatio("window ratio", window.ratio, "(target <= 1.3)");
    std::printf("insert on company %d, day %s: with the check %.3f ms, without %.3f ms per row"
                " (medians)\n",
                blocking, day.substr(0, 10).c_str(), insertTurns.a.median * 1e3 / 200,
                insertTurns.b.median * 1e3 / 200);
    bench::printRatio("insert ratio", insertTurns.ratio, "(target <= 1.2)");
    db.close();
    sqlite3_close(unchecked);
    sqlite3_close(raw);
    return page.ratio.median <= 1.5 && window.ratio.median <= 1.3 &&
                   insertTurns.ratio.median <= 1.2
               ? 0
               : 1;
}
