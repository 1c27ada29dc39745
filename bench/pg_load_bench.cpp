// Many buyers on one PostgreSQL server: N processes, each with a connection of its own through
// the engine, run the daily plan screen's cycle with its own statements (alcada_sql): the
// company list, the company's days, CalculaValores for the latest day, and the day saved with
// the figures (update in a transaction). Once staying logged on, once logging on each cycle.
//
//   VEXAL_PASSWORD=... VEXAL_ROLE_PASSWORD=... pg_load_bench [options]
//     --dir DIR        the server's folder (default /tmp/vexal-load); started with scripts/pg.sh
//     --port P         its port (default 55525)
//     --size S         the demo plant: large (default) or small
//     --buyers LIST    the numbers of buyers (default 1,10,25,50)
//     --seconds S      each step's measured window (default 15)
//     --modes LIST     stay,logon (default both)
//     --database NAME  the plant's database (default vexal_load)
//     --rebuild        build the plant's database anew even when one is there
//     --connect R      instead of the load: R rounds of one connection's log-on, first and
//                      second CalculaValores, one after the other
//     --hash-cost R    instead of the load: the server CPU (its backend's user + system time,
//                      read from /proc) of R checks of GERENTE's password against its stored
//                      hash, as the log-on runs it
//
// The plant is built once in its database with vexal-demo (--today 2026-12-15,
// --login-roles); every buyer logs on as GERENTE. Buyer i works on company i of the
// companies with plans, so that no two buyers save the same day unless there are more buyers
// than companies.
//
// Prints per N and mode: cycles per second over the window, per step p50/p95/max in ms,
// errors (with the first message of each kind), and how busy the machine's CPUs were.

#include "command.h"

#include <alcada_sql.h>

#include <engine/database.h>
#include <engine/databaseerror.h>
#include <engine/datetime.h>
#include <engine/money.h>
#include <engine/query.h>
#include <engine/session.h>
#include <erpdb/connection.h>
#include <erpdb/postgres.h>

#include <QCoreApplication>
#include <QDateTime>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#ifndef VEXAL_SOURCE_DIR
#error "VEXAL_SOURCE_DIR names the project's folder (scripts/pg.sh)"
#endif

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "pg_load_bench: %s\n", what.c_str());
    std::exit(2);
}

double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

enum Step { sLogon, sEmpresas, sPlano, sCalcula, sGrava, sCycle, nSteps };
const char *const stepNames[nSteps] = {"logon", "empresas", "plano", "calcula", "grava", "cycle"};

// One buyer's connection and the screen's statements on it.
class Buyer {
public:
    Buyer(QStringList params, int company) : m_params(std::move(params)), m_company(company)
    {
        m_db.setDatabaseName(QStringLiteral("Data_Base"));
        m_db.setParams(m_params);
    }
    void logon() { m_db.open(); }
    void logoff() { m_db.close(); }

    void empresas()
    {
        engine::Query q(m_session);
        q.setDatabaseName(m_db.databaseName());
        q.sql().assign(alcada_sql::empresas());
        q.open();
        long long n = 0;
        for (q.first(); !q.eof(); q.next())
            ++n;
        if (n < 2)
            fail("the company list is empty");
    }

    // The company's days, the latest first, as far as the grid's first page.
    void plano()
    {
        engine::Query q(m_session);
        q.setDatabaseName(m_db.databaseName());
        q.sql().assign(alcada_sql::mainTable());
        q.paramByName(QStringLiteral("codigo_empresa")).setAsInteger(m_company);
        q.open();
        if (q.eof())
            fail("company " + std::to_string(m_company) + " has no plan");
        m_row.clear();
        for (int c = 0; c < q.fieldCount(); ++c)
            m_row[q.field(c).fieldName().toUpper()] = q.field(c).value();
        int n = 0;
        for (; !q.eof() && n < 30; q.next())
            ++n;
    }

    void calcula()
    {
        engine::Query q(m_session);
        q.setDatabaseName(m_db.databaseName());
        q.sql().assign(alcada_sql::calculaValores());
        q.paramByName(QStringLiteral("codigo_empresa")).setAsInteger(m_company);
        engine::Param &d = q.paramByName(QStringLiteral("data_base"));
        d.setDataType(engine::ftDate);
        d.setAsDateTime(m_row.at(QStringLiteral("DATA")).toDateTime());
        q.open();
        m_comprado = engine::Money::fromVariant(q.fieldByName(QStringLiteral("VALOR_COMPRADO")).value())
                         .value_or(engine::Money());
        m_faturado = engine::Money::fromVariant(q.fieldByName(QStringLiteral("VALOR_FATURADO")).value())
                         .value_or(engine::Money());
    }

    // The day saved with its figures, every parameter bound by its name as the screen's
    // update binds them (OLD_X: the value read).
    void grava()
    {
        const engine::Money previsto =
            engine::Money::fromVariant(m_row.at(QStringLiteral("CAIXA_PREVISTO"))).value_or(engine::Money());
        std::map<QString, QVariant> now = m_row;
        now[QStringLiteral("VALOR_COMPRADO")] = m_comprado.toDouble();
        now[QStringLiteral("VALOR_FATURADO")] = m_faturado.toDouble();
        now[QStringLiteral("CAIXA_DISPONIVEL")] = (previsto - m_comprado - m_faturado).toDouble();
        engine::Query q(m_session);
        q.setDatabaseName(m_db.databaseName());
        q.sql().assign(alcada_sql::modifica() + alcada_sql::modificaSeInalterado());
        for (int i = 0; i < q.params().count(); ++i) {
            engine::Param &p = q.params()[i];
            const QString name = p.name().toUpper();
            const bool old = name.startsWith(QLatin1String("OLD_"));
            const auto &from = old ? m_row : now;
            const auto it = from.find(old ? name.mid(4) : name);
            if (it == from.end())
                fail("no value for " + name.toStdString());
            if (name.endsWith(QLatin1String("DATA")))
                p.setDataType(engine::ftDateTime);
            p.setValue(it->second);
        }
        m_db.startTransaction();
        try {
            if (q.execSQL() != 1)
                throw engine::DatabaseError(std::string("the day was not saved"));
            m_db.commit();
        } catch (...) {
            m_db.rollback();
            throw;
        }
    }

    engine::Database &db() { return m_db; }
    engine::Session &session() { return m_session; }

private:
    QStringList m_params;
    int m_company;
    engine::Session m_session;
    engine::Database m_db{m_session};
    std::map<QString, QVariant> m_row;
    engine::Money m_comprado, m_faturado;
};

QStringList buyerParams(const std::string &conninfo, const char *password)
{
    return erpdb::postgresConnectionParams(QString::fromStdString(conninfo)) +
           QStringList{QStringLiteral("USER NAME=GERENTE"),
                       QStringLiteral("PASSWORD=") + QString::fromUtf8(password)};
}

// A child: waits for the start time, runs cycles until the end time, and prints one line per
// cycle: "ok logon empresas plano calcula grava cycle" in ms (logon 0 when staying logged
// on), or "err STEP message".
int childMain(const std::string &conninfo, int company, bool logonEachCycle, double startAt,
              double endAt)
{
    const char *password = std::getenv("VEXAL_PASSWORD");
    Buyer b(buyerParams(conninfo, password), company);
    const auto wall = [] {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    try {
        if (!logonEachCycle)
            b.logon();
    } catch (const std::exception &e) {
        std::printf("err logon %s\n", e.what());
        return 0;
    }
    while (wall() < startAt)
        usleep(2000);
    while (wall() < endAt) {
        std::array<double, nSteps> t{};
        const auto c0 = Clock::now();
        int step = sLogon;
        try {
            auto t0 = Clock::now();
            if (logonEachCycle) {
                b.logon();
                t[sLogon] = msSince(t0);
            }
            step = sEmpresas;
            t0 = Clock::now();
            b.empresas();
            t[sEmpresas] = msSince(t0);
            step = sPlano;
            t0 = Clock::now();
            b.plano();
            t[sPlano] = msSince(t0);
            step = sCalcula;
            t0 = Clock::now();
            b.calcula();
            t[sCalcula] = msSince(t0);
            step = sGrava;
            t0 = Clock::now();
            b.grava();
            t[sGrava] = msSince(t0);
            if (logonEachCycle)
                b.logoff();
            t[sCycle] = msSince(c0);
        } catch (const std::exception &e) {
            std::string m = e.what();
            std::replace(m.begin(), m.end(), '\n', ' ');
            std::printf("err %s %s\n", stepNames[step], m.c_str());
            if (logonEachCycle && b.db().connected())
                b.logoff();
            continue;
        }
        if (wall() > endAt)
            break;  // a cycle that ran past the window is not counted
        std::printf("ok");
        for (double v : t)
            std::printf(" %.3f", v);
        std::printf("\n");
    }
    std::fflush(stdout);
    return 0;
}

struct CpuTimes {
    unsigned long long busy = 0, total = 0;
};
CpuTimes cpuNow()
{
    std::ifstream f("/proc/stat");
    std::string cpu;
    CpuTimes c;
    f >> cpu;
    unsigned long long v = 0;
    for (int i = 0; i < 10 && f >> v; ++i) {
        c.total += v;
        if (i != 3 && i != 4)  // idle, iowait
            c.busy += v;
    }
    return c;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, std::size_t(std::ceil(p * double(v.size())) - 1));
    return v[p <= 0 ? 0 : i];
}

void runLoad(const std::string &self, const std::string &conninfo, const std::vector<int> &companies,
             int buyers, bool logonEachCycle, double seconds)
{
    const auto wall =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // Time for every child to connect before the window opens.
    const double startAt = wall + 3 + buyers * (logonEachCycle ? 0.05 : 0.3);
    const double endAt = startAt + seconds;
    struct Child {
        pid_t pid;
        FILE *out;
    };
    std::vector<Child> children;
    for (int i = 0; i < buyers; ++i) {
        int fds[2];
        if (pipe(fds) != 0)
            fail("pipe");
        const pid_t pid = fork();
        if (pid < 0)
            fail("fork");
        if (pid == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            const std::string company = std::to_string(companies[std::size_t(i) % companies.size()]);
            char start[64], end[64];
            std::snprintf(start, sizeof start, "%.3f", startAt);
            std::snprintf(end, sizeof end, "%.3f", endAt);
            execl(self.c_str(), self.c_str(), "--child", conninfo.c_str(), company.c_str(),
                  logonEachCycle ? "logon" : "stay", start, end, static_cast<char *>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        children.push_back({pid, fdopen(fds[0], "r")});
    }
    while (std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
               .count() < startAt)
        usleep(5000);
    const CpuTimes c0 = cpuNow();
    while (std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
               .count() < endAt)
        usleep(5000);
    const CpuTimes c1 = cpuNow();

    std::array<std::vector<double>, nSteps> times;
    std::map<std::string, std::pair<int, std::string>> errors;
    for (Child &c : children) {
        std::array<char, 4096> line{};
        while (fgets(line.data(), int(line.size()), c.out)) {
            std::istringstream in(line.data());
            std::string kind;
            in >> kind;
            if (kind == "ok") {
                for (auto &t : times) {
                    double v = 0;
                    in >> v;
                    t.push_back(v);
                }
            } else if (kind == "err") {
                std::string step, msg;
                in >> step;
                std::getline(in, msg);
                auto &e = errors[step];
                if (e.first++ == 0)
                    e.second = msg.substr(0, 160);
            }
        }
        fclose(c.out);
        int status = 0;
        waitpid(c.pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            errors["child"].first++;
    }
    const std::size_t cycles = times[sCycle].size();
    int errorCount = 0;
    for (const auto &[k, e] : errors)
        errorCount += e.first;
    const double busy = c1.total > c0.total ? 100.0 * double(c1.busy - c0.busy) /
                                                  double(c1.total - c0.total)
                                            : 0;
    std::printf("%-6s N=%-3d cycles %5zu in %.0f s: %6.1f cycles/s, errors %d, CPUs busy %.0f%%\n",
                logonEachCycle ? "logon" : "stay", buyers, cycles, seconds,
                double(cycles) / seconds, errorCount, busy);
    for (int s = logonEachCycle ? sLogon : sEmpresas; s < nSteps; ++s)
        std::printf("    %-9s p50 %8.1f  p95 %8.1f  max %8.1f ms\n", stepNames[s],
                    percentile(times[std::size_t(s)], 0.5), percentile(times[std::size_t(s)], 0.95),
                    times[std::size_t(s)].empty()
                        ? 0
                        : *std::max_element(times[std::size_t(s)].begin(),
                                            times[std::size_t(s)].end()));
    for (const auto &[k, e] : errors)
        std::printf("    error %s x%d:%s\n", k.c_str(), e.first, e.second.c_str());
    std::fflush(stdout);
}

double cpuMsOf(int pid);

// One connection at a time: log-on, the first CalculaValores, the second; wall time, and the
// server backend's CPU (read from /proc, so the server runs on this machine).
void runConnect(const std::string &conninfo, int company, int rounds)
{
    const char *password = std::getenv("VEXAL_PASSWORD");
    std::vector<double> logon, first, second, cpuLogon, cpuFirst, cpuSecond;
    for (int r = 0; r < rounds; ++r) {
        Buyer b(buyerParams(conninfo, password), company);
        auto t0 = Clock::now();
        b.logon();
        logon.push_back(msSince(t0));
        int pid = 0;
        {
            engine::Query q(b.session());
            q.setDatabaseName(b.db().databaseName());
            q.sql().add(QStringLiteral("select pg_backend_pid() pid from dual"));
            q.open();
            pid = q.field(0).asInteger();
        }
        double cpu = cpuMsOf(pid);
        cpuLogon.push_back(cpu);
        b.plano();
        double before = cpuMsOf(pid);
        t0 = Clock::now();
        b.calcula();
        first.push_back(msSince(t0));
        cpu = cpuMsOf(pid);
        cpuFirst.push_back(cpu - before);
        t0 = Clock::now();
        b.calcula();
        second.push_back(msSince(t0));
        cpuSecond.push_back(cpuMsOf(pid) - cpu);
        b.logoff();
    }
    const auto show = [](const char *what, const std::vector<double> &v) {
        std::printf("    %-22s median %8.1f  min %8.1f  max %8.1f ms\n", what, percentile(v, 0.5),
                    *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
    };
    std::printf("connect, company %d, %d rounds:\n", company, rounds);
    show("log-on (connect)", logon);
    show("first CalculaValores", first);
    show("second CalculaValores", second);
    show("server CPU, log-on", cpuLogon);
    show("server CPU, 1st calc", cpuFirst);
    show("server CPU, 2nd calc", cpuSecond);
}

// User and system time of a process, in ms (/proc/PID/stat fields 14 and 15).
double cpuMsOf(int pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::istringstream in(all.substr(all.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return double(utime + stime) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

void runHashCost(const std::string &adminInfo, int rounds)
{
    erpdb::pg::Connection c(adminInfo);
    const int pid = std::stoi(c.scalar("SELECT pg_backend_pid()"));
    const std::string check = "SELECT vexal.senha__confere($1, u.senha_hash) FROM vexal.usuario u"
                              " WHERE u.nome_usuario = 'GERENTE'";
    const char *password = std::getenv("VEXAL_PASSWORD");
    if (c.query(check, {std::string(password)}).at(0).at(0) != "t")
        fail("the password check does not accept GERENTE's password");
    std::vector<double> cpu, wall;
    for (int r = 0; r < rounds; ++r) {
        const double c0 = cpuMsOf(pid);
        const auto t0 = Clock::now();
        c.query(check, {std::string(password)});
        wall.push_back(msSince(t0));
        cpu.push_back(cpuMsOf(pid) - c0);
    }
    std::printf("password check (%s iterations), %d rounds:\n",
                c.scalar("SELECT split_part(senha_hash, '$', 2) FROM vexal.usuario"
                         " WHERE nome_usuario = 'GERENTE'")
                    .c_str(),
                rounds);
    std::printf("    server CPU  median %8.1f  min %8.1f  max %8.1f ms (clock ticks of %.0f ms)\n",
                percentile(cpu, 0.5), *std::min_element(cpu.begin(), cpu.end()),
                *std::max_element(cpu.begin(), cpu.end()), 1000.0 / double(sysconf(_SC_CLK_TCK)));
    std::printf("    wall        median %8.1f  min %8.1f  max %8.1f ms\n", percentile(wall, 0.5),
                *std::min_element(wall.begin(), wall.end()), *std::max_element(wall.begin(), wall.end()));
}

std::vector<int> listOf(const std::string &text)
{
    std::vector<int> v;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        v.push_back(std::atoi(item.c_str()));
    return v;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 7 && std::strcmp(argv[1], "--child") == 0) {
        QCoreApplication app(argc, argv);
        return childMain(argv[2], std::atoi(argv[3]), std::strcmp(argv[4], "logon") == 0,
                         std::atof(argv[5]), std::atof(argv[6]));
    }
    std::string dir = "/tmp/vexal-load", size = "large", modes = "stay,logon", database = "vexal_load";
    int port = 55525, connectRounds = 0, hashRounds = 0;
    double seconds = 15;
    bool rebuild = false;
    std::vector<int> buyers{1, 10, 25, 50};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                fail(a + " needs a value");
            return argv[++i];
        };
        if (a == "--dir")
            dir = value();
        else if (a == "--port")
            port = std::atoi(value().c_str());
        else if (a == "--size")
            size = value();
        else if (a == "--buyers")
            buyers = listOf(value());
        else if (a == "--seconds")
            seconds = std::atof(value().c_str());
        else if (a == "--modes")
            modes = value();
        else if (a == "--database")
            database = value();
        else if (a == "--rebuild")
            rebuild = true;
        else if (a == "--hash-cost")
            hashRounds = std::atoi(value().c_str());
        else if (a == "--connect")
            connectRounds = std::atoi(value().c_str());
        else
            fail("unknown option " + a);
    }
    if (!std::getenv("VEXAL_PASSWORD") || !std::getenv("VEXAL_ROLE_PASSWORD"))
        fail("VEXAL_PASSWORD and VEXAL_ROLE_PASSWORD give the demo users' and role's passwords");
    QCoreApplication app(argc, argv);
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    const std::string folder = QCoreApplication::applicationDirPath().toStdString();

    const std::string server = bench::runCommand(std::string(VEXAL_SOURCE_DIR) + "/scripts/pg.sh start '" +
                                          dir + "' " + std::to_string(port));
    // The buyers log on as their own login roles; the admin is the server's superuser.
    const std::string conninfo = server.substr(0, server.find(" user=")) + " dbname=" + database;
    const std::string adminInfo = conninfo + " user=postgres";
    {
        erpdb::pg::Connection admin(server);
        const bool there =
            admin.query("SELECT count(*) FROM pg_database WHERE datname = $1", {database}).at(0).at(0) == "1";
        if (there && rebuild)
            admin.exec("DROP DATABASE \"" + database + "\" WITH (FORCE)");
        if (!there || rebuild) {
            admin.exec("CREATE DATABASE \"" + database + "\"");
            const auto t0 = Clock::now();
            std::printf("building the %s plant in %s...\n", size.c_str(), database.c_str());
            std::fflush(stdout);
            bench::runCommand("'" + folder + "/vexal-demo' --postgres '" + adminInfo + "' --size " + size +
                       " --today 2026-12-15 --login-roles >/dev/null");
            erpdb::pg::Connection plant(adminInfo);
            plant.exec("VACUUM ANALYZE");
            std::printf("built in %.0f s\n", msSince(t0) / 1000);
        }
    }
    std::vector<int> companies;
    {
        erpdb::pg::Connection plant(adminInfo);
        for (const auto &row :
             plant.query("SELECT codigo_empresa FROM vexal_pec.alcada_compra_diaria"
                         " GROUP BY codigo_empresa ORDER BY codigo_empresa"))
            companies.push_back(std::stoi(*row.at(0)));
    }
    if (companies.empty())
        fail("the plant has no plans");
    std::printf("server %s, %zu companies with plans, %ld CPUs (shared with the clients)\n",
                conninfo.c_str(), companies.size(), sysconf(_SC_NPROCESSORS_ONLN));
    if (hashRounds > 0) {
        runHashCost(adminInfo, hashRounds);
        return 0;
    }
    if (connectRounds > 0) {
        runConnect(conninfo, companies.front(), connectRounds);
        return 0;
    }
    for (const std::string &mode : {std::string("stay"), std::string("logon")}) {
        if (modes.find(mode) == std::string::npos)
            continue;
        for (int n : buyers)
            runLoad(self, conninfo, companies, n, mode == "logon", seconds);
    }
    return 0;
}
