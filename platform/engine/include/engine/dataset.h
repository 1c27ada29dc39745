#pragma once
// Queries with named parameters, fields, the record cursor and cached updates: every class
// of the engine's datasets, each in a header of its own.

#include "engine/abstractdataset.h"
#include "engine/datalink.h"
#include "engine/field.h"
#include "engine/param.h"
#include "engine/params.h"
#include "engine/query.h"
#include "engine/sqllines.h"
#include "engine/updatesql.h"
