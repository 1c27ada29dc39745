/*
 * Writes all the mapping tables as one CSV text, a line per entry, in a fixed table order. Both
 * initialization functions must have run first, since an unbuilt table ends the dump with an
 * exception.
 */
#include "json_dump.h"

#include "UMapeamentoDadosParaJSON.h"
#include "U_MapeamentoDadosPlugBoleto.h"

#include <stdexcept>

namespace {

QString csvField(const QString &s)
{
    // Plain text passes unchanged. Otherwise inner quotes are doubled before the outer pair is
    // added, so a"b,c becomes "a""b,c".
    if (!s.contains(QLatin1Char(',')) && !s.contains(QLatin1Char('"')) &&
        !s.contains(QLatin1Char('\n')) && !s.contains(QLatin1Char('\r')))
        return s;
    QString quoted = s;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

}  // namespace

QString jsonTablesCsv()
{
    // Filled on each call, so it sees the pointers as they are now.
    const struct {
        const char *name;
        const TMapaDadosJSON *mapa;
    } tables[] = {
        {"MapaTituloPlugBoleto", MapaTituloPlugBoleto},
        {"MapaImpressaoPlugBoleto", MapaImpressaoPlugBoleto},
        {"MapaCedentePlugBoleto", MapaCedentePlugBoleto},
        {"MapaContaPlugBoleto", MapaContaPlugBoleto},
        {"MapaConvenioPlugBoleto", MapaConvenioPlugBoleto},
        {"MapaLoteAbate", MapaLoteAbate},
        {"MapaNotaProdutor", MapaNotaProdutor},
        {"MapaCarcaca", MapaCarcaca},
        {"MapaPesagemLote", MapaPesagemLote},
        {"MapaPesagem", MapaPesagem},
        {"MapaCarcacaLote", MapaCarcacaLote},
        {"MapaFornecedorLote", MapaFornecedorLote},
        {"MapaLadoCarcaca", MapaLadoCarcaca},
    };
    QString out = QStringLiteral("table,index,column,key,type\n");
    for (const auto &t : tables) {
        // Throwing discards the lines gathered so far; a partial dump is never returned.
        if (!t.mapa)
            throw std::logic_error(std::string("the JSON table ") + t.name + " is not built");
        for (int i = 0; i < t.mapa->count(); ++i) {
            const TDeDadosParaJSON &r = t.mapa->record(i);
            // Key-only records hold no names, so the list key stands in: the first assignor line
            // is MapaCedentePlugBoleto,1,,CedenteRazaoSocial,tpString.
            const QString key = r.NomeColunaAPI().isEmpty() ? t.mapa->key(i) : r.NomeColunaAPI();
            out += QLatin1String(t.name) + QLatin1Char(',') + QString::number(i + 1) +
                   QLatin1Char(',') + csvField(r.NomeColunaDataSet()) + QLatin1Char(',') +
                   csvField(key) + QLatin1Char(',') +
                   QLatin1String(tipoCampoName(r.TipoDoCampoJSON())) + QLatin1Char('\n');
        }
    }
    return out;
}
