#include "module.h"

#include <soap_bindings.h>

namespace vexal_module {

// The service bindings and JSON mapping tables register here, before any shared instance
// exists.
void registerUnits() { services::registerSoapBindings(); }

// They stay registered until the module goes.
void releaseUnits() { services::releaseSoapBindings(); }

}  // namespace vexal_module
