// The tables exist from the module's load to its unload, with LibExit or without.

#include <UMapeamentoDadosParaJSON.h>
#include <U_MapeamentoDadosPlugBoleto.h>
#include <module.h>

#include "qtapp.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Copies the global pointers as they stand at the call. A list kept across an unload would still
// hold the old addresses, so the test calls this afresh after unloading.
std::vector<TMapaDadosJSON *> allTables()
{
    return {MapaTituloPlugBoleto,   MapaImpressaoPlugBoleto,
            MapaCedentePlugBoleto,  MapaContaPlugBoleto,
            MapaConvenioPlugBoleto, MapaLoteAbate,
            MapaNotaProdutor,       MapaCarcaca,
            MapaPesagemLote,        MapaPesagem,
            MapaCarcacaLote,        MapaFornecedorLote,
            MapaLadoCarcaca};
}

class JsonLifecycle : public testing::TestWithParam<bool> {
protected:
    void SetUp() override { testing_qt::app(); }
    QTemporaryDir hostFolder;
};

TEST_P(JsonLifecycle, BuiltAtLoadReleasedAtUnload)
{
    const bool callLibExit = GetParam();
    // The record counter is shared by the whole process, so later checks compare with this
    // starting value and not with zero.
    const int before = TDeDadosParaJSON::liveCount();
    vexal_module::load(hostFolder.path());
    ASSERT_EQ(vexal_module::state(), vexal_module::State::Loaded);
    int entries = 0;
    for (TMapaDadosJSON *t : allTables()) {
        ASSERT_NE(t, nullptr);
        entries += t->count();
    }
    // The sum over the thirteen tables, from 58 entries in MapaTituloPlugBoleto down to 1 in
    // MapaImpressaoPlugBoleto. The live count must grow by the same number, so no record exists
    // outside a table.
    EXPECT_EQ(entries, 182);
    EXPECT_EQ(TDeDadosParaJSON::liveCount() - before, 182);

    if (callLibExit) {
        vexal_module::LibExit();
        EXPECT_NE(MapaLoteAbate, nullptr) << "LibExit leaves the tables to the unload";
    }
    vexal_module::unload();
    for (TMapaDadosJSON *t : allTables())
        EXPECT_EQ(t, nullptr);
    EXPECT_EQ(TDeDadosParaJSON::liveCount(), before) << "every record is released with its table";

    // A second unload finds the references empty and leaves them so.
    vexal_module::unload();
    EXPECT_EQ(TDeDadosParaJSON::liveCount(), before);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutLibExit, JsonLifecycle, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &i) {
                             // Names the two runs in the test report by their parameter: true
                             // calls LibExit before the unload, false goes straight to it.
                             return i.param ? "LibExit" : "NoLibExit";
                         });

}  // namespace
