/*
 * Exercises the data-bound controls against a live query on both database backends. SetUp builds
 * one form whose controls share a source over q, with a second source feeding the lookup's list
 * from cats. The tests then move the cursor, type, or shift the focus, and compare the widget text
 * with the field in q, in both directions. They look only at q's fields and state, never at the
 * stored rows. The amount parser is tested apart, with no form or database.
 */
#include "framework_fixture.h"

#include <toolkit/datasource.h>
#include <toolkit/dbcurrencyedit.h>
#include <toolkit/dbdateedit.h>
#include <toolkit/dbedit.h>
#include <toolkit/dblookupcombobox.h>
#include <toolkit/dbmemo.h>
#include <toolkit/dbtext.h>
#include <toolkit/form.h>

#include <QAction>
#include <QTest>
#include <QVBoxLayout>

using namespace fw_test;

namespace {

class ControlsTest : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        // A skip raised in the base SetUp only returns from that function, so without this check
        // the code below would run on an unprepared database.
        if (IsSkipped())
            return;
        // The new column is null in the produto rows already there, which is why the lookup starts
        // with nothing selected.
        execRaw("CREATE TABLE categoria (id INTEGER PRIMARY KEY, descricao VARCHAR(20));"
                "INSERT INTO categoria VALUES (7, 'Bovino'), (8, 'Suíno');"
                "ALTER TABLE produto ADD COLUMN categoria INTEGER;");
        q.name = QStringLiteral("q");
        q.sql().add(QStringLiteral(
            "SELECT codigo, nome, preco, validade, obs, categoria FROM produto ORDER BY codigo"));
        q.setCachedUpdates(true);
        cats.sql().add(QStringLiteral("SELECT id, descricao FROM categoria ORDER BY id"));
        form = std::make_unique<toolkit::Form>(*app, QStringLiteral("F_Controles"));
        source = new toolkit::DataSource(form.get());
        listSource = new toolkit::DataSource(form.get());
        auto *layout = new QVBoxLayout(form.get());
        // The generic parameter keeps each control's concrete type, so the result can go straight
        // into its typed member without a cast.
        auto add = [&](auto *w, const char *field) {
            w->setDataSource(source);
            w->setDataField(QString::fromLatin1(field));
            layout->addWidget(w);
            return w;
        };
        nome = add(new toolkit::DBEdit(form.get()), "NOME");
        preco = add(new toolkit::DBCurrencyEdit(form.get()), "PRECO");
        validade = add(new toolkit::DBDateEdit(form.get()), "VALIDADE");
        rotulo = add(new toolkit::DBText(form.get()), "PRECO");
        obs = add(new toolkit::DBMemo(form.get()), "OBS");
        categoria = add(new toolkit::DBLookupComboBox(form.get()), "CATEGORIA");
        categoria->setListSource(listSource, QStringLiteral("ID"), QStringLiteral("DESCRICAO"));
        source->setDataSet(&q);
        listSource->setDataSet(&cats);
        q.open();
        cats.open();
        form->showFree();
        // Focus events need an active window, and most tests below depend on the focus leaving a
        // control.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    void TearDown() override
    {
        // Still null when SetUp returned early on a skip. Otherwise the queries are detached while
        // the form and its sources still exist.
        if (source) {
            source->setDataSet(nullptr);
            listSource->setDataSet(nullptr);
        }
        form.reset();
        FrameworkTest::TearDown();
    }
    // Declared before the form, so destroyed after it: members go in reverse order.
    engine::Query q, cats;
    std::unique_ptr<toolkit::Form> form;
    toolkit::DataSource *source = nullptr, *listSource = nullptr;
    toolkit::DBEdit *nome = nullptr;
    toolkit::DBCurrencyEdit *preco = nullptr;
    toolkit::DBDateEdit *validade = nullptr;
    toolkit::DBText *rotulo = nullptr;
    toolkit::DBMemo *obs = nullptr;
    toolkit::DBLookupComboBox *categoria = nullptr;
};

VEXAL_ON_BOTH_BACKENDS(ControlsTest);

TEST_P(ControlsTest, ShowTheCurrentRecordAndFollowTheCursor)
{
    EXPECT_EQ(nome->text(), "Boi gordo");
    // The same 310.5 is padded to two decimals in the edit box but not in the label.
    EXPECT_EQ(preco->text(), "310,50");
    EXPECT_EQ(rotulo->text(), "310,5");
    EXPECT_EQ(validade->text(), "01/12/2026");
    EXPECT_EQ(categoria->currentIndex(), -1);
    q.moveTo(1);
    EXPECT_EQ(nome->text(), "Vaca");
    EXPECT_EQ(obs->toPlainText(), "primeira linha");
    EXPECT_EQ(categoria->count(), 2);
}

TEST_P(ControlsTest, AnEditBoxWritesItsTextWhenTheFocusLeaves)
{
    nome->setFocus();
    // Selects the old text so that the typing replaces it instead of adding to it.
    QTest::keyClick(nome, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(nome, "Boi magro");
    EXPECT_EQ(q.state(), engine::dsBrowse);  // nothing written while typing
    preco->setFocus();
    EXPECT_EQ(q.state(), engine::dsEdit);
    EXPECT_EQ(q.fieldByName("NOME").asString(), "Boi magro");
    QTest::keyClick(preco, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(preco, "1.234.567,8");
    obs->setFocus();
    // The points only group thousands and the comma marks the decimals: 1.234.567,8 is stored as
    // 1234567.8, and the box then shows it again with two decimals.
    EXPECT_DOUBLE_EQ(q.fieldByName("PRECO").asFloat(), 1234567.8);
    EXPECT_EQ(preco->text(), "1.234.567,80");
    QTest::keyClicks(obs, "nota");
    validade->setFocus();
    EXPECT_EQ(q.fieldByName("OBS").asString(), "nota");
    EXPECT_TRUE(boxes.empty());
}

TEST_P(ControlsTest, ARefusedValueShowsWhyAndKeepsTheFocus)
{
    preco->setFocus();
    QTest::keyClick(preco, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(preco, "1,2,3");
    nome->setFocus();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(sameIgnoringCase({boxes[0].text},
                                 {"\"1,2,3\" não é um valor aceito. Use vírgula antes dos "
                                  "centavos (no máximo dois) e, se quiser, ponto entre os "
                                  "milhares, por exemplo: 1.500,75 ou 1500,75 ou 1500."}));
    // The focus may come back only after the event loop has run, so this polls instead of checking
    // at once.
    EXPECT_TRUE(waitFor([&] { return QApplication::focusWidget() == preco; }));
    EXPECT_DOUBLE_EQ(q.fieldByName("PRECO").asFloat(), 310.5);
    EXPECT_TRUE(failures.empty());
}

TEST_P(ControlsTest, TheDateEditorsClearButtonEmptiesTheField)
{
    // Triggering the action changes the field at once, with no need for the focus to leave the
    // box.
    validade->clearButton()->trigger();
    EXPECT_EQ(q.state(), engine::dsEdit);
    EXPECT_TRUE(q.fieldByName("VALIDADE").isNull());
    EXPECT_EQ(validade->text(), "");
    validade->setFocus();
    QTest::keyClicks(validade, "05/03/2027");
    nome->setFocus();
    EXPECT_EQ(q.fieldByName("VALIDADE").asDateTime().date(), QDate(2027, 3, 5));
}

TEST_P(ControlsTest, TheLookupWritesTheChosenKey)
{
    categoria->setFocus();
    categoria->setCurrentIndex(1);
    // Qt sends activated only for a user's choice, not for setCurrentIndex, so the test sends it.
    // Index 1 is the second category by id, whose key is 8.
    emit categoria->activated(1);
    EXPECT_EQ(q.fieldByName("CATEGORIA").asInteger(), 8);
    EXPECT_EQ(categoria->currentText(), "Suíno");
}

// The cents are compared only when ok is true, so the 0 in refused cases has no meaning.
struct MoneyCase {
    const char *text;
    bool ok;
    long long cents;
};

class MoneyParseTest : public testing::TestWithParam<MoneyCase> {};

TEST_P(MoneyParseTest, ReadsThePlantsWayOfWritingAmounts)
{
    const engine::MoneyText m = toolkit::DBCurrencyEdit::parse(QString::fromUtf8(GetParam().text), 1);
    ASSERT_EQ(m.value.has_value(), GetParam().ok) << GetParam().text;
    if (m.value) {
        EXPECT_EQ(m.value->cents(), GetParam().cents);
    }
}

// Amounts are counted in cents, so 1234,5 gives 123450. A point must be followed by a full group
// of three digits, which refuses 12.5 and 1.23,4, and 0.500 is refused although its group is
// complete. Outer spaces are accepted, but an empty text is not zero. The last amount is too large
// for a 64-bit count of cents and has to be refused, not wrapped.
INSTANTIATE_TEST_SUITE_P(Amounts, MoneyParseTest,
                         testing::Values(MoneyCase{"1234,5", true, 123450},
                                         MoneyCase{"1.234,50", true, 123450},
                                         MoneyCase{"-12.345.678,90", true, -1234567890},
                                         MoneyCase{"0", true, 0}, MoneyCase{" 15 ", true, 1500},
                                         MoneyCase{"12.5", false, 0}, MoneyCase{"1.23,4", false, 0},
                                         MoneyCase{"1,2,3", false, 0}, MoneyCase{"abc", false, 0},
                                         MoneyCase{"1e308", false, 0}, MoneyCase{"", false, 0},
                                         MoneyCase{"0.500", false, 0},
                                         MoneyCase{"999999999999999999999999,99", false, 0}));

}  // namespace
