// The set-based statements of what days owe now, and the running totals per company and day,
// against the per-day statement they are derived from, on the demo plant (every day it has an instalment, a title or a plan on) and on a
// sample of days of the large plant, on both backends.

#include "erpdb_fixture.h"

#include <backends.h>
#include <erpdb/connection.h>

#include "alcada_sql.h"

#include <QProcess>

#include <map>
#include <set>
#include <tuple>

using namespace erpdb_test;
using test_backend::Backend;

namespace {

// Gives the program's exit code, or -1 when it could not be started or ended abnormally, so a
// caller need only test for a result other than 0. The output is written only once the process has
// finished; when it cannot start, the caller's string stays as it was.
int runDemo(const QStringList &arguments, QString *output)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The passwords go to the child through its environment, on top of the inherited one, and so
    // do not appear among its arguments.
    env.insert(QStringLiteral("VEXAL_PASSWORD"), userPassword());
    env.insert(QStringLiteral("VEXAL_ROLE_PASSWORD"), rolePassword());
    p.setProcessEnvironment(env);
    // Error output is folded into standard output, so one read gives the whole text that the
    // callers put in their exception.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(VEXAL_DEMO_EXE), arguments);
    // There is no time limit, since building a plant may outlast the 30 seconds that Qt waits by
    // default. False here means that the process did not start or could not be waited for.
    if (!p.waitForFinished(-1))
        return -1;
    *output = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

using Key = std::pair<int, QDate>;  // company, day

// Amounts are whole cents, so two statements can be compared exactly with no rounding tolerance.
// The default, 0 and 0, also stands for a company and day that has no row.
struct Owed {
    long long bought = 0, billed = 0;
    friend bool operator==(const Owed &, const Owed &) = default;
};

QDateTime midnight(const QDate &d) { return engine::naiveDateTime(d); }

// A plant built by vexal-demo, once per suite and size: the file, and the same plant on the
// test server when there is one.
struct DemoPlant {
    // Removes the directory and the database file in it when the plant is destroyed, so the plant
    // has to outlive the connections opened on its file.
    QTemporaryDir dir;
    QString file;
    std::unique_ptr<test_backend::ServerDatabase> server;

    QStringList common;

    // Throws when the build fails. The seed and the current day are fixed and kept in the shared
    // arguments, which the server build passes again, so what is read from the file can serve as
    // the expectation for either backend.
    explicit DemoPlant(const char *size)
    {
        file = dir.filePath(QStringLiteral("plant.db"));
        common = QStringList{QStringLiteral("--seed"),           QStringLiteral("42"),
                             QStringLiteral("--today"),          QStringLiteral("2025-03-10"),
                             QStringLiteral("--kdf-iterations"), QStringLiteral("1000"),
                             QStringLiteral("--size"),           QString::fromLatin1(size)};
        QString out;
        if (runDemo(QStringList{QStringLiteral("--out"), file} + common, &out) != 0)
            throw std::runtime_error("vexal-demo: " + out.toStdString());
    }

    // The same plant on the test server, built the first time it is asked for.
    std::string conninfo()
    {
        if (!server) {
            server = std::make_unique<test_backend::ServerDatabase>();
            QString out;
            if (runDemo(QStringList{QStringLiteral("--postgres"),
                                    QString::fromStdString(server->conninfo())} +
                            common,
                        &out) != 0)
                throw std::runtime_error("vexal-demo --postgres: " + out.toStdString());
        }
        return server->conninfo();
    }
};

class LiveStatement : public ::testing::TestWithParam<Backend> {
protected:
    // The plants are static and shared by the tests of the suite, so they are released here, after
    // the last test, and not in a test's own teardown.
    static void TearDownTestSuite()
    {
        s_small.reset();
        s_large.reset();
    }

    // Builds a plant on first use, so a run filtered to the small tests does not pay for the large
    // one. The reference to the static pointer makes the new plant stay for later tests. If the
    // build throws, the pointer stays null and the next call tries again.
    static DemoPlant &plant(bool large)
    {
        std::unique_ptr<DemoPlant> &p = large ? s_large : s_small;
        if (!p)
            p = std::make_unique<DemoPlant>(large ? "large" : "small");
        return *p;
    }

    // The engine's connection to the plant as GERENTE, on the test's backend.
    std::unique_ptr<engine::Database> connect(bool large)
    {
        // A skip raised inside a helper ends only that helper, so the state is asked for again
        // below and a null pointer tells the test to return. This comes before the plant is
        // fetched, so a skipped test builds nothing.
        test_backend::skipWithoutServer(GetParam());
        if (::testing::Test::IsSkipped())
            return nullptr;
        DemoPlant &p = plant(large);
        auto db = std::make_unique<engine::Database>();
        db->setDatabaseName(QStringLiteral("Data_Base"));
        if (GetParam() == Backend::SQLite) {
            db->setParams(connectionParams(p.file, QStringLiteral("GERENTE"), userPassword()));
        } else {
            QStringList params =
                erpdb::postgresConnectionParams(QString::fromStdString(p.conninfo()));
            params << QStringLiteral("USER NAME=GERENTE")
                   << QStringLiteral("PASSWORD=") + userPassword();
            db->setParams(params);
        }
        db->open();
        return db;
    }

    // What calculaValores() gives for a company and day.
    static Owed perDay(engine::Query &q, int company, const QDate &day)
    {
        // The query is closed before it is bound again, which lets a caller assign the text once
        // and run it for many days.
        q.close();
        q.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(company);
        engine::Param &d = q.paramByName(QStringLiteral("data_base"));
        d.setDataType(engine::ftDate);
        d.setAsDateTime(midnight(day));
        q.open();
        // Reads the current row without testing for the end, so this relies on the statement
        // giving a row for a day that owes nothing too.
        return {q.fieldByName(QStringLiteral("VALOR_COMPRADO")).asMoney().cents(),
                q.fieldByName(QStringLiteral("VALOR_FATURADO")).asMoney().cents()};
    }

    // Leaves the query open on its first row, ready for the caller's loop. Both ends belong to the
    // range: the same day given twice asks for one day. The tests pass company 0 for all the
    // companies the user may see.
    static void bindRange(engine::Query &q, int company, const QDate &first, const QDate &last)
    {
        q.close();
        q.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(company);
        for (auto [name, day] : {std::pair{"data_inicial", first}, {"data_final", last}}) {
            engine::Param &p = q.paramByName(QString::fromLatin1(name));
            p.setDataType(engine::ftDate);
            p.setAsDateTime(midnight(day));
        }
        q.open();
    }

    // Drops the time of day, so a key made from a row equals one made from a plain date.
    static QDate day(const engine::Query &q)
    {
        return q.fieldByName(QStringLiteral("DATA")).asDateTime().date();
    }

    // The running totals the database's triggers keep, as the user reads them.
    static std::map<Key, Owed> totals(const QDate &first, const QDate &last)
    {
        engine::Query q;
        // The upper bound is the midnight after the last day, exclusive, so a row with a time of
        // day on the last day still counts: for 2025-03-10 it takes what lies before 2025-03-11
        // 00:00. There is no filter on company, so the map holds those the user can read.
        q.sql().assign(QStringList{
            QStringLiteral("select codigo_empresa, data, valor_comprado, valor_faturado"),
            QStringLiteral("  from vexal_pec.alcada_total_dia"),
            QStringLiteral(" where data >= trunc(:data_inicial) and data < trunc(:data_final) + 1")});
        for (auto [name, d] : {std::pair{"data_inicial", first}, {"data_final", last}}) {
            engine::Param &p = q.paramByName(QString::fromLatin1(name));
            p.setDataType(engine::ftDate);
            p.setAsDateTime(midnight(d));
        }
        q.open();
        std::map<Key, Owed> out;
        for (; !q.eof(); q.next())
            out[{q.fieldByName(QStringLiteral("CODIGO_EMPRESA")).asInteger(), day(q)}] =
                Owed{q.fieldByName(QStringLiteral("VALOR_COMPRADO")).asMoney().cents(),
                     q.fieldByName(QStringLiteral("VALOR_FATURADO")).asMoney().cents()};
        return out;
    }

    // A missing total reads as nothing owed. The lookup uses find and not the index operator,
    // which would insert an entry and does not work on a const map.
    static Owed at(const std::map<Key, Owed> &m, const Key &k)
    {
        const auto found = m.find(k);
        return found == m.end() ? Owed{} : found->second;
    }

    static inline std::unique_ptr<DemoPlant> s_small, s_large;
};

// Every day of the demo plant that has a plan, an instalment or a title falls on: the
// set-based rows equal the per-day statement, the plan's columns are the plan's, and the
// list's form of the statement gives the same figures for each plan.
TEST_P(LiveStatement, EqualsThePerDayStatementOnEveryDayOfTheDemoPlant)
{
    auto db = connect(false);
    if (!db)
        return;
    std::set<Key> days;
    std::map<Key, std::pair<long long, long long>> plans;  // id, planned cents
    {
        // The expectations are read straight from the file, past the engine and its statements,
        // even when the test runs on the server. The block closes this connection before the
        // statements under test run.
        RawConnection c(plant(false).file);
        sqlite3_stmt *st = nullptr;
        // The first ten characters are the date without its time, so UNION merges two entries at
        // different hours of one day into a single key.
        ASSERT_EQ(sqlite3_prepare_v2(
                      c.db(),
                      "SELECT o.codigo_empresa, substr(p.data, 1, 10)"
                      "  FROM vexal_pec__forma_pagamento_ordem_compra p"
                      "  JOIN vexal_pec__ordem_compra_gado o USING (id_ordem_compra_gado)"
                      " UNION SELECT codigo_empresa, substr(data_vencimento, 1, 10)"
                      "  FROM vexal_fin__titulo_pagar"
                      " UNION SELECT codigo_empresa, substr(data, 1, 10)"
                      "  FROM vexal_pec__alcada_compra_diaria",
                      -1, &st, nullptr),
                  SQLITE_OK);
        while (sqlite3_step(st) == SQLITE_ROW)
            days.emplace(sqlite3_column_int(st, 0),
                         QDate::fromString(QString::fromUtf8(reinterpret_cast<const char *>(
                                               sqlite3_column_text(st, 1))),
                                           Qt::ISODate));
        sqlite3_finalize(st);
        // Rounding comes before the read as an integer because that read truncates: 0.29 * 100 is
        // 28.999999999999996 in floating point and would come out as 28 cents, not 29.
        ASSERT_EQ(sqlite3_prepare_v2(c.db(),
                                     "SELECT codigo_empresa, substr(data, 1, 10),"
                                     " id_alcada_compra_diaria, round(caixa_previsto * 100)"
                                     " FROM vexal_pec__alcada_compra_diaria",
                                     -1, &st, nullptr),
                  SQLITE_OK);
        while (sqlite3_step(st) == SQLITE_ROW)
            plans[{sqlite3_column_int(st, 0),
                   QDate::fromString(QString::fromUtf8(reinterpret_cast<const char *>(
                                         sqlite3_column_text(st, 1))),
                                     Qt::ISODate)}] = {sqlite3_column_int64(st, 2),
                                                       sqlite3_column_int64(st, 3)};
        sqlite3_finalize(st);
    }
    // Guards against a plant so empty that the loops below would pass without comparing anything.
    // It also makes the use of the first element below valid.
    ASSERT_GT(days.size(), 100u);
    ASSERT_GT(plans.size(), 10u);
    // The set is ordered by company before day, so its two ends are not the earliest and latest
    // days; the loop has to look at each key.
    QDate first = days.begin()->second, last = first;
    std::set<int> companies;
    for (const auto &[company, d] : days) {
        first = std::min(first, d);
        last = std::max(last, d);
        companies.insert(company);
    }

    engine::Query perDayQ, setQ, plansQ;
    perDayQ.sql().assign(alcada_sql::calculaValores());
    setQ.sql().assign(alcada_sql::comprometidoPorDia());
    plansQ.sql().assign(alcada_sql::comprometidoDosPlanos());
    std::map<Key, Owed> live;
    int rows = 0, owing = 0, withPlan = 0;
    // The statement covers up to 1000 days at a time.
    for (QDate from = first; from <= last; from = from.addDays(1000)) {
        // Both ends count, so adding 999 makes a window of 1000 days and the next one starts the
        // day after. A span of 2500 days is read as days 1 to 1000, 1001 to 2000 and 2001 to 2500,
        // with no gap or overlap.
        const QDate to = std::min(last, from.addDays(999));
        bindRange(setQ, 0, from, to);
        // Starts afresh in each window, because the rows go back to the first company there.
        // Company 0 with an invalid date sorts before any real key, and the strict comparison
        // below also catches a repeated one.
        Key previous{0, QDate()};
        for (; !setQ.eof(); setQ.next(), ++rows) {
            const Key k{setQ.fieldByName(QStringLiteral("CODIGO_EMPRESA")).asInteger(),
                        day(setQ)};
            EXPECT_LT(previous, k) << "ordered by company and day, one row each";
            previous = k;
            const Owed o{setQ.fieldByName(QStringLiteral("VALOR_COMPRADO")).asMoney().cents(),
                         setQ.fieldByName(QStringLiteral("VALOR_FATURADO")).asMoney().cents()};
            live[k] = o;
            const auto plan = plans.find(k);
            const engine::Field &planned = setQ.fieldByName(QStringLiteral("CAIXA_PREVISTO"));
            const engine::Field &available = setQ.fieldByName(QStringLiteral("CAIXA_DISPONIVEL"));
            // A day without a plan still has a row with its amounts, but the plan's columns must
            // be null there and not zero, which would read as a plan of no cash.
            if (plan == plans.end()) {
                EXPECT_TRUE(planned.isNull()) << k.first << ' ' << k.second.toString().toStdString();
                EXPECT_TRUE(available.isNull());
                EXPECT_TRUE(setQ.fieldByName(QStringLiteral("ID_ALCADA_COMPRA_DIARIA")).isNull());
            } else {
                ++withPlan;
                EXPECT_EQ(setQ.fieldByName(QStringLiteral("ID_ALCADA_COMPRA_DIARIA")).asLargeInt(),
                          plan->second.first);
                EXPECT_EQ(planned.asMoney().cents(), plan->second.second);
                // What is left is the plan less both amounts: 1000.00 planned with 600.00 bought
                // and 100.00 billed leaves 300.00. No floor at zero is applied, so an overspent
                // day is expected to be negative.
                EXPECT_EQ(available.asMoney().cents(), plan->second.second - o.bought - o.billed);
            }
        }
    }
    // Every allowed company (GERENTE holds them all) on every day of the range.
    EXPECT_EQ(rows, int(companies.size()) * (first.daysTo(last) + 1));
    // Together with the lookup by key above, this shows that each plan was met on a row, so none
    // was dropped at a window's edge.
    EXPECT_EQ(withPlan, int(plans.size()));
    // The running totals: one for every day that owes, none that the rows do not reach.
    const std::map<Key, Owed> kept = totals(first, last);
    // A total of zero is accepted on any day, as a row may remain after what it counted is gone;
    // only a total with an amount needs a known day.
    for (const auto &[k, o] : kept)
        EXPECT_TRUE(o == Owed{} || days.count(k)) << k.first << ' ' << k.second.toString().toStdString();
    for (const Key &k : days) {
        SCOPED_TRACE(std::to_string(k.first) + " " + k.second.toString(Qt::ISODate).toStdString());
        const Owed expected = perDay(perDayQ, k.first, k.second);
        // A day for which the set-based statement gave no row reads as zero here, so it fails if
        // the per-day statement finds something owed.
        EXPECT_EQ(live[k], expected) << live[k].bought << '/' << live[k].billed << " vs "
                                     << expected.bought << '/' << expected.billed;
        EXPECT_EQ(at(kept, k), expected) << "the running total";
        owing += expected != Owed{};
    }
    // Two statements that both gave zero throughout would agree as well, so a fair number of days
    // must really owe something.
    EXPECT_GT(owing, 50);
    for (int company : companies) {
        // This form is asked for one company at a time and gives rows only for days with a plan,
        // hence the count below against that company's plans. The key takes its company from the
        // loop.
        bindRange(plansQ, company, first, last);
        int n = 0;
        for (; !plansQ.eof(); plansQ.next(), ++n) {
            const Key k{company, day(plansQ)};
            EXPECT_TRUE(plans.count(k));
            EXPECT_EQ(
                (Owed{plansQ.fieldByName(QStringLiteral("VALOR_COMPRADO")).asMoney().cents(),
                      plansQ.fieldByName(QStringLiteral("VALOR_FATURADO")).asMoney().cents()}),
                live[k]);
        }
        EXPECT_EQ(n, std::count_if(plans.begin(), plans.end(),
                                   [company](const auto &p) { return p.first.first == company; }));
    }
}

// The large plant (ten years of fifty companies): a week in each of six places of the ten
// years, every company; the set-based rows of a sample of companies and days against the
// per-day statement, and the list's form against the window's for one company.
TEST_P(LiveStatement, EqualsThePerDayStatementOnASampleOfTheLargePlant)
{
    auto db = connect(true);
    if (!db)
        return;
    QDate first, last;
    {
        RawConnection c(plant(true).file);
        first = QDate::fromString(
            QString::fromStdString(
                c.scalar("SELECT substr(min(data), 1, 10) FROM vexal_pec__alcada_compra_diaria")),
            Qt::ISODate);
        last = QDate::fromString(
            QString::fromStdString(
                c.scalar("SELECT substr(max(data), 1, 10) FROM vexal_pec__alcada_compra_diaria")),
            Qt::ISODate);
    }
    // Without a long span the six weeks below would crowd together or overlap and sample little.
    ASSERT_GT(first.daysTo(last), 3000) << "ten years of plans";
    engine::Query perDayQ, setQ, plansQ;
    perDayQ.sql().assign(alcada_sql::calculaValores());
    setQ.sql().assign(alcada_sql::comprometidoPorDia());
    plansQ.sql().assign(alcada_sql::comprometidoDosPlanos());
    int compared = 0, owing = 0;
    std::set<int> companies;
    for (int k = 0; k < 6; ++k) {
        // Spreads the starts evenly from the first day to six days before the last, so the last
        // week ends on the last day. With 3650 days between first and last, the starts lie 0, 728,
        // 1457, 2186, 2915 and 3644 days in.
        const QDate from = first.addDays(first.daysTo(last.addDays(-6)) * k / 5), to = from.addDays(6);
        SCOPED_TRACE(from.toString(Qt::ISODate).toStdString());
        bindRange(setQ, 0, from, to);
        std::map<Key, Owed> window;
        const std::map<Key, Owed> kept = totals(from, to);
        int rows = 0;
        for (; !setQ.eof(); setQ.next(), ++rows) {
            const Key key{setQ.fieldByName(QStringLiteral("CODIGO_EMPRESA")).asInteger(), day(setQ)};
            companies.insert(key.first);
            const Owed o{setQ.fieldByName(QStringLiteral("VALOR_COMPRADO")).asMoney().cents(),
                         setQ.fieldByName(QStringLiteral("VALOR_FATURADO")).asMoney().cents()};
            window[key] = o;
            // Takes one row in five for the slow per-day statement, and k shifts the choice from
            // week to week. Company 3 on the 12th gives 15 when k is 0 and is compared; company 4
            // gives 16 and is not.
            if ((key.first + key.second.day() + k) % 5 != 0)
                continue;
            const Owed expected = perDay(perDayQ, key.first, key.second);
            EXPECT_EQ(o, expected) << key.first << ' ' << key.second.toString().toStdString();
            EXPECT_EQ(at(kept, key), expected)
                << "running total, " << key.first << ' ' << key.second.toString().toStdString();
            ++compared;
            owing += expected != Owed{};
        }
        // Companies with nothing owed or planned on a day must have their row too, so a week is
        // always the full grid.
        EXPECT_EQ(rows, 50 * 7);
        // A different company for each week: 1, 10, 19, 28, 37 and 46.
        const int company = 1 + k * 9;
        bindRange(plansQ, company, from, to);
        for (; !plansQ.eof(); plansQ.next())
            EXPECT_EQ(
                (Owed{plansQ.fieldByName(QStringLiteral("VALOR_COMPRADO")).asMoney().cents(),
                      plansQ.fieldByName(QStringLiteral("VALOR_FATURADO")).asMoney().cents()}),
                (window[{company, day(plansQ)}]));
    }
    EXPECT_EQ(companies.size(), 50u);
    // With fifty consecutive company numbers the sampling takes 10 rows a day, 70 a week and 420
    // in all, so a lower count means that rows went missing.
    EXPECT_GT(compared, 400);
    EXPECT_GT(owing, compared / 2);
}

// Days the window may be asked for that hold nothing, and a company the user may not see.
TEST_P(LiveStatement, AReversedRangeOrAnotherUsersCompanyGivesNoRows)
{
    auto db = connect(false);
    if (!db)
        return;
    engine::Query setQ;
    setQ.sql().assign(alcada_sql::comprometidoPorDia());
    // The last day lies before the first. The statement has to open normally and give nothing, not
    // fail.
    bindRange(setQ, 1, QDate(2025, 3, 10), QDate(2025, 3, 1));
    EXPECT_TRUE(setQ.eof());
    bindRange(setQ, 999, QDate(2025, 3, 1), QDate(2025, 3, 10));
    EXPECT_TRUE(setQ.eof());
    // One visible company on one day gives its single row, which shows that the two empty results
    // above come from the range and the company and not from a statement that gives nothing at
    // all.
    bindRange(setQ, 1, QDate(2025, 3, 1), QDate(2025, 3, 1));
    int rows = 0;
    for (; !setQ.eof(); setQ.next())
        ++rows;
    EXPECT_EQ(rows, 1);
}

// Runs each test once per backend with the backend's name in the test's name; the server's runs
// are skipped when there is no server.
INSTANTIATE_TEST_SUITE_P(Backends, LiveStatement,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         test_backend::backendName);

}  // namespace
