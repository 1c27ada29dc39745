#pragma once
// The data module of the static library on a plant (either backend), adopting a host connection, with
// every message box recorded instead of shown.

#include "plant_fixture.h"

#include <U_Datamodule_Library.h>
#include <toolkit/messages.h>

#include <gtest/gtest.h>

#include <memory>

class DataModuleFixture : public test_backend::Fixture {
protected:
    void SetUp() override
    {
        test_backend::skipWithoutServer(backend());
        if (IsSkipped())
            return;
        plant = std::make_unique<plant::Plant>(backend());
        plant::app();
        plant::Plant::clearSettings();
        toolkit::setMessageHook([this](const toolkit::MessageCall &c) {
            boxes.push_back(c);
            return int(toolkit::mrOk);
        });
        app = std::make_unique<toolkit::Application>("test_app");
        dm = new TDataModule_Library(*app, plant->folder());
        DataModule_Library = dm;
        host = std::make_unique<plant::HostConnection>(*plant);
        dm->Database1.setHandle(static_cast<engine::DatabaseHandle>(host->handle()));
    }
    void TearDown() override
    {
        if (!app)
            return;
        app->finalize();
        app.reset();
        DataModule_Library = nullptr;
        host.reset();
        toolkit::setMessageHook({});
        plant::Plant::clearSettings();
    }

    // Leaves the module's connection without the host's, so its next query connects by itself.
    void releaseHost() { dm->Database1.setHandle(nullptr); }

    QVariant moduleScalar(const QString &sql)
    {
        engine::Query q;
        q.sql().add(sql);
        q.open();
        return q.field(0).value();
    }

    std::unique_ptr<plant::Plant> plant;
    std::unique_ptr<toolkit::Application> app;
    TDataModule_Library *dm = nullptr;
    std::unique_ptr<plant::HostConnection> host;
    std::vector<toolkit::MessageCall> boxes;
};

class DataModuleTest : public test_backend::OnBackends<DataModuleFixture> {};
