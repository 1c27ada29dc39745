#pragma once
// A plant on either backend with a product table, the data module adopting the host's connection as the
// module does, every message box answered by the test, and failures that reach the
// application's handler recorded.

#include "plant_fixture.h"

#include <U_Datamodule_Library.h>
#include <toolkit/application.h>
#include <toolkit/messages.h>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

namespace fw_test {

struct ProductRow {
    int codigo;
    QString nome;
    double preco;
    friend bool operator==(const ProductRow &, const ProductRow &) = default;
};
void PrintTo(const ProductRow &r, std::ostream *os);

// The fixture of suites that add cases of their own; FrameworkTest runs on both backends.
class FrameworkFixture : public test_backend::Fixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Permission flags of the logged-in user, as the database answers them.
    void setPermissions(bool noInsert, bool noUpdate, bool noDelete);
    // Runs statements on the plant through a connection of the test's own (Plant::exec).
    void execRaw(const char *sql);
    std::vector<ProductRow> products();  // by codigo

    // Answers for the next questions, in order (mrYes, mrNo, mrCancel); none left: Yes.
    // Boxes with OK alone take no answer.
    std::deque<int> answers;
    std::vector<toolkit::MessageCall> boxes;
    std::vector<QString> failures;  // what reached the application's handler

    std::unique_ptr<plant::Plant> plant;
    std::unique_ptr<toolkit::Application> app;
    TDataModule_Library *dm = nullptr;
    std::unique_ptr<plant::HostConnection> host;
};

class FrameworkTest : public test_backend::OnBackends<FrameworkFixture> {};

// Texts compared without regard to case: the engine names result columns as the database
// reports them, which differs between backends.
testing::AssertionResult sameIgnoringCase(const QStringList &a, const QStringList &b);

// Processes events until cond holds or timeoutMs passes.
bool waitFor(const std::function<bool()> &cond, int timeoutMs = 2000);

}  // namespace fw_test
