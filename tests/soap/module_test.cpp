// The module registers the bindings when it loads, before its shared instances, and releases
// them when it is unloaded; a second load registers them afresh.

#include "qtapp.h"

#include <module.h>
#include <soap/registry.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(SoapModule, BindingsLiveFromLoadToUnload)
{
    testing_qt::app();
    QTemporaryDir host;
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(soap::invokables().interfaces().empty());
        vexal_module::load(host.path());
        ASSERT_EQ(vexal_module::state(), vexal_module::State::Loaded) << "round " << round;
        const auto interfaces = soap::invokables().interfaces();
        ASSERT_EQ(interfaces.size(), 14u);
        EXPECT_EQ(interfaces.front()->unit, "WS_CEP");
        EXPECT_EQ(interfaces.back()->unit, "U_AverbacaoSeguroATM");
        EXPECT_GT(soap::remotableTypes().types().size(), 500u);
        vexal_module::LibExit();
        // LibExit frees the shared instances; the registrations stay until unload.
        EXPECT_EQ(soap::invokables().interfaces().size(), 14u);
        vexal_module::unload();
        EXPECT_TRUE(soap::invokables().interfaces().empty());
        EXPECT_TRUE(soap::remotableTypes().types().empty());
    }
}
