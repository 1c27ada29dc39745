// The application handler across the first DBSync, on the module's code linked statically.

#include "plant_fixture.h"

#include <QPlainTextEdit>
#include <U_AlcadaCompraDiaria.h>
#include <U_Erro.h>
#include <module.h>
#include <shared_forms.h>
#include <toolkit/messages.h>

#include <gtest/gtest.h>

namespace {

class HandlerFixture : public test_backend::Fixture {
protected:
    void SetUp() override
    {
        test_backend::skipWithoutServer(backend());
        if (IsSkipped())
            return;
        plant = std::make_unique<plant::Plant>(backend());
        plant::app();
        // Answers each box with mrOk, so no test waits for a user.
        toolkit::setMessageHook([this](const toolkit::MessageCall &c) {
            boxes.push_back(c);
            return int(toolkit::mrOk);
        });
        vexal_module::load(plant->folder());
        ASSERT_EQ(vexal_module::state(), vexal_module::State::Loaded);
    }
    void TearDown() override
    {
        // A skipped test never created the plant, so there is nothing to finish.
        if (!plant)
            return;
        // Some tests call LibExit themselves; it is called here just when they have not, and
        // before unload in either case.
        if (vexal_module::state() != vexal_module::State::Exited)
            vexal_module::LibExit();
        vexal_module::unload();
        // The hook captures this, so it must be gone before the fixture is destroyed.
        toolkit::setMessageHook({});
    }
    std::unique_ptr<plant::Plant> plant;
    std::vector<toolkit::MessageCall> boxes;
};

class HandlerTest : public test_backend::OnBackends<HandlerFixture> {};
VEXAL_ON_BOTH_BACKENDS(HandlerTest);

TEST_P(HandlerTest, BeforeDBSyncAPlainBoxAfterItTheErrorDialog)
{
    toolkit::Application &app = *vexal_module::application();
    // No main window or F_Erro dialog is used yet, so the handler shows a plain box and ends the
    // text with a full stop: "antes" becomes "antes.".
    app.run([] { throw std::runtime_error("antes"); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "antes.");

    plant::HostConnection host(*plant);
    vexal_module::DBSync(static_cast<engine::DatabaseHandle>(host.handle()));
    ASSERT_NE(vexal_module::application()->mainWindow(), nullptr);
    QString shown;
    // The dialog is modal and would block run, so the callback copies its text and then closes it.
    plant::whenModalShown([&](QWidget *w) {
        if (w == F_Erro)
            shown = F_Erro->Memo1->toPlainText();
        static_cast<QDialog *>(w)->done(toolkit::mrOk);
    });
    // The Oracle code is turned into a readable sentence in the dialog, not shown raw.
    app.run([] { throw engine::DatabaseError(std::string("ORA-01400: cannot insert NULL")); });
    // Abort ends an action silently: the box count stays at 1 and the text captured from the
    // previous error is unchanged.
    app.run([] { throw toolkit::Abort(); });
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(shown, QString::fromUtf8("Um campo obrigatório não foi preenchido."));

    // Once F_Erro is gone, failures fall back to the plain box instead of a freed dialog.
    vexal_module::LibExit();
    EXPECT_EQ(F_Erro, nullptr);
    // The application object is still usable after LibExit, which the reference app relies on
    // here.
    app.run([] { throw std::runtime_error("depois"); });
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, "depois.");
}

TEST_P(HandlerTest, ModalScreenIsShownWhenTheClocksAgreeAndFreedAfterTheCall)
{
    plant::HostConnection host(*plant);
    vexal_module::DBSync(static_cast<engine::DatabaseHandle>(host.handle()));
    bool shown = false;
    plant::whenModalShown([&](QWidget *w) {
        shown = w->objectName() == "F_AlcadaCompraDiaria" &&
                w->windowTitle() == QString::fromUtf8("Alçada Compra Diária");
        w->close();
    });
    // The call returns once the callback has closed the window, and by then the global pointer to
    // the form must already be null.
    vexal_module::Ex_F_AlcadaCompraDiaria(true);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(F_AlcadaCompraDiaria.isNull());
    EXPECT_TRUE(boxes.empty());
}

TEST_P(HandlerTest, ARejectedPostingOpensTheInconsistencyReportInsteadOfTheDialog)
{
    plant::HostConnection host(*plant);
    vexal_module::DBSync(static_cast<engine::DatabaseHandle>(host.handle()));
    // Records one inconsistency first, so that the check called below has something to reject.
    engine::Query add;
    add.sql().add(
        QStringLiteral("select vexal_fis.pkg_inconsistencia_contabil.adiciona_inconsistencia("
                       "2, '2025-06-10', 1, 'Nota', 'NF-1', 'conta inexistente') n from dual"));
    add.open();
    QStringList shown;
    plant::whenModalShown([&](QWidget *w) {
        shown << w->objectName();
        w->close();
    });
    vexal_module::application()->run([] {
        engine::Query posting;
        posting.sql().add(QStringLiteral(
            "BEGIN VEXAL_FIS.PKG_INCONSISTENCIA_CONTABIL.verifica_inconsistencia; END;"));
        posting.execSQL();
    });
    // Comparing the whole list also proves that F_Erro did not open before or after the report.
    EXPECT_EQ(shown, QStringList{QStringLiteral("F_ProcessarContabilizacaoInconsistencia")});
    EXPECT_TRUE(boxes.empty());
}

}  // namespace
