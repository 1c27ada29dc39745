#pragma once
// The SOAP bindings of the integration services (units WS_CEP, the fleet service's,
// WSIntegracaoSafeTrace, WSCargas, WSNFe, WSCTe, WSMDFe, InvoiceCareServices1, WS_MDE,
// U_RoterizacaoVisilogWS, WS_PamCard, U_AverbacaoSeguroATM), registered in that order from
// the tables in services/soap/.

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace soap {
class InterfaceRegistry;
class TypeRegistry;
}  // namespace soap

namespace services {

struct SoapSetting {
    QString name;
    QString defaultValue;  // empty: none
    QString meaning;
    QString value;  // the environment's, else the default
};

// A setting's value by name; the default reads the environment.
using SettingLookup = std::function<QString(const QString &name)>;

std::vector<SoapSetting> soapSettings(const SettingLookup &lookup = {});
QStringList soapUnits();

// Registers every unit into the given registries. Throws soap::Error for a table that does
// not hold together (an unknown type, a name given two meanings).
void registerSoapBindings(soap::InterfaceRegistry &interfaces, soap::TypeRegistry &types,
                          const SettingLookup &lookup = {});

// The run time's own registries, at module load and unload.
void registerSoapBindings();
void releaseSoapBindings();

}  // namespace services
