/*
 * Checks who owns a form, how modal and free-standing showing differ, and how exceptions in its
 * slots are reported. A form is deleted with its parent, and without one it goes under the main
 * window and into the application's components.
 */
#include "qtapp.h"

#include <toolkit/form.h>
#include <toolkit/messages.h>

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace toolkit;

namespace {

class FormTest : public testing::Test {
protected:
    void SetUp() override { testing_qt::app(); }
    Application app{"app"};
};

TEST_F(FormTest, NameAndOwnership)
{
    auto *list = new Form(app, "F_Lista");
    auto *editor = new Form(app, "F_Editor", list);
    EXPECT_EQ(list->objectName(), "F_Lista");
    EXPECT_EQ(list->parentWidget(), app.mainWindow());
    EXPECT_TRUE(list->isWindow());
    EXPECT_EQ(editor->parentWidget(), list);
    EXPECT_TRUE(editor->isWindow());
    EXPECT_EQ(app.components(), QList<QObject *>{list});  // the editor belongs to its list
    QPointer<Form> watch = editor;
    delete list;
    EXPECT_TRUE(watch.isNull());
}

TEST_F(FormTest, ModalShowingReturnsTheResultSetByTheForm)
{
    Form form(app, "F_Dialogo");
    auto *ok = new QPushButton("&OK", &form);
    QObject::connect(ok, &QPushButton::clicked, &form, [&] { form.setModalResult(mrOk); });
    bool wasModal = false;
    // Set up beforehand because showModal() does not return until the form has a result. The click
    // sets it, and without the click the test would hang.
    testing_qt::whenModalShown([&](QWidget *w) {
        wasModal = w == &form;
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    EXPECT_EQ(form.showModal(), mrOk);
    EXPECT_TRUE(wasModal);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(FormTest, FreeStandingShowingReturnsAtOnceAndClosingOnlyHides)
{
    // Held by a QPointer, so a close() that deleted the form would show up as null.
    QPointer<Form> form = new Form(app, "F_Livre");
    form->showFree();
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    form->close();
    QApplication::processEvents();
    ASSERT_FALSE(form.isNull());
    EXPECT_FALSE(form->isVisible());
}

TEST_F(FormTest, GuardedSlotsReachTheApplicationHandler)
{
    Form form(app, "F_Tela");
    QString seen;
    app.setExceptionHandler([&](QObject *sender, const std::exception &e) {
        seen = sender->objectName() + ": " + e.what();
    });
    auto *b = new QPushButton("x", &form);
    // guarded() names the form as the sender, which is how the handler can put F_Tela before the
    // text.
    QObject::connect(b, &QPushButton::clicked, &form,
                     form.guarded([] { throw std::runtime_error("falhou"); }));
    form.showFree();
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(seen, "F_Tela: falhou");
}

}  // namespace
