/*
 * Turns constant rows into an ordered table of records that describe how a column maps to a JSON
 * key. Both factories append in row order, so a row's position is also its index in the table. The
 * table owns its records, and liberaMapa ends the life of a table held by a raw pointer.
 */
#include "UDeDadosParaJSON.h"

#include <atomic>

namespace {
// Atomic, so records created or destroyed on different threads still count correctly.
std::atomic<int> g_liveRecords{0};

// Renumbering a type code stops the build here.
static_assert(tpString == 0 && tpNumeric == 1 && tpInteger == 2 && tpBoolean == 3 && tpDate == 4 &&
              tpDateTime == 5 && tpMoney == 6);
}  // namespace

const char *tipoCampoName(TJSONTipoCampo tipo)
{
    switch (tipo) {
    case tpString:
        return "tpString";
    case tpNumeric:
        return "tpNumeric";
    case tpInteger:
        return "tpInteger";
    case tpBoolean:
        return "tpBoolean";
    case tpDate:
        return "tpDate";
    case tpDateTime:
        return "tpDateTime";
    case tpMoney:
        return "tpMoney";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}

TDeDadosParaJSON::TDeDadosParaJSON(const QString &NomeColunaDataSet, const QString &NomeColunaAPI,
                                   TJSONTipoCampo TipoDoCampoJSON)
    : m_nomeColunaDataSet(NomeColunaDataSet), m_nomeColunaAPI(NomeColunaAPI),
      m_tipoDoCampoJSON(TipoDoCampoJSON)
{
    ++g_liveRecords;
}

TDeDadosParaJSON::~TDeDadosParaJSON() { --g_liveRecords; }

int TDeDadosParaJSON::liveCount() { return g_liveRecords.load(); }

void TMapaDadosJSON::add(const QString &key, std::unique_ptr<TDeDadosParaJSON> record)
{
    m_entries.push_back(Entry{key, std::move(record)});
}

int TMapaDadosJSON::indexOf(const QString &key) const
{
    // Linear search; with repeated keys the later entries can be reached only by index.
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].key == key)
            return int(i);
    return -1;
}

TMapaDadosJSON::~TMapaDadosJSON()
{
    // The explicit loop fixes the release order, which the vector's own destructor does not
    // promise.
    for (Entry &e : m_entries)
        e.record.reset();
}

std::unique_ptr<TMapaDadosJSON> criaMapaColunas(const DadosParaJSONLinha *rows, std::size_t n)
{
    auto mapa = std::make_unique<TMapaDadosJSON>();
    for (std::size_t i = 0; i < n; ++i) {
        const QString coluna = QString::fromUtf8(rows[i].coluna);
        mapa->add(coluna, std::make_unique<TDeDadosParaJSON>(
                              coluna, QString::fromUtf8(rows[i].chave), rows[i].tipo));
    }
    return mapa;
}

std::unique_ptr<TMapaDadosJSON> criaMapaChaves(const DadosParaJSONLinha *rows, std::size_t n)
{
    auto mapa = std::make_unique<TMapaDadosJSON>();
    // The JSON key becomes the list key, so indexOf finds these entries by it.
    for (std::size_t i = 0; i < n; ++i)
        mapa->add(QString::fromUtf8(rows[i].chave),
                  std::make_unique<TDeDadosParaJSON>(QString(), QString(), rows[i].tipo));
    return mapa;
}

void liberaMapa(TMapaDadosJSON *&mapa) noexcept
{
    if (!mapa)
        return;
    TMapaDadosJSON *table = mapa;
    // Cleared before the delete, so the caller's pointer never refers to a table being destroyed.
    mapa = nullptr;
    delete table;
}
