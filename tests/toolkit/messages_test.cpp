/*
 * Checks the toolkit's message dialog from both sides: as a user sees it and as calling code does.
 * The parameterized test opens a real box for each case, and a callback set up beforehand records
 * what it shows and then closes it with a click or Esc, which lets messageDlg return. The hook
 * test replaces the box with a function, then removes that function and expects the box again. The
 * hook is shared by the whole process, so a test that sets it has to clear it. The last test pins
 * the numeric values of the results.
 */
#include "qtapp.h"

#include <toolkit/messages.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace toolkit;

namespace {

// One box to open: what goes into messageDlg, how the user answers, and what must be seen and
// returned. Captions are UTF-8 and include the & that marks the shortcut letter.
struct BoxCase {
    const char *name;
    MsgDlgType type;
    MsgDlgButtons buttons;
    // Must list the whole set of buttons, since an extra one in the box fails the test just as a
    // missing one does.
    QStringList captions;  // the buttons a person sees, in order
    const char *press;     // caption to click; nullptr: press Esc
    int expected;
    QMessageBox::Icon icon;
    const char *title;
};

// Named by its case in the test output, not as raw bytes.
inline void PrintTo(const BoxCase &c, std::ostream *os) { *os << c.name; }

class MessageBoxTest : public testing::TestWithParam<BoxCase> {
protected:
    // Qt needs an application object before the first widget is made.
    void SetUp() override { testing_qt::app(); }
};

TEST_P(MessageBoxTest, ShowsTheButtonsAndReturnsThePressedOne)
{
    const BoxCase &c = GetParam();
    QStringList seen;
    QString seenText, seenTitle;
    QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
    // Runs while messageDlg is blocked on its open box. The values are copied out into locals
    // here, because the box can no longer be relied on once messageDlg has returned.
    testing_qt::whenModalShown([&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        // An ASSERT in a lambda returns from the lambda alone, so on failure nothing in it presses
        // a button.
        ASSERT_NE(box, nullptr);
        seenText = box->text();
        seenTitle = box->windowTitle();
        seenIcon = box->icon();
        // Stays null when no caption matches, or when the case presses Esc. The loop does not stop
        // at a match, because it also has to collect the remaining captions.
        QAbstractButton *target = nullptr;
        for (QAbstractButton *b : box->buttons()) {
            seen << b->text();
            if (c.press && b->text() == QString::fromUtf8(c.press))
                target = b;
        }
        if (c.press) {
            ASSERT_NE(target, nullptr) << c.press;
            QTest::mouseClick(target, Qt::LeftButton);
        } else {
            // Sent to the box and not to a button, so the box itself decides which result Esc
            // stands for.
            QTest::keyClick(box, Qt::Key_Escape);
        }
    });
    // Blocks until the callback has closed the box, so the checks on the seen values have to come
    // after it.
    const int result = messageDlg(QStringLiteral("Texto da mensagem"), c.type, c.buttons);
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(seenText, QStringLiteral("Texto da mensagem"));
    EXPECT_EQ(seenTitle, QString::fromUtf8(c.title));
    EXPECT_EQ(seenIcon, c.icon);
    // Both lists are sorted, so the comparison is about which captions are there and how often,
    // not about their place on screen. The order of buttons in a QMessageBox depends on the
    // platform style.
    seen.sort();
    QStringList expected = c.captions;
    expected.sort();
    EXPECT_EQ(seen, expected);
}

// The Esc cases fix what closing without a choice means for each button set: OK gives mrOk, YesNo
// gives mrNo and YesNoCancel gives mrCancel. Code that asks a question can thus treat Esc as the
// answer that declines. The cases also tie each dialog type to its icon and its Portuguese title,
// for example Error to Critical and "Erro".
INSTANTIATE_TEST_SUITE_P(Boxes, MessageBoxTest,
                         testing::Values(BoxCase{"WarningOk",
                                                 MsgDlgType::Warning,
                                                 MsgDlgButtons::OK,
                                                 {"OK"},
                                                 "OK",
                                                 mrOk,
                                                 QMessageBox::Warning,
                                                 "Aviso"},
                                         BoxCase{"ErrorEsc",
                                                 MsgDlgType::Error,
                                                 MsgDlgButtons::OK,
                                                 {"OK"},
                                                 nullptr,
                                                 mrOk,
                                                 QMessageBox::Critical,
                                                 "Erro"},
                                         BoxCase{"InformationOk",
                                                 MsgDlgType::Information,
                                                 MsgDlgButtons::OK,
                                                 {"OK"},
                                                 "OK",
                                                 mrOk,
                                                 QMessageBox::Information,
                                                 "Informação"},
                                         BoxCase{"ConfirmYes",
                                                 MsgDlgType::Confirmation,
                                                 MsgDlgButtons::YesNo,
                                                 {"&Sim", "&Não"},
                                                 "&Sim",
                                                 mrYes,
                                                 QMessageBox::Question,
                                                 "Confirmação"},
                                         BoxCase{"ConfirmNo",
                                                 MsgDlgType::Confirmation,
                                                 MsgDlgButtons::YesNo,
                                                 {"&Sim", "&Não"},
                                                 "&Não",
                                                 mrNo,
                                                 QMessageBox::Question,
                                                 "Confirmação"},
                                         BoxCase{"ConfirmEscIsNo",
                                                 MsgDlgType::Confirmation,
                                                 MsgDlgButtons::YesNo,
                                                 {"&Sim", "&Não"},
                                                 nullptr,
                                                 mrNo,
                                                 QMessageBox::Question,
                                                 "Confirmação"},
                                         BoxCase{"ThreeWayCancel",
                                                 MsgDlgType::Confirmation,
                                                 MsgDlgButtons::YesNoCancel,
                                                 {"&Sim", "&Não", "Cancela"},
                                                 "Cancela",
                                                 mrCancel,
                                                 QMessageBox::Question,
                                                 "Confirmação"},
                                         BoxCase{"ThreeWayEscIsCancel",
                                                 MsgDlgType::Warning,
                                                 MsgDlgButtons::YesNoCancel,
                                                 {"&Sim", "&Não", "Cancela"},
                                                 nullptr,
                                                 mrCancel,
                                                 QMessageBox::Warning,
                                                 "Aviso"},
                                         BoxCase{"ThreeWayNo",
                                                 MsgDlgType::Warning,
                                                 MsgDlgButtons::YesNoCancel,
                                                 {"&Sim", "&Não", "Cancela"},
                                                 "&Não",
                                                 mrNo,
                                                 QMessageBox::Warning,
                                                 "Aviso"}),
                         [](const testing::TestParamInfo<BoxCase> &i) {
                             // Becomes part of the test name, so it must be unique in the list and
                             // hold only letters and digits.
                             return std::string(i.param.name);
                         });

TEST(MessageHook, AnswersInsteadOfTheBoxAndSeesEveryCall)
{
    testing_qt::app();
    std::vector<MessageCall> calls;
    // The hook's return value becomes the result of messageDlg. It holds a reference to the local
    // list, so it must be gone before this test ends.
    setMessageHook([&](const MessageCall &c) {
        calls.push_back(c);
        // The call is already stored when the size is read, so the first call sees 1 and answers
        // mrNo, and the second sees 2 and answers mrCancel.
        return calls.size() == 1 ? int(mrNo) : int(mrCancel);
    });
    EXPECT_EQ(messageDlg("Excluir?", MsgDlgType::Confirmation, MsgDlgButtons::YesNo), mrNo);
    EXPECT_EQ(messageDlg("Sair?", MsgDlgType::Warning, MsgDlgButtons::YesNoCancel), mrCancel);
    // No box was left open behind the hook's answers.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // Asserted before indexing, since calls[1] would read past the end of a shorter list.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].text, "Excluir?");
    EXPECT_EQ(calls[0].type, MsgDlgType::Confirmation);
    EXPECT_EQ(calls[0].buttons, MsgDlgButtons::YesNo);
    EXPECT_EQ(calls[1].buttons, MsgDlgButtons::YesNoCancel);

    // An empty hook brings the real box back.
    setMessageHook({});
    bool shown = false;
    testing_qt::whenModalShown([&](QWidget *w) {
        shown = true;
        QTest::keyClick(w, Qt::Key_Escape);
    });
    // The result alone would not prove that a box appeared, so the flag set in the callback is
    // checked as well.
    EXPECT_EQ(messageDlg("x", MsgDlgType::Information, MsgDlgButtons::OK), mrOk);
    EXPECT_TRUE(shown);
}

// Compares with literal numbers, so that renumbering the constants fails here even though code
// using the names would still compile.
TEST(MessageResults, HaveTheNumbersCallersCompareWith)
{
    EXPECT_EQ(int(mrOk), 1);
    EXPECT_EQ(int(mrCancel), 2);
    EXPECT_EQ(int(mrYes), 6);
    EXPECT_EQ(int(mrNo), 7);
}

}  // namespace
