// What each demo user's rights look like on the list screen and its editor: a button the
// user may not use is disabled and looks it, in every style the client can run with; an
// editor opened without the right to change refuses typing and says so; every tool-bar
// button has a picture, greyed when disabled.

#include "purchase_fixture.h"

#include <C_Form5.h>
#include <C_FiltroGlobal2.h>
#include <C_PesquisaGlobal.h>
#include <C_PesquisaGlobal2.h>
#include <C_PesquisaGlobal5.h>
#include <C_PesquisaGlobal5Report.h>
#include <U_ProcessarContabilizacaoInconsistencia.h>

#include <toolkit/dbdateedit.h>
#include <toolkit/dbedit.h>
#include <toolkit/menuitem.h>
#include <toolkit/speedbutton.h>

#include <QApplication>
#include <QImage>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <memory>

using namespace purchase_test;

namespace {

struct RightsCase {
    const char *user;
    // The flags withhold rights: true means the user may not. They stand in the order
    // setPermissions takes them.
    bool noInsert, noUpdate, noDelete;
};
// The demo plant's users (vexal-demo).
const RightsCase demoUsers[] = {{"GERENTE", false, false, false},
                                {"COMPRADOR", false, false, true},
                                {"FINANCEIRO", true, false, false},
                                {"AUDITOR", false, true, false}};

// Pixels of the button's picture as drawn, counted by kind.
struct Ink {
    // Anti-aliased caption edges do not count here: navy (0,0,128) half blended with white is
    // about (128,128,192), too much red and green, and goes to other.
    int navy = 0;   // the enabled caption's colour
    int other = 0;  // anything neither navy nor the white background
};

// Draws the button through its own painting, with its current style and palette, and sorts the
// pixels. The navy test comes first, so a pixel counts once; anything with a lightness of 235 or
// more is taken as background and left out.
Ink inkOf(QWidget *button)
{
    const QImage img = button->grab().toImage();
    Ink ink;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.blue() >= 90 && c.red() <= 50 && c.green() <= 50)
                ++ink.navy;
            else if (c.lightness() < 235)
                ++ink.other;
        }
    return ink;
}

// The most colourful opaque pixel of the icon in that mode.
int maxSaturation(const QIcon &icon, QIcon::Mode mode)
{
    // A null icon gives an empty image, so the result is 0 and the check for colour fails as it
    // should.
    const QImage img = icon.pixmap(QSize(20, 20), mode).toImage();
    int most = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // Mostly transparent edge pixels are skipped, as their colour says little. Greys have
            // an HSL saturation of 0, full colours 255.
            if (c.alpha() > 128)
                most = std::max(most, c.hslSaturation());
        }
    return most;
}

// The palette is compared first, then the drawn pixels, since a style may paint something else
// than the palette says. The whole button is counted, picture included: a disabled one may hold no
// navy at all, yet must show something darker than the background, or it would pass while blank.
testing::AssertionResult looksAsItIs(toolkit::TSpeedButton *b)
{
    const QPalette &p = b->palette();
    if (p.color(QPalette::Disabled, QPalette::ButtonText) ==
        p.color(QPalette::Active, QPalette::ButtonText))
        return testing::AssertionFailure() << "the disabled caption has the enabled colour";
    const Ink ink = inkOf(b);
    if (b->isEnabled() && ink.navy == 0)
        return testing::AssertionFailure() << "enabled without a navy caption";
    if (!b->isEnabled() && (ink.navy != 0 || ink.other == 0))
        return testing::AssertionFailure()
               << "disabled: " << ink.navy << " navy pixels, " << ink.other << " greyed";
    return testing::AssertionSuccess();
}

class RightsTest : public test_backend::OnBackendsWithCases<PurchaseFixture, RightsCase> {};

TEST_P(RightsTest, TheListShowsWhatTheUserMayDo)
{
    const RightsCase &c = GetParam();
    // One stored day gives the change and delete buttons something to act on.
    addPlan(2, today.addDays(-1), 1000, 0, 0);
    // The rights are set before open(), so the screen starts with them.
    setPermissions(c.noInsert, c.noUpdate, c.noDelete);
    TF_AlcadaCompraDiaria &s = open();
    EXPECT_EQ(s.B_Novo->isEnabled(), !c.noInsert);
    // The menu items are checked beside the buttons, because they offer the same actions by
    // another way.
    EXPECT_EQ(s.Novo1->isEnabled(), !c.noInsert);
    EXPECT_TRUE(s.B_Altera->isEnabled()) << "without the right to change, it shows the day";
    EXPECT_EQ(s.B_Exclui->isEnabled(), !c.noDelete);
    EXPECT_EQ(s.Exclui1->isEnabled(), !c.noDelete);
    for (toolkit::TSpeedButton *b : {s.B_Novo, s.B_Altera, s.B_Exclui, s.B_Localiza, s.B_Filtro,
                                     s.B_Sair}) {
        EXPECT_TRUE(looksAsItIs(b)) << b->objectName().toStdString();
        // The same in every style the client may run with.
        for (const QString &key : QStyleFactory::keys()) {
            // setStyle does not take ownership, so the style has to outlive its use by the button.
            // That is why the button gets nullptr back at the end of the round, before the
            // unique_ptr destroys the style.
            std::unique_ptr<QStyle> style(QStyleFactory::create(key));
            b->setStyle(style.get());
            EXPECT_TRUE(looksAsItIs(b)) << b->objectName().toStdString() << " in "
                                        << key.toStdString();
            b->setStyle(nullptr);
        }
    }
    if (c.noDelete) {
        // Clicked all the same: nothing is asked and nothing deleted.
        click(s.B_Exclui);
        // The keyboard way is tried too, since a disabled button alone does not prove that
        // Ctrl+Delete is blocked.
        QTest::keyClick(&s, Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(plans().size(), 1u);
    }
}

TEST_P(RightsTest, TheEditorRefusesTypingWithoutTheRightToChangeAndSaysSo)
{
    const RightsCase &c = GetParam();
    addPlan(2, today.addDays(-1), 1000, 0, 0);
    setPermissions(c.noInsert, c.noUpdate, c.noDelete);
    TF_AlcadaCompraDiaria &s = open();
    // Taken before the editor is opened, to prove at the end that the read-only mark has left the
    // title.
    const QString title = s.Detalhe->windowTitle();
    inEditor([&] { click(s.B_Altera); },
             [&](TF_AlcadaCompraDiariaDetalhe &e) {
                 // The button states are read only once SaveObjectsNow has dropped to false. A
                 // failed ASSERT in here leaves this lambda, not the test.
                 ASSERT_TRUE(fw_test::waitFor([&] { return !e.SaveObjectsNow; }));
                 EXPECT_EQ(e.B_Grava->isEnabled(), !c.noUpdate);
                 EXPECT_EQ(e.Grava1->isEnabled(), !c.noUpdate);
                 // A new day from inside the editor needs both rights: it is off for FINANCEIRO,
                 // who may not insert, and for AUDITOR, who may not change.
                 EXPECT_EQ(e.B_Novo->isEnabled(), !c.noUpdate && !c.noInsert);
                 EXPECT_TRUE(e.B_Sair->isEnabled());
                 for (toolkit::TSpeedButton *b : {e.B_Novo, e.B_Grava, e.B_Sair})
                     EXPECT_TRUE(looksAsItIs(b)) << b->objectName().toStdString();
                 EXPECT_EQ(e.edtCaixaPrevisto->isReadOnly(), c.noUpdate);
                 EXPECT_EQ(e.windowTitle().contains("(Somente leitura)"), c.noUpdate)
                     << e.windowTitle().toStdString();
                 const QPalette &p = e.edtCaixaPrevisto->palette();
                 const QPalette app = QApplication::palette();
                 // Two truths are compared: the box has the application's base colour exactly when
                 // the user may change. So the check also fails if an editable box looks
                 // read-only.
                 EXPECT_EQ(p.color(QPalette::Active, QPalette::Base) ==
                               app.color(QPalette::Active, QPalette::Base),
                           !c.noUpdate)
                     << "a read-only box has the window's face";
                 EXPECT_EQ(p.color(QPalette::Active, QPalette::Text) ==
                               app.color(QPalette::Active, QPalette::Text),
                           !c.noUpdate)
                     << "and greyed text";
                 const QString before = e.edtCaixaPrevisto->text();
                 // One key is enough: the text must change for a user with the right and stay as
                 // it was for AUDITOR.
                 type(e.edtCaixaPrevisto, "5");
                 EXPECT_EQ(e.edtCaixaPrevisto->text() == before, c.noUpdate);
                 // No is ready for the question on leaving, so the typed 5 is dropped and the plan
                 // keeps its 100000 cents.
                 answers = {toolkit::mrNo};
                 click(e.B_Sair);
             });
    std::vector<Plan> stored = plans();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].planned, 100000) << "nothing typed was stored";
    // Of the four users only AUDITOR goes on from here.
    if (!c.noUpdate)
        return;
    // Given the right, the next new day gives back what the read-only showing took.
    setPermissions(false, false, false);
    // The list stays open while the rights change, and the editor is started through NovoRegistro.
    // This shows that read-only boxes, colours and title are set anew for a record and do not
    // stick from the showing before.
    inEditor([&] { ed().NovoRegistro(s.MainTable); },
             [&](TF_AlcadaCompraDiariaDetalhe &e) {
                 EXPECT_FALSE(e.edtCaixaPrevisto->isReadOnly());
                 EXPECT_FALSE(e.cxDatalInicioVigencia->isReadOnly());
                 EXPECT_EQ(e.windowTitle(), title);
                 EXPECT_EQ(e.edtCaixaPrevisto->palette().color(QPalette::Active, QPalette::Base),
                           QApplication::palette().color(QPalette::Active, QPalette::Base));
                 EXPECT_TRUE(e.B_Grava->isEnabled());
                 EXPECT_TRUE(e.B_Novo->isEnabled());
                 answers = {toolkit::mrNo};
                 click(e.B_Sair);
             });
    // The new day was left with No, so the one planted plan is still alone.
    EXPECT_EQ(plans().size(), 1u);
}

VEXAL_CASES_ON_BOTH_BACKENDS(DemoUsers, RightsTest, testing::ValuesIn(demoUsers),
                             [](const testing::TestParamInfo<RightsCase> &i) {
                                 return std::string(i.param.user);
                             });

// Pictures need no database: the plant only lets the forms be built as the module builds them.
class PicturesTest : public PurchaseFixture {
protected:
    // One fixed backend, and plain TEST_F, so the pictures are checked once and not per database.
    test_backend::Backend backend() const override { return test_backend::Backend::SQLite; }
};

TEST_F(PicturesTest, EveryToolBarButtonHasAPictureGreyedWhenDisabled)
{
    TF_AlcadaCompraDiaria &s = open();
    std::vector<std::unique_ptr<QWidget>> forms;
    forms.emplace_back(toolkit::createForm<TF_FiltroGlobal2>(*app, &s));
    forms.emplace_back(toolkit::createForm<TF_Single_Form5>(*app));
    forms.emplace_back(toolkit::createForm<TF_ProcessarContabilizacaoInconsistencia>(*app));
    forms.emplace_back(toolkit::createForm<TF_PesquisaGlobal>(*app));
    forms.emplace_back(toolkit::createForm<TF_PesquisaGlobal2>(*app));
    forms.emplace_back(toolkit::createForm<TF_PesquisaGlobal5>(*app));
    forms.emplace_back(toolkit::createForm<TF_PesquisaGlobal5Report>(*app));
    // These are borrowed pointers: the added forms belong to the unique_ptrs above and go when the
    // test body ends, while the list belongs to the fixture.
    std::vector<QWidget *> all{&s, s.Detalhe};
    for (const auto &f : forms)
        all.push_back(f.get());
    int captioned = 0;
    for (QWidget *form : all) {
        for (toolkit::TSpeedButton *b : form->findChildren<toolkit::TSpeedButton *>()) {
            const std::string where =
                form->objectName().toStdString() + "." + b->objectName().toStdString();
            // The small mark buttons of the multi-select search carry the style's own pictures.
            EXPECT_FALSE(b->icon().isNull()) << where;
            // Buttons without a caption under the picture need only have an icon; the colour and
            // position checks below are for the captioned ones.
            if (b->toolButtonStyle() != Qt::ToolButtonTextUnderIcon)
                continue;
            ++captioned;
            // On a scale to 255, the normal picture needs one clearly coloured pixel, and the
            // disabled one may hold only a trace of colour, up to 12.
            EXPECT_GE(maxSaturation(b->icon(), QIcon::Normal), 60) << where << " in colour";
            EXPECT_LE(maxSaturation(b->icon(), QIcon::Disabled), 12) << where << " greyed";
            // Drawn above the caption, inside the button, greyed or not.
            const QImage shot = b->grab().toImage();
            // The pixel just inside the corner stands for the background. Counting differences
            // from it in the upper half keeps the caption, which lies below, out of the sum.
            const QColor background = shot.pixelColor(1, 1);
            int drawn = 0;
            for (int y = 0; y < shot.height() / 2; ++y)
                for (int x = 0; x < shot.width(); ++x)
                    drawn += shot.pixelColor(x, y) != background ? 1 : 0;
            EXPECT_GT(drawn, 40) << where << " shows its picture in its upper half";
        }
    }
    // Guards against passing on nothing: if findChildren came back empty, the loop would check no
    // button and still succeed.
    EXPECT_GE(captioned, 20);
}

}  // namespace
