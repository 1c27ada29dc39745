#pragma once
// The record of a column-to-JSON mapping table and the table itself: an ordered list of
// (list key, record) pairs that owns its records. Keys may repeat and may be empty.

#include <QString>

#include <memory>
#include <vector>

// The ordinals are part of the tables' contract with the wider client: never renumber.
enum TJSONTipoCampo : int {
    tpString = 0,
    tpNumeric = 1,
    tpInteger = 2,
    tpBoolean = 3,
    tpDate = 4,
    tpDateTime = 5,
    tpMoney = 6,
};

const char *tipoCampoName(TJSONTipoCampo tipo);  // "tpString"

class TDeDadosParaJSON {
public:
    TDeDadosParaJSON(const QString &NomeColunaDataSet, const QString &NomeColunaAPI,
                     TJSONTipoCampo TipoDoCampoJSON);
    ~TDeDadosParaJSON();
    TDeDadosParaJSON(const TDeDadosParaJSON &) = delete;
    TDeDadosParaJSON &operator=(const TDeDadosParaJSON &) = delete;

    const QString &NomeColunaDataSet() const { return m_nomeColunaDataSet; }
    void setNomeColunaDataSet(const QString &value) { m_nomeColunaDataSet = value; }
    const QString &NomeColunaAPI() const { return m_nomeColunaAPI; }
    void setNomeColunaAPI(const QString &value) { m_nomeColunaAPI = value; }
    TJSONTipoCampo TipoDoCampoJSON() const { return m_tipoDoCampoJSON; }
    void setTipoDoCampoJSON(TJSONTipoCampo value) { m_tipoDoCampoJSON = value; }

    // Records alive in the process, so tear-down can be checked to leave none behind.
    static int liveCount();

private:
    QString m_nomeColunaDataSet;
    QString m_nomeColunaAPI;
    TJSONTipoCampo m_tipoDoCampoJSON;
};

class TMapaDadosJSON {
public:
    TMapaDadosJSON() = default;
    ~TMapaDadosJSON();  // releases the records one by one, first to last
    TMapaDadosJSON(const TMapaDadosJSON &) = delete;
    TMapaDadosJSON &operator=(const TMapaDadosJSON &) = delete;

    // Appends at the end and takes the record.
    void add(const QString &key, std::unique_ptr<TDeDadosParaJSON> record);
    int count() const { return int(m_entries.size()); }
    const QString &key(int i) const { return m_entries.at(std::size_t(i)).key; }
    const TDeDadosParaJSON &record(int i) const { return *m_entries.at(std::size_t(i)).record; }
    // First entry with this list key, compared exactly; -1 when none.
    int indexOf(const QString &key) const;

private:
    struct Entry {
        QString key;
        std::unique_ptr<TDeDadosParaJSON> record;
    };
    std::vector<Entry> m_entries;
};

// One row of a table's source data: the column (empty when the key has none), the JSON key
// and the type code.
struct DadosParaJSONLinha {
    const char *coluna;
    const char *chave;
    TJSONTipoCampo tipo;
};

// A new table with one column entry per row (list key = column), or, for key-only tables,
// one entry per row whose list key is the JSON key and whose record holds neither name.
std::unique_ptr<TMapaDadosJSON> criaMapaColunas(const DadosParaJSONLinha *rows, std::size_t n);
std::unique_ptr<TMapaDadosJSON> criaMapaChaves(const DadosParaJSONLinha *rows, std::size_t n);

// Releases every record, then the table, and clears the reference; an empty reference is
// left alone.
void liberaMapa(TMapaDadosJSON *&mapa) noexcept;
