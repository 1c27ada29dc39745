#pragma once
// Sessions: the database components of a process, reached by alias.

#include "engine/types.h"

#include <vector>

namespace engine {

class Connection;
class Database;

class ENGINE_EXPORT Session {
public:
    Session();
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    static Session &defaultSession();

    // Database components by alias, compared without regard to case.
    Database *findDatabase(const QString &alias) const;
    Database &databaseByAlias(const QString &alias) const;  // throws when unknown

private:
    friend class Database;
    friend class Connection;
    std::vector<Database *> m_databases;
};

}  // namespace engine
