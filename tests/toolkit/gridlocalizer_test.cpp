/*
 * Checks how a translation file of [language] headings and name=text lines is loaded, how a
 * language is chosen by number, and when the built-in texts are used instead. Tests write a file
 * into a temporary folder, load it, choose a language and activate the localizer, and text() falls
 * back to the default it is given when any of this is lacking. The active localizer is reached
 * through a static current().
 */
#include <toolkit/gridlocalizer.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "qtapp.h"

using namespace toolkit;

namespace {

class GridLocalizerTest : public testing::Test {
protected:
    QString write(const QByteArray &content)
    {
        // The path is the same each time, so a second call replaces the first file. The QFile
        // closes on return, which puts the content on disk before the loader opens it.
        const QString path = dir.filePath("traducaodevexpress.ini");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        return path;
    }
    QTemporaryDir dir;
    GridLocalizer localizer;
};

struct SelectCase {
    const char *name;
    QByteArray content;
    int index;     // after selecting language 1
    QString text;  // of GridNoDataInfo while active
};

// Named by its case in the test output, not as raw bytes.
inline void PrintTo(const SelectCase &c, std::ostream *os) { *os << c.name; }

class LanguageSelection : public GridLocalizerTest,
                          public testing::WithParamInterface<SelectCase> {};

TEST_P(LanguageSelection, LanguageOneCountingFromZeroOrTheLast)
{
    const SelectCase &c = GetParam();
    localizer.loadFromFile(write(c.content));
    // Asks for the second language. With three the index is 1, with a single one it falls back to
    // the last, 0, and with none it is -1.
    localizer.setLanguageIndex(1);
    localizer.setActive(true);
    EXPECT_EQ(localizer.languageIndex(), c.index);
    EXPECT_EQ(localizer.text("GridNoDataInfo", "<No data to display>"), c.text);
    EXPECT_EQ(GridLocalizer::current(), &localizer);
}

// The first file mixes both kinds of line ending and has spaces around an equals sign, which must
// not end up in the text. In the last, a=b\nc is split from its name at the first equals sign
// only, and the backslash and n become a line break.
INSTANTIATE_TEST_SUITE_P(
    Files, LanguageSelection,
    testing::Values(
        SelectCase{
            "Three",
            "[English]\nGridNoDataInfo=<No data>\n[Portugues]\r\nGridNoDataInfo = <Sem dados>\r\n"
            "; comment\n[Espanol]\nGridNoDataInfo=<Sin datos>\n",
            1, "<Sem dados>"},
        SelectCase{"OneSelectsItsOnly", "[Portugues]\nGridNoDataInfo=<Sem dados>\n", 0,
                   "<Sem dados>"},
        SelectCase{"NoneSelectsNone", "; nothing translated yet\n\n", -1, "<No data to display>"},
        SelectCase{"MissingIdKeepsBuiltIn", "[a]\n[b]\nOther=x\n", 1, "<No data to display>"},
        SelectCase{"ValueKeepsEqualsAndLineBreaks", "[a]\n[b]\nGridNoDataInfo=a=b\\nc\n", 1,
                   "a=b\nc"}),
    [](const testing::TestParamInfo<SelectCase> &i) { return std::string(i.param.name); });

struct BadCase {
    const char *name;
    QByteArray content;
    const char *why;
};

// Named by its case in the test output, not as raw bytes.
inline void PrintTo(const BadCase &c, std::ostream *os) { *os << c.name; }

class BadFiles : public GridLocalizerTest, public testing::WithParamInterface<BadCase> {};

TEST_P(BadFiles, AreRefusedWithTheReasonAndKeepNothing)
{
    const BadCase &c = GetParam();
    // A good file is loaded first, so that there is something a refused one could spoil. Its
    // languages must still be there at the end.
    localizer.loadFromFile(write("[x]\n[y]\nGridNoDataInfo=old\n"));
    try {
        localizer.loadFromFile(write(c.content));
        FAIL() << "accepted";
    } catch (const LocalizerError &e) {
        EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("traducaodevexpress.ini"), std::string::npos);
    }
    EXPECT_EQ(localizer.languages(), QStringList({"x", "y"}));
}

// Byte EA opens a sequence of three in UTF-8, but a plain s follows it. Lines are counted from 1
// in the messages.
INSTANTIATE_TEST_SUITE_P(
    Files, BadFiles,
    testing::Values(BadCase{"NotUtf8", "[Portugu\xeas]\n", "not UTF-8"},
                    BadCase{"TextBeforeHeading", "GridNoDataInfo=x\n[a]\n", "line 1 comes before"},
                    BadCase{"NoEquals", "[a]\njust words\n", "line 2 is not a name=text"},
                    BadCase{"BrokenHeading", "[a]\n[b\n", "line 2 is not a [language]"}),
    [](const testing::TestParamInfo<BadCase> &i) { return std::string(i.param.name); });

TEST_F(GridLocalizerTest, AFolderInPlaceOfTheFileIsRefused)
{
    const QString path = dir.filePath("traducaodevexpress.ini");
    // Creates a folder under the file's name, so the path exists but cannot be read as a file.
    ASSERT_TRUE(QDir().mkpath(path));
    EXPECT_THROW(localizer.loadFromFile(path), LocalizerError);
}

TEST_F(GridLocalizerTest, InactiveOrDeactivatedGivesTheBuiltInTexts)
{
    localizer.loadFromFile(write("[a]\n[b]\nGridNoDataInfo=b\n"));
    localizer.setLanguageIndex(1);
    // Choosing a language is not enough: until setActive(true) the default comes back.
    EXPECT_EQ(localizer.text("GridNoDataInfo", "built-in"), "built-in");
    localizer.setActive(true);
    EXPECT_EQ(localizer.text("GridNoDataInfo", "built-in"), "b");
    // Static, so it needs no reference to the localizer that is active. The file stays loaded, but
    // its texts are no longer used.
    GridLocalizer::deactivateCurrent();
    EXPECT_EQ(GridLocalizer::current(), nullptr);
    EXPECT_EQ(localizer.text("GridNoDataInfo", "built-in"), "built-in");
}

}  // namespace
