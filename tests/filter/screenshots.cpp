// Pictures of the filter dialog over the product list in each language, for a person to look
// at (not a test of CTest): filter_screenshots <folder>, under a real display server.

#include "filter_fixture.h"

#include <QDir>
#include <QTest>

using namespace filter_test;

namespace {

QString g_folder;

class Screenshots : public FilterTest {
protected:
    test_backend::Backend backend() const override { return test_backend::Backend::SQLite; }
};

TEST_F(Screenshots, EachLanguage)
{
    open();
    const char *names[] = {"pt", "es", "en"};
    for (int language = 1; language <= 3; ++language) {
        dm->siLangDispatcher_Main->setActiveLanguage(language);
        filter([&](TF_FiltroGlobal2 &d) {
            addRow(d, Row(QStringLiteral("PRECO"), QStringLiteral("ENTRE"), QStringLiteral("100"),
                          QStringLiteral("300")));
            addRow(d,
                   Row(QStringLiteral("NOME"), QStringLiteral("INICIADO"), QStringLiteral("Boi")));
            QTest::qWait(100);
            EXPECT_TRUE(d.grab().save(
                QDir(g_folder).filePath(QStringLiteral("filtro_%1.png").arg(names[language - 1]))));
            QTest::mouseClick(d.B_Cancela, Qt::LeftButton);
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
