// vexal-demo: creates a demo plant in a new ERP database file.

#include "generator.h"

#include "erpdb/password.h"
#include "erpdb/plant.h"
#include "erpdb/postgres.h"

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char usage[] =
    "usage: vexal-demo --out FILE | --postgres CONNINFO [--seed N] [--today YYYY-MM-DD]\n"
    "                  [--size small|large] [--kdf-iterations N] [--login-roles]\n"
    "       vexal-demo --upgrade-postgres CONNINFO\n"
    "Creates a demo plant in the new database file FILE (an existing file is never touched),\n"
    "or in the PostgreSQL database CONNINFO names (\"host=... dbname=...\" or a postgresql://\n"
    "URI; the database must hold no ERP schema yet; give its password in PGPASSWORD or\n"
    "~/.pgpass, not on the command line).\n"
    "The demo users' password comes from VEXAL_PASSWORD, the role's from VEXAL_ROLE_PASSWORD.\n"
    "  --seed N            the same seed and --today give the same file, byte for byte (default "
    "1)\n"
    "  --today YYYY-MM-DD  the day the plant's data are centred on (default: today)\n"
    "  --size large        ten years, fifty companies, a million payables (for benchmarks)\n"
    "  --login-roles       with --postgres: also make each demo user a PostgreSQL login role\n"
    "                      with the password of VEXAL_PASSWORD (needs CREATEROLE)\n"
    "  --kdf-iterations N  PBKDF2 rounds of the stored password hashes (default 100000;\n"
    "                      fewer only for throwaway test fixtures)\n"
    "  --upgrade-postgres CONNINFO  brings an ERP database an earlier version built on the\n"
    "                      server up to this version, in one transaction (as a superuser),\n"
    "                      and touches no row: users, hashes and plans stay as they are\n";

// Only prints and hands the code back, so the caller still has to return it and clean up. Code 2
// marks a wrong command line, 1 everything else.
int fail(const std::string &message, int code = 1)
{
    std::fprintf(stderr, "vexal-demo: %s\n", message.c_str());
    return code;
}

// The whole text has to be consumed: "12x" stops at the x and gives false. Empty text is refused
// up front because strtoull would return 0 for it, and "-1" because it would wrap to
// 18446744073709551615 without an error. On false, value may already have been overwritten.
bool parseNumber(const char *text, unsigned long long &value)
{
    if (!*text || *text == '-')
        return false;
    // strtoull reports overflow only by setting errno and never clears it, so an older error would
    // otherwise be taken for one of this call.
    errno = 0;
    char *end = nullptr;
    value = std::strtoull(text, &end, 10);
    return errno == 0 && *end == '\0';
}

// Goes through the calendar text so that the local date counts, not the UTC one: at 22:00 in
// UTC-3, dividing the time by 86400 would already give tomorrow's day number.
int localToday()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    int day = 0;
    vexal_demo::parseDay(text, day);
    return day;
}

// Moves the finished file into place unless something appeared there meanwhile.
bool publish(const std::string &from, const std::string &to)
{
    // The check and the move are one atomic step; a plain rename would silently replace a file
    // created since main looked.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // These two codes mean that the file system or the kernel lacks the no-replace flag. Any other
    // code is a real failure and stays in errno for main's message.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A hard link also fails with EEXIST when the name is taken, so the fallback keeps the rule of
    // never replacing. Until the unlink below, both names lead to the same file.
    if (link(from.c_str(), to.c_str()) != 0)
        return false;
    unlink(from.c_str());
    return true;
}

}  // namespace

// Options, their combinations, the passwords and the target are checked before anything is built.
// The plant then goes into a temporary name, is published under out and, for PostgreSQL, is copied
// from there to the server.
int main(int argc, char **argv)
{
    std::string out;
    std::string postgres;
    // Kept apart from the text so that an empty CONNINFO still selects PostgreSQL.
    bool toPostgres = false;
    bool loginRoles = false;
    vexal_demo::Options options;
    // Options itself starts with 0 rounds, so the default has to be set here.
    options.kdfIterations = erpdb::defaultKdfIterations;
    // Day 0 is the valid date 1970-01-01, so options.today cannot itself tell whether a date was
    // given.
    bool haveToday = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (arg == "--login-roles") {
            loginRoles = true;
            continue;
        }
        // The options without a value are handled above; from here on the next argument is
        // consumed as the value, even if it starts with dashes.
        if (i + 1 >= argc)
            return fail("missing value of " + arg + "\n" + usage, 2);
        const char *value = argv[++i];
        unsigned long long number = 0;
        if (arg == "--upgrade-postgres") {
            // Three arguments are the program name, the option and its CONNINFO. The upgrade
            // returns from inside the loop, so it needs neither of the password variables.
            if (argc != 3)
                return fail("--upgrade-postgres takes no other option\n" + std::string(usage), 2);
            try {
                erpdb::pg::Connection server(value);
                erpdb::pg::upgradeSchema(server);
                std::printf("vexal-demo: %s upgraded\n", server.describe().c_str());
                return 0;
            } catch (const std::exception &e) {
                return fail(std::string("cannot upgrade the PostgreSQL database: ") + e.what());
            }
        }
        if (arg == "--out") {
            out = value;
        } else if (arg == "--postgres") {
            postgres = value;
            toPostgres = true;
        } else if (arg == "--seed") {
            if (!parseNumber(value, number))
                return fail("--seed wants a whole number from 0 to 18446744073709551615, not \"" +
                                std::string(value) + "\"",
                            2);
            options.seed = number;
        } else if (arg == "--today") {
            if (!vexal_demo::parseDay(value, options.today))
                return fail(
                    "--today wants a date as YYYY-MM-DD, not \"" + std::string(value) + "\"", 2);
            haveToday = true;
        } else if (arg == "--size") {
            if (std::strcmp(value, "small") != 0 && std::strcmp(value, "large") != 0)
                return fail("--size is small or large, not \"" + std::string(value) + "\"", 2);
            options.large = std::strcmp(value, "large") == 0;
        } else if (arg == "--kdf-iterations") {
            // The range is checked on the wide number, before the cast to int below could cut it.
            if (!parseNumber(value, number) || number < unsigned(erpdb::minKdfIterations) ||
                number > unsigned(erpdb::maxKdfIterations))
                return fail("--kdf-iterations wants a number from " +
                                std::to_string(erpdb::minKdfIterations) + " to " +
                                std::to_string(erpdb::maxKdfIterations),
                            2);
            options.kdfIterations = int(number);
        } else {
            return fail("unknown option " + arg + "\n" + usage, 2);
        }
    }
    if (toPostgres && !out.empty())
        return fail(std::string("--out and --postgres exclude each other\n") + usage, 2);
    if (loginRoles && !toPostgres)
        return fail(std::string("--login-roles goes with --postgres\n") + usage, 2);
    if (out.empty() && !toPostgres)
        return fail(std::string("--out FILE or --postgres CONNINFO is required\n") + usage, 2);
    const char *userPassword = std::getenv("VEXAL_PASSWORD");
    const char *rolePassword = std::getenv("VEXAL_ROLE_PASSWORD");
    // An empty variable counts as unset. Both passwords are required for a PostgreSQL target too,
    // since that plant is first generated as a file.
    if (!userPassword || !*userPassword)
        return fail("VEXAL_PASSWORD is not set: it gives the password of the demo users; set it "
                    "and run again");
    if (!rolePassword || !*rolePassword)
        return fail("VEXAL_ROLE_PASSWORD is not set: it gives the password of the role VEXAL_USER; "
                    "set it and run again");
    options.userPassword = userPassword;
    options.rolePassword = rolePassword;
    if (!haveToday)
        options.today = localToday();

    // A server's plant is built as a file first, the one plant definition, then copied. The
    // server is asked first, so that a wrong address or password costs no building.
    std::unique_ptr<erpdb::pg::Connection> server;
    // Stays empty for --out; the cleanup after a failed build uses that to tell whether there is a
    // folder to remove.
    std::string scratch;
    if (toPostgres) {
        try {
            server = std::make_unique<erpdb::pg::Connection>(postgres);
            erpdb::pg::requireEmpty(*server);
        } catch (const std::exception &e) {
            return fail(std::string("cannot write the demo plant to PostgreSQL: ") + e.what());
        }
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vexal-demo-XXXXXX";
        // mkdtemp replaces the six X in place, hence the writable buffer, and creates the folder
        // for its owner alone.
        if (!mkdtemp(pattern.data()))
            return fail("cannot create a scratch folder in " + pattern + ": " +
                        std::strerror(errno));
        scratch = pattern;
        out = scratch + "/plant.db";
    }

    struct stat st {};
    // lstat does not follow links, so even a dangling symbolic link counts as existing. This early
    // look only spares a useless build; publish decides again at the end.
    if (lstat(out.c_str(), &st) == 0)
        return fail(
            out + " already exists and is left untouched; choose another --out or remove it first");

    // Built beside the target and moved there only when complete, so a failure leaves
    // nothing half-made under the requested name.
    const std::string building = out + ".building-" + std::to_string(getpid());
    // The file is the boundary of a plant on SQLite: its owner alone reads it.
    const int fd = open(building.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    // O_EXCL refuses an existing name, links included, so SQLite later opens the empty file
    // created here with mode 0600.
    if (fd < 0)
        return fail("cannot create " + building + ": " + std::strerror(errno));
    // The descriptor served only to create the file. It is closed before SQLite opens it because
    // closing any descriptor of a file drops the POSIX locks the process holds on it.
    close(fd);

    const auto started = std::chrono::steady_clock::now();
    sqlite3 *db = nullptr;
    int status = 0;
    vexal_demo::Result result;
    try {
        // A failed open can still leave a handle, which carries the message and is closed below
        // like a good one; it is null only when memory ran out.
        if (sqlite3_open_v2(building.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw erpdb::SqliteError(db ? sqlite3_errmsg(db) : "out of memory", SQLITE_CANTOPEN);
        // The file is not in place until it is complete, so no journal is needed while
        // building; it ends as a rollback-journal (not WAL) database.
        erpdb::exec(db,
                    "PRAGMA page_size = 4096; PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;"
                    " PRAGMA foreign_keys = OFF; PRAGMA cache_size = -131072;");
        result = vexal_demo::generatePlant(db, options);
        const auto vacuumStarted = std::chrono::steady_clock::now();
        // VACUUM is refused inside a transaction, so it has to wait until generatePlant has
        // finished its own.
        erpdb::exec(db, "VACUUM; PRAGMA journal_mode = DELETE;");
        result.seconds.emplace_back("vacuum", std::chrono::duration<double>(
                                                  std::chrono::steady_clock::now() - vacuumStarted)
                                                  .count());
    } catch (const std::exception &e) {
        status = fail(std::string("cannot build the demo plant: ") + e.what());
    }
    // Closed before publishing, so the file is moved with no connection open on it. Testing status
    // keeps an earlier error from being reported twice.
    if (db && sqlite3_close(db) != SQLITE_OK && status == 0)
        status = fail("cannot close " + building);
    if (status == 0 && !publish(building, out))
        status = fail("cannot move the finished plant to " + out + ": " + std::strerror(errno) +
                      (errno == EEXIST ? " (it appeared meanwhile and is left untouched)" : ""));
    if (status != 0) {
        // The file goes first because rmdir removes only an empty folder.
        unlink(building.c_str());
        if (!scratch.empty())
            rmdir(scratch.c_str());
        return status;
    }
    std::string where = out;
    // For PostgreSQL, out now names the finished file in the scratch folder; it is only read here,
    // as the source of the copy.
    if (toPostgres) {
        sqlite3 *plant = nullptr;
        try {
            if (sqlite3_open_v2(out.c_str(), &plant, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
                throw erpdb::SqliteError(plant ? sqlite3_errmsg(plant) : "out of memory",
                                         SQLITE_CANTOPEN);
            where = "PostgreSQL database " + server->describe();
            const auto copyStarted = std::chrono::steady_clock::now();
            erpdb::pg::copyPlant(plant, *server);
            if (loginRoles)
                erpdb::pg::addLoginRoles(*server, options.userPassword);
            result.seconds.emplace_back(
                "copy to PostgreSQL",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - copyStarted)
                    .count());
        } catch (const std::exception &e) {
            // Does not return yet, so the scratch file and folder are removed after a failed copy
            // as well.
            status = fail(std::string("cannot write the demo plant to PostgreSQL: ") + e.what());
        }
        // Closing a null handle does nothing, so this also holds when the open ran out of memory.
        sqlite3_close(plant);
        unlink(out.c_str());
        rmdir(scratch.c_str());
        if (status != 0)
            return status;
    }

    // Counts from just before the build file was opened, so it includes the copy to the server but
    // not the first connection to it.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("vexal-demo: %s plant in %s (seed %llu, today %s) built in %.1f s\n",
                options.large ? "large" : "small", where.c_str(),
                static_cast<unsigned long long>(options.seed),
                vexal_demo::isoDate(options.today).substr(0, 10).c_str(), seconds);
    // Tables come out in name order, as the map sorts them; the phases below keep the order in
    // which they ran.
    for (const auto &[table, rows] : result.rows)
        std::printf("  %-45s %10lld\n", table.c_str(), static_cast<long long>(rows));
    std::printf("time:");
    for (const auto &[phase, s] : result.seconds)
        std::printf(" %s %.1f s;", phase.c_str(), s);
    std::printf("\n");
    std::printf("users GERENTE (all rights), COMPRADOR (no delete), FINANCEIRO (no insert), "
                "AUDITOR (no update),\n"
                "DESLIGADO (locked): password from VEXAL_PASSWORD; role VEXAL_USER: password from "
                "VEXAL_ROLE_PASSWORD\n");
    return 0;
}
