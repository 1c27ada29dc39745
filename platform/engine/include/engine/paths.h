#pragma once
// Where the running program lives, found one way for the host, the module and the tools.

#include "engine/types.h"

namespace engine {

// The folder of the running executable (not of a library loaded into it); empty if unknown.
ENGINE_EXPORT QString executableFolder();

}  // namespace engine
