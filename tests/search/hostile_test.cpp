// Hostile search words: each one is found literally, as the one row that holds it, and
// nothing it contains changes what the statement does.

#include "search_fixture.h"

#include <C_PesquisaGlobal.h>
#include <C_PesquisaGlobal5.h>
#include <C_PesquisaGlobal5Report.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace search_test;

namespace {

// One search word together with the suffix it gives its test. GoogleTest accepts only ASCII
// letters, digits and underscores in such a suffix, so name must keep to these; word is UTF-8 and
// free in content.
struct Hostile {
    const char *name;
    const char *word;
};

// The two marker words equal comment lines that stand in the statement of the lookup dialogs, so a
// dialog that locates its WHERE or ORDER BY place by that text must not mistake the word for it.
// ":WordSearch" is the parameter name used with dialog 1. A backslash is by default the escape
// character of LIKE in PostgreSQL, which makes that case depend on how the pattern is written.
const Hostile words[] = {
    {"single_quote", "O'Brien"},
    {"two_quotes", "''"},
    {"drop_table", "'; DROP TABLE fornecedor; --"},
    {"always_true", "x' OR '1'='1"},
    {"line_comment", "fim -- comentario"},
    {"block_comment", "a */ b /* c"},
    {"where_marker", "/* Clausula WHERE */"},
    {"order_marker", "/* Clausula ORDER BY */"},
    {"semicolon", "semi;colon; select 1"},
    {"backslashes", "back\\slash\\"},
    {"double_quotes", "\"aspas\" duplas"},
    {"parameter_marker", ":WordSearch :1"},
    {"accents", "São João ÇÃO"},
};
// % and _ keep their LIKE meaning in a containing search: literal only with "=".
const Hostile wildcards[] = {
    {"percent", "50%"},
    {"underscore", "a_b"},
};

// Runs each word on each backend with five extra suppliers: code 100 holds the word itself, 101 to
// 104 hold names that a careless comparison would confuse with it.
class HostileWord : public test_backend::OnBackendsWithCases<SearchFixture, Hostile> {
protected:
    void SetUp() override
    {
        SearchFixture::SetUp();
        // A skip in the base SetUp only leaves that function. Without this test the inserts would
        // run with no backend prepared.
        if (IsSkipped())
            return;
        // The hostile row is number 100, among look-alikes a loose match would also find.
        engine::Query q(host->db().session());
        q.setDatabaseName(host->alias());
        q.sql().add(QStringLiteral(
            "insert into fornecedor (codigo, nome, cidade, ativo) values (:c, :n, 'X', 1)"));
        const QString w = word();
        // The first look-alike contains and begins with the word but does not equal it. "50X" and
        // "aXb" fit 50% and a_b when these act as patterns, and "OBrien" is the name with its
        // quote lost.
        const QString others[] = {w + QStringLiteral("!"), QStringLiteral("50X"),
                                  QStringLiteral("aXb"), QStringLiteral("OBrien")};
        int code = 100;
        // The word comes first and so gets code 100; its look-alike with "!" gets 101, which the
        // containing searches rely on.
        for (const QString &n : {w, others[0], others[1], others[2], others[3]}) {
            q.paramByName(QStringLiteral("c")).setAsInteger(code++);
            q.paramByName(QStringLiteral("n")).setAsString(n);
            q.execSQL();
        }
    }
    QString word() const { return QString::fromUtf8(GetParam().word); }
    // Ten is the expected result throughout: the five suppliers of the fixture and the five added
    // above. A statement smuggled in through a word would show here as a lost table or row.
    int rows() { return host->scalar(QStringLiteral("select count(*) from fornecedor")).toInt(); }
};

TEST_P(HostileWord, DialogFiveFindsItWithEquals)
{
    auto *d = new TF_PesquisaGlobal5(*app);
    QVariant r;
    inDialog<TF_PesquisaGlobal5>(
        *d,
        [&] {
            r = d->Open(QStringLiteral("select codigo, nome from fornecedor"), 1, 2, 4,
                        pgWordSearch, QString());
        },
        [&](TF_PesquisaGlobal5 &f) {
            EXPECT_EQ(f.ComboBox2->currentText(), QStringLiteral("="));
            // Compares the word as typed, without changing the case of either side.
            f.RadioIdentico->setChecked(true);
            f.Word_Search->setText(word());
            // Enter starts the search, and a single hit closes the dialog by itself, so no further
            // key is needed. Had a look-alike matched as well, the dialog would have stayed open.
            QTest::keyClick(f.Word_Search, Qt::Key_Return);
        });
    EXPECT_EQ(r.toInt(), 100);
    EXPECT_TRUE(failures.empty())
        << QStringList(failures.begin(), failures.end()).join('\n').toStdString();
    EXPECT_EQ(rows(), 10);
}

// A suite of its own, so that the wildcard words can be left out of the LIKE tests: "50%" inside a
// pattern would also find "50X" and give three rows instead of two.
class HostileLikeWord : public HostileWord {};

TEST_P(HostileLikeWord, DialogFiveFindsItContainedInUpperCase)
{
    auto *d = new TF_PesquisaGlobal5(*app);
    QVariant r;
    // The word and its look-alike with a "!" both contain it: two rows, the first current.
    inDialog<TF_PesquisaGlobal5>(
        *d,
        [&] {
            // Position 3 is "Contendo" in this dialog. Sorting by CODIGO puts 100 ahead of 101, so
            // that accepting the first row has a definite result.
            r = d->Open(QStringLiteral("select codigo, nome from fornecedor"), 1, 2, 3,
                        pgWordSearch, QStringLiteral("CODIGO"));
        },
        [&](TF_PesquisaGlobal5 &f) {
            // Both the column and the word are turned to upper case, one by the database and one
            // by the program, and the two must agree on accented letters too.
            f.RadioMaiuscula->setChecked(true);
            f.Word_Search->setText(word());
            QTest::keyClick(f.Word_Search, Qt::Key_Return);
            EXPECT_EQ(shown(f.DBGrid1->gridModel(), QStringLiteral("CODIGO")),
                      QStringList({"100", "101"}));
            // Two hits keep the dialog open, so the current row has to be accepted by hand.
            QTest::keyClick(f.DBGrid1, Qt::Key_Return);
        });
    EXPECT_EQ(r.toInt(), 100);
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(rows(), 10);
}

// Nothing is typed while the dialog runs: the statement, operator and word set beforehand must be
// enough for Open to search and return the one code.
TEST_P(HostileWord, TheMultiSelectSearchFindsItAtOnce)
{
    auto *d = new TF_PesquisaGlobal5Report(*app);
    d->parametrosPesquisa.Sql = QStringLiteral("select codigo, nome from fornecedor");
    d->parametrosPesquisa.DefaultOperator = 4;  // "="
    d->RadioIdentico->setChecked(true);
    d->Word_Search->setText(word());
    std::unique_ptr<QStringList> r;
    alone(*d, [&] { r = d->Open(); });
    // An assertion, since the list is dereferenced on the next line.
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(*r, QStringList({"100"}));
    EXPECT_EQ(rows(), 10);
}

// Here the caller's statement has a parameter for the word, so its text never becomes part of the
// SQL. The column is compared in upper case, so the dialog has to bind the word in upper case as
// well, followed by a "%": both 100 and 101 begin with it.
TEST_P(HostileLikeWord, DialogOneBindsIt)
{
    auto *d = new TF_PesquisaGlobal(*app);
    d->Query.sql().setText(QStringLiteral(
        "select codigo, nome from fornecedor where upper(nome) like :WordSearch order by codigo"));
    d->WordSearch = true;
    inDialog<TF_PesquisaGlobal>(
        *d, [&] { d->Open(); },
        [&](TF_PesquisaGlobal &f) {
            f.RadioButton2->setChecked(true);  // "Iniciado por"
            f.Word_Search->setText(word());
            QTest::mouseClick(f.B_Pesquisa, Qt::LeftButton);
            EXPECT_EQ(shown(f.DBGrid1->gridModel(), QStringLiteral("CODIGO")),
                      QStringList({"100", "101"}));
            QTest::keyClick(f.DBGrid1, Qt::Key_Escape);
        });
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(rows(), 10);
}

std::string caseName(const testing::TestParamInfo<Hostile> &i) { return i.param.name; }
// The words run in both suites, the wildcards only in HostileWord, whose tests compare with "=".
VEXAL_CASES_ON_BOTH_BACKENDS(Words, HostileWord, testing::ValuesIn(words), caseName);
VEXAL_CASES_ON_BOTH_BACKENDS(Wildcards, HostileWord, testing::ValuesIn(wildcards), caseName);
VEXAL_CASES_ON_BOTH_BACKENDS(Words, HostileLikeWord, testing::ValuesIn(words), caseName);

}  // namespace
