#pragma once
// Oracle's functions and DUAL for one PostgreSQL session, in its temporary schema: nothing is
// created in the database itself, and the adapter's output calls them as pg_temp.name.

#include "engine/export.h"

namespace engine::postgres {

// One text of several statements, run once after connecting.
ENGINE_EXPORT const char *oracleCompatibilityScript();

}  // namespace engine::postgres
