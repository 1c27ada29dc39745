#pragma once
// Oracle's functions and DUAL for PostgreSQL sessions. The adapter's output calls them as
// pg_temp.name. A database can hold them once, in the schema vexal_compat, installed with it:
// a connection then creates nothing and its driver calls them there. Without that schema (or
// with one of another build) each connection creates them in its temporary schema.

#include "engine/export.h"
#include "engine/postgres_compat.h"

#include <string>
#include <string_view>

namespace engine::postgres {

// One text of several statements, run once after connecting.
ENGINE_EXPORT const char *oracleCompatibilityScript();

// An adapted statement calling the functions of kCompatSchema instead of pg_temp's.
ENGINE_EXPORT std::string callingCompatSchema(std::string_view adaptedSql);

}  // namespace engine::postgres
