/*
 * Chooses the database driver from the parameter lines and wraps what it returns, so that running
 * out of memory surfaces as a DatabaseError with an Oracle message. open() picks the driver
 * through openDriver() and puts a GuardedConnection around it; that connection in turn wraps the
 * statements it prepares. Calls pass straight through to the wrapped object, some of them inside
 * guarded(). Callers therefore work with the plain Connection and Statement interfaces and need
 * not know which driver is behind them.
 */
#include "driver.h"

#include <new>

namespace engine::driver {

namespace {

// A statement that finds no memory fails as Oracle does; the process lives on. Whatever the
// driver had allocated for it went with the unwinding.
template <typename F>
decltype(auto) guarded(F &&f)
{
    try {
        // Returns whatever f returns, nothing included, so one helper serves all the calls below.
        // Exceptions other than bad_alloc, such as the driver's own DatabaseError, pass through
        // unchanged.
        return f();
    } catch (const std::bad_alloc &) {
        throw DatabaseError(std::string("ORA-04030: out of process memory when trying to "
                                        "allocate memory for the statement"));
    }
}

// Owns the driver's statement and forwards to it. Binding and executing are guarded; a bad_alloc
// from fetch() has to get through, because the dataset tells it apart from a database error.
class GuardedStatement final : public Statement {
public:
    explicit GuardedStatement(std::unique_ptr<Statement> s) : m_s(std::move(s)) {}
    const std::vector<std::string> &paramNames() const override { return m_s->paramNames(); }
    void bind(int index, const QVariant &value, TFieldType type) override
    {
        guarded([&] { m_s->bind(index, value, type); });
    }
    void execute() override
    {
        guarded([&] { m_s->execute(); });
    }
    const std::vector<FieldDef> &columns() const override { return m_s->columns(); }
    // The dataset takes a fetch that runs out of memory itself: it keeps the rows before.
    bool fetch(RowBatch &batch, int maxRows) override { return m_s->fetch(batch, maxRows); }
    void readAhead() override { m_s->readAhead(); }
    long long rowsAffected() const override { return m_s->rowsAffected(); }

private:
    std::unique_ptr<Statement> m_s;
};

// Owns the driver's connection. A new method of the interface that may allocate needs its own
// guarded() here, since nothing is wrapped automatically.
class GuardedConnection final : public Connection {
public:
    explicit GuardedConnection(std::unique_ptr<Connection> c) : m_c(std::move(c)) {}
    std::unique_ptr<Statement> prepare(std::string_view oracleSql) override
    {
        // The wrapper is created inside the guard too, so failing to allocate it gives the same
        // ORA-04030 as failing to prepare.
        return guarded([&]() -> std::unique_ptr<Statement> {
            return std::make_unique<GuardedStatement>(m_c->prepare(oracleSql));
        });
    }
    void begin() override
    {
        guarded([&] { m_c->begin(); });
    }
    void commit() override
    {
        guarded([&] { m_c->commit(); });
    }
    void rollback() override { m_c->rollback(); }
    bool inTransaction() const override { return m_c->inTransaction(); }
    void savepoint(const std::string &name) override
    {
        guarded([&] { m_c->savepoint(name); });
    }
    void releaseSavepoint(const std::string &name) override
    {
        guarded([&] { m_c->releaseSavepoint(name); });
    }
    void rollbackToSavepoint(const std::string &name) override { m_c->rollbackToSavepoint(name); }

private:
    std::unique_ptr<Connection> m_c;
};

std::unique_ptr<Connection> openDriver(const QStringList &params)
{
    for (const QString &line : params) {
        // Splitting at the first equals sign leaves later ones in the value. A line without any is
        // skipped.
        const auto eq = line.indexOf(QLatin1Char('='));
        if (eq < 0 ||
            line.left(eq).trimmed().compare(QLatin1String("DRIVER NAME"), Qt::CaseInsensitive) != 0)
            continue;
        const QString name = line.mid(eq + 1).trimmed();
        if (name.compare(QLatin1String("POSTGRESQL"), Qt::CaseInsensitive) == 0)
            return openPostgres(params);
        // An empty name or SQLITE does not end the search: the loop goes on, and a later
        // POSTGRESQL line would still win. An unknown name throws at once rather than falling back
        // to SQLite, which is the choice when no line names a driver.
        if (!name.isEmpty() && name.compare(QLatin1String("SQLITE"), Qt::CaseInsensitive) != 0)
            throw DatabaseError(
                QStringLiteral("ORA-12154: TNS:could not resolve the connect identifier specified "
                               "(unknown DRIVER NAME %1)")
                    .arg(name));
    }
    return openSqlite(params);
}

}  // namespace

QString paramValue(const QStringList &params, const char *name)
{
    for (const QString &line : params) {
        const auto eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        // The name is trimmed but the value is returned with its blanks, which may matter in a
        // password. "SERVER NAME=host=db" gives "host=db".
        if (line.left(eq).trimmed().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return {};
}

std::unique_ptr<Connection> open(const QStringList &params)
{
    // The guard covers opening as well, so a connection that finds no memory fails like a
    // statement does.
    return std::make_unique<GuardedConnection>(guarded([&] { return openDriver(params); }));
}

}  // namespace engine::driver
