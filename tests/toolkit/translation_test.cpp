/*
 * Checks how a language dispatcher drives the components linked to it. A component holds the texts
 * of widget properties and of named strings in the order Portuguese, Spanish, English; a change in
 * the dispatcher reaches the linked components, which write the new text into their widgets. The
 * tests also cover linking late and destroying either side, or a target widget, first.
 */
#include <toolkit/translation.h>

#include <QLabel>

#include <gtest/gtest.h>

#include "qtapp.h"

using namespace toolkit;

namespace {

class TranslationTest : public testing::Test {
protected:
    void SetUp() override { testing_qt::app(); }
    // A fixture member, so it outlives the components that the tests declare as locals.
    LangDispatcher dispatcher;
};

TEST_F(TranslationTest, DispatcherHasThreeLanguagesAndStartsInPortuguese)
{
    EXPECT_EQ(dispatcher.languageNames(), QStringList({"Portuguese", "Spanish", "English"}));
    EXPECT_EQ(dispatcher.activeLanguage(), 1);
}

// Keeps the number asked for apart from the one that must result, since they differ when the
// request is out of range.
struct SwitchCase {
    int language;
    int expectedActive;
    const char *caption;
    const char *message;
};

// Named by its case in the test output, not as raw bytes.
inline void PrintTo(const SwitchCase &c, std::ostream *os) { *os << "language " << c.language; }

class LanguageSwitch : public TranslationTest, public testing::WithParamInterface<SwitchCase> {};

TEST_P(LanguageSwitch, LinkedComponentsFollowAndEmptyTextsFallBackToPortuguese)
{
    const SwitchCase &c = GetParam();
    QLabel label;
    LangComponent lang;
    lang.addProperty(&label, "text", {"&Novo", "&Nuevo", "&New"});
    // The Spanish text is left empty on purpose: language 2 must show "Registro gravado" here
    // while the label, which has a Spanish text, shows "&Nuevo".
    lang.addString("IDS_0", {"Registro gravado", "", "Record saved"});
    lang.setDispatcher(&dispatcher);
    dispatcher.setActiveLanguage(c.language);
    EXPECT_EQ(dispatcher.activeLanguage(), c.expectedActive);
    EXPECT_EQ(lang.language(), c.expectedActive);
    EXPECT_EQ(label.text(), QString::fromUtf8(c.caption));
    EXPECT_EQ(lang.string("IDS_0"), QString::fromUtf8(c.message));
}

// Numbers outside 1 to 3 end up as 1, tried with 0, 4 and -2.
INSTANTIATE_TEST_SUITE_P(Languages, LanguageSwitch,
                         testing::Values(SwitchCase{1, 1, "&Novo", "Registro gravado"},
                                         SwitchCase{2, 2, "&Nuevo", "Registro gravado"},
                                         SwitchCase{3, 3, "&New", "Record saved"},
                                         SwitchCase{0, 1, "&Novo", "Registro gravado"},
                                         SwitchCase{4, 1, "&Novo", "Registro gravado"},
                                         SwitchCase{-2, 1, "&Novo", "Registro gravado"}));

TEST_F(TranslationTest, AComponentLinkedLaterTakesTheCurrentLanguage)
{
    dispatcher.setActiveLanguage(3);
    QLabel label;
    LangComponent lang;
    lang.addProperty(&label, "text", {"Sair", "Salir", "Exit"});
    // Before it is linked, the component has already put the Portuguese text in the label.
    EXPECT_EQ(label.text(), "Sair");
    lang.setDispatcher(&dispatcher);
    EXPECT_EQ(label.text(), "Exit");
    // An unknown name gives an empty string, not an error.
    EXPECT_EQ(lang.string("IDS_99"), QString());
}

TEST_F(TranslationTest, DestroyedComponentsAndTargetsAreForgotten)
{
    auto *label = new QLabel;
    {
        LangComponent gone;
        gone.setDispatcher(&dispatcher);
        // Shows that the link was really made, without which the empty list after the block would
        // prove nothing.
        EXPECT_EQ(dispatcher.linkedComponents().size(), 1);
    }
    EXPECT_TRUE(dispatcher.linkedComponents().isEmpty());
    LangComponent lang;
    lang.addProperty(label, "text", {"a", "b", "c"});
    lang.setDispatcher(&dispatcher);
    delete label;
    dispatcher.setActiveLanguage(2);  // must not touch the deleted label
    EXPECT_EQ(lang.language(), 2);

    auto *shortLived = new LangDispatcher;
    LangComponent orphan;
    orphan.setDispatcher(shortLived);
    // The reverse order of destruction: the component survives and its pointer must be reset, not
    // left dangling.
    delete shortLived;
    EXPECT_EQ(orphan.dispatcher(), nullptr);
}

}  // namespace
