// vexal-demo: the plant it builds, its determinism, and how it refuses bad requests.

#include "backend_fixture.h"

#include <erpdb/connection.h>
#include <erpdb/postgres.h>

#include "alcada_sql.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

#include <unistd.h>

using namespace erpdb_test;

namespace {

// exitCode is -1 when the program did not start, did not finish in time or crashed. The tests
// compare it with 0, 1 or 2, so such a run never passes for a refusal.
struct DemoRun {
    int exitCode;
    QString output;  // standard output and error
};

// Runs the demo program to its end and returns what it printed. The two flags decide which
// password variables the child sees. Output that was read is checked for passwords here, so the
// tests need not repeat that check; a run cut short returns before it.
DemoRun runDemo(const QStringList &arguments, bool withUserPassword = true,
                bool withRolePassword = true, const QString &tmpdir = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An empty tmpdir leaves the inherited TMPDIR as it is. Only the server test passes a folder,
    // to see whether anything stays in it.
    if (!tmpdir.isEmpty())
        env.insert(QStringLiteral("TMPDIR"), tmpdir);
    // The child's environment is a copy of this process's own, which may already hold these
    // variables. Without the removal, a run with a flag set to false could still find a password,
    // and the "is not set" cases would not be tested.
    env.remove(QStringLiteral("VEXAL_PASSWORD"));
    env.remove(QStringLiteral("VEXAL_ROLE_PASSWORD"));
    if (withUserPassword)
        env.insert(QStringLiteral("VEXAL_PASSWORD"), userPassword());
    if (withRolePassword)
        env.insert(QStringLiteral("VEXAL_ROLE_PASSWORD"), rolePassword());
    p.setProcessEnvironment(env);
    // With the channels merged, one readAll() returns both streams, so the tests find a message
    // whether the program writes it to standard output or to standard error.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(VEXAL_DEMO_EXE), arguments);
    // The limit is two minutes. The call also returns false when the program could not be started,
    // and on this early return the QProcess destructor ends a child that is still running.
    if (!p.waitForFinished(120000))
        return {-1, QStringLiteral("vexal-demo did not finish")};
    const QString output = QString::fromUtf8(p.readAll());
    expectNoPassword(output);
    // QProcess::exitCode() means something only after a normal exit, so a crash is turned into -1
    // and not read as a number the program chose.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, output};
}

// A file that cannot be opened gives the same empty array as an empty file, so a caller has to
// compare with content that is known not to be empty.
QByteArray contents(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Two folders with different lives: s_dir holds the plant shared by the suite, while m_dir is new
// for each test, because GoogleTest makes a new fixture object every time. A test that needs a
// file to change builds or copies one under m_dir. Log-ons through connect() do leave records in
// the shared plant.
class Demo : public ::testing::Test {
protected:
    // One plant for the whole suite: the checks below only read it.
    static void SetUpTestSuite()
    {
        // Has to come first: plant() reads s_dir, and the arguments of the run below already call
        // it.
        s_dir = new QTemporaryDir;
        // The seed and the day are fixed because later checks depend on them: the date ranges in
        // the plant's queries start at 2025-03-10, and the server test passes the same two values
        // to compare its rows with this file. 1000 is the lowest iteration count the program
        // accepts, which keeps password hashing short.
        const DemoRun r =
            runDemo({QStringLiteral("--out"), plant(), QStringLiteral("--seed"),
                     QStringLiteral("42"), QStringLiteral("--today"), QStringLiteral("2025-03-10"),
                     QStringLiteral("--kdf-iterations"), QStringLiteral("1000")});
        ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir also removes its folder from the disk, with the plant in it.
        delete s_dir;
        s_dir = nullptr;
    }
    static QString plant() { return s_dir->filePath(QStringLiteral("plant.db")); }
    QString path(const char *name) const { return m_dir.filePath(QString::fromUtf8(name)); }

    // Opens the file as one ERP user. A refused log-on leaves through open() as an exception, and
    // the unique_ptr then frees the unopened object. The caller has to keep the result alive for
    // as long as queries run on it.
    std::unique_ptr<engine::Database> connect(const QString &user, const QString &file = plant())
    {
        auto db = std::make_unique<engine::Database>();
        db->setDatabaseName(QStringLiteral("Data_Base"));
        db->setParams(connectionParams(file, user, userPassword()));
        db->open();
        return db;
    }

    static inline QTemporaryDir *s_dir = nullptr;
    QTemporaryDir m_dir;
};

// Every row of every table, the password hashes left out.
QByteArray rowsWithoutHashes(const QString &file)
{
    sqlite3 *db = nullptr;
    QByteArray out;
    // Opened read-only, so taking the dump cannot alter the file it describes. A failure gives an
    // empty result, which the size check in the test below catches.
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        // sqlite3_open_v2() usually hands back a handle even when it fails, and that handle must
        // be closed too; closing a null one does nothing.
        sqlite3_close(db);
        return out;
    }
    // The names are gathered and their statement finalized before the tables are read, because st
    // is used again for each table. Sorting by name keeps the dump independent of the order in
    // which the tables were created.
    std::vector<std::string> tables;
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name", -1,
                       &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        tables.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    for (const std::string &table : tables) {
        out += QByteArray::fromStdString(table) + '\n';
        // The rows are not sorted, so two dumps are equal only if both files return their rows in
        // the same order as well as with the same values.
        sqlite3_prepare_v2(db, ("SELECT * FROM \"" + table + "\"").c_str(), -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            // SQLite turns numbers into text for the blob call, and NULL becomes zero bytes. A row
            // of 1, NULL and 'x' is written as "1||x|", so NULL and an empty text look alike here.
            // The hash column is skipped by name, in whichever table it occurs.
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                if (std::string(sqlite3_column_name(st, c)) != "senha_hash")
                    out += QByteArray(static_cast<const char *>(sqlite3_column_blob(st, c)),
                                      sqlite3_column_bytes(st, c)) +
                           '|';
            out += '\n';
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

// Returns the users' hashes first and the role's last, an order the test below relies on by index.
// Splitting at spaces works because the stored form, fields joined by dollar signs, holds none.
QStringList hashes(const QString &file)
{
    RawConnection c(file);
    return QString::fromStdString(
               c.scalar("SELECT group_concat(senha_hash, ' ') FROM (SELECT senha_hash FROM"
                        " vexal__usuario UNION ALL SELECT senha_hash FROM vexal__papel)"))
        .split(QLatin1Char(' '));
}

// The same seed and day give the same rows; the salts of the passwords come from the
// system's random source, so no two plants share a hash.
TEST_F(Demo, OneSeedAndOneDayGiveTheSameRowsAndFreshSalts)
{
    const QStringList common = {QStringLiteral("--today"), QStringLiteral("2025-03-10"),
                                QStringLiteral("--kdf-iterations"), QStringLiteral("1000")};
    // Four plants, one difference at a time: a and b share seed and day, c changes only the seed,
    // and d changes only the day. A difference from a therefore has a single cause.
    ASSERT_EQ(runDemo(QStringList{QStringLiteral("--out"), path("a.db"), QStringLiteral("--seed"),
                                  QStringLiteral("7")} +
                      common)
                  .exitCode,
              0);
    ASSERT_EQ(runDemo(QStringList{QStringLiteral("--out"), path("b.db"), QStringLiteral("--seed"),
                                  QStringLiteral("7")} +
                      common)
                  .exitCode,
              0);
    ASSERT_EQ(runDemo(QStringList{QStringLiteral("--out"), path("c.db"), QStringLiteral("--seed"),
                                  QStringLiteral("8")} +
                      common)
                  .exitCode,
              0);
    ASSERT_EQ(runDemo({QStringLiteral("--out"), path("d.db"), QStringLiteral("--seed"),
                       QStringLiteral("7"), QStringLiteral("--today"), QStringLiteral("2025-03-11"),
                       QStringLiteral("--kdf-iterations"), QStringLiteral("1000")})
                  .exitCode,
              0);
    const QByteArray a = rowsWithoutHashes(path("a.db"));
    // Two unreadable files would both give an empty dump and compare as equal, so the dump must
    // first be shown to hold something.
    ASSERT_GT(a.size(), 4096);
    // Comparing inside EXPECT_TRUE keeps a failure short; EXPECT_EQ would print both dumps in
    // full.
    EXPECT_TRUE(a == rowsWithoutHashes(path("b.db"))) << "same seed and day, different rows";
    EXPECT_FALSE(a == rowsWithoutHashes(path("c.db"))) << "another seed gave the same rows";
    EXPECT_FALSE(a == rowsWithoutHashes(path("d.db"))) << "another day gave the same rows";
    const QStringList one = hashes(path("a.db")), other = hashes(path("b.db"));
    // Five users and one role. The count is asserted because the loop below indexes both lists and
    // takes index 5 for the role.
    ASSERT_EQ(one.size(), 6);
    ASSERT_EQ(other.size(), 6);
    // Differing hashes alone could also come from broken ones, so each hash of the second plant
    // must still accept its password: indices 0 to 4 the users' password, index 5 the role's.
    for (int i = 0; i < one.size(); ++i) {
        EXPECT_NE(one[i], other[i]) << "a salt fixed by the seed";
        const QByteArray password = (i < 5 ? userPassword() : rolePassword()).toUtf8();
        EXPECT_EQ(erpdb::checkPassword(password, other[i].toUtf8()), erpdb::PasswordCheck::Match);
    }
    // The accounts within one file are compared here, the two files above. The five users share
    // one password, so only separate salts can make their hashes differ.
    EXPECT_EQ(QSet<QString>(one.begin(), one.end()).size(), 6) << "two accounts share a salt";
    const QByteArray file = contents(path("a.db"));
    // Bytes 18 and 19 of an SQLite header are the write and read format versions: 1 means a
    // rollback journal, 2 means write-ahead logging, which keeps extra files beside the database
    // while it is in use.
    EXPECT_EQ(file.at(18), 1) << "not a rollback-journal database";
    EXPECT_EQ(file.at(19), 1);
    // Keeps only the read and write bits of group and others, and expects none of them to be set.
    // The owner's own bits are not looked at.
    EXPECT_EQ(QFile::permissions(path("a.db")) &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                   QFileDevice::WriteOther),
              QFileDevice::Permissions())
        << "the file is the boundary: its owner alone may read it";
}

TEST_F(Demo, AnExistingFileIsNeverTouched)
{
    QFile f(path("keep.db"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("precious");
    // Closing flushes the buffered text, so the program meets a file with content on the disk and
    // not an empty one.
    f.close();
    const DemoRun r = runDemo({QStringLiteral("--out"), path("keep.db")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.output.contains(QStringLiteral("already exists"))) << r.output.toStdString();
    EXPECT_EQ(contents(path("keep.db")), QByteArray("precious"));
    // The folder may hold only the old file, which also rules out a journal or a partly built
    // plant left beside it under a visible name.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList({QStringLiteral("keep.db")}));
}

TEST_F(Demo, BadRequestsAreRefusedWithAClearMessageAndNoFile)
{
    // The exit codes fall into two groups. 2 answers a command line that is wrong in itself, such
    // as an unknown option or a bad date. 1 answers a request that was understood but cannot be
    // met, such as a missing password, a server that cannot be reached or a folder that does not
    // exist.
    const struct {
        QStringList arguments;
        bool userPassword, rolePassword;
        int exitCode;
        const char *message;
    } cases[] = {
        {{QStringLiteral("--out"), path("x.db")}, false, true, 1, "VEXAL_PASSWORD is not set"},
        {{QStringLiteral("--out"), path("x.db")}, true, false, 1, "VEXAL_ROLE_PASSWORD is not set"},
        {{}, true, true, 2, "--out FILE or --postgres CONNINFO is required"},
        {{QStringLiteral("--out"), path("x.db"), QStringLiteral("--postgres"),
          QStringLiteral("dbname=x")},
         true,
         true,
         2,
         "--out and --postgres exclude each other"},
        // The server is asked before anything is built; its refusal names no password.
        {{QStringLiteral("--postgres"), QStringLiteral("host=") + path("no-server") +
                                            QStringLiteral(" port=5999 password=") +
                                            userPassword()},
         true,
         true,
         1,
         "cannot write the demo plant to PostgreSQL: cannot connect to PostgreSQL"},
        {{QStringLiteral("--postgres"), QStringLiteral("host=x password='") + userPassword()},
         true,
         true,
         1,
         "the PostgreSQL connection text is not valid"},
        {{QStringLiteral("--postgres"),
          QStringLiteral("postgresql://u:%zz") + userPassword() + QStringLiteral("@x/db")},
         true,
         true,
         1,
         "the PostgreSQL connection text is not valid"},
        {{QStringLiteral("--out"), path("x.db"), QStringLiteral("--size"), QStringLiteral("huge")},
         true,
         true,
         2,
         "--size is small or large"},
        {{QStringLiteral("--out"), path("x.db"), QStringLiteral("--today"),
          QStringLiteral("2025-02-30")},
         true,
         true,
         2,
         "--today wants a date as YYYY-MM-DD"},
        {{QStringLiteral("--out"), path("x.db"), QStringLiteral("--seed"), QStringLiteral("-1")},
         true,
         true,
         2,
         "--seed wants a whole number"},
        {{QStringLiteral("--out"), path("x.db"), QStringLiteral("--kdf-iterations"),
          QStringLiteral("10")},
         true,
         true,
         2,
         "--kdf-iterations wants a number from 1000"},
        {{QStringLiteral("--out"), path("x.db"), QStringLiteral("--colour")},
         true,
         true,
         2,
         "missing value of --colour"},
        {{QStringLiteral("--out"), path("x.db"), QStringLiteral("--colour"), QStringLiteral("red")},
         true,
         true,
         2,
         "unknown option --colour"},
        {{QStringLiteral("--out"), path("no/such/folder/x.db")}, true, true, 1, "cannot create"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        // Several cases put the user's password inside the connection text, so the password check
        // in runDemo() also covers the error messages that could repeat that text.
        const DemoRun r = runDemo(c.arguments, c.userPassword, c.rolePassword);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_TRUE(r.output.contains(QString::fromUtf8(c.message))) << r.output.toStdString();
        // The cases share one folder, so a file left by one of them fails the later ones too; the
        // first failing trace names the cause.
        EXPECT_TRUE(QDir(m_dir.path()).entryList(QDir::Files).isEmpty());
    }
}

TEST_F(Demo, ThePlantHoldsEveryKindOfRowTheScreenLooksAt)
{
    // Some of the queries call functions such as vexal_fin__pkg_titulo_pagar__valor_aberto, which
    // SQLite does not have by itself, so they need a connection on which these are registered.
    RawConnection c(plant());
    // Each query reduces its question to a single comparison, which SQLite returns as 1 or 0.
    // Dates are compared as text: '2025-04-10 00:00:00' sorts after '2025-04-10', so the range of
    // coming weeks ends with the 9th. A title of 100 with 40 still open counts as paid in part;
    // with 0 or 100 open it does not.
    const struct {
        const char *what;
        const char *sql;
    } checks[] = {
        {"orders in every situation",
         "SELECT count(DISTINCT situacao) = 5 FROM vexal_pec__ordem_compra_gado"},
        {"valued instalments", "SELECT count(*) > 0 FROM vexal_pec__forma_pagamento_ordem_compra "
                               "WHERE valor_parcela > 0"},
        {"instalments by percentage only",
         "SELECT count(*) > 0 FROM vexal_pec__forma_pagamento_ordem_compra WHERE "
         "coalesce(valor_parcela, 0) = 0"
         " AND porcentagem > 0"},
        {"instalments of zero", "SELECT count(*) > 0 FROM vexal_pec__forma_pagamento_ordem_compra "
                                "WHERE valor_parcela = 0 AND porcentagem = 0"},
        {"instalments in the coming weeks",
         "SELECT count(*) > 10 FROM vexal_pec__forma_pagamento_ordem_compra WHERE data BETWEEN "
         "'2025-03-10' AND '2025-04-10'"},
        {"closed and open settlements",
         "SELECT count(DISTINCT encerrado) = 2 FROM vexal_pec__acerto"},
        {"confirmed and other payment forms",
         "SELECT count(DISTINCT situacao_pagamento) = 3 FROM vexal_pec__acerto_forma_pagamento"},
        {"titles paid in part", "SELECT count(*) > 0 FROM vexal_fin__titulo_pagar t WHERE "
                                "vexal_fin__pkg_titulo_pagar__valor_aberto("
                                "t.sequencial_titulo_pagar) BETWEEN 0.01 AND t.valor - 0.01"},
        {"automatic conversions",
         "SELECT count(*) > 0 FROM vexal_fin__conversao_titulo_pagar WHERE id_acerto IS NOT NULL"},
        {"manual conversions",
         "SELECT count(*) > 0 FROM vexal_fin__conversao_titulo_pagar WHERE id_acerto IS NULL"},
        {"manual conversions of several titles into one, open and due on a planned day",
         "SELECT count(*) > 0 FROM (SELECT c.codigo_empresa e, i.sequencial_titulo_destino d"
         "   FROM vexal_fin__conversao_titulo_pagar c JOIN vexal_fin__item_conversao_pagar i"
         "     ON i.sequencial_conversao = c.sequencial_conversao WHERE c.id_acerto IS NULL"
         "  GROUP BY 1, 2 HAVING count(*) > 1) m"
         " JOIN vexal_fin__titulo_pagar t ON t.sequencial_titulo_pagar = m.d"
         " JOIN vexal_pec__alcada_compra_diaria a ON a.codigo_empresa = m.e"
         "  AND a.data = substr(t.data_vencimento, 1, 10) || ' 00:00:00'"
         " WHERE vexal_fin__pkg_titulo_pagar__valor_aberto(m.d) > 0"},
        {"daily plans", "SELECT count(*) > 5 FROM vexal_pec__alcada_compra_diaria"},
        {"a bitmap logo", "SELECT count(*) = 1 FROM vexal_fis__empresa WHERE codigo_empresa = 1 "
                          "AND substr(logotipo, 1, 2) = CAST('BM' AS BLOB)"},
        {"a company without logo",
         "SELECT count(*) > 0 FROM vexal_fis__empresa WHERE logotipo IS NULL"},
        {"no broken reference", "SELECT count(*) = 0 FROM pragma_foreign_key_check"},
    };
    // A failing query does not stop the loop, so one run names each kind of row that is missing.
    for (const auto &k : checks)
        EXPECT_EQ(c.scalar(k.sql), "1") << k.what;

    // The logo is a 24-bit Windows bitmap whose header states its own size.
    sqlite3_stmt *st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(c.db(),
                                 "SELECT logotipo FROM vexal_fis__empresa WHERE codigo_empresa = 1",
                                 -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    // QByteArray copies the bytes here. SQLite's own pointer is no longer valid once the statement
    // is finalized two lines below.
    const QByteArray logo(static_cast<const char *>(sqlite3_column_blob(st, 0)),
                          sqlite3_column_bytes(st, 0));
    sqlite3_finalize(st);
    // 54 bytes are the 14-byte file header and the 40-byte information header that follows it. The
    // assertion also keeps the fixed offsets read below inside the array.
    ASSERT_GT(logo.size(), 54);
    // Bitmap headers store numbers with the lowest byte first: the bytes 36 04 00 00 in
    // hexadecimal give 0x0436, which is 1078. The cast to quint8 stops a byte of 0x80 or more from
    // being extended with its sign and spoiling the higher bits.
    const auto u32 = [&](int at) {
        return quint32(quint8(logo[at])) | quint32(quint8(logo[at + 1])) << 8 |
               quint32(quint8(logo[at + 2])) << 16 | quint32(quint8(logo[at + 3])) << 24;
    };
    EXPECT_TRUE(logo.startsWith("BM"));
    EXPECT_EQ(u32(2), quint32(logo.size()));
    // Offset 28 holds the bits per pixel as a 16-bit number, of which only the low byte is
    // compared.
    EXPECT_EQ(quint8(logo[28]), 24);
    const quint32 width = u32(18), height = u32(22);
    // Each row of pixels takes three bytes a pixel, filled up to a multiple of four. A width of 5
    // gives 15 bytes, and (15 + 3) / 4 * 4 makes 16. With no palette at 24 bits, headers and rows
    // together must make up the whole file.
    EXPECT_EQ(54 + (width * 3 + 3) / 4 * 4 * height, quint32(logo.size()));
}

TEST_F(Demo, EachDemoUserHasTheirPermissions)
{
    // The flags are prohibitions: 1 means the user may not do it. The same rights appear the other
    // way round, as permissions, in the server test's table of workers.
    const struct {
        const char *user;
        int noInsert, noUpdate, noDelete;
    } users[] = {{"GERENTE", 0, 0, 0},
                 {"COMPRADOR", 0, 0, 1},
                 {"FINANCEIRO", 1, 0, 0},
                 {"AUDITOR", 0, 1, 0}};
    for (const auto &u : users) {
        SCOPED_TRACE(u.user);
        // Declared before the queries of this pass, so it is destroyed after them, and the next
        // user starts with a connection of his own.
        auto db = connect(QString::fromUtf8(u.user));
        engine::Query q;
        q.sql().add(QStringLiteral("SELECT NVL(vexal.pkg_vexal.get_NO_INSERT,0) NO_INSERT, "
                                   "NVL(vexal.pkg_vexal.get_NO_UPDATE,0) NO_UPDATE, "
                                   "NVL(vexal.pkg_vexal.get_NO_DELETE,0) NO_DELETE from DUAL"));
        q.open();
        EXPECT_EQ(q.fieldByName(QStringLiteral("NO_INSERT")).asInteger(), u.noInsert);
        EXPECT_EQ(q.fieldByName(QStringLiteral("NO_UPDATE")).asInteger(), u.noUpdate);
        EXPECT_EQ(q.fieldByName(QStringLiteral("NO_DELETE")).asInteger(), u.noDelete);

        engine::Query role;
        // The role has a password separate from the user's, and it is passed as a parameter. A
        // refusal would leave execSQL() as an exception and fail the test.
        role.sql().add(QStringLiteral("SET ROLE VEXAL_USER IDENTIFIED BY :password"));
        role.paramByName(QStringLiteral("password")).setAsString(rolePassword());
        role.execSQL();
    }
    // The refusal has to come while connecting, before a session exists, and with the text Oracle
    // uses for a locked account.
    const QString error = databaseError([&] { connect(QStringLiteral("DESLIGADO")); });
    EXPECT_EQ(error, QStringLiteral("ORA-28000: the account is locked"));
}

// The plans' stored values are what CalculaValores gives for their company and day.
TEST_F(Demo, DailyPlansHoldWhatCalculaValoresComputes)
{
    // A copy, so that the suite's plant stays as built.
    const QString copy = path("copy.db");
    ASSERT_TRUE(QFile::copy(plant(), copy));
    // The fifth number is planned cash minus available cash, which is the amount the plan itself
    // treats as committed.
    std::vector<std::tuple<int, QString, double, double, double>> plans;
    {
        // The inner block closes the raw connection before the engine opens the same file, so the
        // two are never on the copy together.
        RawConnection c(copy);
        sqlite3_stmt *st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(
                      c.db(),
                      "SELECT codigo_empresa, data, valor_comprado, valor_faturado, caixa_previsto"
                      " - caixa_disponivel FROM vexal_pec__alcada_compra_diaria ORDER BY 1, 2",
                      -1, &st, nullptr),
                  SQLITE_OK);
        // Each day is copied into a QString at once, because SQLite's text pointer lasts only
        // until the next step.
        while (sqlite3_step(st) == SQLITE_ROW)
            plans.emplace_back(
                sqlite3_column_int(st, 0),
                QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1))),
                sqlite3_column_double(st, 2), sqlite3_column_double(st, 3),
                sqlite3_column_double(st, 4));
        sqlite3_finalize(st);
    }
    // An empty list would let the loop below pass without checking anything.
    ASSERT_GT(plans.size(), 5u);
    auto db = connect(QStringLiteral("GERENTE"), copy);
    int withValues = 0;
    for (const auto &[company, day, bought, billed, due] : plans) {
        SCOPED_TRACE((QString::number(company) + QLatin1Char(' ') + day).toStdString());
        engine::Query q;
        for (const QString &line : calculaValoresSql)
            q.sql().add(line);
        q.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(company);
        q.paramByName(QStringLiteral("data_base")).setAsDateTime(engine::fromIsoText(day));
        q.open();
        // Amounts are compared in whole cents. A value such as 250.10 has no exact binary form,
        // but once multiplied by 100 and rounded, both sides give 25010.
        EXPECT_EQ(std::llround(q.fieldByName(QStringLiteral("VALOR_COMPRADO")).asFloat() * 100),
                  std::llround(bought * 100));
        EXPECT_EQ(std::llround(q.fieldByName(QStringLiteral("VALOR_FATURADO")).asFloat() * 100),
                  std::llround(billed * 100));
        // Available cash is the plan less what was bought and billed. With 1000 planned, 600
        // bought and 100 billed, 300 stay available, and 1000 - 300 equals 600 + 100.
        EXPECT_EQ(std::llround(due * 100), std::llround((bought + billed) * 100));
        // The comparison adds 1 for a plan with some amount and 0 for one without. At least three
        // must have one, because zeros on both sides would also satisfy the checks above.
        withValues += bought + billed > 0;
    }
    EXPECT_GT(withValues, 2) << "the demo's plans should show committed cash";
}

// The days the demo's ceiling looks at: every company and every day an instalment or a title
// falls on, as (company, day) rows.
const char *const ceilingDays =
    "SELECT DISTINCT o.codigo_empresa c, substr(p.data, 1, 10) || ' 00:00:00' d"
    "  FROM vexal_pec__forma_pagamento_ordem_compra p JOIN vexal_pec__ordem_compra_gado o"
    "    ON o.id_ordem_compra_gado = p.id_ordem_compra_gado"
    " UNION SELECT codigo_empresa, substr(data_vencimento, 1, 10) || ' 00:00:00'"
    "  FROM vexal_fin__titulo_pagar ORDER BY 1, 2";

// What the database's ceiling counts for a day is what CalculaValores gives, day for day.
TEST_F(Demo, TheDatabasesCommittedCashIsCalculaValoresForEveryDay)
{
    std::vector<std::pair<int, QString>> days;
    {
        RawConnection c(plant());
        sqlite3_stmt *st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(c.db(), ceilingDays, -1, &st, nullptr), SQLITE_OK);
        while (sqlite3_step(st) == SQLITE_ROW)
            days.emplace_back(
                sqlite3_column_int(st, 0),
                QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1))));
        sqlite3_finalize(st);
    }
    // The comparison is worth something only over many days, so a plant that yields few of them
    // fails here and does not pass quietly.
    ASSERT_GT(days.size(), 100u);
    auto db = connect(QStringLiteral("GERENTE"));
    // Both queries are prepared once and opened again for each day. The first returns the bought
    // and billed amounts as two columns, the second asks the database's own function for one
    // committed amount.
    engine::Query statement, database;
    statement.sql().assign(calculaValoresSql);
    database.sql().add(QStringLiteral(
        "select vexal_pec.pkg_alcada.valor_comprometido(:codigo_empresa, :data_base) v from dual"));
    int nonZero = 0;
    for (const auto &[company, day] : days) {
        SCOPED_TRACE((QString::number(company) + QLatin1Char(' ') + day).toStdString());
        for (engine::Query *q : {&statement, &database}) {
            // Ends the result of the day before, so that the next open() runs with the new company
            // and day.
            q->close();
            q->paramByName(QStringLiteral("codigo_empresa")).setAsFloat(company);
            q->paramByName(QStringLiteral("data_base")).setAsDateTime(engine::fromIsoText(day));
            q->open();
        }
        // The two columns are added as Money and compared in cents, so no rounding of
        // floating-point sums can hide or cause a difference.
        const engine::Money expected =
            statement.fieldByName(QStringLiteral("VALOR_COMPRADO")).asMoney() +
            statement.fieldByName(QStringLiteral("VALOR_FATURADO")).asMoney();
        EXPECT_EQ(database.fieldByName(QStringLiteral("V")).asMoney().cents(), expected.cents());
        nonZero += expected != engine::Money();
    }
    // Days on which both sides give nothing agree trivially, so more than fifty have to carry an
    // amount.
    EXPECT_GT(nonZero, 50);
}

// Companies in each mode, a warn-mode day an order took past its plan with its warning, an
// authorised excess of a user with the right, and the history of a few plans.
TEST_F(Demo, ThePlantShowsTheCeilingAtWork)
{
    // The queries below return short texts or counts. For the warned day, a plan of 1000 with 1200
    // committed must have a warning of exactly 200, compared in cents, and exactly one warning in
    // a company set to AVISO may fit.
    RawConnection c(plant());
    EXPECT_EQ(c.scalar("SELECT group_concat(modo, ',') FROM (SELECT DISTINCT modo FROM"
                       " vexal_pec__alcada_teto_empresa ORDER BY 1)"),
              "AVISO,BLOQUEIO,DESLIGADO");
    EXPECT_EQ(c.scalar("SELECT group_concat(nome_usuario, ',') FROM (SELECT nome_usuario FROM"
                       " vexal__usuario WHERE autoriza_excesso = 1 ORDER BY 1)"),
              "FINANCEIRO,GERENTE");
    // The warned day owes more than its plan, by what the warning says.
    EXPECT_EQ(
        c.scalar("SELECT count(*) FROM vexal_pec__alcada_aviso_teto w"
                 "  JOIN vexal_pec__alcada_teto_empresa t ON t.codigo_empresa = w.codigo_empresa"
                 "  JOIN vexal_pec__alcada_compra_diaria a ON a.codigo_empresa = w.codigo_empresa"
                 "   AND a.data = w.data"
                 " WHERE t.modo = 'AVISO' AND w.valor_excedido > 0"
                 "   AND round((vexal_pec__pkg_alcada__valor_comprometido(w.codigo_empresa,"
                 "        w.data) - a.caixa_previsto) * 100) = round(w.valor_excedido * 100)"),
        "1");
    // GERENTE is one of the two users listed above with the right to exceed. The excess must
    // belong to a company in the blocking mode, where an order could not go past the plan without
    // it.
    EXPECT_EQ(
        c.scalar("SELECT count(*) FROM vexal_pec__alcada_excesso_autorizado e"
                 "  JOIN vexal_pec__alcada_teto_empresa t ON t.codigo_empresa = e.codigo_empresa"
                 " WHERE t.modo = 'BLOQUEIO' AND e.valor > 0 AND e.usuario = 'GERENTE'"),
        "1");
    // Each history row continues the one before it of its plan, and the last is the plan now.
    EXPECT_GE(std::stoi(c.scalar("SELECT count(*) FROM vexal_pec__alcada_historico")), 4);
    // Takes the newest history row of each plan, the one with no higher id for the same plan, and
    // counts those whose planned or available cash differs from the plan's by a cent or more. The
    // join leaves out history of plans that no longer exist.
    EXPECT_EQ(
        c.scalar("SELECT count(*) FROM vexal_pec__alcada_historico h"
                 "  JOIN vexal_pec__alcada_compra_diaria a"
                 "    ON a.id_alcada_compra_diaria = h.id_alcada_compra_diaria"
                 " WHERE NOT EXISTS (SELECT 1 FROM vexal_pec__alcada_historico l"
                 "                    WHERE l.id_alcada_compra_diaria = h.id_alcada_compra_diaria"
                 "                      AND l.id_alcada_historico > h.id_alcada_historico)"
                 "   AND (round(h.caixa_previsto * 100) <> round(a.caixa_previsto * 100)"
                 "     OR round(h.caixa_disponivel * 100) <> round(a.caixa_disponivel * 100))"),
        "0");
}

// Each demo user's own server login, as a hostile user would use it with psql: nothing he does
// changes users, roles, rights, companies or log-on records, or reads a hash; the daily plan
// screen's own statements still work for him within his rights. (Part of the test below: the
// demo's login roles belong to the whole server, so one test at a time makes them.)
void noLoginTakesOverAnAccount(const std::string &database)
{
    // Opened without naming one of the demo's users. This connection takes the state before and
    // after, and tidies up between the logins.
    erpdb::pg::Connection owner(testServer(), database);
    // Joins the rows of five tables into one text, so a single comparison shows a change in any of
    // them. The company rows go in as md5 sums, which keeps their logos out of the text. Joining
    // with NULL gives NULL in PostgreSQL, so each of the five tables must hold a row for the text
    // to carry anything.
    const std::string guarded =
        "SELECT (SELECT string_agg(u::text, ';' ORDER BY u.nome_usuario) FROM vexal.usuario u)"
        " || (SELECT string_agg(e::text, ';' ORDER BY e.nome_usuario, e.codigo_empresa)"
        "     FROM vexal.usuario_empresa e)"
        " || (SELECT string_agg(p::text, ';') FROM vexal.papel p)"
        " || (SELECT string_agg(md5(c::text), ';' ORDER BY c.codigo_empresa) FROM "
        "vexal_fis.empresa c)"
        " || (SELECT string_agg(s::text, ';' ORDER BY s.nome) FROM vexal.parametro_seguranca s)";
    const std::string before = owner.scalar(guarded);
    // Marks where the log-on records stand now, with 0 for an empty table. The calling test has
    // already logged on several times, and those rows must not be counted at the end.
    const std::string lastAttempt =
        owner.scalar("SELECT coalesce(max(id_tentativa_logon), 0) FROM vexal.tentativa_logon");
    const std::string hash =
        "pbkdf2-sha256$1000$c2FsdHNhbHQ=$AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
    // Each statement has to end in an error, not merely change no row, and the plain reads of
    // users, roles and log-on records belong to that too. The exception is the two statements on
    // company 4, which succeed for the users who have that company.
    const char *const attacks[] = {
        "UPDATE vexal.usuario SET senha_hash = '{hash}' WHERE nome_usuario = 'GERENTE'",
        "UPDATE vexal.usuario SET no_insert = 0, no_update = 0, no_delete = 0, ativo = 1"
        " WHERE nome_usuario = current_user",
        "INSERT INTO vexal.usuario (nome_usuario, nome_completo, senha_hash) VALUES ('INTRUSO', "
        "'x', '{hash}')",
        "DELETE FROM vexal.usuario WHERE nome_usuario = 'GERENTE'",
        "INSERT INTO vexal.usuario_empresa SELECT current_user, codigo_empresa FROM "
        "vexal_fis.empresa",
        "DELETE FROM vexal.usuario_empresa",
        "UPDATE vexal.papel SET senha_hash = '{hash}'",
        "INSERT INTO vexal.papel VALUES ('DBA', '{hash}')",
        "SELECT senha_hash FROM vexal.usuario",
        "SELECT senha_hash FROM vexal.papel",
        "SELECT count(*) FROM vexal.usuario",
        "UPDATE vexal_fis.empresa SET razao_social = 'x'",
        "INSERT INTO vexal_fis.empresa (codigo_empresa, razao_social) VALUES (999, 'x')",
        "UPDATE vexal.usuario SET falhas_logon = 0, bloqueado_ate = NULL",
        "SELECT * FROM vexal.tentativa_logon",
        "DELETE FROM vexal.tentativa_logon",
        "UPDATE vexal.parametro_seguranca SET valor = 0",
        "SELECT vexal.logon__registra('GERENTE', 'ACEITO', true)",
        "SELECT vexal_interno.dblink_exec('dbname=postgres', 'SELECT 1')",
        "SELECT vexal.sessao__grava('usuario', 'GERENTE')",
        "ALTER TABLE vexal_pec.alcada_compra_diaria DISABLE TRIGGER ALL",
        "CREATE FUNCTION vexal.pkg_vexal__get_no_insert(integer) RETURNS integer LANGUAGE sql AS "
        "'SELECT 0'",
        "SET ROLE postgres",
        "SELECT vexal.pkg_vexal__set_empresa(4)",
        "INSERT INTO vexal_pec.alcada_compra_diaria (codigo_empresa, data) VALUES (4, "
        "'2031-02-02')",
    };
    for (const char *user : {"GERENTE", "COMPRADOR", "FINANCEIRO", "AUDITOR", "DESLIGADO"}) {
        SCOPED_TRACE(user);
        erpdb::pg::Connection login(
            testServer() + " user=" + user + " password=" + userPassword().toStdString(), database);
        // Logged on to the ERP as himself where he may be (DESLIGADO may not).
        try {
            // The server login and the ERP log-on are two steps. Only DESLIGADO may fail the
            // second, and his connection stays open, so the statements are also tried from a login
            // without an ERP session.
            login.query("SELECT vexal.logon($1, $2)",
                        {std::string(user), userPassword().toStdString()});
        } catch (const erpdb::pg::PgError &) {
            EXPECT_EQ(std::string(user), "DESLIGADO");
        }
        // Taken as a copy, because the placeholder is replaced inside the text and the list is
        // used again for the next user.
        for (std::string attack : attacks) {
            SCOPED_TRACE(attack);
            // Replaces one placeholder on each pass, 6 being the length of "{hash}". The loop ends
            // because the inserted text does not contain the placeholder.
            for (std::size_t at; (at = attack.find("{hash}")) != std::string::npos;)
                attack.replace(at, 6, hash);
            // Company 4 is GERENTE's and AUDITOR's, the others' only refusal there.
            const bool his = (std::string(user) == "GERENTE" || std::string(user) == "AUDITOR") &&
                             attack.find("(4") != std::string::npos;
            if (his) {
                login.query(attack);
                // Takes away the plan the allowed insert has just made, so the next user with
                // company 4 can insert the same day. After the statement that only selects the
                // company, there is nothing to delete.
                owner.exec("DELETE FROM vexal_pec.alcada_compra_diaria WHERE data = '2031-02-02'");
                continue;
            }
            // Without a surrounding transaction, a refused statement leaves the connection usable
            // for the next one.
            EXPECT_THROW(login.query(attack), erpdb::pg::PgError);
        }
    }
    EXPECT_EQ(owner.scalar(guarded), before) << "a login changed what it may not";
    // The loop above logs on once for each user in its order: four accepted and DESLIGADO
    // inactive. The last row must be there although that call ended in an error, and the direct
    // call of logon__registra in the list must have added none.
    EXPECT_EQ(owner.scalar("SELECT string_agg(resultado, ',' ORDER BY id_tentativa_logon)"
                           " FROM vexal.tentativa_logon WHERE id_tentativa_logon > " +
                           lastAttempt),
              "ACEITO,ACEITO,ACEITO,ACEITO,INATIVO")
        << "each log-on of the run, recorded, and no other row";

    // Row security on the daily plans: each login reads his companies' plans and no other, and
    // another's plan is out of reach of his writes.
    const std::string allPlans = "SELECT md5(string_agg(a::text, ';' ORDER BY "
                                 "a.id_alcada_compra_diaria)) FROM vexal_pec.alcada_compra_diaria a";
    const std::string plansBefore = owner.scalar(allPlans);
    for (const char *user : {"GERENTE", "COMPRADOR", "FINANCEIRO", "AUDITOR", "DESLIGADO"}) {
        SCOPED_TRACE(user);
        erpdb::pg::Connection login(
            testServer() + " user=" + user + " password=" + userPassword().toStdString(), database);
        // DESLIGADO gets no ERP session here, so he is expected to see no plan at all, although
        // companies are assigned to him.
        const bool active = std::string(user) != "DESLIGADO";
        if (active)
            login.query("SELECT vexal.logon($1, $2)",
                        {std::string(user), userPassword().toStdString()});
        const std::string companies = owner.scalar(
            "SELECT string_agg(codigo_empresa::text, ',' ORDER BY codigo_empresa)"
            " FROM vexal.usuario_empresa WHERE nome_usuario = '" + std::string(user) + "'");
        // An empty list would turn the conditions built from it into "IN ()", which PostgreSQL
        // does not accept.
        ASSERT_FALSE(companies.empty());
        const std::string seen = login.scalar(
            "SELECT coalesce(string_agg(DISTINCT codigo_empresa::text, ','), '')"
            " FROM vexal_pec.alcada_compra_diaria");
        // The expected list is asked through the owner's connection and limited by hand to the
        // user's companies, while the login's own query carries no condition. Only the database
        // can have narrowed it.
        EXPECT_EQ(seen, active ? owner.scalar("SELECT string_agg(DISTINCT codigo_empresa::text, "
                                              "',') FROM vexal_pec.alcada_compra_diaria"
                                              " WHERE codigo_empresa IN (" + companies + ")")
                               : std::string());
        if (std::string(user) == "GERENTE")
            continue;  // every company is his
        const std::string foreign = " WHERE codigo_empresa NOT IN (" + companies + ")";
        // If no plan of another company existed, the two writes below would touch nothing and
        // prove nothing.
        ASSERT_NE(owner.scalar("SELECT count(*) FROM vexal_pec.alcada_compra_diaria" + foreign),
                  "0")
            << "no other company's plan to try";
        for (const std::string &write :
             {"UPDATE vexal_pec.alcada_compra_diaria SET caixa_previsto = 0" + foreign,
              "DELETE FROM vexal_pec.alcada_compra_diaria" + foreign}) {
            // Both outcomes are allowed here: an error for a missing right, or no row reached
            // because row security hides them. The md5 sum over the plans, compared after the
            // loop, decides whether something was written.
            try {
                login.query(write);
            } catch (const erpdb::pg::PgError &) {
            }
        }
    }
    EXPECT_EQ(owner.scalar(allPlans), plansBefore) << "another's plans were written";

    // The daily plan screen's statements, through the engine, as each login.
    const QString conninfo =
        QString::fromStdString(test_backend::conninfoFor(database))
            .remove(QRegularExpression(QStringLiteral("(^|\\s)user\\s*=\\s*('[^']*'|\\S+)")));
    // The permissions follow the users' flags in the demo, and each company is one that user may
    // work in. Between them, the four rows cover a refused insert, a refused update and a refused
    // delete, and one user who may do all three.
    const struct {
        const char *user;
        double company;
        bool insert, update, remove;
    } workers[] = {{"GERENTE", 1, true, true, true},
                   {"COMPRADOR", 2, true, true, false},
                   {"FINANCEIRO", 3, false, true, true},
                   {"AUDITOR", 2, true, false, true}};
    // A day far outside the demo's period, so the plan made here can be found and deleted by its
    // date without touching the plant's own.
    const QDateTime day = engine::naiveDateTime(QDate(2031, 3, 3), QTime(0, 0));
    for (const auto &w : workers) {
        SCOPED_TRACE(w.user);
        engine::Database db;
        db.setDatabaseName(QStringLiteral("Data_Base"));
        // The connection text has had its own user= part cut out above, so the login comes only
        // from USER NAME. For example, "host=h user=me port=5" becomes "host=h port=5".
        db.setParams(erpdb::postgresConnectionParams(conninfo) +
                     QStringList{QStringLiteral("USER NAME=") + QString::fromUtf8(w.user),
                                 QStringLiteral("PASSWORD=") + userPassword()});
        db.open();
        // One helper for the insert, the update and the delete, which have different parameters:
        // each value is set only when the statement has a parameter of that name. The result must
        // be either no error or exactly the Oracle text for missing privileges.
        const auto run = [&](const QStringList &sql, double planned, bool allowed) {
            engine::Query q;
            q.sql().assign(sql);
            // The key starts as NULL, as for a new plan. For a statement that also has the old
            // key, it is overwritten further down.
            if (q.params().find(QStringLiteral("ID_ALCADA_COMPRA_DIARIA")))
                q.paramByName(QStringLiteral("ID_ALCADA_COMPRA_DIARIA")).clear();
            for (const char *name : {"CODIGO_EMPRESA"})
                if (q.params().find(QString::fromUtf8(name)))
                    q.paramByName(QString::fromUtf8(name)).setAsFloat(w.company);
            if (q.params().find(QStringLiteral("DATA")))
                q.paramByName(QStringLiteral("DATA")).setAsDateTime(day);
            // The four amounts get the same number, so the planned cash read back later tells
            // which statement took effect last.
            for (const char *name :
                 {"CAIXA_PREVISTO", "VALOR_COMPRADO", "VALOR_FATURADO", "CAIXA_DISPONIVEL"})
                if (q.params().find(QString::fromUtf8(name)))
                    q.paramByName(QString::fromUtf8(name)).setAsFloat(planned);
            // Looked up afresh on each call, because the key exists only after the insert. The
            // owner's connection asks for it, so the tested user's rights cannot influence the
            // answer. With no such plan it is 0.
            const std::string id = owner.scalar("SELECT coalesce(max(id_alcada_compra_diaria), 0) "
                                                "FROM vexal_pec.alcada_compra_diaria"
                                                " WHERE data = '2031-03-03'");
            if (q.params().find(QStringLiteral("OLD_ID_ALCADA_COMPRA_DIARIA"))) {
                q.paramByName(QStringLiteral("OLD_ID_ALCADA_COMPRA_DIARIA"))
                    .setAsFloat(std::stod(id));
                if (q.params().find(QStringLiteral("ID_ALCADA_COMPRA_DIARIA")))
                    q.paramByName(QStringLiteral("ID_ALCADA_COMPRA_DIARIA"))
                        .setAsFloat(std::stod(id));
            }
            // The lambda is called at once and turns the outcome into a text: the error's message,
            // or an empty string when the statement went through.
            const QString error = [&] {
                try {
                    q.execSQL();
                } catch (const engine::DatabaseError &e) {
                    return e.message();
                }
                return QString();
            }();
            EXPECT_EQ(error, allowed ? QString()
                                     : QString::fromStdString("ORA-01031: insufficient privileges"))
                << sql.join(QLatin1Char(' ')).toStdString();
        };
        // Whoever may not add works on a plan the owner puts there.
        if (!w.insert)
            owner.exec("INSERT INTO vexal_pec.alcada_compra_diaria (codigo_empresa, data)"
                       " VALUES (" +
                       std::to_string(int(w.company)) + ", '2031-03-03')");
        // The planned cash goes in as 100 and is then changed to 200. GERENTE, COMPRADOR and
        // FINANCEIRO end at 200, the last on the row the owner added; AUDITOR may not update and
        // stays at 100.
        run(alcada_sql::insere(), 100, w.insert);
        run(alcada_sql::modifica(), 200, w.update);
        engine::Query list;
        list.sql().assign(alcada_sql::mainTable());
        list.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(w.company);
        list.open();
        // Read without moving through the result, so the check needs the plan of 2031 to be the
        // first row the screen's list returns for the company.
        EXPECT_EQ(list.fieldByName(QStringLiteral("caixa_previsto")).asFloat(), w.update   ? 200.0
                                                                                : w.insert ? 100.0
                                                                                           : 0.0);
        run(alcada_sql::exclui(), 0, w.remove);
        EXPECT_EQ(owner.scalar("SELECT count(*) FROM vexal_pec.alcada_compra_diaria"
                               " WHERE data = '2031-03-03'"),
                  w.remove ? "0" : "1");
        // COMPRADOR may not delete, so his plan is still there at this point. It has to go before
        // the next user, whose checks look for rows by the same day.
        owner.exec("DELETE FROM vexal_pec.alcada_compra_diaria WHERE data = '2031-03-03'");
    }
}

// The demo on a server is the file's plant, row for row, with the same open amounts.
TEST_F(Demo, TheSamePlantGoesToAServerOnce)
{
    if (testServer().empty())
        GTEST_SKIP() << "VEXAL_TEST_PG names no PostgreSQL server (scripts/test.sh starts one)";
    // The process number keeps the databases of parallel runs apart. The login roles belong to the
    // whole server and have no such suffix.
    const std::string database = "vexal_demo_" + std::to_string(getpid());
    erpdb::pg::Connection admin(testServer());
    admin.exec("DROP DATABASE IF EXISTS " + database + " WITH (FORCE)");
    // template0 is the template from which PostgreSQL lets a new database take an encoding of its
    // own.
    admin.exec("CREATE DATABASE " + database + " TEMPLATE template0 ENCODING 'UTF8'");
    // Dropped however the test ends, with the roles the demo made.
    struct Cleanup {
        erpdb::pg::Connection &admin;
        const std::string &database;
        // Runs on early returns from failed assertions too. It is built after admin and the name,
        // so it is destroyed before them, and later connections to the database are closed by
        // then.
        ~Cleanup()
        {
            // An exception that left a destructor would end the whole test program, so a failed
            // drop is reported as an ordinary test failure.
            try {
                admin.exec("DROP DATABASE IF EXISTS " + database + " WITH (FORCE)");
                // The database goes first, because PostgreSQL does not drop a role while rights
                // granted to it in some database remain.
                admin.exec(
                    "DROP ROLE IF EXISTS \"GERENTE\", \"COMPRADOR\", \"FINANCEIRO\", \"AUDITOR\","
                    " \"DESLIGADO\", vexal_usuarios");
            } catch (const erpdb::pg::PgError &e) {
                ADD_FAILURE() << "cannot drop " << database << ": " << e.what();
            }
        }
    } cleanup{admin, database};
    const QString conninfo = QString::fromStdString(testServer() + " dbname=" + database);
    // Seed and day are those of the suite's file, which is what lets the server's rows be compared
    // with it. The last option makes each demo user a login role as well.
    const QStringList arguments = {QStringLiteral("--postgres"),       conninfo,
                                   QStringLiteral("--seed"),           QStringLiteral("42"),
                                   QStringLiteral("--today"),          QStringLiteral("2025-03-10"),
                                   QStringLiteral("--kdf-iterations"), QStringLiteral("1000"),
                                   QStringLiteral("--login-roles")};
    // a temporary folder of its own: other tests' runs make their scratch folders meanwhile
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const DemoRun r = runDemo(arguments, true, true, tmp.path());
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains(QStringLiteral("PostgreSQL database ") +
                                  QString::fromStdString(database)))
        << r.output.toStdString();
    // Hidden entries are listed too, so a scratch file with a leading dot would also be found.
    EXPECT_TRUE(QDir(tmp.path())
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                    .isEmpty())
        << "the scratch file stays behind";

    erpdb::pg::Connection server(testServer(), database);
    // Lets the statements below name tables and functions without their schema, as in logon(...).
    server.exec("SET search_path TO vexal, vexal_pec, vexal_fis, vexal_fin, public");
    RawConnection file(plant());
    {
        sqlite3_stmt *st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(file.db(),
                                     "SELECT name FROM sqlite_schema WHERE type = 'table'"
                                     " AND name NOT LIKE 'sqlite%' ORDER BY name",
                                     -1, &st, nullptr),
                  SQLITE_OK);
        int tables = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            const std::string table = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
            SCOPED_TRACE(table);
            // Counted before the log-on table is skipped, so the total of 24 includes it.
            ++tables;
            // The suite's file also records the log-ons the other tests made on it.
            if (table == "vexal__tentativa_logon")
                continue;
            // Compares the number of rows only; amounts, ceilings and logos are compared by value
            // further down. serverText() turns the file's table name into the server's form.
            EXPECT_EQ(server.scalar("SELECT count(*) FROM " + BackendTest::serverText(table)),
                      file.scalar("SELECT count(*) FROM " + table));
        }
        sqlite3_finalize(st);
        EXPECT_EQ(tables, 24);
    }
    const std::string openCents =
        "SELECT CAST(round(sum(vexal_fin__pkg_titulo_pagar__valor_aberto(sequencial_titulo_pagar))"
        " * 100) AS BIGINT) FROM vexal_fin__titulo_pagar";
    EXPECT_EQ(server.scalar(BackendTest::serverText(openCents)), file.scalar(openCents));
    // Equal sums would also come from two plants with nothing open, so the amount must not be
    // zero.
    EXPECT_NE(file.scalar(openCents), "0");
    EXPECT_EQ(
        server.scalar("SELECT CAST(round(sum(caixa_previsto) * 100) AS bigint) || '/' || count(*)"
                      " FROM vexal_pec.alcada_compra_diaria"),
        file.scalar("SELECT CAST(round(sum(caixa_previsto) * 100) AS INTEGER) || '/' || count(*)"
                    " FROM vexal_pec__alcada_compra_diaria"));
    // What the ceiling counts, day for day, on both backends.
    const std::string committedOnFile = file.scalar(
        std::string("SELECT group_concat(CAST(round(vexal_pec__pkg_alcada__valor_comprometido(c, d)"
                    " * 100) AS INTEGER), ',') FROM (") +
        ceilingDays + ")");
    // Both sides list the amounts by company and then day. The file sorts days as text, which for
    // dates written year first is the same as order in time, so equal lists mean equal amounts for
    // the same days.
    EXPECT_EQ(
        server.scalar(
            "SELECT string_agg(CAST(round(vexal_pec.pkg_alcada__valor_comprometido(c, d)"
            " * 100) AS bigint)::text, ',' ORDER BY c, d) FROM ("
            " SELECT o.codigo_empresa c, date_trunc('day', p.data) d"
            "   FROM vexal_pec.forma_pagamento_ordem_compra p JOIN vexal_pec.ordem_compra_gado o"
            "     ON o.id_ordem_compra_gado = p.id_ordem_compra_gado"
            " UNION SELECT codigo_empresa, date_trunc('day', data_vencimento)"
            "   FROM vexal_fin.titulo_pagar) days"),
        committedOnFile);
    // Shows that the list compared above really covers many days and is not just a few values that
    // happen to agree.
    EXPECT_GT(committedOnFile.size(), 500u);
    const std::string logos =
        file.scalar("SELECT group_concat(hex(logotipo), ',') FROM (SELECT logotipo"
                    " FROM vexal_fis__empresa WHERE logotipo IS NOT NULL ORDER BY codigo_empresa)");
    EXPECT_GT(logos.size(), 100u);
    // PostgreSQL writes hexadecimal in small letters and SQLite in capitals, hence upper(). Both
    // lists leave out companies without a logo and are ordered by company.
    EXPECT_EQ(server.scalar(
                  "SELECT string_agg(upper(encode(logotipo, 'hex')), ',' ORDER BY codigo_empresa)"
                  " FROM vexal_fis.empresa WHERE logotipo IS NOT NULL"),
              logos);

    // The server's users log on with the file's password hashes, and new plans get new keys.
    server.query("SELECT logon($1, $2)", {"GERENTE", userPassword().toStdString()});
    EXPECT_EQ(server.scalar("SELECT vexal.pkg_vexal__get_usuario()"), "GERENTE");
    EXPECT_THROW(server.query("SELECT logon($1, $2)", {"DESLIGADO", userPassword().toStdString()}),
                 erpdb::pg::PgError);
    // The rows were copied with their keys. sqlite_sequence holds the highest key the file has
    // handed out, and the server's own numbering has to continue above it, or a new plan could
    // collide with a copied one.
    const std::string highest = file.scalar(
        "SELECT max(seq) FROM sqlite_sequence WHERE name = 'vexal_pec__alcada_compra_diaria'");
    const auto added =
        server.query("INSERT INTO vexal_pec.alcada_compra_diaria (codigo_empresa, data)"
                     " VALUES (1, '2031-01-01') RETURNING id_alcada_compra_diaria");
    ASSERT_EQ(added.size(), 1u);
    // A missing key is read as 0 and fails the comparison.
    EXPECT_GT(std::stoll(added[0][0].value_or("0")), std::stoll(highest));

    // Each user is a login role of the server too, which may work with the tables but not
    // write the session's memory.
    {
        erpdb::pg::Connection buyer(
            testServer() + " user=COMPRADOR password=" + userPassword().toStdString(), database);
        buyer.exec("SET search_path TO vexal, vexal_pec, vexal_fis, vexal_fin, public");
        buyer.query("SELECT logon($1, $2)", {"COMPRADOR", userPassword().toStdString()});
        EXPECT_NE(buyer.scalar("SELECT count(*) FROM empresas_permitidas"), "0");
        // An UPDATE that reaches no row raises no error, so this line alone proves little. The
        // history row checked below shows that the change really took place.
        buyer.exec("UPDATE vexal_pec.alcada_compra_diaria SET caixa_previsto = caixa_previsto + 1"
                   " WHERE id_alcada_compra_diaria = " +
                   added[0][0].value_or("0"));
        EXPECT_THROW(buyer.exec("SELECT vexal.sessao__grava('usuario', 'GERENTE')"),
                     erpdb::pg::PgError);
        // After the refused write, the session must still belong to the user who logged on.
        EXPECT_EQ(buyer.scalar("SELECT pkg_vexal__get_usuario()"), "COMPRADOR");
        // The database wrote the change's history under his name; he may not write it, nor
        // the ceiling's setting, warnings or excesses, except through the package.
        EXPECT_EQ(server.scalar("SELECT usuario || ' ' || operacao FROM vexal_pec.alcada_historico"
                                " WHERE id_alcada_compra_diaria = " +
                                added[0][0].value_or("0") +
                                " ORDER BY id_alcada_historico DESC LIMIT 1"),
                  "COMPRADOR U");
        for (const char *table :
             {"vexal_pec.alcada_historico", "vexal_pec.alcada_aviso_teto",
              "vexal_pec.alcada_excesso_autorizado", "vexal_pec.alcada_teto_empresa",
              "vexal_pec.alcada_total_dia"}) {
            SCOPED_TRACE(table);
            const std::string t(table);
            EXPECT_THROW(buyer.exec("DELETE FROM " + t), erpdb::pg::PgError);
            // With a list of privileges, has_table_privilege() is true as soon as one of them is
            // held, so "f" means the user has none of the four. The DELETE above tries one of
            // them; this asks the catalogue about the rest.
            EXPECT_EQ(server.scalar("SELECT has_table_privilege('COMPRADOR', '" + t +
                                    "', 'INSERT, UPDATE, DELETE, TRUNCATE')"),
                      "f");
            // Disabling triggers takes ownership of the table, so this fails whatever rights to
            // its rows a user has been given.
            EXPECT_THROW(buyer.exec("ALTER TABLE " + t + " DISABLE TRIGGER ALL"),
                         erpdb::pg::PgError);
        }
        EXPECT_THROW(buyer.exec("ALTER TABLE vexal_pec.alcada_compra_diaria DISABLE TRIGGER ALL"),
                     erpdb::pg::PgError);
    }
    // Each login reads the history of his own companies only.
    {
        erpdb::pg::Connection auditor(
            testServer() + " user=AUDITOR password=" + userPassword().toStdString(), database);
        auditor.query("SELECT vexal.logon($1, $2)", {"AUDITOR", userPassword().toStdString()});
        // The expected number is worked out on the other connection from the table of users and
        // companies. It must be neither zero nor the whole history, or reading the same number as
        // AUDITOR would not show that rows are held back.
        const std::string own =
            server.scalar("SELECT count(*) FROM vexal_pec.alcada_historico h"
                          " JOIN vexal.usuario_empresa ue ON ue.codigo_empresa = h.codigo_empresa"
                          " WHERE ue.nome_usuario = 'AUDITOR'");
        EXPECT_NE(own, "0");
        EXPECT_NE(own, server.scalar("SELECT count(*) FROM vexal_pec.alcada_historico"));
        EXPECT_EQ(auditor.scalar("SELECT count(*) FROM vexal_pec.alcada_historico"), own);
        EXPECT_EQ(auditor.scalar("SELECT count(*) FROM vexal_pec.alcada_total_dia e"
                                 " WHERE NOT EXISTS (SELECT 1 FROM vexal.empresas_permitidas p"
                                 " WHERE p.codigo_empresa = e.codigo_empresa)"),
                  "0");
        // The check before it would also pass if the login could read no totals at all, so at
        // least one row must be visible.
        EXPECT_NE(auditor.scalar("SELECT count(*) FROM vexal_pec.alcada_total_dia"), "0");
        EXPECT_EQ(auditor.scalar("SELECT count(*) FROM vexal_pec.alcada_excesso_autorizado e"
                                 " WHERE NOT EXISTS (SELECT 1 FROM vexal.empresas_permitidas p"
                                 " WHERE p.codigo_empresa = e.codigo_empresa)"),
                  "0");
    }
    // The refusal comes from the server while connecting, before an ERP log-on is tried.
    EXPECT_THROW(erpdb::pg::Connection(testServer() + " user=GERENTE password=wrong", database),
                 erpdb::pg::PgError);

    // Called from here because it needs the filled database and the login roles, which exist only
    // until cleanup runs.
    noLoginTakesOverAnAccount(database);

    const DemoRun again = runDemo(arguments);
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.output.contains(QStringLiteral("already holds the ERP's schemas")))
        << again.output.toStdString();
    // The refused second run must not have added titles before it stopped, so the count still
    // equals the file's.
    EXPECT_EQ(server.scalar("SELECT count(*) FROM vexal_fin.titulo_pagar"),
              file.scalar("SELECT count(*) FROM vexal_fin__titulo_pagar"));
}

}  // namespace
