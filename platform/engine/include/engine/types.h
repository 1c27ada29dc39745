#pragma once
// The engine's basic types in one include, for code that uses several of them.

#include "engine/databaseerror.h"
#include "engine/datetime.h"
#include "engine/export.h"
#include "engine/fieldtype.h"
#include "engine/formatsettings.h"

#include <QVariant>
