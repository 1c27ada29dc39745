#pragma once
// The functions the Oracle adapter's output calls for what SQLite has no operator for: date
// arithmetic in days, and + and - decided by their values when the adapter could not type them.

#include "engine/types.h"

struct sqlite3;

namespace engine::sqlite {

// Returns an SQLite result code.
ENGINE_EXPORT int registerAdapterFunctions(sqlite3 *db);

}  // namespace engine::sqlite
