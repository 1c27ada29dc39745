/*
 * Checks the behaviour that a screen inherits from the single form base: its frame, its exit
 * button and its handling of Enter and Esc. A small derived form supplies two line edits, a memo
 * and a grid, and the tests send keys to whichever has the focus. The keyboard tests wait for the
 * window to be active first, since focus depends on it.
 */
#include "framework_fixture.h"

#include <C_Form5.h>

#include <toolkit/datasource.h>
#include <toolkit/dbedit.h>
#include <toolkit/dbgrid.h>
#include <toolkit/dbmemo.h>
#include <toolkit/menuitem.h>
#include <toolkit/speedbutton.h>

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace fw_test;

namespace {

class TF_Inconsistencias : public TF_Single_Form5 {
public:
    // The widgets are children of ClientArea, which deletes them, so the members are plain
    // pointers.
    explicit TF_Inconsistencias(toolkit::Application &app)
        : TF_Single_Form5(app, QStringLiteral("F_Inconsistencias"))
    {
        auto *layout = new QVBoxLayout(ClientArea);
        edt1 = new QLineEdit(ClientArea);
        edt2 = new QLineEdit(ClientArea);
        memo = new toolkit::DBMemo(ClientArea);
        grid = new toolkit::TDBGrid(ClientArea);
        // The list's type is spelled out because the four pointers have different types and none
        // could be deduced.
        for (QWidget *w : std::initializer_list<QWidget *>{edt1, edt2, memo, grid})
            layout->addWidget(w);
    }
    // Runs the inherited handler first, then counts the call, so a test can tell that creating the
    // form fires it exactly once.
    void FormCreate(QObject *Sender) override
    {
        TF_Single_Form5::FormCreate(Sender);
        ++creates;
    }
    QLineEdit *edt1, *edt2;
    toolkit::DBMemo *memo;
    toolkit::TDBGrid *grid;
    int creates = 0;
};

class SingleFormTest : public FrameworkTest {};
VEXAL_ON_BOTH_BACKENDS(SingleFormTest);

TEST_P(SingleFormTest, TheFrameAndTheExitButton)
{
    std::unique_ptr<TF_Global_Form5> frame(toolkit::createForm<TF_Global_Form5>(*app));
    EXPECT_EQ(frame->windowTitle(), "<Inserir um Título>");
    // The parts are looked up by object name, so renaming one breaks this test.
    for (const char *name :
         {"Panel_ToolBar", "Panel_TopToolBar", "ToolBar1", "Panel_Separator_1", "Bevel_Panel"})
        EXPECT_NE(frame->findChild<QWidget *>(name), nullptr) << name;
    std::unique_ptr<TF_Inconsistencias> f(toolkit::createForm<TF_Inconsistencias>(*app));
    EXPECT_EQ(f->creates, 1);
    EXPECT_EQ(f->B_Sair->text(), "&Sair");
    EXPECT_EQ(f->B_Sair->toolTip(), "Fechar a tela");
    EXPECT_EQ(f->Sair1->shortcut(), QKeySequence(Qt::Key_Escape));
    EXPECT_TRUE(f->keyPreview());
}

TEST_P(SingleFormTest, EnterMovesOnExceptInMemosAndTurnsGridColumns)
{
    // Declared before the form so that it outlives the form and its data source, even when an
    // assertion leaves the test early.
    engine::Query q;
    q.sql().add(QStringLiteral("SELECT codigo, nome, preco FROM produto"));
    std::unique_ptr<TF_Inconsistencias> f(toolkit::createForm<TF_Inconsistencias>(*app));
    auto *source = new toolkit::DataSource(f.get());
    source->setDataSet(&q);
    f->grid->setDataSource(source);
    q.open();
    f->showFree();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.get()));
    f->edt1->setFocus();
    QTest::keyClicks(f->edt1, "abc");
    QTest::keyClick(f->edt1, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), f->edt2);
    EXPECT_EQ(f->edt1->text(), "abc");
    f->memo->setFocus();
    QTest::keyClicks(f->memo, "a");
    // In the memo Return stays a line break, giving "a\nb", and the focus does not move.
    QTest::keyClick(f->memo, Qt::Key_Return);
    QTest::keyClicks(f->memo, "b");
    EXPECT_EQ(f->memo->toPlainText(), "a\nb");
    f->grid->setFocus();
    // Column 2 is the last of three, so Return wraps to column 0 and the next one goes on to 1.
    f->grid->setSelectedIndex(2);
    QTest::keyClick(f->grid, Qt::Key_Return);
    EXPECT_EQ(f->grid->selectedIndex(), 0);
    QTest::keyClick(f->grid, Qt::Key_Return);
    EXPECT_EQ(f->grid->selectedIndex(), 1);
    source->setDataSet(nullptr);
}

TEST_P(SingleFormTest, EscAnywhereClosesTheForm)
{
    std::unique_ptr<TF_Inconsistencias> f(toolkit::createForm<TF_Inconsistencias>(*app));
    int sair = 0;
    // Counting clicks shows that Esc closes the form through the exit button, and just once.
    QObject::connect(f->B_Sair, &QToolButton::clicked, [&] { ++sair; });
    bool closed = false;
    // Registered before showModal, which does not return until the form closes.
    testing_qt::whenModalShown([&](QWidget *w) {
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        f->edt2->setFocus();
        QTest::keyClick(f->edt2, Qt::Key_Escape);
        closed = waitFor([&] { return !w->isVisible(); });
        // If Esc did not work, the form is closed by hand so that the test fails instead of
        // hanging.
        if (!closed)
            f->setModalResult(0);
    });
    f->showModal();
    EXPECT_TRUE(closed);
    EXPECT_EQ(sair, 1);
}

}  // namespace
