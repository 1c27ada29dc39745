#include "module.h"

#include <UMapeamentoDadosParaJSON.h>
#include <U_MapeamentoDadosPlugBoleto.h>
#include <soap_bindings.h>

namespace vexal_module {

// Unit initialisation, before any shared instance exists: the boleto key tables, the
// service bindings, then the traceability key tables.
void registerUnits()
{
    U_MapeamentoDadosPlugBoleto::initialization();
    services::registerSoapBindings();
    UMapeamentoDadosParaJSON::initialization();
}

// Unit finalisation at unload, in the reverse order.
void unregisterUnits()
{
    UMapeamentoDadosParaJSON::finalization();
    services::releaseSoapBindings();
    U_MapeamentoDadosPlugBoleto::finalization();
}

}  // namespace vexal_module
