// Pictures for a person to look at (not a test of CTest), under openbox on a display the
// program starts itself: in Portuguese, Spanish and English, the screen's warning over the
// editor in front of the list and the client, and the tool bar of a user who may not delete;
// the coming days' window over the list with a range warning over it, the editor of a company
// whose ceiling blocks with its warning, and the day's history over the editor.
//   build/default/bin/desk_screenshots <folder>

#include "purchase_fixture.h"
#include "window_manager.h"

#include <U_AlcadaCompraDiariaHistorico.h>
#include <U_AlcadaCompraProximosDias.h>

#include <toolkit/dbcurrencyedit.h>
#include <toolkit/dbedit.h>
#include <toolkit/speedbutton.h>
#include <toolkit/translation.h>

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <qtapp.h>
#include <QMainWindow>
#include <QMessageBox>
#include <QScreen>
#include <QTest>

#include <iostream>

using namespace purchase_test;

namespace {

// Set in main before the tests run, since save() has no other way to learn the folder.
QString g_folder;

class Screenshots : public PurchaseFixture {
protected:
    test_backend::Backend backend() const override { return test_backend::Backend::SQLite; }
};

// The path is printed before the write, so it is seen even when writing fails. The result is that
// of QPixmap::save, with the format taken from the file's suffix; callers must check it.
bool save(const QPixmap &p, const QString &name)
{
    const QString file = QDir(g_folder).filePath(name);
    std::cout << file.toStdString() << "\n";
    return p.save(file);
}

TEST_F(Screenshots, EachLanguage)
{
    addValuedInstalment(2, today, 182450.00);
    addSettledTitle(2, today, 54800.00, 0);
    const double plans[][3] = {{950000, 310250.40, 402118.77},
                               {780000, 265900.00, 120450.10},
                               {1200000, 512300.00, 388900.00}};
    // Row k goes to the day k + 1 days back, so the three plans cover yesterday to three days ago
    // and today is left free for the new day.
    for (int k = 0; k < 3; ++k)
        addPlan(2, today.addDays(-1 - k), plans[k][0], plans[k][1], plans[k][2]);
    // COMPRADOR of the demo plant: everything but deleting.
    setPermissions(false, false, true);
    // With an empty hook the messages come up as real QMessageBox windows, which is what the
    // OnNextBox handlers below photograph and answer.
    toolkit::setMessageHook({});

    QMainWindow client;
    client.setWindowTitle(QStringLiteral("Vexal ERP"));
    // The window ends at 1170 by 850, inside the 1180 by 880 area grabbed later, so the pictures
    // show it whole.
    client.setGeometry(10, 30, 1160, 820);
    client.show();
    client.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&client));
    QScreen *display = QGuiApplication::primaryScreen();
    const char *names[] = {"pt", "es", "en"};
    for (int language = 1; language <= 3; ++language) {
        dm->siLangDispatcher_Main->setActiveLanguage(language);
        TF_AlcadaCompraDiaria &s = open();
        QTest::qWait(300);
        // Only the tool-bar panel is drawn here, through the widget itself, so windows lying over
        // it would not matter.
        ASSERT_TRUE(save(s.Template_Panel1->grab(),
                         QStringLiteral("toolbar_comprador_%1.png").arg(names[language - 1])));
        inEditor([&] { click(s.B_Novo); },
                 [&](TF_AlcadaCompraDiariaDetalhe &e) {
                     EXPECT_TRUE(QTest::qWaitForWindowExposed(&e));
                     type(e.edtCaixaPrevisto, "1");
                     QTest::keyClick(e.edtCaixaPrevisto, Qt::Key_Return);
                     // The handler has to be in place before B_Grava is clicked: the box is modal,
                     // and the click does not return until it is answered.
                     const desk_test::OnNextBox warning([&](QMessageBox &box) {
                         QTest::qWait(400);
                         // The display is grabbed, not a widget, because the picture has to show
                         // box, editor, list and client lying over each other.
                         EXPECT_TRUE(save(display->grabWindow(0, 0, 0, 1180, 880),
                                          QStringLiteral("warning_over_editor_%1.png")
                                              .arg(names[language - 1])));
                         desk_test::answer(box, toolkit::mrOk);
                     });
                     click(e.B_Grava);
                     // Leaving with a typed amount brings a question; No drops the amount, so the
                     // next language starts from the same data.
                     const desk_test::OnNextBox question(
                         [](QMessageBox &box) { desk_test::answer(box, toolkit::mrNo); });
                     click(e.B_Sair);
                 });
        // The list is destroyed so that the next round builds it afresh in its own language. The
        // client is then made active again as the window behind it.
        screen.reset();
        client.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&client));
    }
}

TEST_F(Screenshots, ComingDaysEditorAndHistoryEachLanguage)
{
    addComingDays(2);
    // Company 2 gets the blocking mode before a screen is opened, so the editor works under it in
    // all three languages.
    execRaw("INSERT INTO vexal_pec__alcada_teto_empresa (codigo_empresa, modo) VALUES (2, "
            "'BLOQUEIO')");
    toolkit::setMessageHook({});

    QMainWindow client;
    client.setWindowTitle(QStringLiteral("Vexal ERP"));
    client.setGeometry(10, 30, 1260, 960);
    client.show();
    client.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&client));
    QScreen *display = QGuiApplication::primaryScreen();
    // The wait gives the windows time to be painted before the whole display is grabbed. A failed
    // save is recorded without ending the round.
    auto shoot = [&](const QString &name) {
        QTest::qWait(400);
        EXPECT_TRUE(save(display->grabWindow(0), name));
    };
    const char *names[] = {"pt", "es", "en"};
    for (int language = 1; language <= 3; ++language) {
        dm->siLangDispatcher_Main->setActiveLanguage(language);
        const QString name = QString::fromLatin1(names[language - 1]);
        TF_AlcadaCompraDiaria &s = open();
        // Done in the first round only: the two saved changes, 990000 and then 920000, stay in the
        // database when the screen is reset, so the Spanish and English rounds find the same
        // history.
        if (language == 1) {
            for (const auto &[valor, motivo] :
                 {std::pair<const char *, const char *>{"990000", "Leilão de sexta antecipado"},
                  {"920000", "Caixa reservado para impostos"}})
                inEditor([&] { click(s.B_Altera); },
                         [&](TF_AlcadaCompraDiariaDetalhe &e) {
                             // Keys reach the boxes' own handlers in the active window only.
                             EXPECT_TRUE(QTest::qWaitForWindowActive(&e));
                             type(e.edtCaixaPrevisto, QString::fromLatin1(valor));
                             type(e.edtMotivo, QString::fromUtf8(motivo));
                             click(e.B_Grava);
                         });
        }
        // Set before the button is clicked, because the click comes back only after the modal
        // window has closed. An unexpected window is reported and closed, so the run does not hang
        // on it.
        testing_qt::whenModalShown([&](QWidget *w) {
            auto *janela = qobject_cast<TF_AlcadaCompraProximosDias *>(w);
            if (!janela) {
                ADD_FAILURE() << w->objectName().toStdString();
                w->close();
                return;
            }
            EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
            janela->cxFim->setFocus();
            QApplication::processEvents();
            // Down on the year section takes one year off, so the end date falls well before the
            // coming days and B_Atualiza has a range to warn about.
            janela->cxFim->setCurrentSection(QDateTimeEdit::YearSection);
            QTest::keyClick(janela->cxFim, Qt::Key_Down);
            const desk_test::OnNextBox warning([&](QMessageBox &box) {
                shoot(QStringLiteral("proximos_dias_aviso_%1.png").arg(name));
                desk_test::answer(box, toolkit::mrOk);
            });
            click(janela->B_Atualiza);
            click(janela->B_Sair);
        });
        // The button is looked up by its object name, so renaming it would break this step at run
        // time, not at build time.
        click(s.findChild<QPushButton *>(QStringLiteral("B_ProximosDias")));
        inEditor([&] { click(s.B_Altera); },
                 [&](TF_AlcadaCompraDiariaDetalhe &e) {
                     EXPECT_TRUE(QTest::qWaitForWindowActive(&e));
                     type(e.edtCaixaPrevisto, "300000");
                     type(e.edtMotivo, QString::fromUtf8("Compra de boi gordo adiada"));
                     shoot(QStringLiteral("editor_bloqueio_%1.png").arg(name));
                     testing_qt::whenModalShown([&](QWidget *h) {
                         // The editor is modal itself and may be the window handed in; it is
                         // passed over, so that only the history is photographed and closed.
                         if (h == &e)
                             return;
                         EXPECT_TRUE(QTest::qWaitForWindowExposed(h));
                         shoot(QStringLiteral("historico_%1.png").arg(name));
                         h->close();
                     });
                     click(e.B_Historico);
                     // No again, so the 300000 shown in the picture is not stored and later rounds
                     // see the same plan.
                     const desk_test::OnNextBox question(
                         [](QMessageBox &box) { desk_test::answer(box, toolkit::mrNo); });
                     click(e.B_Sair);
                 });
        screen.reset();
        client.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&client));
    }
}

}  // namespace

int main(int argc, char **argv)
{
    // GoogleTest takes its own flags out of argv first, so argv[1] is the folder even when a
    // --gtest_filter stands before it.
    testing::InitGoogleTest(&argc, argv);
    // Without an argument the pictures go to the current directory. The folder is not created
    // here, so it has to exist.
    g_folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    try {
        // The window manager is a local of this block, so it lives for the whole run and goes
        // after the last test. An exception from its start is printed and ends the program with 1.
        desk_test::WindowManager wm;
        return RUN_ALL_TESTS();
    } catch (const std::exception &e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
