// The thirteen tables entry by entry, against the published lists kept in tables.csv.

#include <UMapeamentoDadosParaJSON.h>
#include <U_MapeamentoDadosPlugBoleto.h>
#include <json_dump.h>

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class JsonTables : public testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets freshly built tables and TearDown releases them, so no table outlives its
        // test; the JsonDump test at the end depends on that.
        U_MapeamentoDadosPlugBoleto::initialization();
        UMapeamentoDadosParaJSON::initialization();
    }
    void TearDown() override
    {
        UMapeamentoDadosParaJSON::finalization();
        U_MapeamentoDadosPlugBoleto::finalization();
    }
};

QString golden()
{
    // An unreadable file gives an empty string, which the caller notices as a wrong number of
    // lines.
    QFile f(QStringLiteral(JSON_TABLES_CSV));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

TEST_F(JsonTables, EveryEntryInOrderAsPublished)
{
    // Empty pieces are skipped so that a line break at the end of the text does not count as one
    // more line.
    const QStringList want = golden().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList got = jsonTablesCsv().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One more than the 182 entries of the thirteen tables together. It is an assertion because
    // the comparison below would pass without checking anything if the list were empty.
    ASSERT_EQ(want.size(), 183) << "tables.csv unreadable or cut";
    // Stops at the shorter list so that neither index runs past its end; the size check after the
    // loop reports any lines left over.
    for (int i = 0; i < std::min(want.size(), got.size()); ++i)
        EXPECT_EQ(got[i].toStdString(), want[i].toStdString()) << "line " << i + 1;
    EXPECT_EQ(got.size(), want.size());
}

TEST_F(JsonTables, CountsPerTable)
{
    // The counts add up to 182. A table that gains or loses an entry also changes tables.csv, the
    // 183 above and the total in lifecycle_test.cpp.
    const struct {
        const char *name;
        TMapaDadosJSON *mapa;
        int count;
    } cases[] = {
        {"MapaTituloPlugBoleto", MapaTituloPlugBoleto, 58},
        {"MapaImpressaoPlugBoleto", MapaImpressaoPlugBoleto, 1},
        {"MapaCedentePlugBoleto", MapaCedentePlugBoleto, 11},
        {"MapaContaPlugBoleto", MapaContaPlugBoleto, 10},
        {"MapaConvenioPlugBoleto", MapaConvenioPlugBoleto, 15},
        {"MapaLoteAbate", MapaLoteAbate, 36},
        {"MapaNotaProdutor", MapaNotaProdutor, 3},
        {"MapaCarcaca", MapaCarcaca, 23},
        {"MapaPesagemLote", MapaPesagemLote, 5},
        {"MapaPesagem", MapaPesagem, 4},
        {"MapaCarcacaLote", MapaCarcacaLote, 4},
        {"MapaFornecedorLote", MapaFornecedorLote, 8},
        {"MapaLadoCarcaca", MapaLadoCarcaca, 4},
    };
    for (const auto &c : cases) {
        // Has to stop the test, because the next check calls count() through the pointer.
        ASSERT_NE(c.mapa, nullptr) << c.name;
        EXPECT_EQ(c.mapa->count(), c.count) << c.name;
    }
}

TEST_F(JsonTables, ColumnEntriesAreKeyedByTheirColumnAndEmptyKeysRepeatInOrder)
{
    const TMapaDadosJSON &t = *MapaTituloPlugBoleto;
    QStringList emptyKeyed;
    for (int i = 0; i < t.count(); ++i) {
        // In this table the lookup key repeats the record's column name, so an entry without a
        // column has an empty key, and empty keys may occur more than once.
        EXPECT_EQ(t.key(i), t.record(i).NomeColunaDataSet()) << i;
        if (t.key(i).isEmpty())
            emptyKeyed << t.record(i).NomeColunaAPI();
    }
    EXPECT_EQ(emptyKeyed.size(), 26);
    EXPECT_EQ(emptyKeyed.first(), "TituloCodDesconto");
    EXPECT_EQ(emptyKeyed[1], "TituloCodDesconto2");
    EXPECT_EQ(emptyKeyed.last(), "TituloTipoCobranca");
    // indexOf() returns the first match and counts from 0, so 25 is the 26th entry. The other
    // entries with an empty key can be reached by position only.
    EXPECT_EQ(t.indexOf(QString()), 25) << "the first empty key is entry 26";
    EXPECT_EQ(MapaLoteAbate->key(34), QString());
    EXPECT_EQ(MapaLoteAbate->record(34).NomeColunaAPI(), "dt_alteracao_escala");
}

TEST_F(JsonTables, KeyOnlyTablesHoldTheKeyInTheListOnly)
{
    // These tables keep the JSON name as the list key and leave both names of the record empty.
    // Code that reads NomeColunaAPI() alone would find no name here.
    for (TMapaDadosJSON *t : {MapaCedentePlugBoleto, MapaContaPlugBoleto, MapaConvenioPlugBoleto})
        for (int i = 0; i < t->count(); ++i) {
            EXPECT_FALSE(t->key(i).isEmpty());
            EXPECT_TRUE(t->record(i).NomeColunaDataSet().isEmpty()) << t->key(i).toStdString();
            EXPECT_TRUE(t->record(i).NomeColunaAPI().isEmpty()) << t->key(i).toStdString();
        }
    // The record still carries the type, and it is found through the key.
    EXPECT_EQ(
        MapaConvenioPlugBoleto->record(MapaConvenioPlugBoleto->indexOf("Conta")).TipoDoCampoJSON(),
        tpInteger);
}

TEST_F(JsonTables, AColumnNameInSeveralTablesIsLookedUpInOneTable)
{
    // The column names recur on purpose: SEQUENCIA means nr_escala_abate in MapaLoteAbate but
    // in_nr_sequencial in MapaCarcacaLote, so a lookup shared between tables would give one of
    // them the wrong key.
    const struct {
        TMapaDadosJSON *mapa;
        const char *column;
        const char *key;
    } cases[] = {
        {MapaLoteAbate, "DATA_ABATE", "dt_abate"},
        {MapaPesagemLote, "DATA_ABATE", "in_dt_abate"},
        {MapaLoteAbate, "SEQUENCIA", "nr_escala_abate"},
        {MapaCarcacaLote, "SEQUENCIA", "in_nr_sequencial"},
        {MapaTituloPlugBoleto, "ENDERECO", "SacadoEnderecoLogradouro"},
        {MapaLoteAbate, "ENDERECO", "prod_endereco"},
        {MapaTituloPlugBoleto, "CEP", "SacadoEnderecoCep"},
        {MapaLoteAbate, "CEP", "prod_cep"},
        {MapaTituloPlugBoleto, "UF", "SacadoEnderecoUf"},
        {MapaLoteAbate, "UF", "prod_estado"},
        {MapaTituloPlugBoleto, "CIDADE", "SacadoEnderecoCidade"},
        {MapaLoteAbate, "CIDADE", "prod_cidade"},
    };
    for (const auto &c : cases) {
        const int i = c.mapa->indexOf(QString::fromUtf8(c.column));
        // A name that is not found gives -1, which must not go on to record().
        ASSERT_GE(i, 0) << c.column;
        EXPECT_EQ(c.mapa->record(i).NomeColunaAPI(), c.key);
    }
    EXPECT_EQ(MapaPesagem->indexOf("ID_LOTE_ECOTRACE"), -1) << "MapaPesagem has no lot row";
    // The table stores DATA_ABATE in capitals, so a caller has to pass the name in exactly that
    // form.
    EXPECT_EQ(MapaPesagemLote->indexOf("data_abate"), -1) << "keys compare exactly";
}

// Pins the number behind each type code, so inserting or reordering enumerators fails here.
TEST(JsonTypeCodes, OrdinalsAndNamesAreFixed)
{
    const struct {
        TJSONTipoCampo tipo;
        int ordinal;
        const char *name;
    } cases[] = {{tpString, 0, "tpString"},   {tpNumeric, 1, "tpNumeric"},
                 {tpInteger, 2, "tpInteger"}, {tpBoolean, 3, "tpBoolean"},
                 {tpDate, 4, "tpDate"},       {tpDateTime, 5, "tpDateTime"},
                 {tpMoney, 6, "tpMoney"}};
    for (const auto &c : cases) {
        EXPECT_EQ(int(c.tipo), c.ordinal);
        EXPECT_STREQ(tipoCampoName(c.tipo), c.name);
    }
}

// Uses no fixture, so the tables do not exist while it runs, and the dump must throw instead of
// following null pointers.
TEST(JsonDump, RefusesTablesNotBuilt) { EXPECT_THROW(jsonTablesCsv(), std::logic_error); }

}  // namespace
