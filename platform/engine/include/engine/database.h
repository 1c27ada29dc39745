#pragma once
// Database components. A connection is reached by the host and the module
// through an opaque handle that the engine tracks; a handle is never dereferenced before
// the engine has found it among the connections it knows.

#include "engine/session.h"
#include "engine/types.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace engine {

class Connection;
class DataSet;
class DatabasePrivate;
class Session;

// Opaque handle of an open connection, as the host passes it to the module.
struct DatabaseHandleTag;
using DatabaseHandle = DatabaseHandleTag *;

class ENGINE_EXPORT Database {
public:
    explicit Database(Session &session = Session::defaultSession());
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    Session &session() const;
    void setDatabaseName(const QString &alias);
    QString databaseName() const;

    // name=value lines. Changing them while connected is refused.
    const QStringList &params() const;
    void setParams(const QStringList &lines);
    QString paramValue(const QString &name) const;  // empty when absent

    // Connects by itself with the parameter list, then runs afterConnect. A failure of
    // afterConnect closes the new connection again and propagates.
    void open();
    // Closes every dataset open on the database, then the connection (an adopted one is
    // only released).
    void close();
    bool connected() const;
    // The open connection; connects by itself first when there is none.
    Connection &connection();

    DatabaseHandle handle() const;
    // Adopts an open connection of this session; nullptr releases the adopted one.
    void setHandle(DatabaseHandle handle);
    bool isAdopted() const;

    std::function<void(Database &)> afterConnect;

    void startTransaction();
    void commit();
    void rollback();
    bool inTransaction() const;

    void closeDataSets();
    std::vector<DataSet *> dataSets() const;

    // One statement, no result rows expected; returns the rows affected.
    long long execute(const QString &sql);

private:
    friend class DataSet;
    void attach(DataSet *ds);
    void detach(DataSet *ds);
    std::shared_ptr<Connection> sharedConnection() const;

    std::unique_ptr<DatabasePrivate> d;
};

}  // namespace engine

// Code that scoped its transactions through this header keeps compiling.
#include "engine/transaction.h"
