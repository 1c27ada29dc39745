/*
 * Opens and tracks driver connections, and lets the databases of a session own or borrow them.
 * openConnection lists each new connection by address in a registry under a mutex, which is how a
 * raw handle is turned back into a shared pointer. A Database either opens its own connection, on
 * demand, or adopts a tracked one through setHandle; closing shuts the driver down only in the
 * first case. Attached datasets are closed before the connection goes. Transaction ties begin,
 * commit and rollback to a scope.
 */
#include "connection.h"
#include "engine/dataset.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

namespace engine {

namespace {
// Every open connection by address. A handle is looked up here before anything touches it,
// so a stale or foreign pointer is refused instead of dereferenced.
std::mutex g_registryMutex;
// The references are weak, so being listed here does not keep a connection alive.
std::unordered_map<const void *, std::weak_ptr<Connection>> &registry()
{
    static std::unordered_map<const void *, std::weak_ptr<Connection>> r;
    return r;
}
}  // namespace

Connection::Connection(Session &session, std::unique_ptr<driver::Connection> drv)
    : m_session(session), m_driver(std::move(drv))
{}

Connection::~Connection()
{
    std::lock_guard lock(g_registryMutex);
    registry().erase(this);
}

// close() drops the driver while adopting databases and datasets may still share this object; a
// later use ends in this error instead of a null dereference.
driver::Connection &Connection::driver()
{
    if (!m_driver)
        throw DatabaseError(std::string("ORA-03114: not connected to ORACLE"));
    return *m_driver;
}

void Connection::close() { m_driver.reset(); }

std::shared_ptr<Connection> Connection::fromHandle(DatabaseHandle h)
{
    std::lock_guard lock(g_registryMutex);
    const auto it = registry().find(static_cast<const void *>(h));
    if (it == registry().end())
        return nullptr;
    // Also null when the last owner has let go but the destructor has not yet removed the entry.
    return it->second.lock();
}

namespace {
// The connection's own parameter wins over the environment variable. A zero from the parser is
// taken as a refusal, so a limit of 0 cannot be set.
std::size_t rowMemoryLimitOf(const QStringList &params)
{
    QString source = QStringLiteral("ROW MEMORY LIMIT");
    QString text = driver::paramValue(params, "ROW MEMORY LIMIT");
    if (text.isNull()) {
        source = QStringLiteral("VEXAL_ROW_MEMORY_LIMIT");
        text = qEnvironmentVariable("VEXAL_ROW_MEMORY_LIMIT");
        if (text.isEmpty())
            return defaultRowMemoryLimit;
    }
    const std::size_t bytes = parseByteSize(text.toStdString());
    if (bytes == 0)
        throw DatabaseError(QStringLiteral("%1: '%2' is not a size (bytes, or a number with K, "
                                           "M or G)")
                                .arg(source, text.left(40)));
    return bytes;
}
}  // namespace

std::shared_ptr<Connection> openConnection(Session &session, const QStringList &params)
{
    // Read before the driver opens, so that a bad size fails without connecting.
    const std::size_t rowLimit = rowMemoryLimitOf(params);
    auto conn = std::make_shared<Connection>(session, driver::open(params));
    conn->setRowMemoryLimit(rowLimit);
    std::lock_guard lock(g_registryMutex);
    registry()[conn.get()] = conn;
    return conn;
}

// ---------------------------------------------------------------------------------------

Session::Session() = default;

Session::~Session() = default;

Session &Session::defaultSession()
{
    static Session session;
    return session;
}

// The first match in order of registration, ignoring case. Several databases may be unnamed, so an
// empty alias finds the earliest of them.
Database *Session::findDatabase(const QString &alias) const
{
    for (Database *db : m_databases)
        if (db->databaseName().compare(alias, Qt::CaseInsensitive) == 0)
            return db;
    return nullptr;
}

Database &Session::databaseByAlias(const QString &alias) const
{
    if (Database *db = findDatabase(alias))
        return *db;
    throw DatabaseError(QStringLiteral("Unknown database: %1").arg(alias));
}

// ---------------------------------------------------------------------------------------

class DatabasePrivate {
public:
    explicit DatabasePrivate(Session &s) : session(s) {}
    Session &session;
    QString alias;
    QStringList params;
    std::shared_ptr<Connection> connection;
    // True if this database opened the connection itself, false if it was adopted by handle.
    bool ownsConnection = false;
    std::vector<DataSet *> dataSets;
};

Database::Database(Session &session) : d(std::make_unique<DatabasePrivate>(session))
{
    session.m_databases.push_back(this);
}

Database::~Database()
{
    // Closing runs dataset callbacks, which may throw, and no exception may leave a destructor.
    try {
        close();
    } catch (...) {
    }
    std::erase(d->session.m_databases, this);
}

void Database::setDatabaseName(const QString &alias)
{
    if (!alias.isEmpty()) {
        const Database *other = d->session.findDatabase(alias);
        if (other && other != this)
            throw DatabaseError(QStringLiteral("Duplicate database name '%1'").arg(alias));
    }
    d->alias = alias;
}

void Database::setParams(const QStringList &lines)
{
    if (connected())
        throw DatabaseError(std::string("Cannot change the parameters of a connected database"));
    d->params = lines;
}

// The name is trimmed and compared without case; the value is whatever follows the first '=',
// untrimmed. The line "Key = a=b" gives " a=b" for "key".
QString Database::paramValue(const QString &name) const
{
    for (const QString &line : d->params) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return {};
}

void Database::open()
{
    if (connected())
        return;
    d->connection = openConnection(d->session, d->params);
    d->ownsConnection = true;
    if (afterConnect) {
        // A throwing hook undoes the connect, so a later open() starts afresh and runs the hook
        // again.
        try {
            afterConnect(*this);
        } catch (...) {
            close();
            throw;
        }
    }
}

void Database::close()
{
    // Datasets go first, because their cursors run on the driver closed below.
    closeDataSets();
    if (!d->connection)
        return;
    // An adopted connection stays open for its owner; only the reference is dropped here.
    if (d->ownsConnection)
        d->connection->close();
    d->connection.reset();
    d->ownsConnection = false;
}

Connection &Database::connection()
{
    if (!d->connection)
        open();
    return *d->connection;
}

DatabaseHandle Database::handle() const
{
    return d->connection ? d->connection->handle() : nullptr;
}

// A new handle is checked in full before close(), so a refused one leaves the present connection
// and its datasets as they were. A null handle gives up an adopted connection but leaves an owned
// one alone.
void Database::setHandle(DatabaseHandle handle)
{
    if (!handle) {
        if (isAdopted()) {
            closeDataSets();
            d->connection.reset();
        }
        return;
    }
    auto conn = Connection::fromHandle(handle);
    if (!conn || !conn->isOpen())
        throw DatabaseError(std::string("Invalid database handle"));
    if (&conn->session() != &d->session)
        throw DatabaseError(std::string("Database handle owned by a different session"));
    // Being given its own handle must neither close the datasets nor turn an owned connection into
    // an adopted one.
    if (conn == d->connection)
        return;
    close();
    d->connection = std::move(conn);
    d->ownsConnection = false;
}

// Connects first if need be, unlike commit() and rollback(), which refuse an unconnected database.
void Database::startTransaction()
{
    driver::Connection &drv = connection().driver();
    if (drv.inTransaction())
        throw DatabaseError(std::string("A transaction is already active"));
    drv.begin();
}

void Database::commit()
{
    if (!d->connection)
        throw DatabaseError(std::string("Database is not connected"));
    d->connection->driver().commit();
}

void Database::rollback()
{
    if (!d->connection)
        throw DatabaseError(std::string("Database is not connected"));
    d->connection->driver().rollback();
}

bool Database::inTransaction() const
{
    // The isOpen() test matters for an adopted connection: once its owner closed it, driver()
    // would throw here.
    return d->connection && d->connection->isOpen() && d->connection->driver().inTransaction();
}

void Database::closeDataSets()
{
    // Iterates over a copy, since DataSet::close() detaches the dataset from the list.
    const auto sets = d->dataSets;
    for (DataSet *ds : sets)
        ds->close();
}

void Database::attach(DataSet *ds)
{
    if (std::find(d->dataSets.begin(), d->dataSets.end(), ds) == d->dataSets.end())
        d->dataSets.push_back(ds);
}

void Database::detach(DataSet *ds) { std::erase(d->dataSets, ds); }

std::string statementBytes(const QString &sql)
{
    if (!QStringView(sql).isValidUtf16())
        throw DatabaseError(std::string(
            "ORA-29275: partial multibyte character (the statement is not valid text)"));
    return sql.toStdString();
}

long long Database::execute(const QString &sql)
{
    const auto stmt = connection().driver().prepare(statementBytes(sql));
    if (!stmt->paramNames().empty())
        throw DatabaseError(std::string("Statement has parameters; use a query"));
    stmt->execute();
    return stmt->rowsAffected();
}

Session &Database::session() const { return d->session; }
QString Database::databaseName() const { return d->alias; }
const QStringList &Database::params() const { return d->params; }
bool Database::connected() const { return d->connection != nullptr; }
bool Database::isAdopted() const { return d->connection && !d->ownsConnection; }
std::vector<DataSet *> Database::dataSets() const { return d->dataSets; }
std::shared_ptr<Connection> Database::sharedConnection() const { return d->connection; }

// ---------------------------------------------------------------------------------------

Transaction::Transaction(Database &db) : m_db(db) { m_db.startTransaction(); }

// Rolls back unless commit() came through. A commit that throws leaves m_done false, so it is
// followed by a rollback as well.
Transaction::~Transaction()
{
    if (!m_done) {
        try {
            m_db.rollback();
        } catch (...) {
        }
    }
}

void Transaction::commit()
{
    m_db.commit();
    m_done = true;
}

}  // namespace engine
