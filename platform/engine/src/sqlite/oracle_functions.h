#pragma once
// Oracle's built-in functions on an SQLite connection, with Oracle's semantics ('' is NULL,
// decimal rounding, accented UPPER/LOWER, number masks), for the adapter's output.

#include "engine/types.h"

struct sqlite3;

namespace engine::sqlite {

// Registers the functions and creates the one-row view DUAL on the connection.
// Returns an SQLite result code.
ENGINE_EXPORT int registerOracleFunctions(sqlite3 *db);

}  // namespace engine::sqlite
