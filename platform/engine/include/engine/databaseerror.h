#pragma once

#include "engine/export.h"

#include <QString>

#include <stdexcept>
#include <string>

namespace engine {

// Every failure of the engine or of a database. what() is the database's or the engine's
// technical message; it never holds a password or the text of a statement that carries one.
class ENGINE_EXPORT DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const std::string &message, int code = 0)
        : std::runtime_error(message), m_code(code)
    {}
    explicit DatabaseError(const QString &message, int code = 0)
        : DatabaseError(message.toStdString(), code)
    {}
    QString message() const { return QString::fromUtf8(what()); }
    int code() const { return m_code; }

private:
    int m_code;
};

}  // namespace engine
