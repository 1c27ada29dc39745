// The module's windows as the window manager sees them (openbox under Xvfb, started by the
// test): each is a transient of the window it belongs to, opens centred over it, and a modal
// one stays in front of the windows it blocks, also after a warning over it and after the
// user clicks the client's window.

#include "purchase_fixture.h"
#include "window_manager.h"

#include <C_FiltroGlobal2.h>
#include <U_AlcadaCompraProximosDias.h>
#include <U_Erro.h>

#include <toolkit/dbcurrencyedit.h>
#include <toolkit/dbedit.h>
#include <toolkit/speedbutton.h>

#include <QApplication>
#include <QDateEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace purchase_test;
using namespace desk_test;

namespace {

const char *const disponivelNegativo =
    "O valor do \"Caixa Disponível\" não pode ser menor que zero!";

class Display : public testing::Environment {
public:
    void SetUp() override { m_wm = std::make_unique<WindowManager>(); }
    void TearDown() override { m_wm.reset(); }

private:
    std::unique_ptr<WindowManager> m_wm;
};
const testing::Environment *const display = testing::AddGlobalTestEnvironment(new Display);

testing::AssertionResult centredOver(const QWidget &w, const QWidget &over)
{
    const QPoint d = w.frameGeometry().center() - over.frameGeometry().center();
    // The frame the window manager adds after placing is the only allowance.
    if (std::abs(d.x()) <= 12 && std::abs(d.y()) <= 24)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << w.objectName().toStdString() << " is off centre by "
                                       << d.x() << "," << d.y();
}

class WindowsTest : public test_backend::OnBackends<PurchaseFixture> {
protected:
    void SetUp() override
    {
        PurchaseFixture::SetUp();
        if (IsSkipped())
            return;
        ASSERT_EQ(QApplication::platformName(), QStringLiteral("xcb"));
        // The real boxes, on screen.
        toolkit::setMessageHook({});
        client = std::make_unique<QMainWindow>();
        client->setObjectName(QStringLiteral("client"));
        client->setWindowTitle(QStringLiteral("Vexal ERP"));
        client->setGeometry(20, 40, 1200, 900);
        client->show();
        client->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(client.get()));
    }
    void TearDown() override
    {
        PurchaseFixture::TearDown();
        client.reset();
    }

    // Waits for the window manager to stack the windows bottom to top as listed.
    testing::AssertionResult stackedInOrder(const QList<const QWidget *> &bottomToTop)
    {
        auto inOrder = [&] {
            const QList<unsigned long> order = stacking();
            qsizetype last = -1;
            for (const QWidget *w : bottomToTop) {
                const qsizetype at = order.indexOf(xid(w));
                if (at <= last)
                    return false;
                last = at;
            }
            return true;
        };
        if (fw_test::waitFor(inOrder, 3000))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << describeStacking(labels()).toStdString();
    }

    QList<QPair<QString, const QWidget *>> labels() const
    {
        QList<QPair<QString, const QWidget *>> l{{QStringLiteral("client"), client.get()}};
        if (screen)
            l << QPair<QString, const QWidget *>{QStringLiteral("list"), screen.get()}
              << QPair<QString, const QWidget *>{QStringLiteral("editor"), screen->Detalhe};
        if (comingDays)
            l << QPair<QString, const QWidget *>{QStringLiteral("coming days"), comingDays};
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            l << QPair<QString, const QWidget *>{QStringLiteral("box"), box};
        return l;
    }

    // Waits for the window manager to give w the focus.
    testing::AssertionResult focused(const QWidget *w)
    {
        if (fw_test::waitFor([&] { return activeWindow() == xid(w); }, 3000))
            return testing::AssertionSuccess();
        QString active = QStringLiteral("0x%1").arg(activeWindow(), 0, 16);
        for (const auto &[label, window] : labels())
            if (window && xid(window) == activeWindow())
                active = label;
        return testing::AssertionFailure()
               << w->objectName().toStdString() << " has not the focus, " << active.toStdString()
               << " has; " << describeStacking(labels()).toStdString();
    }

    std::unique_ptr<QMainWindow> client;
    const QWidget *comingDays = nullptr;
};

VEXAL_ON_BOTH_BACKENDS(WindowsTest);

TEST_P(WindowsTest, AWarningOverTheEditorLeavesItAboveTheListAndTheClientAlsoAfterAClick)
{
    addValuedInstalment(2, today, 182450.00);
    TF_AlcadaCompraDiaria &s = open();
    ASSERT_EQ(s.parentWidget(), client.get());
    EXPECT_EQ(transientFor(xid(&s)), xid(client.get()));
    EXPECT_TRUE(centredOver(s, *client));
    EXPECT_TRUE(stackedInOrder({client.get(), &s}));

    bool warned = false;
    inEditor([&] { click(s.B_Novo); },
             [&](TF_AlcadaCompraDiariaDetalhe &e) {
                 ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
                 EXPECT_EQ(transientFor(xid(&e)), xid(&s));
                 EXPECT_TRUE(centredOver(e, s));
                 EXPECT_TRUE(stackedInOrder({client.get(), &s, &e}));

                 type(e.edtCaixaPrevisto, "1");
                 QTest::keyClick(e.edtCaixaPrevisto, Qt::Key_Return);
                 const OnNextBox warning([&](QMessageBox &box) {
                     warned = box.text() == QString::fromUtf8(disponivelNegativo);
                     EXPECT_EQ(transientFor(xid(&box)), xid(&e)) << "over the editor it stops";
                     EXPECT_TRUE(centredOver(box, e));
                     EXPECT_TRUE(stackedInOrder({client.get(), &s, &e, &box}));
                     answer(box, toolkit::mrOk);
                 });
                 click(e.B_Grava);
                 EXPECT_TRUE(warned) << "the screen's own warning was not shown";
                 EXPECT_TRUE(e.isVisible());
                 EXPECT_TRUE(stackedInOrder({client.get(), &s, &e})) << "after the warning";

                 // The user clicks the client's title bar, then its window: the editor that
                 // blocks both stays in front of them.
                 const QRect frame = client->frameGeometry();
                 clickAt(QPoint(frame.left() + 60, frame.top() + 6));
                 QTest::qWait(300);
                 EXPECT_TRUE(stackedInOrder({client.get(), &s, &e})) << "after the title bar";
                 clickAt(client->mapToGlobal(QPoint(30, client->height() - 30)));
                 QTest::qWait(300);
                 EXPECT_TRUE(stackedInOrder({client.get(), &s, &e})) << "after the window";
                 EXPECT_EQ(QApplication::activeModalWidget(), &e);

                 // Nothing was saved: whether the editor asks or not, the answer is No.
                 const OnNextBox question([](QMessageBox &box) { answer(box, toolkit::mrNo); });
                 click(e.B_Sair);
             });
    EXPECT_TRUE(plans().empty());
}

// The delete question belongs to the editor, which the user has not seen: it opens over the
// list in front of him, not in a corner of the screen.
TEST_P(WindowsTest, TheDeleteQuestionOpensOverTheListTheUserSees)
{
    addPlan(2, today.addDays(-1), 1000, 0, 0);
    TF_AlcadaCompraDiaria &s = open();
    ASSERT_FALSE(s.Detalhe->isVisible());
    QString text;
    unsigned long owner = 0;
    bool centred = false;
    const OnNextBox question([&](QMessageBox &box) {
        text = box.text();
        owner = transientFor(xid(&box));
        centred = static_cast<bool>(centredOver(box, s));
        EXPECT_TRUE(stackedInOrder({client.get(), &s, &box}));
        answer(box, toolkit::mrNo);
    });
    click(s.B_Exclui);
    EXPECT_EQ(text, QStringLiteral("Deseja excluir registro?"));
    EXPECT_EQ(owner, xid(&s));
    EXPECT_TRUE(centred);
    EXPECT_EQ(plans().size(), 1u);
}

TEST_P(WindowsTest, TheFilterDialogIsTheListsTransientCentredOverIt)
{
    TF_AlcadaCompraDiaria &s = open();
    unsigned long owner = 0;
    bool centred = false, modal = false;
    testing_qt::whenModalShown([&](QWidget *w) {
        auto *filtro = qobject_cast<TF_FiltroGlobal2 *>(w);
        ASSERT_NE(filtro, nullptr) << w->objectName().toStdString();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        owner = transientFor(xid(w));
        centred = static_cast<bool>(centredOver(*w, s));
        modal = w->windowModality() != Qt::NonModal;
        EXPECT_TRUE(stackedInOrder({client.get(), &s, w}));
        filtro->setModalResult(toolkit::mrCancel);
    });
    click(s.B_Filtro);
    EXPECT_EQ(owner, xid(&s));
    EXPECT_TRUE(centred);
    EXPECT_TRUE(modal);
}

// A failure escaping a handler of the list reaches the error dialog, which opens over the
// list as its transient, in front of it.
TEST_P(WindowsTest, TheErrorDialogOpensOverTheWindowThatFailed)
{
    TF_AlcadaCompraDiaria &s = open();
    auto *erro = new TF_Erro(*app);
    app->setExceptionHandler(
        [erro](QObject *sender, const std::exception &e) { erro->Translate(sender, e); });
    s.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s));
    unsigned long owner = 0;
    bool centred = false, shown = false;
    testing_qt::whenModalShown([&](QWidget *w) {
        shown = w == erro;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        owner = transientFor(xid(w));
        centred = static_cast<bool>(centredOver(*w, s));
        EXPECT_TRUE(stackedInOrder({client.get(), &s, w}));
        QTest::mouseClick(erro->SpeedButton1, Qt::LeftButton);
    });
    app->run([] { throw std::runtime_error("ORA-00001: unique constraint violated"); }, &s);
    EXPECT_TRUE(shown);
    EXPECT_EQ(owner, xid(&s));
    EXPECT_TRUE(centred);
}

// The coming days' window opens modally over the list; the warning of a reversed range opens
// over that window, with the focus; once answered, the window is again in front of the list
// with the focus, and the list has it back when the window closes.
TEST_P(WindowsTest, ARangeWarningOverTheComingDaysWindowLeavesItInFrontWithTheFocus)
{
    TF_AlcadaCompraDiaria &s = open();
    auto *botao = s.findChild<QPushButton *>(QStringLiteral("B_ProximosDias"));
    ASSERT_NE(botao, nullptr);
    bool shown = false, warned = false;
    testing_qt::whenModalShown([&](QWidget *w) {
        auto *janela = qobject_cast<TF_AlcadaCompraProximosDias *>(w);
        shown = janela != nullptr;
        if (!janela) {
            ADD_FAILURE() << "another window: " << w->objectName().toStdString();
            w->close();
            return;
        }
        comingDays = w;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        EXPECT_EQ(transientFor(xid(w)), xid(&s));
        EXPECT_TRUE(centredOver(*w, s));
        EXPECT_TRUE(stackedInOrder({client.get(), &s, w}));
        EXPECT_TRUE(focused(w));

        // The last day a year before the first, with the keys.
        janela->cxFim->setFocus();
        QApplication::processEvents();
        janela->cxFim->setCurrentSection(QDateTimeEdit::YearSection);
        QTest::keyClick(janela->cxFim, Qt::Key_Down);
        ASSERT_LT(janela->cxFim->date(), janela->cxInicio->date());
        const OnNextBox warning([&](QMessageBox &box) {
            warned = box.text() == QString::fromUtf8("A data final é anterior à data inicial.");
            EXPECT_EQ(transientFor(xid(&box)), xid(w)) << "over the window it stops";
            EXPECT_TRUE(centredOver(box, *w));
            EXPECT_TRUE(stackedInOrder({client.get(), &s, w, &box}));
            EXPECT_TRUE(focused(&box));
            answer(box, toolkit::mrOk);
        });
        click(janela->B_Atualiza);
        EXPECT_TRUE(warned) << "the range's warning was not shown";
        EXPECT_TRUE(stackedInOrder({client.get(), &s, w})) << "after the warning";
        EXPECT_TRUE(focused(w)) << "after the warning";
        EXPECT_EQ(QApplication::activeModalWidget(), w);
        click(janela->B_Sair);
    });
    click(botao);
    EXPECT_TRUE(shown) << "the coming days' window was not shown";
    comingDays = nullptr;
    EXPECT_TRUE(stackedInOrder({client.get(), &s}));
    EXPECT_TRUE(focused(&s)) << "the list has the focus again";
}

}  // namespace
