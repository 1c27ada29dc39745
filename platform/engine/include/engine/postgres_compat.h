#pragma once
// Oracle's functions and DUAL installed once in a PostgreSQL database, for whoever builds or
// upgrades it: connections to a database that holds this build's copy create nothing of their
// own.

#include "engine/export.h"

#include <string>

namespace engine::postgres {

inline constexpr char kCompatSchema[] = "vexal_compat";

// The functions made in kCompatSchema, replacing an earlier copy, in one transaction (a
// superuser or the schema's owner). The schema carries oracleCompatibilityVersion() as its
// comment.
ENGINE_EXPORT std::string oracleCompatibilitySchemaScript();
// "vexal-compat <digest of the functions' text>": a connection uses an installed schema only
// when it holds this build's functions.
ENGINE_EXPORT std::string oracleCompatibilityVersion();

}  // namespace engine::postgres
