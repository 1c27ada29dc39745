// Amounts typed into "Caixa Previsto" through the real editor, in each interface language:
// stored exactly as meant, or refused with the accepted forms and nothing stored.

#include <purchase_fixture.h>

#include <engine/databaseerror.h>
#include <engine/money.h>
#include <toolkit/dbcurrencyedit.h>
#include <toolkit/dbdateedit.h>
#include <toolkit/speedbutton.h>
#include <toolkit/translation.h>

#include <QTest>

using namespace purchase_test;

namespace {

// Both marks are negative, so the test tells a stored amount from a refusal by c.cents >= 0 alone.
// A negative amount therefore cannot be given as its own cents: "-1.500" carries kNotPositive.
constexpr long long kRefused = -1;     // the box refuses the text
constexpr long long kNotPositive = -2;  // read, then refused by the screen's own rule

struct TypedCase {
    const char *name;
    int language;  // 1 Portuguese, 2 Spanish, 3 English
    const char *typed;
    // Hundredths as a whole number: "1.500,75" in Portuguese is 150075. ShownMoney uses the same
    // struct the other way round, with typed holding the text the box has to show.
    long long cents;  // or kRefused / kNotPositive
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TypedCase. Without it a failing case would be printed as raw bytes instead of its name.
void PrintTo(const TypedCase &c, std::ostream *os) { *os << c.name; }

class TypedMoney : public test_backend::OnBackendsWithCases<PurchaseFixture, TypedCase> {};

TEST_P(TypedMoney, IsStoredAsMeantOrRefused)
{
    const TypedCase &c = GetParam();
    // The language is set before the screen is opened, so list, editor, parsing and warnings of
    // the case all run under it.
    dm->siLangDispatcher_Main->setActiveLanguage(c.language);
    TF_AlcadaCompraDiaria &s = open();
    QString kept;
    bool stillEditing = false;
    // The first callback opens the editor, the second works in it. What the checks need is copied
    // into locals there, because they run after the editor has been left.
    inEditor([&] { click(s.B_Novo); },
             [&](TF_AlcadaCompraDiariaDetalhe &e) {
                 type(e.edtCaixaPrevisto, QString::fromUtf8(c.typed));
                 click(e.B_Grava);
                 // Events run for 20 ms before the visibility is read, so that work the click left
                 // queued is done by then.
                 QTest::qWait(20);
                 stillEditing = e.isVisible();
                 kept = e.edtCaixaPrevisto->text();
                 // After a refusal the editor is still up and has to be left by hand, or inEditor
                 // would not come to its end.
                 if (stillEditing)
                     click(e.B_Sair);
             });
    const std::vector<Plan> stored = plans();
    if (c.cents >= 0) {
        EXPECT_TRUE(warnings().isEmpty()) << warnings().join("\n").toStdString();
        // ASSERT, not EXPECT: the next lines index stored[0], which must not be read from an empty
        // vector.
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0].planned, c.cents);
        EXPECT_EQ(stored[0].available, c.cents);
        return;
    }
    // A refusal has four signs: the editor stays open, no plan is stored, nothing lands in
    // failures, and exactly one warning is given.
    EXPECT_TRUE(stillEditing);
    EXPECT_TRUE(stored.empty());
    EXPECT_TRUE(failures.empty());
    ASSERT_EQ(warnings().size(), 1) << warnings().join("\n").toStdString();
    // "-1.500" is a well-formed amount, so the box reads it and the complaint comes from the
    // screen's own rule. That message does not quote the text, hence the return before the quoting
    // checks.
    if (c.cents == kNotPositive) {
        EXPECT_EQ(warnings()[0], QString::fromUtf8("O valor do \"Caixa Previsto\" deve ser maior que zero!"));
        return;
    }
    // The refusal quotes what was typed and shows the forms the language accepts.
    EXPECT_EQ(kept, QString::fromUtf8(c.typed));
    const QString w = warnings()[0];
    // The quotation marks are part of the check, so blanks must come back untrimmed: three typed
    // blanks have to appear as three blanks between quotes.
    EXPECT_TRUE(w.contains(QLatin1Char('"') + QString::fromUtf8(c.typed) + QLatin1Char('"')))
        << w.toStdString();
    const bool english = c.language == 3;
    // A warning that speaks of the largest amount, as suits 10.000.000.000.000, is let off showing
    // the example form. Other refusals must show 1.500,75, or 1,500.75 in English.
    if (!w.contains(english ? "largest" : (c.language == 1 ? "maior" : "mayor"))) {
        EXPECT_TRUE(w.contains(english ? "1,500.75" : "1.500,75")) << w.toStdString();
    }
}

// The same text changes meaning with the language: "1.500" is 150000 cents in 1 and 2 but refused
// in 3, while "1,500" is refused in 1 and 150000 cents in 3. The names become part of the test
// names, so they must be unique and made of letters, digits or underscores.
VEXAL_CASES_ON_BOTH_BACKENDS(
    Cases, TypedMoney,
    testing::Values(
        // The plant's way, in Portuguese and Spanish: '.' between thousands, ',' before cents.
        TypedCase{"PtGroupedThousand", 1, "1.500", 150000},
        TypedCase{"PtGroupedWithCents", 1, "1.500,75", 150075},
        TypedCase{"PtPlainWithCents", 1, "1500,75", 150075},
        TypedCase{"PtOneDecimal", 1, "1500,5", 150050},
        TypedCase{"PtMillions", 1, "1.500.000,75", 150000075},
        TypedCase{"PtBlanksAround", 1, "  1.500,75 ", 150075},
        TypedCase{"PtTrailingDecimalComma", 1, "1500,", 150000},
        TypedCase{"PtOnlyCents", 1, ",05", 5},
        TypedCase{"PtLargestTheColumnHolds", 1, "9.999.999.999.999,99", 999999999999999},
        TypedCase{"PtOverTheColumn", 1, "10.000.000.000.000", kRefused},
        TypedCase{"PtThreeDecimalsCouldBeAThousand", 1, "1,500", kRefused},
        TypedCase{"PtThreeDecimalsNotRounded", 1, "0,004", kRefused},
        TypedCase{"PtEnglishDecimalPoint", 1, "1500.75", kRefused},
        TypedCase{"PtShortGroup", 1, "1.5", kRefused},
        TypedCase{"PtTrailingGroupSeparator", 1, "1.500.", kRefused},
        TypedCase{"PtBlankInside", 1, "1 500", kRefused},
        TypedCase{"PtTwoDecimalCommas", 1, "1,5,0", kRefused},
        TypedCase{"PtExponent", 1, "1e3", kRefused},
        TypedCase{"PtLetters", 1, "abc", kRefused},
        TypedCase{"PtSignAlone", 1, "-", kRefused},
        TypedCase{"PtMinusIsReadThenRefusedByTheScreen", 1, "-1.500", kNotPositive},
        TypedCase{"PtBlanksOnly", 1, "   ", kRefused},
        TypedCase{"EsGroupedThousand", 2, "1.500", 150000},
        TypedCase{"EsGroupedWithCents", 2, "1.500,75", 150075},
        TypedCase{"EsEnglishForm", 2, "1,500.75", kRefused},
        // English: ',' between thousands, '.' before cents.
        TypedCase{"EnGroupedWithCents", 3, "1,500.75", 150075},
        TypedCase{"EnMillions", 3, "1,500,000.75", 150000075},
        TypedCase{"EnGroupedThousand", 3, "1,500", 150000},
        TypedCase{"EnPlainWithCents", 3, "1500.5", 150050},
        TypedCase{"EnThreeDecimalsCouldBeAThousand", 3, "1.500", kRefused},
        TypedCase{"EnPlantForm", 3, "1.500,75", kRefused},
        TypedCase{"EnShortGroup", 3, "1,50", kRefused}),
    [](const testing::TestParamInfo<TypedCase> &i) { return std::string(i.param.name); });

// What the box shows back follows the language too, so a shown amount typed again is the
// same amount.
class ShownMoney : public test_backend::OnBackendsWithCases<PurchaseFixture, TypedCase> {};

TEST_P(ShownMoney, ReadsBackAsTheSameAmount)
{
    const TypedCase &c = GetParam();
    addPlan(2, today, 1234567.89, 0, 0);
    dm->siLangDispatcher_Main->setActiveLanguage(c.language);
    TF_AlcadaCompraDiaria &s = open();
    QString shown;
    inEditor([&] { click(s.B_Altera); },
             [&](TF_AlcadaCompraDiariaDetalhe &e) {
                 // Focus goes to the date box first, so the text read is what the amount box shows
                 // when nobody is editing it.
                 e.cxDatalInicioVigencia->setFocus();
                 QApplication::processEvents();
                 shown = e.edtCaixaPrevisto->text();
                 // The shown text goes back in with its separators, so the parser has to accept
                 // the grouping the display produced.
                 type(e.edtCaixaPrevisto, shown);
                 click(e.B_Grava);
             });
    EXPECT_EQ(shown, QString::fromUtf8(c.typed));
    EXPECT_TRUE(warnings().isEmpty()) << warnings().join("\n").toStdString();
    const std::vector<Plan> stored = plans();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].planned, c.cents);
}

VEXAL_CASES_ON_BOTH_BACKENDS(
    Cases, ShownMoney,
    testing::Values(TypedCase{"Portuguese", 1, "1.234.567,89", 123456789},
                    TypedCase{"Spanish", 2, "1.234.567,89", 123456789},
                    TypedCase{"English", 3, "1,234,567.89", 123456789}),
    [](const testing::TestParamInfo<TypedCase> &i) { return std::string(i.param.name); });

// Amounts as the database gives them back and as they are shown: exact to the cent.
TEST(MoneyValues, ReadShownAndAddedToTheCent)
{
    using engine::Money;
    // -1 can mark a refusal because no row expects an amount of minus one cent; the negative rows
    // are -13 and -50.
    struct Read {
        const char *text;
        long long cents;  // -1: not an amount
    };
    // Halves round away from zero: 0.125 is 12.5 cents and gives 13, -0.125 gives -13, and
    // 0.124999 stays at 12. 9999999999999.995 would round up to 1000000000000000 cents, one more
    // than the largest amount, so it is refused rather than cut down.
    for (const Read r : {Read{"1500.75", 150075}, Read{"0.125", 13}, Read{"-0.125", -13},
                         Read{"0.124999", 12}, Read{"12", 1200}, Read{"-0.5", -50},
                         Read{"9999999999999.99", 999999999999999},
                         Read{"9999999999999.995", -1}, Read{"1e3", -1}, Read{"", -1},
                         Read{"1.2.3", -1}}) {
        const std::optional<Money> m = Money::fromDecimalText(QString::fromLatin1(r.text));
        ASSERT_EQ(m.has_value(), r.cents != -1) << r.text;
        if (m) {
            EXPECT_EQ(m->cents(), r.cents) << r.text;
        }
    }
    // 0.1 + 0.2 as doubles is 0.30000000000000004; as money it is 30 cents.
    EXPECT_EQ(*Money::fromDouble(0.1) + *Money::fromDouble(0.2), Money::fromCents(30));
    EXPECT_EQ(Money::fromCents(-150075).format(), "-1.500,75");
    EXPECT_EQ(Money::fromCents(5).format(), "0,05");
    EXPECT_EQ(Money::fromCents(999999999999999).format(), "9.999.999.999.999,99");
    // The decimal text has a point, no grouping and no trailing zero, so 150050 cents gives
    // 1500.5, whereas format() keeps two decimals.
    EXPECT_EQ(Money::fromCents(-150075).toDecimalText(), "-1500.75");
    EXPECT_EQ(Money::fromCents(150050).toDecimalText(), "1500.5");
    // The carrier a dataset stores reads back as the same cents over the whole column range.
    for (long long c : {1LL, 10LL, 99LL, 150075LL, 123456789012345LL, 999999999999999LL})
        EXPECT_EQ(Money::fromDouble(Money::fromCents(c).toDouble())->cents(), c) << c;
    // One cent over the limit throws; a sum is neither wrapped nor clamped to kMaxCents.
    EXPECT_THROW(Money::fromCents(Money::kMaxCents) + Money::fromCents(1), engine::DatabaseError);
}

}  // namespace
