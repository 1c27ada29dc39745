// The client's own window and the module's screen opened from its menu (Ctrl+D, modal), with
// the module loaded as the client loads it, under openbox: the screen is the client's
// transient, stays in front of it after a click on the client, and the client's own failure
// box is the client's transient too.

#include "client_session.h"
#include "client_window.h"
#include "module_library.h"
#include "plant_fixture.h"
#include "window_manager.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace desk_test;

namespace {

class Display : public testing::Environment {
public:
    void SetUp() override { m_wm = std::make_unique<WindowManager>(); }
    void TearDown() override { m_wm.reset(); }

private:
    std::unique_ptr<WindowManager> m_wm;
};
const testing::Environment *const display = testing::AddGlobalTestEnvironment(new Display);

bool waitFor(const std::function<bool()> &cond)
{
    for (int i = 0; i < 300 && !cond(); ++i)
        QTest::qWait(10);
    return cond();
}

// bottom below top in the window manager's stacking, waited for a while.
bool stackedBelow(const QWidget *bottom, const QWidget *top)
{
    return waitFor([&] {
        const QList<unsigned long> order = stacking();
        const qsizetype b = order.indexOf(xid(bottom)), t = order.indexOf(xid(top));
        return b >= 0 && t > b;
    });
}

class ClientWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        plant::app();
        ASSERT_EQ(QApplication::platformName(), QStringLiteral("xcb"));
        plant::Plant::clearSettings();
        setenv("VEXAL_PASSWORD", plant::userPassword(), 1);
        setenv("VEXAL_ROLE_PASSWORD", plant::rolePassword(), 1);
        options.database = plant.path();
        options.user = plant::userName();
        options.language = 1;
        options.modulePath = VEXAL_MODULE_FILE;
        options.createIfMissing = false;
    }
    void TearDown() override { plant::Plant::clearSettings(); }

    plant::Plant plant;
    ClientOptions options;
};

TEST_F(ClientWindowTest, TheModalScreenIsTheClientsTransientAndStaysInFrontOfIt)
{
    ClientSession session(options);
    session.connect();
    ModuleLibrary module;
    module.load(options.modulePath);
    {
        ClientWindow window(session, module);
        ASSERT_TRUE(window.synchronise());
        window.setGeometry(20, 40, 1200, 900);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

        bool seen = false;
        plant::whenModalShown([&](QWidget *list) {
            seen = list->objectName() == QStringLiteral("F_AlcadaCompraDiaria");
            EXPECT_TRUE(QTest::qWaitForWindowExposed(list));
            EXPECT_EQ(transientFor(xid(list)), xid(&window));
            EXPECT_TRUE(stackedBelow(&window, list));
            const QRect frame = window.frameGeometry();
            clickAt(QPoint(frame.left() + 60, frame.top() + 6));
            QTest::qWait(300);
            EXPECT_TRUE(stackedBelow(&window, list)) << "after a click on the client's title bar";
            clickAt(window.mapToGlobal(QPoint(30, window.height() - 30)));
            QTest::qWait(300);
            EXPECT_TRUE(stackedBelow(&window, list)) << "after a click on the client's window";
            EXPECT_EQ(QApplication::activeModalWidget(), list);
            list->close();
        });
        QTest::keyClick(&window, Qt::Key_D, Qt::ControlModifier);
        EXPECT_TRUE(seen) << "Ctrl+D opened no screen";

        // A failing export: the client's own box, over the client.
        module.libExit();
        unsigned long owner = 0;
        plant::whenModalShown([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            ASSERT_NE(box, nullptr);
            EXPECT_TRUE(QTest::qWaitForWindowExposed(box));
            owner = transientFor(xid(box));
            box->button(QMessageBox::Ok)->click();
        });
        window.modalAction()->trigger();
        EXPECT_EQ(owner, xid(&window));
    }
    module.unload();
}

}  // namespace
