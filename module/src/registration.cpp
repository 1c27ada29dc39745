#include "module.h"

namespace vexal_module {

// The service bindings and JSON mapping tables register here, before any shared instance
// exists; none is part of the module yet.
void registerUnits() {}

}  // namespace vexal_module
