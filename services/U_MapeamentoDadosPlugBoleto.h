#pragma once
// Keys of the boleto registration service's payload: the bank slip itself (column entries)
// and the key-only tables of the assignor, its account and its agreement.

#include "UDeDadosParaJSON.h"

extern TMapaDadosJSON *MapaTituloPlugBoleto;
extern TMapaDadosJSON *MapaImpressaoPlugBoleto;
extern TMapaDadosJSON *MapaCedentePlugBoleto;
extern TMapaDadosJSON *MapaContaPlugBoleto;
extern TMapaDadosJSON *MapaConvenioPlugBoleto;

namespace U_MapeamentoDadosPlugBoleto {
void initialization();  // builds the five tables at module load
void finalization();    // releases them at unload
}  // namespace U_MapeamentoDadosPlugBoleto
