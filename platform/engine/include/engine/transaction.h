#pragma once
// A transaction as a scope, owned by one object: never copied, so it ends exactly once.

#include "engine/types.h"

namespace engine {

class Database;

// A transaction as a scope: rolled back when it is left without commit().
class ENGINE_EXPORT Transaction {
public:
    explicit Transaction(Database &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();

private:
    Database &m_db;
    bool m_done = false;
};

}  // namespace engine
