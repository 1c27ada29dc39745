// The daily purchase authority's statements through the engine against the same statements
// written by hand for SQLite and run on the sqlite3 C API, over the same plant file, in the
// same run.
//
//   VEXAL_PASSWORD=... purchase_screen_bench PLANT.db [company [SMALL.db [small company]]]
//
// PLANT.db: a demo plant (vexal-demo --size large for the figures of record), opened as the
// demo user GERENTE, on both sides with the engine's open flags. Each side runs the same rounds in turn; each ratio is the rounds' median
// with their least and greatest. Prints
//   opening ratio        = the screen's company list and one company's days, every value read
//                          / the same through sqlite3 (target <= 1.5)
//   first-page ratio     = the same, the days read only as far as the grid's first page
//                          (30 rows), as the screen reads them
//   CalculaValores ratio = the figures of one day for that company, the statement prepared
//                          anew each time as the screen does / the same through sqlite3
//                          (target <= 1.5)
//   screen               = the list screen created, shown on that company and painted (ms),
//                          for information
//   CalculaValores growth = with SMALL.db (a plant of the ordinary size): the figures of a day
//                          on PLANT.db / on SMALL.db, both through the engine (target < 3),
//                          printed beside the growth of the statement written for SQLite,
//                          prepared once on each plant and run again (for comparison)

#include <U_AlcadaCompraDiaria.h>
#include <alcada_sql.h>

#include "bench_plant.h"
#include "rounds.h"

#include <engine/dataset.h>
#include <engine/paths.h>
#include <erpdb/connection.h>
#include <toolkit/dbbandedtableview.h>

#include <QApplication>
#include <QTableView>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "purchase_screen_bench: %s\n", what.c_str());
    std::exit(2);
}

void check(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        fail(sqlite3_errmsg(db));
}

// The screen's company list and one company's days, by hand for SQLite.
const char *const rawEmpresas =
    "SELECT codigo_empresa, razao_social, empresa FROM ("
    " SELECT e.codigo_empresa, e.razao_social, printf(' %02d', e.codigo_empresa) || '-' || "
    "e.razao_social empresa"
    "   FROM vexal__empresas_permitidas t, vexal_fis__empresa e WHERE e.codigo_empresa = "
    "t.codigo_empresa"
    " UNION ALL SELECT 0, '<Todas>', ' 00-<Todas>') ORDER BY codigo_empresa";
const char *const rawDias =
    "SELECT id_alcada_compra_diaria, codigo_empresa, data, coalesce(caixa_previsto, 0), "
    "coalesce(valor_comprado, 0),"
    " coalesce(valor_faturado, 0), coalesce(caixa_disponivel, 0), coalesce(valor_faturado, 0) + "
    "coalesce(valor_comprado, 0)"
    " FROM vexal_pec__alcada_compra_diaria WHERE codigo_empresa = ?1 ORDER BY data DESC";
// What the company owes on the day ?2 ('YYYY-MM-DD'), with the same joins and day tests: a
// day as a range of the date index, which SQLite is told is selective, as the engine does.
const char *const rawCalcula =
    "SELECT"
    " (SELECT coalesce(sum(CASE WHEN coalesce(p.valor_parcela, 0) = 0 THEN o.valor_total * "
    "p.porcentagem / 100"
    "                           ELSE coalesce(p.valor_parcela, 0) END), 0)"
    "    FROM vexal_pec__forma_pagamento_ordem_compra p, vexal_pec__ordem_compra_gado o"
    "   WHERE o.situacao NOT IN ('PE', 'CA') AND o.codigo_empresa = ?1"
    "     AND o.id_ordem_compra_gado = p.id_ordem_compra_gado AND coalesce(p.valor_parcela, 0) > 0"
    "     AND likelihood(p.data >= ?2, 0.001) AND likelihood(p.data < date(?2, '+1 day'), 0.001)"
    "     AND NOT EXISTS (SELECT 1 FROM vexal_pec__acerto ac WHERE ac.id_ordem_compra_gado = "
    "o.id_ordem_compra_gado"
    "                        AND ac.encerrado = 1)),"
    " (SELECT sum(valor) FROM ("
    "    SELECT "
    "coalesce(sum(vexal_fin__pkg_titulo_pagar__valor_aberto(t.sequencial_titulo_pagar)), 0) valor"
    "      FROM vexal_pec__acerto_forma_pagamento a, vexal_pec__acerto ac, "
    "vexal_pec__ordem_compra_gado o,"
    "           vexal_fin__titulo_pagar t"
    "     WHERE t.sequencial_titulo_pagar = a.sequencial_titulo_pagar AND a.id_acerto = "
    "ac.id_acerto"
    "       AND ac.id_ordem_compra_gado = o.id_ordem_compra_gado AND o.codigo_empresa = ?1"
    "       AND a.situacao_pagamento = 'C' AND ac.encerrado = 1 AND likelihood(t.data_vencimento >= ?2, 0.001)"
    " AND likelihood(t.data_vencimento < date(?2, '+1 day'), 0.001)"
    "    UNION ALL"
    "    SELECT coalesce(sum(valor), 0) FROM ("
    "      SELECT DISTINCT i.sequencial_titulo_destino,"
    "             vexal_fin__pkg_titulo_pagar__valor_aberto(i.sequencial_titulo_destino) valor"
    "        FROM vexal_pec__acerto_forma_pagamento a, vexal_pec__acerto ac, "
    "vexal_pec__ordem_compra_gado o,"
    "             vexal_fin__conversao_titulo_pagar c, vexal_fin__item_conversao_pagar i, "
    "vexal_fin__titulo_pagar t"
    "       WHERE t.sequencial_titulo_pagar = i.sequencial_titulo_origem AND "
    "i.sequencial_conversao = c.sequencial_conversao"
    "         AND c.id_acerto = a.id_acerto AND a.id_acerto = ac.id_acerto"
    "         AND ac.id_ordem_compra_gado = o.id_ordem_compra_gado AND o.codigo_empresa = ?1"
    "         AND a.situacao_pagamento = 'C' AND ac.encerrado = 1 AND likelihood(t.data_vencimento >= ?2, 0.001)"
    " AND likelihood(t.data_vencimento < date(?2, '+1 day'), 0.001))"
    "    UNION ALL"
    "    SELECT "
    "coalesce(sum(vexal_fin__pkg_titulo_pagar__valor_aberto(t.sequencial_titulo_pagar)), 0)"
    "      FROM vexal_fin__titulo_pagar t"
    "     WHERE t.sequencial_titulo_pagar IN (SELECT i.sequencial_titulo_destino"
    "                                           FROM vexal_fin__conversao_titulo_pagar c, "
    "vexal_fin__item_conversao_pagar i"
    "                                          WHERE i.sequencial_conversao = "
    "c.sequencial_conversao"
    "                                            AND c.id_acerto IS NULL AND c.codigo_empresa = ?1)"
    "       AND likelihood(t.data_vencimento >= ?2, 0.001)"
    " AND likelihood(t.data_vencimento < date(?2, '+1 day'), 0.001)))";

struct Figures {
    long long bought = 0, billed = 0;  // cents
};

long long cents(double v) { return std::llround(v * 100.0); }

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    QApplication qapp(argc, argv);
    if (argc < 2)
        fail("usage: VEXAL_PASSWORD=... purchase_screen_bench PLANT.db [company]");
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int company = argc > 2 ? std::atoi(argv[2]) : 7;
    const QByteArray password = qgetenv("VEXAL_PASSWORD");
    const QString folder = engine::executableFolder();

    // The raw side: the same file, opened as the engine opens it, the ERP's extension, the
    // same user.
    sqlite3 *raw = openDemoPlantRaw(path, password);
    // The day: the company's latest plan that owes something.
    std::string day;
    {
        sqlite3_stmt *st = nullptr;
        check(sqlite3_prepare_v2(
                  raw,
                  "SELECT substr(data, 1, 10) FROM vexal_pec__alcada_compra_diaria WHERE "
                  "codigo_empresa = ?1"
                  " AND valor_comprado > 0 AND valor_faturado > 0 ORDER BY data DESC LIMIT 1",
                  -1, &st, nullptr),
              raw);
        sqlite3_bind_int(st, 1, company);
        if (sqlite3_step(st) != SQLITE_ROW)
            fail("the company has no day with figures");
        day = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    }

    engine::Database db;
    openDemoPlant(db, path, password);

    long long engineRows = 0, rawRows = 0;
    double sink = 0;
    long long limit = 0;  // days read; 0: all
    const auto engineOpen = [&] {
        engine::Query empresas;
        empresas.sql().assign(alcada_sql::empresas());
        engine::Query dias;
        dias.sql().assign(alcada_sql::mainTable());
        dias.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(company);
        engineRows = 0;
        for (engine::Query *q : {&empresas, &dias}) {
            q->open();
            long long n = 0;
            for (q->first(); !q->eof() && (q == &empresas || !limit || n < limit); q->next(), ++n) {
                for (int c = 0; c < q->fieldCount(); ++c)
                    sink += q->field(c).value().isNull() ? 0 : 1;
                ++engineRows;
            }
            q->close();
        }
    };
    const auto rawOpen = [&] {
        rawRows = 0;
        for (const char *sql : {rawEmpresas, rawDias}) {
            sqlite3_stmt *st = nullptr;
            check(sqlite3_prepare_v2(raw, sql, -1, &st, nullptr), raw);
            if (sql == rawDias)
                sqlite3_bind_double(st, 1, company);
            long long n = 0;
            while ((sql == rawEmpresas || !limit || n++ < limit) &&
                   sqlite3_step(st) == SQLITE_ROW) {
                for (int c = 0; c < sqlite3_column_count(st); ++c) {
                    switch (sqlite3_column_type(st, c)) {
                    case SQLITE_INTEGER:
                        sink += double(sqlite3_column_int64(st, c) != 0);
                        break;
                    case SQLITE_FLOAT:
                        sink += sqlite3_column_double(st, c) != 0;
                        break;
                    case SQLITE_TEXT: {
                        // the whole text, as the grid shows it
                        const unsigned char *text = sqlite3_column_text(st, c);
                        const int len = sqlite3_column_bytes(st, c);
                        for (int i = 0; i < len; ++i)
                            sink += (text[i] & 0xC0) != 0x80;
                        break;
                    }
                    default:
                        break;
                    }
                }
                ++rawRows;
            }
            sqlite3_finalize(st);
        }
    };

    Figures viaEngine, viaRaw;
    const QDateTime dayValue = engine::fromIsoText(QString::fromStdString(day + " 00:00:00"));
    const auto engineCalcula = [&] {
        engine::Query q;
        q.sql().assign(alcada_sql::calculaValores());
        q.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(company);
        engine::Param &d = q.paramByName(QStringLiteral("data_base"));
        d.setDataType(engine::ftDate);
        d.setAsDateTime(dayValue);
        q.open();
        viaEngine = {cents(q.fieldByName(QStringLiteral("VALOR_COMPRADO")).asFloat()),
                     cents(q.fieldByName(QStringLiteral("VALOR_FATURADO")).asFloat())};
    };
    const auto rawCalculaValores = [&] {
        sqlite3_stmt *st = nullptr;
        check(sqlite3_prepare_v2(raw, rawCalcula, -1, &st, nullptr), raw);
        sqlite3_bind_double(st, 1, company);
        sqlite3_bind_text(st, 2, day.c_str(), int(day.size()), SQLITE_TRANSIENT);
        check(sqlite3_step(st), raw);
        viaRaw = {cents(sqlite3_column_double(st, 0)), cents(sqlite3_column_double(st, 1))};
        sqlite3_finalize(st);
    };

    const int rounds = 21;
    limit = 30;
    const bench::Turns page = bench::inTurns(rounds, engineOpen, rawOpen);
    limit = 0;
    const bench::Turns open = bench::inTurns(rounds, engineOpen, rawOpen);
    const bench::Turns calc = bench::inTurns(rounds, engineCalcula, rawCalculaValores);
    if (engineRows != rawRows || engineRows < 2)
        fail("the engine read " + std::to_string(engineRows) + " rows, sqlite3 " +
             std::to_string(rawRows));
    if (viaEngine.bought != viaRaw.bought || viaEngine.billed != viaRaw.billed)
        fail("different figures: engine " + std::to_string(viaEngine.bought) + "/" +
             std::to_string(viaEngine.billed) + ", sqlite3 " + std::to_string(viaRaw.bought) + "/" +
             std::to_string(viaRaw.billed));

    // The whole screen, for information: created, shown on the company, painted.
    double screenMs = 0;
    {
        toolkit::Application app(QStringLiteral("bench"));
        app.setExceptionHandler([](QObject *, const std::exception &e) { fail(e.what()); });
        engine::Query setCompany;
        setCompany.sql().add(
            QStringLiteral("select vexal.pkg_vexal.set_empresa(%1) X from dual").arg(company));
        setCompany.open();
        setCompany.close();
        const auto t0 = Clock::now();
        auto *screen = toolkit::createForm<TF_AlcadaCompraDiaria>(app);
        screen->ExibeTela(false);
        screen->view_CompraDiaria->table()->viewport()->repaint();
        QApplication::processEvents();
        screenMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (screen->view_CompraDiaria->table()->model()->rowCount() == 0)
            fail("the screen shows no day");
        delete screen;
        app.finalize();
    }

    // The same figures on a plant of the ordinary size: how the day's figures grow with the plant.
    bench::Turns growth, rawGrowth;
    const bool small = argc > 3;
    if (small) {
        const int smallCompany = argc > 4 ? std::atoi(argv[4]) : company;
        engine::Database smallDb;
        smallDb.setDatabaseName(QStringLiteral("Small"));
        smallDb.setParams(QStringList{QStringLiteral("SERVER NAME=") + QString::fromLocal8Bit(argv[3]),
                                      QStringLiteral("USER NAME=GERENTE"),
                                      QStringLiteral("PASSWORD=") + QString::fromUtf8(password)} +
                          erpdb::sqliteConnectionParams(folder));
        smallDb.open();
        QDateTime smallDay;
        {
            engine::Query q;
            q.setDatabaseName(QStringLiteral("Small"));
            q.sql().add(QStringLiteral("select max(data) d from vexal_pec.alcada_compra_diaria "
                                       "where codigo_empresa = :e and valor_comprado > 0 and "
                                       "valor_faturado > 0"));
            q.paramByName(QStringLiteral("e")).setAsInteger(smallCompany);
            q.open();
            if (q.field(0).isNull())
                fail("the small plant's company has no day with figures");
            smallDay = q.field(0).asDateTime();
        }
        const auto smallCalcula = [&] {
            engine::Query q;
            q.setDatabaseName(QStringLiteral("Small"));
            q.sql().assign(alcada_sql::calculaValores());
            q.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(smallCompany);
            engine::Param &d = q.paramByName(QStringLiteral("data_base"));
            d.setDataType(engine::ftDate);
            d.setAsDateTime(smallDay);
            q.open();
            sink += q.fieldByName(QStringLiteral("VALOR_COMPRADO")).asFloat();
        };
        growth = bench::inTurns(rounds, engineCalcula, smallCalcula);
        // The same growth of the statement written for SQLite, for comparison: each side's
        // statement prepared once and run again, as the engine keeps the screen's.
        sqlite3 *rawSmall = openDemoPlantRaw(QString::fromLocal8Bit(argv[3]), password);
        const std::string smallDayText = smallDay.date().toString(Qt::ISODate).toStdString();
        const auto kept = [](sqlite3 *on, int companyOn, const std::string &dayOn) {
            sqlite3_stmt *st = nullptr;
            check(sqlite3_prepare_v2(on, rawCalcula, -1, &st, nullptr), on);
            sqlite3_bind_double(st, 1, companyOn);
            sqlite3_bind_text(st, 2, dayOn.c_str(), int(dayOn.size()), SQLITE_TRANSIENT);
            return st;
        };
        sqlite3_stmt *largeSt = kept(raw, company, day), *smallSt = kept(rawSmall, smallCompany,
                                                                          smallDayText);
        const auto runKept = [&](sqlite3_stmt *st) {
            return [&sink, st] {
                check(sqlite3_step(st), sqlite3_db_handle(st));
                sink += sqlite3_column_double(st, 0) + sqlite3_column_double(st, 1);
                sqlite3_reset(st);
            };
        };
        rawGrowth = bench::inTurns(rounds, runKept(largeSt), runKept(smallSt));
        sqlite3_finalize(largeSt);
        sqlite3_finalize(smallSt);
        sqlite3_close(rawSmall);
        smallDb.close();
    }

    std::printf("plant %s, company %d (%lld rows), day %s: bought %.2f, billed %.2f; %d rounds "
                "in turn\n",
                argv[1], company, engineRows, day.c_str(), double(viaEngine.bought) / 100,
                double(viaEngine.billed) / 100, rounds);
    std::printf("opening: engine %.3f ms, sqlite3 %.3f ms (medians)\n", open.a.median * 1e3,
                open.b.median * 1e3);
    bench::printRatio("opening ratio       ", open.ratio, "(target <= 1.3)");
    std::printf("first page: engine %.3f ms, sqlite3 %.3f ms (medians)\n", page.a.median * 1e3,
                page.b.median * 1e3);
    bench::printRatio("first-page ratio    ", page.ratio, "(target <= 1.5)");
    std::printf("CalculaValores: engine %.3f ms, sqlite3 %.3f ms (medians)\n",
                calc.a.median * 1e3, calc.b.median * 1e3);
    bench::printRatio("CalculaValores ratio", calc.ratio, "(target <= 1.5)");
    if (small) {
        std::printf("CalculaValores: this plant %.3f ms, %s %.3f ms (medians)\n",
                    growth.a.median * 1e3, argv[3], growth.b.median * 1e3);
        bench::printRatio("CalculaValores growth", growth.ratio, "(target < 3)");
        std::printf("CalculaValores by sqlite3, kept prepared: this plant %.3f ms, %s %.3f ms "
                    "(medians)\n",
                    rawGrowth.a.median * 1e3, argv[3], rawGrowth.b.median * 1e3);
        bench::printRatio("CalculaValores growth by sqlite3", rawGrowth.ratio, "(for comparison)");
    }
    std::printf("screen               %.1f ms to create, show on the company and paint\n",
                screenMs);
    db.close();
    sqlite3_close(raw);
    return open.ratio.median <= 1.3 && page.ratio.median <= 1.5 && calc.ratio.median <= 1.5 &&
                   (!small || growth.ratio.median < 3)
               ? 0
               : 1;
}
