// The conference listing of the list screens: built from a grid's columns on the default
// report frame, printed to PDF and read back (text, positions, page orientation, logo ink).

#include "framework_fixture.h"
#include "pdf_reader.h"
#include "test_screens.h"

#include <U_Listagem5.h>

#include <toolkit/datasource.h>
#include <toolkit/dbbandedtableview.h>
#include <toolkit/dbgrid.h>
#include <toolkit/dbtableview.h>
#include <toolkit/gridcolumn.h>
#include <toolkit/translation.h>

#include <QPointer>
#include <QPrintPreviewDialog>
#include <QTemporaryDir>
#include <QTest>

using namespace fw_test;

namespace {

// Builds listings from grids and table views, prints them to PDF and compares the words, their
// places and the logo's dark pixels with what the layout should give. Some tests go through the
// product screen's print button and inspect the report while its preview is open; others call
// CriaRelatorio on a grid of their own. Both ways end in print(), which fixes the print time, and
// the PDF is then read back. Report positions are in pixels and PDF positions in points, so the
// checks convert through ptX().
constexpr double kMarginPt = 10 * pdf::kPointsPerMm;
constexpr double kPtPerPx = 0.75;  // 96 pixels per inch, 72 points
// Equals two report pixels, well below the 10 pixel gap between columns, so a column shifted by
// one gap still fails.
constexpr double kTolerancePt = 1.5;

// Where a report position in pixels lands on the page, in points from the page's left edge.
double ptX(double px) { return kMarginPt + px * kPtPerPx; }

// The words that begin with `prefix`: where two texts nearly touch, pdftotext makes one word
// of them ("Emissão:15/12/2026").
std::vector<pdf::Word> startingWith(const std::vector<pdf::Word> &all, const QString &prefix)
{
    // Keeps the order of the input and returns an empty list when nothing matches, so callers
    // check the size before taking an element.
    std::vector<pdf::Word> out;
    for (const pdf::Word &w : all)
        if (w.text.startsWith(prefix))
            out.push_back(w);
    return out;
}

// Shared ground for the listing tests: a product query with its data source, a temporary directory
// for the PDFs and, where needed, the product screen. The query is only prepared here; tests that
// print from it open it themselves.
class ListagemFixture : public FrameworkFixture {
protected:
    void SetUp() override
    {
        FrameworkFixture::SetUp();
        // A skip in the base SetUp only leaves that function, so this one has to stop by itself
        // before touching the database.
        if (IsSkipped())
            return;
        ASSERT_TRUE(dir.isValid());
        query.setDatabaseName(QStringLiteral("Data_Base"));
        // The fixed order puts record 1 first, which the text checks rely on when they look for
        // values in sequence.
        query.sql().add(QStringLiteral(
            "SELECT codigo, nome, preco, validade, ativo, obs FROM produto ORDER BY codigo"));
        source = new toolkit::DataSource(&owner);
        source->setDataSet(&query);
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp, when source is still null. The query is
        // declared after owner and so dies first; detaching it keeps the data source from pointing
        // at a destroyed dataset.
        if (source)
            source->setDataSet(nullptr);
        query.close();
        // The screen was created from the application object, so it goes before the base class
        // takes its own set-up apart.
        screen.reset();
        FrameworkFixture::TearDown();
    }

    void empresa(int codigo)
    {
        // Uses a query of its own, leaving the product query's SQL and open rows alone. The
        // company set here decides which logo a report loads afterwards.
        engine::Query q;
        q.setDatabaseName(QStringLiteral("Data_Base"));
        q.sql().add(QStringLiteral("BEGIN VEXAL.PKG_VEXAL.SET_EMPRESA(:empresa); END;"));
        q.paramByName(QStringLiteral("empresa")).setAsFloat(codigo);
        q.execSQL();
    }

    QString print(TF_Listagem5 &r, const char *name = "listagem.pdf")
    {
        const QString path = dir.filePath(QString::fromUtf8(name));
        // A fixed time makes the footer predictable, and its single-digit hour, minute and second
        // show that zeros are padded: 07:05:09.
        r.QuickRep.printDateTime = QDateTime(QDate(2026, 12, 15), QTime(7, 5, 9));
        // The name matters only when a test prints twice and still needs the first file; the same
        // name is written to the same path.
        r.QuickRep.printToPdf(path);
        return path;
    }

    // Dark pixels inside the logo's box (QRImage1 of the listing: 4, 2, 145 x 61 pixels).
    int logoInk(const QString &file)
    {
        const QImage page = pdf::raster(file, 1, 254);  // 10 pixels per millimetre
        // One report pixel is 25.4 / 96, about 0.265 mm; the 10 added in the loops is the page
        // margin in millimetres.
        const double mmPerPx = 25.4 / 96;
        int dark = 0;
        // The scan stays two pixels inside the box on each side, so edge smoothing or a
        // neighbouring line does not count. It covers x 115 to 487 and y 110 to 260 of the raster,
        // 373 x 151 = 56323 points, so the threshold of 1000 used by the tests is under two
        // percent of them.
        for (int x = int((10 + 6 * mmPerPx) * 10); x < int((10 + 147 * mmPerPx) * 10); ++x)
            for (int y = int((10 + 4 * mmPerPx) * 10); y < int((10 + 61 * mmPerPx) * 10); ++y)
                dark += qGray(page.pixel(x, y)) < 160;
        return dark;
    }

    // Opens the product list, clicks "&Imprime" and hands the preview's report to `look`
    // while the preview is on view.
    void printFromScreen(bool cx, const std::function<void(TF_Listagem5 &, QWidget &preview)> &look)
    {
        screen.reset(toolkit::createForm<TF_Produto>(*app, QStringList(), cx));
        screen->showFree();
        // The click below is a real mouse event, so the window has to be up and active first.
        ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
        bool seen = false;
        // Planted before the click, since a modal preview can hold control inside the click until
        // it is closed.
        plant::whenModalShown([&](QWidget *w) {
            seen = true;
            // Without a report, look is not called, yet the preview is still closed and seen is
            // set. Callers therefore have to check the values that look was meant to fill.
            if (F_Listagem5)
                look(*F_Listagem5, *w);
            // Closing comes after look has returned, because the report lives only as long as the
            // preview.
            w->close();
        });
        QTest::mouseClick(screen->B_Print, Qt::LeftButton);
        // The hook captures locals of this method by reference, so the method waits for it to run
        // before returning.
        EXPECT_TRUE(waitFor([&] { return seen; }));
    }

    // Declared before the other members and so destroyed after them; it is handed to the data
    // source as its owner.
    QObject owner;
    engine::Query query;
    toolkit::DataSource *source = nullptr;
    QTemporaryDir dir;
    std::unique_ptr<TF_Produto> screen;
};

// ----------------------------------------------------------------------------------------
// The print action of the list screen

class ListagemTest : public test_backend::OnBackends<ListagemFixture> {};
VEXAL_ON_BOTH_BACKENDS(ListagemTest);

TEST_P(ListagemTest, PrintPreviewsTheGridsListingTitledAfterTheScreenAndFreesIt)
{
    // A QPointer turns null when its object is destroyed, which lets the test see after closing
    // that the report is gone without touching freed memory.
    QPointer<TF_Listagem5> report;
    QString file;
    bool maximised = false;
    printFromScreen(false, [&](TF_Listagem5 &r, QWidget &preview) {
        report = &r;
        // The cast gives null for another kind of window, so the flag needs both the right dialog
        // type and the maximised state.
        maximised = preview.isMaximized() && qobject_cast<QPrintPreviewDialog *>(&preview);
        file = print(r);
    });
    EXPECT_TRUE(failures.empty()) << failures.front().toStdString();
    EXPECT_TRUE(maximised) << "a maximised print preview";
    EXPECT_TRUE(report.isNull()) << "the report is freed once the preview closes";
    EXPECT_EQ(F_Listagem5, nullptr);
    // Stays empty if the hook never saw a report, and then there is no PDF to read.
    ASSERT_FALSE(file.isEmpty());

    const auto sizes = pdf::pageSizes(file);
    ASSERT_EQ(sizes.size(), 1u);
    // Starting at 1 with gaps of 10, the last of six columns ends at 1 + 6 x 100 + 5 x 10 = 651
    // pixels, inside the 718 of a portrait band.
    EXPECT_LT(sizes[0].width(), sizes[0].height())
        << "six columns of a hundred pixels fit a portrait page";
    QString missing;
    // The sequence follows the page from top to bottom: title, headings, rows, footer. Numbers are
    // expected with a decimal comma and dates with the day first; the last 1 is the page number.
    EXPECT_TRUE(pdf::inOrder(pdf::text(file),
                             {"Listagem Produtos",
                              "CODIGO",
                              "NOME",
                              "PRECO",
                              "VALIDADE",
                              "ATIVO",
                              "OBS",
                              "1",
                              "Boi gordo",
                              "310,5",
                              "01/12/2026",
                              "2",
                              "Vaca",
                              "280",
                              "15/11/2026",
                              "primeira linha",
                              "3",
                              "Novilho",
                              "VEXAL - Sistemas Corporativos",
                              "Emissão:",
                              "15/12/2026 07:05:09",
                              "Página:",
                              "1"},
                             &missing))
        << missing.toStdString() << "\n"
        << pdf::text(file).toStdString();
    EXPECT_GT(logoInk(file), 1000) << "the company's logo fills its box";
    const auto emissao = startingWith(pdf::words(file), QStringLiteral("Emissão:"));
    ASSERT_EQ(emissao.size(), 1u);
    // Pixel 393 lands at about 28.35 + 294.75 = 323.1 points.
    EXPECT_NEAR(emissao[0].xMin, ptX(393), kTolerancePt);
}

TEST_P(ListagemTest, TheTitleFollowsTheScreensLanguage)
{
    // Chosen before printFromScreen() creates the screen, so the screen opens in that language.
    dm->siLangDispatcher_Main->setActiveLanguage(2);
    QString title;
    // The caption is copied while the preview is open, as the report no longer exists once
    // printFromScreen() returns.
    printFromScreen(true, [&](TF_Listagem5 &r, QWidget &) { title = r.QRLabel1->caption; });
    EXPECT_EQ(title, QStringLiteral("ListadoProdutos"));
}

TEST_P(ListagemTest, WithNoGridSetPrintDoesNothing)
{
    screen.reset(toolkit::createForm<TF_Produto>(*app));
    screen->showFree();
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    screen->Grid = nullptr;
    bool shown = false;
    // Should a window come up after all, it is closed and noted, so the test fails on the flag
    // instead of hanging in a modal dialog.
    plant::whenModalShown([&](QWidget *w) {
        shown = true;
        w->close();
    });
    QTest::mouseClick(screen->B_Print, Qt::LeftButton);
    // Proving that nothing appears needs some time for events to run; without it a window opened a
    // moment later would be missed.
    QTest::qWait(100);
    EXPECT_FALSE(shown);
    EXPECT_EQ(F_Listagem5, nullptr);
    EXPECT_TRUE(failures.empty());
}

TEST_P(ListagemTest, AFailingPrintReachesTheHandlerAndTheScreenStaysOpen)
{
    screen.reset(toolkit::createForm<TF_Produto>(*app));
    screen->showFree();
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    screen->MainTable.edit();  // a record being edited cannot print
    // Closes a modal window if one comes up along the way, so the click cannot get stuck.
    plant::whenModalShown([](QWidget *w) { w->close(); });
    QTest::mouseClick(screen->B_Print, Qt::LeftButton);
    // An ASSERT, because front() on an empty list is undefined.
    ASSERT_TRUE(waitFor([&] { return !failures.empty(); }));
    EXPECT_TRUE(failures.front().contains(QStringLiteral("save or cancel")))
        << failures.front().toStdString();
    EXPECT_TRUE(screen->isVisible());
    EXPECT_EQ(F_Listagem5, nullptr);
    // Ends the edit started above before TearDown destroys the screen.
    screen->MainTable.cancel();
}

// ----------------------------------------------------------------------------------------
// Columns: where they go, which fit, how they align

enum class Kind { Grade, Visao, VisaoBandas };

// One column to add to the grid under test; the width is in report pixels, and a column is visible
// unless the case says otherwise.
struct ColumnSpec {
    const char *field, *caption;
    int width;
    bool hidden = false;
};

// A grid and the layout expected from it. A column that would pass 718 pixels turns the page to
// landscape, and one that would also pass 1046 is dropped without using space. With widths 60,
// 400, 200 and 300 the lefts are 1, 71, 481 and 691: the third ends at 681 and fits portrait, the
// fourth ends at 991 and needs landscape. With 60, 1100 and 90 the second would end at 1171, so it
// is left out and the third moves up to 71.
struct LayoutCase {
    const char *name;
    Kind kind;
    std::vector<ColumnSpec> columns;
    bool landscape;
    // caption -> expected left in pixels and alignment, or absent.
    struct Expect {
        const char *caption, *value;  // the heading and row 2's value
        // Both are unused when printed is false, so those cases give 0.
        double left, width;
        bool right;
        bool printed = true;
    };
    std::vector<Expect> expect;
};

// GoogleTest finds this by the argument's type and shows the case's name in messages instead of
// dumping its bytes.
void PrintTo(const LayoutCase &c, std::ostream *os) { *os << c.name; }

// Runs each layout case on the backends. The plain grid aligns text and dates left and numbers
// right, while both table views align everything right; hidden columns are left out only for the
// banded view.
class ListagemLayoutTest : public test_backend::OnBackendsWithCases<ListagemFixture, LayoutCase> {
protected:
    // Builds the grid of the case's kind over the product query and the listing from it.
    void build(TF_Listagem5 &r, const LayoutCase &c)
    {
        // SetUp leaves the query closed, so the rows are fetched here before a grid is attached.
        query.open();
        switch (c.kind) {
        case Kind::Grade: {
            auto *grid = new toolkit::TDBGrid();
            // The fixture owns the grid, so it outlives the report, which is a local of the test
            // body and is printed after this method returns.
            widget.reset(grid);
            grid->setDataSource(source);
            for (const ColumnSpec &s : c.columns)
                grid->addColumn(QString::fromLatin1(s.field), QString::fromUtf8(s.caption), s.width)
                    ->setVisible(!s.hidden);
            r.CriaRelatorio(grid);
            break;
        }
        case Kind::Visao:
        case Kind::VisaoBandas: {
            toolkit::DBTableView *view = nullptr;
            toolkit::DBBandedTableView *banded = nullptr;
            // For a banded view both pointers name the same object; banded stays null for the
            // plain view and serves as the test for it below.
            if (c.kind == Kind::Visao)
                view = new toolkit::DBTableView(QStringLiteral("view_Produto"));
            else
                view = banded = new toolkit::DBBandedTableView(QStringLiteral("view_Produto"));
            widget.reset(view);
            view->setDataSource(source);
            // A banded view's columns go into the single band added here; the plain view has none
            // and its columns get -1.
            const int band = banded ? banded->addBand(QStringLiteral("Produto")) : -1;
            for (const ColumnSpec &s : c.columns) {
                toolkit::GridColumn *col = view->addColumn(
                    QStringLiteral("col") + QString::fromLatin1(s.field),
                    QString::fromLatin1(s.field), QString::fromUtf8(s.caption), s.width);
                col->setVisible(!s.hidden);
                col->setBand(band);
            }
            // The pointer's static type can select the overload, so the banded view is passed as
            // what it is; through view it would be handled as a plain table, whose hidden columns
            // are printed.
            if (banded)
                r.CriaRelatorio(banded);
            else
                r.CriaRelatorio(view);
            break;
        }
        }
    }
    std::unique_ptr<QWidget> widget;
};

TEST_P(ListagemLayoutTest, PrintsTheColumnsThatFitWhereTheyBelong)
{
    const LayoutCase &c = GetParam();
    TF_Listagem5 r(*app);
    build(r, c);
    const QString file = print(r);

    const auto sizes = pdf::pageSizes(file);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].width() > sizes[0].height(), c.landscape)
        << sizes[0].width() << " x " << sizes[0].height();
    const auto words = pdf::words(file);
    for (const auto &e : c.expect) {
        SCOPED_TRACE(e.caption);
        const auto heading = pdf::find(words, QString::fromUtf8(e.caption));
        const auto value = pdf::find(words, QString::fromUtf8(e.value));
        // Both the heading and the value must be absent, so a column dropped only from one of the
        // two bands is caught.
        if (!e.printed) {
            EXPECT_TRUE(heading.empty());
            EXPECT_TRUE(value.empty());
            continue;
        }
        // Each text has to occur once, or the positions below could belong to another word.
        ASSERT_EQ(heading.size(), 1u) << pdf::text(file).toStdString();
        ASSERT_EQ(value.size(), 1u) << pdf::text(file).toStdString();
        for (const pdf::Word &w : {heading[0], value[0]}) {
            // Right-aligned words are measured at their end: a column at 241 that is 90 wide ends
            // at pixel 331, about 276.6 points. Left-aligned words are measured at their start.
            if (e.right)
                EXPECT_NEAR(w.xMax, ptX(e.left + e.width), kTolerancePt)
                    << w.text.toStdString() << " right-aligned";
            else
                EXPECT_NEAR(w.xMin, ptX(e.left), kTolerancePt)
                    << w.text.toStdString() << " left-aligned";
        }
        EXPECT_LT(heading[0].yMax, value[0].yMin) << "heading above the value";
    }

    // The footer's issue and page texts follow the page's width; so does the title.
    const double moved = c.landscape ? 328 : 0;
    // At 96 pixels per inch these are 190 mm and 277 mm cut to whole pixels, the A4 sides less 20
    // mm of margin. Their difference is the 328 above, so the issue and page texts keep their
    // distance from the right edge: 393 becomes 721.
    const double bandWidth = c.landscape ? 1046 : 718;
    const auto emissao = startingWith(words, QStringLiteral("Emissão:"));
    const auto pagina = startingWith(words, QStringLiteral("Página:"));
    ASSERT_EQ(emissao.size(), 1u);
    ASSERT_EQ(pagina.size(), 1u);
    EXPECT_NEAR(emissao[0].xMin, ptX(393 + moved), kTolerancePt);
    EXPECT_NEAR(pagina[0].xMin, ptX(624 + moved), kTolerancePt);
    const auto brand = pdf::find(words, QStringLiteral("VEXAL"));
    ASSERT_EQ(brand.size(), 1u);
    EXPECT_LT(brand[0].xMin, ptX(20)) << "the brand stays at the left";
    // No screen names this report, so the frame's default title is printed; its last word must end
    // at the band's right edge, which shows that the title is right-aligned.
    const auto title = pdf::find(words, QStringLiteral("Título"));
    ASSERT_EQ(title.size(), 1u);
    const auto titleEnd = pdf::find(words, QStringLiteral("Relatório"));
    ASSERT_FALSE(titleEnd.empty());
    EXPECT_NEAR(titleEnd.back().xMax, ptX(bandWidth), 2 * kTolerancePt);
}

// Positions: the first column at 1, each next one 10 pixels after the last kept one.
const LayoutCase layoutCases[] = {
    {"Fits",
     Kind::Grade,
     {{"CODIGO", "Código", 60},
      {"NOME", "Nome", 160},
      {"PRECO", "Preço", 90},
      {"VALIDADE", "Validade", 100}},
     false,
     {{"Código", "2", 1, 60, true},
      {"Nome", "Vaca", 71, 160, false},
      {"Preço", "280", 241, 90, true},
      {"Validade", "15/11/2026", 341, 100, false}}},
    {"TurnsLandscapeAtTheFirstColumnThatDoesNotFit",
     Kind::Grade,
     {{"CODIGO", "Código", 60},
      {"NOME", "Nome", 400},
      {"PRECO", "Preço", 200},
      {"OBS", "Observação", 300}},
     true,
     {{"Código", "2", 1, 60, true},
      {"Nome", "Vaca", 71, 400, false},
      {"Preço", "280", 481, 200, true},
      {"Observação", "primeira", 691, 300, false}}},
    {"DropsAColumnThatNeverFitsAndKeepsANarrowerOneAfterIt",
     Kind::Grade,
     {{"CODIGO", "Código", 60}, {"NOME", "Nome", 1100}, {"PRECO", "Preço", 90}},
     true,
     {{"Código", "2", 1, 60, true},
      {"Nome", "Vaca", 0, 0, false, false},
      {"Preço", "280", 71, 90, true}}},
    {"TableViewAlignsTextAndDatesRight",
     Kind::Visao,
     {{"CODIGO", "Código", 60},
      {"NOME", "Nome", 160},
      {"PRECO", "Preço", 90},
      {"VALIDADE", "Validade", 100}},
     false,
     {{"Código", "2", 1, 60, true},
      {"Nome", "Vaca", 71, 160, true},
      {"Preço", "280", 241, 90, true},
      {"Validade", "15/11/2026", 341, 100, true}}},
    {"TableViewPrintsItsHiddenColumns",
     Kind::Visao,
     {{"CODIGO", "Código", 60}, {"NOME", "Nome", 160, true}, {"PRECO", "Preço", 90}},
     false,
     {{"Código", "2", 1, 60, true},
      {"Nome", "Vaca", 71, 160, true},
      {"Preço", "280", 241, 90, true}}},
    {"BandedViewPrintsOnlyVisibleColumns",
     Kind::VisaoBandas,
     {{"CODIGO", "Código", 60},
      {"NOME", "Nome", 160, true},
      {"PRECO", "Preço", 90},
      {"OBS", "Observação", 200}},
     false,
     {{"Código", "2", 1, 60, true},
      {"Nome", "Vaca", 0, 0, false, false},
      {"Preço", "280", 71, 90, true},
      {"Observação", "linha", 171, 200, true}}},
    {"PlainGridPrintsItsHiddenColumns",
     Kind::Grade,
     {{"CODIGO", "Código", 60}, {"NOME", "Nome", 160, true}, {"PRECO", "Preço", 90}},
     false,
     {{"Código", "2", 1, 60, true},
      {"Nome", "Vaca", 71, 160, false},
      {"Preço", "280", 241, 90, true}}},
};

// Each case runs once per backend. GoogleTest takes only letters, digits and underscores in the
// names built here, and they must be unique, which limits what a case may be called.
VEXAL_CASES_ON_BOTH_BACKENDS(Columns, ListagemLayoutTest, testing::ValuesIn(layoutCases),
                         [](const testing::TestParamInfo<LayoutCase> &i) {
                             return std::string(i.param.name);
                         });

// ----------------------------------------------------------------------------------------
// Bad input

TEST_P(ListagemTest, AnEmptyDatasetStillPrintsTitleLogoAndFooter)
{
    // SetUp has already added a statement, and add() would append to it.
    query.sql().clear();
    query.sql().add(QStringLiteral("SELECT codigo, nome FROM produto WHERE codigo < 0"));
    query.open();
    // Declared before the report, so the grid is destroyed after it.
    toolkit::TDBGrid grid;
    grid.setDataSource(source);
    grid.addColumn(QStringLiteral("NOME"), QStringLiteral("Nome"), 100);
    TF_Listagem5 r(*app);
    r.CriaRelatorio(&grid);
    r.QRLabel1->caption = QStringLiteral("Listagem Vazia");
    const QString file = print(r);
    // No rows still means one page, not an empty document.
    EXPECT_EQ(pdf::pageSizes(file).size(), 1u);
    QString missing;
    EXPECT_TRUE(pdf::inOrder(
        pdf::text(file),
        {"Listagem Vazia", "Nome", "VEXAL - Sistemas Corporativos", "Emissão:", "Página:"},
        &missing))
        << missing.toStdString();
    EXPECT_GT(logoInk(file), 1000);
}

TEST_P(ListagemTest, AGridWithoutADatasetGivesAReportWithNoColumns)
{
    toolkit::TDBGrid grid;
    grid.addColumn(QStringLiteral("NOME"), QStringLiteral("Nome"), 100);
    toolkit::DBTableView view(QStringLiteral("view"));
    view.addColumn(QStringLiteral("c"), QStringLiteral("NOME"), QStringLiteral("Nome"), 100);
    // The first round uses the plain grid and the second the table view, each with a fresh report,
    // as neither may fail on a missing dataset.
    for (int i = 0; i < 2; ++i) {
        TF_Listagem5 r(*app);
        if (i == 0)
            r.CriaRelatorio(&grid);
        else
            r.CriaRelatorio(&view);
        // Headings and values are both counted, since the column has a caption that could be
        // printed even without data.
        EXPECT_EQ(r.ColumnHeaderBand1->count(), 0);
        EXPECT_EQ(r.DetailBand1->count(), 0);
        const QString file = print(r);
        QString missing;
        EXPECT_TRUE(pdf::inOrder(
            pdf::text(file), {"Título do Relatório", "VEXAL - Sistemas Corporativos", "Página:"},
            &missing))
            << missing.toStdString();
        EXPECT_FALSE(pdf::text(file).contains(QStringLiteral("Nome")));
    }
}

// A company and whether its logo leaves ink on the page.
struct LogoCase {
    const char *name;
    int company;
    bool ink;
};

class ListagemLogoTest : public test_backend::OnBackendsWithCases<ListagemFixture, LogoCase> {};

TEST_P(ListagemLogoTest, TheLogoIsLoadedOncePerReport)
{
    const LogoCase &c = GetParam();
    // Set before the first print, because that print settles which logo the report keeps.
    empresa(c.company);
    TF_Listagem5 r(*app);
    const QString first = print(r, "primeira.pdf");
    EXPECT_EQ(logoInk(first) > 1000, c.ink) << logoInk(first);
    // Together with the line above this leaves no middle ground: 500 dark pixels would fail
    // whether a logo is expected or not.
    EXPECT_EQ(logoInk(first) == 0, !c.ink) << "an empty logo area";
    // Another company now: the report keeps what it loaded the first time.
    empresa(c.company == 2 ? 3 : 2);
    // The switch always changes the expected picture: 2 goes to 3, which has no usable logo, and 1
    // and 3 go to 2, which has one. A report that loaded again would therefore flip the result.
    const QString second = print(r, "segunda.pdf");
    EXPECT_EQ(logoInk(second) > 1000, c.ink);
}

// A picture in another format counts as no logo: the area stays empty and the report still prints.
VEXAL_CASES_ON_BOTH_BACKENDS(Companies, ListagemLogoTest,
                         testing::Values(LogoCase{"WithABitmap", 2, true},
                                         LogoCase{"WithoutALogo", 1, false},
                                         LogoCase{"WithAPictureThatIsNotABitmap", 3, false}),
                         [](const testing::TestParamInfo<LogoCase> &i) {
                             return std::string(i.param.name);
                         });

}  // namespace
