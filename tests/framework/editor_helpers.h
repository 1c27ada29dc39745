#pragma once
// A list screen on view and its record editor driven while it runs modally.

#include "framework_fixture.h"
#include "test_screens.h"

#include <toolkit/dbgrid.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

namespace fw_test {

class EditorFixture : public FrameworkFixture {
protected:
    TF_Produto &open(const QStringList &sql = {})
    {
        screen.reset(toolkit::createForm<TF_Produto>(*app, sql));
        screen->showFree();
        EXPECT_TRUE(QTest::qWaitForWindowActive(screen.get()));
        return *screen;
    }
    void TearDown() override
    {
        screen.reset();
        FrameworkFixture::TearDown();
    }
    TF_ProdutoDetalhe &ed() { return *screen->Detalhe; }

    // Runs start (which shows the editor modally) and act inside the editor's loop. An
    // editor that act leaves open is closed after a while, failing the test, so a broken
    // close never hangs the run.
    void inEditor(const std::function<void()> &start,
                  const std::function<void(TF_ProdutoDetalhe &)> &act)
    {
        bool ran = false;
        testing_qt::whenModalShown([&](QWidget *w) {
            ran = true;
            EXPECT_EQ(w, screen->Detalhe);
            EXPECT_TRUE(QTest::qWaitForWindowActive(w));
            QApplication::processEvents();
            act(ed());
            if (!waitFor([&] { return !w->isVisible(); }, 3000)) {
                ADD_FAILURE() << "the editor stayed open";
                screen->Detalhe->setModalResult(0);
            }
        });
        start();
        EXPECT_TRUE(ran) << "the editor was not shown";
    }
    void type(QWidget *w, const QString &text, bool replace = true)
    {
        w->setFocus();
        QApplication::processEvents();
        if (replace)
            QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
        for (const QChar ch : text) {
            if (ch.unicode() < 0x80)
                QTest::keyClick(w, char(ch.unicode()));
            else  // letters the test keyboard has no key for arrive as text
                QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        }
    }
    std::unique_ptr<TF_Produto> screen;
};

class EditorTest : public test_backend::OnBackends<EditorFixture> {};

}  // namespace fw_test
