// Pictures of the product list and its record editor in each language, for a person to look
// at (not a test of CTest): framework_screenshots <folder>, under a real display server.

#include "editor_helpers.h"

#include <toolkit/dbedit.h>
#include <toolkit/translation.h>

#include <QDir>

using namespace fw_test;

namespace {

QString g_folder;

class Screenshots : public EditorFixture {
protected:
    test_backend::Backend backend() const override { return test_backend::Backend::SQLite; }
};

TEST_F(Screenshots, EachLanguage)
{
    TF_Produto &s = open();
    s.resize(760, 360);
    s.MainTable.moveTo(1);
    const char *names[] = {"pt", "es", "en"};
    for (int language = 1; language <= 3; ++language) {
        dm->siLangDispatcher_Main->setActiveLanguage(language);
        QTest::qWait(100);
        ASSERT_TRUE(s.grab().save(
            QDir(g_folder).filePath(QStringLiteral("lista_%1.png").arg(names[language - 1]))));
        answers = {toolkit::mrNo};
        inEditor([&] { QTest::mouseClick(s.B_Altera, Qt::LeftButton); },
                 [&](TF_ProdutoDetalhe &e) {
                     e.resize(525, 420);
                     QTest::qWait(100);
                     EXPECT_TRUE(e.grab().save(QDir(g_folder).filePath(
                         QStringLiteral("editor_%1.png").arg(names[language - 1]))));
                     QTest::keyClick(e.edtNome, Qt::Key_Escape);
                 });
    }
}

}  // namespace

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    g_folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    return RUN_ALL_TESTS();
}
