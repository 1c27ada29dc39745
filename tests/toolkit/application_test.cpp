/*
 * Checks how the application object contains exceptions from user code, in what order it frees
 * components and runs finalizations, and that the wait cursor is undone. The fixture's message
 * hook records boxes instead of showing them, so a test can tell an exception that reached the
 * handler from one that was shown or silently dropped. Scopes inside the tests decide when an
 * Application is destroyed, since some checks depend on what its destructor does.
 */
#include "qtapp.h"

#include <toolkit/application.h>
#include <toolkit/cursor.h>
#include <toolkit/messages.h>

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace toolkit;

namespace {

// Records the boxes the application shows instead of showing them.
class ApplicationTest : public testing::Test {
protected:
    void SetUp() override
    {
        testing_qt::app();
        setMessageHook([this](const MessageCall &c) {
            boxes.push_back(c);
            // Answers as if OK had been clicked, so the code that asked for the box carries on.
            return int(mrOk);
        });
    }
    // The hook captures this, so it has to be removed before the fixture is destroyed.
    void TearDown() override { setMessageHook({}); }

    std::vector<MessageCall> boxes;
};

// Does not derive from std::exception, so there is no what() to pass on to a handler.
struct NotStd {};

TEST_F(ApplicationTest, GuardSendsEscapingExceptionsToTheHandler)
{
    Application app("app");
    std::vector<std::pair<QObject *, std::string>> handled;
    app.setExceptionHandler(
        [&](QObject *sender, const std::exception &e) { handled.emplace_back(sender, e.what()); });
    QObject sender;
    app.run([] { throw std::runtime_error("falha no banco"); }, &sender);
    app.run([] { throw Abort(); });
    app.run([] { throw NotStd(); });
    app.run([] {});
    // Four runs make two calls: Abort ends quietly, and the last run throws nothing. NotStd does
    // reach the handler, but with a general text, as it has none of its own.
    ASSERT_EQ(handled.size(), 2u);
    EXPECT_EQ(handled[0].first, &sender);
    EXPECT_EQ(handled[0].second, "falha no banco");
    EXPECT_EQ(handled[1].second, "Unknown failure");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ApplicationTest, WithoutHandlerAPlainErrorBoxShowsTheText)
{
    Application app("app");
    app.run([] { throw std::runtime_error("Connection refused"); });
    app.run([] { throw Abort(); });
    ASSERT_EQ(boxes.size(), 1u);
    // The default box ends the text with a full stop, while a handler, as in the test above,
    // receives it unchanged.
    EXPECT_EQ(boxes[0].text, "Connection refused.");
    EXPECT_EQ(boxes[0].type, MsgDlgType::Error);
    EXPECT_EQ(boxes[0].buttons, MsgDlgButtons::OK);
}

TEST_F(ApplicationTest, AFailingHandlerIsShownByTheDefaultBoxAndAnAbortingOneBySilence)
{
    Application app("app");
    // The handler fails differently for each text: on "first" its own error replaces the original
    // in the default box, and on "second" its Abort suppresses the box altogether.
    app.setExceptionHandler([](QObject *, const std::exception &e) {
        if (std::string(e.what()) == "first")
            throw std::runtime_error("the handler's own query failed");
        throw Abort();
    });
    app.run([] { throw std::runtime_error("first"); });
    app.run([] { throw std::runtime_error("second"); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "the handler's own query failed.");
}

TEST_F(ApplicationTest, AClickedButtonRunsItsHandlerUnderTheGuard)
{
    Application app("app");
    QString seen;
    app.setExceptionHandler([&](QObject *, const std::exception &e) { seen = e.what(); });
    QPushButton button("&Novo");
    // guard() wraps the function for use as a slot. An exception must not leave a slot and travel
    // through Qt's event handling, so it is caught inside the wrapper.
    QObject::connect(&button, &QPushButton::clicked, &app,
                     app.guard([] { throw std::runtime_error("ORA-00001: unique constraint"); }));
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(seen, "ORA-00001: unique constraint");
}

TEST_F(ApplicationTest, ComponentsAreKeptInCreationOrderAndFreedLastFirst)
{
    std::vector<QString> destroyed;
    auto track = [&](QObject *o) {
        // The name is copied while the object is whole, so it must be set before track() is
        // called. When destroyed is emitted, the derived parts are already gone.
        QObject::connect(o, &QObject::destroyed,
                         [&destroyed, name = o->objectName()] { destroyed.push_back(name); });
    };
    QPointer<QWidget> window;
    {
        Application app("app");
        auto *a = new QObject;
        a->setObjectName("A");
        auto *b = new QWidget(app.mainWindow(), Qt::Window);
        b->setObjectName("B");
        auto *c = new QObject;
        c->setObjectName("C");
        for (QObject *o : {a, static_cast<QObject *>(b), c}) {
            track(o);
            app.insertComponent(o);
        }
        // A component without a parent is adopted by the application, while one that has a parent
        // keeps it.
        EXPECT_EQ(a->parent(), &app);
        EXPECT_EQ(b->parentWidget(), app.mainWindow());
        delete a;  // a component freed early leaves the list
        QStringList names;
        for (const QVariant &v : app.property("components").toList())
            names << v.value<QObject *>()->objectName();
        EXPECT_EQ(names, QStringList({"B", "C"}));
        window = app.mainWindow();
        EXPECT_FALSE(window->isVisible());
        app.finalize();
    }
    // A was deleted by hand. Of the rest, C was inserted last and so goes before B.
    EXPECT_EQ(destroyed, (std::vector<QString>{"A", "C", "B"}));
    EXPECT_TRUE(window.isNull());
}

TEST_F(ApplicationTest, FinalizationRunsLastRegisteredFirstAndIsReportedWhenForgotten)
{
    std::vector<int> order;
    {
        Application app("app");
        app.addFinalization([&] { order.push_back(1); });
        app.addFinalization([&] { order.push_back(2); });
        EXPECT_FALSE(app.property("finalized").toBool());
        app.finalize();
        EXPECT_TRUE(app.property("finalized").toBool());
        EXPECT_EQ(order, (std::vector<int>{2, 1}));
        // A second call does nothing, so order still holds two entries.
        app.finalize();
        EXPECT_EQ(order.size(), 2u);
    }
    testing::internal::CaptureStderr();
    {
        Application app("forgetful");
        // No finalize() follows, so leaving the scope has to run the function and complain on
        // stderr.
        app.addFinalization([&] { order.push_back(3); });
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("forgetful: unloaded without its exit call"), std::string::npos) << err;
    EXPECT_EQ(order.back(), 3);
}

TEST_F(ApplicationTest, HourGlassIsRestoredAlsoWhenTheScopeFails)
{
    // A cursor left over from an earlier test would make the last check meaningless.
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    try {
        HourGlass outer;
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        // Qt keeps override cursors on a stack, so each of the two objects must take off its own
        // one while the exception unwinds.
        HourGlass inner;
        throw std::runtime_error("x");
    } catch (const std::runtime_error &) {
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
