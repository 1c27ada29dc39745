/*
 * Builds one small database of three companies for each Plant and gives tests several ways into
 * it. On SQLite the constructor writes the file straight into the Plant's own folder; on
 * PostgreSQL it clones a server template that serverTemplate() makes from that same kind of file,
 * so both backends start from the same rows. exec() and scalar() go round the engine with
 * connections of their own, while HostConnection logs on through engine::Database as the host
 * would. exportSettings() changes the process environment, which outlives the Plant until
 * clearSettings() is called.
 */
#include "plant_fixture.h"

#include <engine/paths.h>
#include <erpdb/connection.h>
#include <erpdb/password.h>
#include <erpdb/plant.h>
#include <erpdb/postgres.h>
#include <erpdb/schema.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace plant {

QByteArray bmpLogo()
{
    // A 24-bit format with one solid colour lets a test read any pixel back and compare it
    // exactly, since BMP loses nothing.
    QImage img(2, 2, QImage::Format_RGB888);
    img.fill(QColor(10, 120, 200));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "BMP");
    return bytes;
}

namespace {

// A fixed salt keeps the plant the same byte for byte from one run to the next, so that one
// copy of it on the server serves every test process.
QByteArray hash(const char *password)
{
    return erpdb::hashPassword(password, QByteArray("plant-fixture-16"), erpdb::minKdfIterations);
}

struct CloseFile {
    void operator()(sqlite3 *db) const { sqlite3_close(db); }
};
using PlantFile = std::unique_ptr<sqlite3, CloseFile>;

// `flags` as sqlite3_open_v2 takes them; a lock another connection holds is waited for.
PlantFile openFile(const QString &path, int flags)
{
    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &raw, flags, nullptr);
    // The handle gets its owner before rc is looked at: sqlite3_open_v2 usually returns a handle
    // even when it fails, and that one must be closed too when the throw below leaves.
    PlantFile db(raw);
    if (rc != SQLITE_OK)
        throw std::runtime_error("cannot open the plant file " + path.toStdString());
    // Waits up to 5000 ms for a lock; after that the statement fails as busy.
    sqlite3_busy_timeout(db.get(), 5000);
    return db;
}

void buildFile(const QString &path)
{
    const PlantFile file = openFile(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    sqlite3 *db = file.get();
    erpdb::createSchema(db);
    // The rows go in as one transaction. If one of the calls throws, closing the file rolls back
    // what was begun.
    erpdb::exec(db, "BEGIN");
    // The three companies differ in their logos: 1 has none, 2 has a real bitmap, 3 has bytes that
    // no image reader accepts. Their names mix capitals, small letters and accents for the tests
    // of how names are capitalised.
    erpdb::addCompany(
        db, {1, "Frigorífico São Jorge Ltda", "São Jorge", "11111111000111", "Goiânia", "GO", {}});
    erpdb::addCompany(db, {2, "frigorífico do sul s.a.", "Sul", "22222222000122", "Campo Grande",
                           "MS", bmpLogo()});
    // The escape ends at \x89 because P is not a hexadecimal digit, so the data starts like a PNG
    // signature and then turns into plain text.
    erpdb::addCompany(db, {3, "Matadouro Três", "Três", "33333333000133", "Cuiabá", "MT",
                           QByteArray("\x89PNG not a bitmap")});
    erpdb::addRole(db, "VEXAL_USER", hash(rolePassword()));
    erpdb::User u;
    u.name = userName();
    u.fullName = "Comprador de Gado";
    u.defaultCompany = userDefaultCompany;
    u.companies = {1, 2, 3};
    erpdb::addUser(db, u, hash(userPassword()));
    erpdb::exec(db, "COMMIT");
}

// The plant copied once onto the server, for CREATE DATABASE ... TEMPLATE: much cheaper than
// copying its rows for each test. Named after the file's bytes and the server's schema texts,
// so that a changed plant or schema gets a template of its own; processes running side by side
// build it once between them (an advisory lock), under a temporary name until it is whole.
// A long-lived server keeps the templates of earlier builds (vexal_tpl_*); drop them by hand
// after changing how a plant is copied.
std::string serverTemplate()
{
    // Runs once per process. If the lambda throws, the static stays uninitialised and the next
    // call tries again.
    static const std::string name = [] {
        QTemporaryDir dir;
        if (!dir.isValid())
            throw std::runtime_error("no temporary folder");
        const QString file = dir.filePath(QStringLiteral("plant.db"));
        buildFile(file);
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read the plant file");
        QCryptographicHash h(QCryptographicHash::Sha1);
        h.addData(f.readAll());
        for (const char *text :
             {erpdb::pg::tablesSql(), erpdb::pg::indexesSql(), erpdb::pg::packagesSql()})
            h.addData(QByteArray(text));
        h.addData(QByteArray::fromStdString(erpdb::pg::serverLibraryPath()));
        // Ten characters plus 16 hexadecimal digits make 26, so the name still fits PostgreSQL's
        // 63-byte limit once a process id is appended. It is all lower case, so the unquoted name
        // in CREATE DATABASE and the quoted one looked up in pg_database are the same.
        const std::string tpl = "vexal_tpl_" + h.result().toHex().left(16).toStdString();

        erpdb::pg::Connection admin(test_backend::testServer());
        admin.exec("SELECT pg_advisory_lock(7411)");
        try {
            // Looked up only with the lock held: a process that waited for another's build finds
            // the finished template here and skips its own.
            if (admin.scalar("SELECT count(*) FROM pg_database WHERE datname = '" + tpl + "'") ==
                "0") {
                const std::string building = tpl + "_" + std::to_string(getpid());
                // Clears what an earlier process with the same id may have left half built.
                admin.exec("DROP DATABASE IF EXISTS " + building);
                // template0 accepts an encoding other than its own, which template1 would refuse.
                admin.exec("CREATE DATABASE " + building + " TEMPLATE template0 ENCODING 'UTF8'");
                {
                    // The inner scope ends this connection before the rename, because PostgreSQL
                    // does not rename a database that has sessions in it.
                    erpdb::pg::Connection to(test_backend::testServer(), building);
                    // The temporary PlantFile lives until the end of the whole statement, so the
                    // raw handle stays open during the copy.
                    erpdb::pg::copyPlant(openFile(file, SQLITE_OPEN_READONLY).get(), to);
                }
                // The rename is what publishes the template: the final name never refers to a
                // partly copied plant.
                admin.exec("ALTER DATABASE " + building + " RENAME TO " + tpl);
            }
        } catch (...) {
            admin.exec("SELECT pg_advisory_unlock(7411)");
            throw;
        }
        admin.exec("SELECT pg_advisory_unlock(7411)");
        return tpl;
    }();
    return name;
}

// Unqualified names as the engine's connection finds them.
constexpr const char *erpSearchPath =
    "SET search_path TO vexal, vexal_pec, vexal_fis, vexal_fin, public";

}  // namespace

Plant::Plant(Backend backend) : m_backend(backend)
{
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder");
    if (postgres()) {
        // Tested before serverTemplate(), which connects with this very string.
        if (test_backend::testServer().empty())
            throw std::runtime_error("VEXAL_TEST_PG names no PostgreSQL server");
        m_database = std::make_unique<test_backend::ServerDatabase>(serverTemplate());
        return;
    }
    m_path = m_dir.filePath(QStringLiteral("plant.db"));
    buildFile(m_path);
}

Plant::~Plant()
{
    // The connection goes before the database it is connected to, as a plain DROP DATABASE is
    // refused while sessions remain.
    m_raw.reset();
    m_database.reset();
}

QString Plant::server() const
{
    return postgres() ? QString::fromStdString(m_database->conninfo()) : m_path;
}

QStringList Plant::connectionParams() const
{
    if (postgres())
        return erpdb::postgresConnectionParams(server());
    return QStringList{QStringLiteral("SERVER NAME=") + m_path} +
           erpdb::sqliteConnectionParams(engine::executableFolder());
}

// Opened on first use and then kept, so the search path is set once. For PostgreSQL only:
// m_database is null on SQLite. As the session is shared, a transaction begun in one exec() is
// still open in the next, whereas on SQLite each call has a connection of its own.
erpdb::pg::Connection &Plant::serverConnection() const
{
    if (!m_raw) {
        m_raw =
            std::make_unique<erpdb::pg::Connection>(test_backend::testServer(), m_database->name());
        m_raw->exec(erpSearchPath);
    }
    return *m_raw;
}

void Plant::exec(const std::string &sql) const
{
    if (postgres()) {
        serverConnection().exec(test_backend::serverText(sql));
        return;
    }
    // With the ERP's extension, as on the server: the database's triggers (the running totals
    // per day, the ceiling) take the fixture's rows as they take the users'.
    const PlantFile db = openFile(m_path, SQLITE_OPEN_READWRITE);
    // SQLite has extension loading off by default. This switches it on for the C call alone, not
    // for the SQL function load_extension().
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 1, nullptr);
    char *error = nullptr;
    if (sqlite3_load_extension(db.get(),
                               erpdb::extensionPath(engine::executableFolder()).toUtf8().constData(),
                               "sqlite3_vexal_erpdb_init", &error) != SQLITE_OK) {
        // Copied into a std::string before the buffer is freed; SQLite may also leave the pointer
        // null.
        const std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error("cannot load the ERP's extension: " + message);
    }
    erpdb::exec(db.get(), sql.c_str());
}

std::string Plant::scalar(const std::string &sql) const
{
    if (postgres()) {
        const erpdb::pg::Rows rows = serverConnection().query(test_backend::serverText(sql));
        if (rows.empty() || rows[0].empty())
            throw std::runtime_error("no row: " + sql);
        return rows[0][0].value_or("NULL");
    }
    // Read-only and without the ERP's extension, unlike exec(): a statement that writes fails here
    // on SQLite.
    const PlantFile db = openFile(m_path, SQLITE_OPEN_READONLY);
    erpdb::Statement st(db.get(), sql.c_str());
    if (!st.step())
        throw std::runtime_error("no row: " + sql);
    // A null and the text 'NULL' look the same to the caller, as on PostgreSQL above.
    return st.nullAt(0) ? "NULL" : st.textAt(0);
}

void Plant::exportSettings(const char *password) const
{
    setenv("VEXAL_SERVER_NAME", server().toLocal8Bit().constData(), 1);
    setenv("VEXAL_USER_NAME", userName(), 1);
    setenv("VEXAL_PASSWORD", password, 1);
    setenv("VEXAL_ROLE_PASSWORD", rolePassword(), 1);
    // The driver is unset for SQLite rather than left alone, so that a PostgreSQL test run earlier
    // in the process does not leak its choice into this one.
    if (postgres())
        setenv("VEXAL_DRIVER_NAME", "POSTGRESQL", 1);
    else
        unsetenv("VEXAL_DRIVER_NAME");
}

void Plant::clearSettings()
{
    for (const char *name : {"VEXAL_SERVER_NAME", "VEXAL_USER_NAME", "VEXAL_PASSWORD",
                             "VEXAL_ROLE_PASSWORD", "VEXAL_DRIVER_NAME"})
        unsetenv(name);
}

HostConnection::HostConnection(const Plant &plant, engine::Session &session, const QString &alias)
    : m_db(std::make_unique<engine::Database>(session))
{
    m_db->setDatabaseName(alias);
    // The account is added here because connectionParams() leaves it out; alias and parameters are
    // both in place before open().
    m_db->setParams(plant.connectionParams() +
                    QStringList{QStringLiteral("USER NAME=") + QString::fromLatin1(userName()),
                                QStringLiteral("PASSWORD=") + QString::fromLatin1(userPassword())});
    m_db->open();
}

HostConnection::~HostConnection() { m_db->close(); }

void HostConnection::writeRow(const QString &name, int order, const QString &value)
{
    engine::Query q(m_db->session());
    q.setDatabaseName(alias());
    q.sql().add(QStringLiteral(
        "insert into vexal.vexal_session (name, n_value, c_value) values (:name, :n, :v)"));
    // The prefix marks the row as a session parameter: writeRow("LANGUAGE", 1, "2") stores
    // "*BDE*LANGUAGE", 1, "2".
    q.paramByName(QStringLiteral("name")).setAsString(QStringLiteral("*BDE*") + name);
    q.paramByName(QStringLiteral("n")).setAsInteger(order);
    q.paramByName(QStringLiteral("v")).setAsString(value);
    q.execSQL();
}

int HostConnection::sessionRowCount()
{
    // Counts every row this connection sees, with or without the "*BDE*" prefix.
    return scalar(QStringLiteral("select count(*) N from vexal.vexal_session")).toInt();
}

QVariant HostConnection::scalar(const QString &sql)
{
    engine::Query q(m_db->session());
    q.setDatabaseName(alias());
    q.sql().add(sql);
    q.open();
    return q.field(0).value();
}

}  // namespace plant
