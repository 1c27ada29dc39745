#pragma once
// A connection the engine tracks: the driver's connection and the session it belongs to.
// Its address is the handle the host passes around.

#include "driver.h"
#include "engine/database.h"

#include <memory>

namespace engine {

class Connection {
public:
    Connection(Session &session, std::unique_ptr<driver::Connection> drv);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    Session &session() const { return m_session; }
    driver::Connection &driver();  // throws once the owner closed the connection
    bool isOpen() const { return m_driver != nullptr; }
    // What one dataset's fetched rows may take: "ROW MEMORY LIMIT", else VEXAL_ROW_MEMORY_LIMIT.
    std::size_t rowMemoryLimit() const { return m_rowMemoryLimit; }
    void setRowMemoryLimit(std::size_t bytes) { m_rowMemoryLimit = bytes; }
    void close();

    DatabaseHandle handle() { return reinterpret_cast<DatabaseHandle>(this); }
    // Finds a tracked connection by address without touching the pointer; nullptr if unknown.
    static std::shared_ptr<Connection> fromHandle(DatabaseHandle h);

private:
    Session &m_session;
    std::unique_ptr<driver::Connection> m_driver;
    std::size_t m_rowMemoryLimit = defaultRowMemoryLimit;
};

std::shared_ptr<Connection> openConnection(Session &session, const QStringList &params);

// The statement's UTF-8; a text that is not valid UTF-16 (a lone surrogate) would be changed on
// the way, so it is refused.
std::string statementBytes(const QString &sql);

}  // namespace engine
