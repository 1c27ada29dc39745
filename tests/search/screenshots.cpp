// Pictures of dialogs 1, 2 and 5 in each language, for a person to look at (not a test of
// CTest): search_screenshots <folder>, under a real display server.

#include "search_fixture.h"

#include <C_PesquisaGlobal.h>
#include <C_PesquisaGlobal2.h>
#include <C_PesquisaGlobal5.h>
#include <toolkit/translation.h>

#include <QDir>
#include <QLineEdit>

using namespace search_test;

namespace {

// Opens three search dialogs in turn for each of three languages, searches for "o" and saves a
// picture of the result. main stores the target folder here before the tests run, and save reads
// it for each file. The dialogs are built once, so a language change has to reach windows that
// already exist.
QString g_folder;

class Screenshots : public SearchFixture {
protected:
    // One backend is enough for pictures, so this class fixes it instead of running on both as
    // SearchTest does.
    test_backend::Backend backend() const override { return test_backend::Backend::SQLite; }
    void save(QWidget *w, const QString &name)
    {
        // qWait keeps handling events while it waits, so pending layout and painting are done
        // before the grab.
        QTest::qWait(150);
        // save returns false when the file cannot be written, for instance in a folder that does
        // not exist; the run then fails but goes on.
        EXPECT_TRUE(w->grab().save(QDir(g_folder).filePath(name + QStringLiteral(".png"))));
    }
};

TEST_F(Screenshots, EachLanguage)
{
    const char *names[] = {"pt", "es", "en"};
    auto *d1 = new TF_PesquisaGlobal(*app);
    auto *d2 = new TF_PesquisaGlobal2(*app);
    auto *d5 = new TF_PesquisaGlobal5(*app);
    const QString sql = QStringLiteral("select rowid, codigo, nome, cidade, ativo from fornecedor");
    for (int language = 1; language <= 3; ++language) {
        dm->siLangDispatcher_Main->setActiveLanguage(language);
        // Languages count from 1 and the array from 0: language 2 gives "_es" and the file
        // pesquisa1_es.png.
        const QString suffix = QLatin1Char('_') + QLatin1String(names[language - 1]);
        d1->Query.sql().setText(QStringLiteral(
            "select codigo, nome, cidade from fornecedor where upper(nome) like :WordSearch"));
        d1->WordSearch = true;
        inDialog<TF_PesquisaGlobal>(
            *d1, [&] { d1->Open(); },
            [&](TF_PesquisaGlobal &f) {
                QTest::keyClicks(f.Word_Search, "o");
                QTest::keyClick(f.Word_Search, Qt::Key_Return);
                save(&f, QStringLiteral("pesquisa1") + suffix);
                // Each callback must close its dialog, or inDialog cancels it and reports a
                // failure.
                QTest::keyClick(f.DBGrid1, Qt::Key_Escape);
            });
        inDialog<TF_PesquisaGlobal2>(
            *d2, [&] { d2->Open(sql, 1, 3, 1, pgWordSearch); },
            [&](TF_PesquisaGlobal2 &f) {
                f.Word_Search->setText(QStringLiteral("o"));
                QTest::keyClick(f.Word_Search, Qt::Key_Return);
                save(&f, QStringLiteral("pesquisa2") + suffix);
                QTest::keyClick(f.DBGrid1, Qt::Key_Escape);
            });
        inDialog<TF_PesquisaGlobal5>(
            *d5, [&] { d5->Open(sql, 1, 3, 3, pgWordSearch, QStringLiteral("NOME")); },
            [&](TF_PesquisaGlobal5 &f) {
                f.Word_Search->setText(QStringLiteral("o"));
                QTest::keyClick(f.Word_Search, Qt::Key_Return);
                save(&f, QStringLiteral("pesquisa5") + suffix);
                QTest::keyClick(f.DBGrid1, Qt::Key_Escape);
            });
    }
}

}  // namespace

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has to run first: it removes its own options from argv, so that argv[1] is
    // the folder.
    g_folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    return RUN_ALL_TESTS();
}
