#pragma once
// Keys of the cattle-traceability service's payloads: slaughter lot, producer invoice,
// carcass, weighings, supplier lot and carcass side.

#include "UDeDadosParaJSON.h"

extern TMapaDadosJSON *MapaLoteAbate;
extern TMapaDadosJSON *MapaNotaProdutor;
extern TMapaDadosJSON *MapaCarcaca;
extern TMapaDadosJSON *MapaPesagemLote;
extern TMapaDadosJSON *MapaPesagem;
extern TMapaDadosJSON *MapaCarcacaLote;
extern TMapaDadosJSON *MapaFornecedorLote;
extern TMapaDadosJSON *MapaLadoCarcaca;

namespace UMapeamentoDadosParaJSON {
void initialization();  // builds the eight tables at module load
void finalization();    // releases them at unload
}  // namespace UMapeamentoDadosParaJSON
