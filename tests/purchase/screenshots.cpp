// Pictures of "Alçada Compra Diária" with a company's figures and of its editor in each
// language, for a person to look at (not a test of CTest), under a real display server:
//   xvfb-run -a build/default/bin/purchase_screenshots <folder>

#include "purchase_fixture.h"

#include <U_AlcadaCompraDiariaHistorico.h>
#include <U_AlcadaCompraProximosDias.h>

#include <toolkit/dbcurrencyedit.h>
#include <toolkit/dbedit.h>
#include <toolkit/speedbutton.h>
#include <toolkit/translation.h>

#include <QApplication>
#include <QChartView>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QDir>
#include <QTest>

using namespace purchase_test;

namespace {

// Folder that receives the pictures. main fills it from the command line before any case runs;
// both cases then only read it, joining it with a name and a language suffix, as in alcada_pt.png.
QString g_folder;

// Each picture is taken once: the backend is fixed to SQLite here, and the cases are plain TEST_F
// rather than parametrised.
class Screenshots : public PurchaseFixture {
protected:
    test_backend::Backend backend() const override { return test_backend::Backend::SQLite; }
};

TEST_F(Screenshots, EachLanguage)
{
    addValuedInstalment(2, today, 182450.00);
    addValuedInstalment(2, today, 96300.50);
    addSettledTitle(2, today, 254800.00, 54800.00);
    addManualConversion(2, today, 38900.75, 3);
    const double plans[][3] = {{950000, 310250.40, 402118.77},  {780000, 265900.00, 120450.10},
                               {1200000, 512300.00, 388900.00}, {640000, 0, 210300.55},
                               {880000, 402600.80, 0},          {1000000, 355000.00, 300000.00}};
    // Days go backwards from yesterday (k = 0) to six days ago (k = 5), so no plan is added here
    // for today.
    for (int k = 0; k < 6; ++k)
        addPlan(2, today.addDays(-1 - k), plans[k][0], plans[k][1], plans[k][2]);
    TF_AlcadaCompraDiaria &s = open();
    // The order must match the language numbers: language 1 takes names[0], "pt", and language 3
    // takes names[2], "en".
    const char *names[] = {"pt", "es", "en"};
    for (int language = 1; language <= 3; ++language) {
        dm->siLangDispatcher_Main->setActiveLanguage(language);
        // Runs the event loop for a moment, so the open screen can repaint its texts in the new
        // language before it is grabbed.
        QTest::qWait(150);
        // A picture that cannot be saved ends the case here. Inside the editor's callback EXPECT
        // is used instead, because returning early there would skip the click that leaves the
        // editor.
        ASSERT_TRUE(s.grab().save(
            QDir(g_folder).filePath(QStringLiteral("alcada_%1.png").arg(names[language - 1]))));
        inEditor([&] { click(s.B_Novo); },
                 [&](TF_AlcadaCompraDiariaDetalhe &e) {
                     type(e.edtCaixaPrevisto, "1250000");
                     QTest::keyClick(e.edtCaixaPrevisto, Qt::Key_Return);
                     QTest::qWait(150);
                     EXPECT_TRUE(e.grab().save(QDir(g_folder).filePath(
                         QStringLiteral("alcada_editor_%1.png").arg(names[language - 1]))));
                     click(e.B_Sair);
                 });
    }
}

TEST_F(Screenshots, ComingDaysAndHistoryEachLanguage)
{
    addComingDays(2);
    // Set after the orders: the company's ceiling blocks what passes a plan from now on.
    execRaw("INSERT INTO vexal_pec__alcada_teto_empresa (codigo_empresa, modo) VALUES (2, 'BLOQUEIO')");
    TF_AlcadaCompraDiaria &s = open();
    // A day's history: the plan of today raised, then lowered, each with its reason.
    for (const auto &[valor, motivo] : {std::pair<const char *, const char *>{"990000", "Leilão de sexta antecipado"},
                                        {"920000", "Caixa reservado para impostos"}})
        inEditor([&] { click(s.B_Altera); },
                 [&](TF_AlcadaCompraDiariaDetalhe &e) {
                     type(e.edtCaixaPrevisto, valor);
                     type(e.edtMotivo, QString::fromUtf8(motivo));
                     click(e.B_Grava);
                 });
    auto *botao = s.findChild<QPushButton *>(QStringLiteral("B_ProximosDias"));
    ASSERT_NE(botao, nullptr);
    const char *names[] = {"pt", "es", "en"};
    for (int language = 1; language <= 3; ++language) {
        dm->siLangDispatcher_Main->setActiveLanguage(language);
        QTest::qWait(150);
        const QString name = QString::fromLatin1(names[language - 1]);
        // The callback is registered before the click below, since the window runs its own modal
        // loop and the pictures have to be taken from within it.
        whenModalAbove(nullptr, [&](QWidget *w) {
            auto *janela = qobject_cast<TF_AlcadaCompraProximosDias *>(w);
            QTest::qWait(300);
            EXPECT_TRUE(w->grab().save(QDir(g_folder).filePath("proximos_dias_" + name + ".png")));
            // If another kind of window came up, the cast gives null: only the chart's picture is
            // skipped, and the window is still closed so that the loop can go on.
            if (janela) {
                EXPECT_TRUE(janela->chtDias->grab().save(
                    QDir(g_folder).filePath("proximos_dias_grafico_" + name + ".png")));
            }
            w->close();
        });
        click(botao);
        inEditor([&] { click(s.B_Altera); },
                 [&](TF_AlcadaCompraDiariaDetalhe &e) {
                     type(e.edtCaixaPrevisto, "300000");
                     type(e.edtMotivo, QString::fromUtf8("Compra de boi gordo adiada"));
                     QTest::qWait(150);
                     EXPECT_TRUE(e.grab().save(
                         QDir(g_folder).filePath("alcada_editor_teto_" + name + ".png")));
                     // Registered while the editor is open, with the editor as the window below,
                     // so the history is pictured and closed before the editor is left.
                     whenModalAbove(&e, [&](QWidget *h) {
                         QTest::qWait(150);
                         EXPECT_TRUE(h->grab().save(QDir(g_folder).filePath("historico_" + name + ".png")));
                         h->close();
                     });
                     click(e.B_Historico);
                     // Queued before B_Sair, which asks about the unsaved amount and reason. The
                     // answer "no" leaves the stored plan as it was for the next language.
                     answers.push_back(toolkit::mrNo);  // nothing of the picture is saved
                     click(e.B_Sair);
                 });
    }
}

}  // namespace

int main(int argc, char **argv)
{
    // Runs first because it removes the options it recognises from argv; what remains at argv[1]
    // is then the folder.
    testing::InitGoogleTest(&argc, argv);
    g_folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    return RUN_ALL_TESTS();
}
