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
std::unordered_map<const void *, std::weak_ptr<Connection>> &registry()
{
    static std::unordered_map<const void *, std::weak_ptr<Connection>> r;
    return r;
}
}  // namespace

Connection::Connection(Session &session, std::unique_ptr<driver::Connection> drv)
    : m_session(session), m_driver(std::move(drv))
{
}

Connection::~Connection()
{
    std::lock_guard lock(g_registryMutex);
    registry().erase(this);
}

driver::Connection &Connection::driver()
{
    if (!m_driver)
        throw DatabaseError(std::string("ORA-03114: not connected to ORACLE"));
    return *m_driver;
}

void Connection::close()
{
    m_driver.reset();
}

std::shared_ptr<Connection> Connection::fromHandle(DatabaseHandle h)
{
    std::lock_guard lock(g_registryMutex);
    const auto it = registry().find(static_cast<const void *>(h));
    if (it == registry().end())
        return nullptr;
    return it->second.lock();
}

std::shared_ptr<Connection> openConnection(Session &session, const QStringList &params)
{
    auto conn = std::make_shared<Connection>(session, driver::open(params));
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

Database::Database(Session &session) : m_session(session) { m_session.m_databases.push_back(this); }

Database::~Database()
{
    try {
        close();
    } catch (...) {
    }
    std::erase(m_session.m_databases, this);
}

void Database::setDatabaseName(const QString &alias)
{
    if (!alias.isEmpty()) {
        const Database *other = m_session.findDatabase(alias);
        if (other && other != this)
            throw DatabaseError(QStringLiteral("Duplicate database name '%1'").arg(alias));
    }
    m_alias = alias;
}

void Database::setParams(const QStringList &lines)
{
    if (connected())
        throw DatabaseError(std::string("Cannot change the parameters of a connected database"));
    m_params = lines;
}

QString Database::paramValue(const QString &name) const
{
    for (const QString &line : m_params) {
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
    m_connection = openConnection(m_session, m_params);
    m_ownsConnection = true;
    if (afterConnect) {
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
    closeDataSets();
    if (!m_connection)
        return;
    if (m_ownsConnection)
        m_connection->close();
    m_connection.reset();
    m_ownsConnection = false;
}

Connection &Database::connection()
{
    if (!m_connection)
        open();
    return *m_connection;
}

DatabaseHandle Database::handle() const { return m_connection ? m_connection->handle() : nullptr; }

void Database::setHandle(DatabaseHandle handle)
{
    if (!handle) {
        if (isAdopted()) {
            closeDataSets();
            m_connection.reset();
        }
        return;
    }
    auto conn = Connection::fromHandle(handle);
    if (!conn || !conn->isOpen())
        throw DatabaseError(std::string("Invalid database handle"));
    if (&conn->session() != &m_session)
        throw DatabaseError(std::string("Database handle owned by a different session"));
    if (conn == m_connection)
        return;
    close();
    m_connection = std::move(conn);
    m_ownsConnection = false;
}

void Database::startTransaction()
{
    driver::Connection &drv = connection().driver();
    if (drv.inTransaction())
        throw DatabaseError(std::string("A transaction is already active"));
    drv.begin();
}

void Database::commit()
{
    if (!m_connection)
        throw DatabaseError(std::string("Database is not connected"));
    m_connection->driver().commit();
}

void Database::rollback()
{
    if (!m_connection)
        throw DatabaseError(std::string("Database is not connected"));
    m_connection->driver().rollback();
}

bool Database::inTransaction() const
{
    return m_connection && m_connection->isOpen() && m_connection->driver().inTransaction();
}

void Database::closeDataSets()
{
    const auto sets = m_dataSets;
    for (DataSet *ds : sets)
        ds->close();
}

void Database::attach(DataSet *ds)
{
    if (std::find(m_dataSets.begin(), m_dataSets.end(), ds) == m_dataSets.end())
        m_dataSets.push_back(ds);
}

void Database::detach(DataSet *ds) { std::erase(m_dataSets, ds); }

long long Database::execute(const QString &sql)
{
    const auto stmt = connection().driver().prepare(sql.toStdString());
    if (!stmt->paramNames().empty())
        throw DatabaseError(std::string("Statement has parameters; use a query"));
    stmt->execute();
    return stmt->rowsAffected();
}

// ---------------------------------------------------------------------------------------

Transaction::Transaction(Database &db) : m_db(db) { m_db.startTransaction(); }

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
