// Layout of a banded report: what prints, in which order, where, and on how many pages.

#include "report_fixture.h"

#include <QBuffer>
#include <QPainter>

using namespace reports;

namespace {

// A4 is 210 by 297 mm, and PDF measures in points of 1/72 inch: 210 / 25.4 * 72 = 595.28. The
// tests allow half a point for rounding of the page size.
constexpr double kA4WidthPt = 595.28, kA4HeightPt = 841.89;

// The page header is asked for after listing() has set up the other bands, so the expected text
// shows that creation order has no influence on print order.
TEST_F(ReportTest, BandsPrintInTheirOrderOnAPortraitA4)
{
    addRows(3);
    // The report is handed only the raw pointer, so the query must stay alive until the last
    // print. Declared before the report, it is also destroyed after it.
    auto q = open();
    Report r;
    listing(r, q.get());
    // Created last, printed first: bands print in their kind's place.
    Label &header = r.band(BandKind::PageHeader).addLabel(QStringLiteral("Cabeçalho da página"));
    header.width = 300;
    r.band(BandKind::PageHeader).height = 20;

    // printToPdf returns the number of pages it wrote, and other tests use that value as the bound
    // of their page loops.
    EXPECT_EQ(r.printToPdf(pdfPath()), 1);
    const auto sizes = pdf::pageSizes(pdfPath());
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_NEAR(sizes[0].width(), kA4WidthPt, 0.5);
    EXPECT_NEAR(sizes[0].height(), kA4HeightPt, 0.5);

    QString missing;
    // Repeated entries stand for different places: the first "1" is the code of record 1, the last
    // one is the page number after "Página:". The issue stamp is matched to the second, so the
    // test passes only while the clock behind it is fixed.
    EXPECT_TRUE(pdf::inOrder(pdf::text(pdfPath()),
                             {"Cabeçalho da página",
                              "Listagem de Gado",
                              "Código",
                              "Nome",
                              "Peso",
                              "1",
                              "Lote 1",
                              "100,25",
                              "2",
                              "Lote 2",
                              "100,5",
                              "3",
                              "Lote 3",
                              "100,75",
                              "Total: 3",
                              "VEXAL - Sistemas Corporativos",
                              "Emissão:",
                              "15/12/2026 07:05:09",
                              "Página:",
                              "1"},
                             &missing))
        << "missing or out of order: " << missing.toStdString() << "\n"
        << pdf::text(pdfPath()).toStdString();
    // Printing moves the query's cursor through all the records, so a caller that shows the same
    // dataset would otherwise find itself on another row afterwards.
    EXPECT_EQ(q->recNo(), 1) << "the dataset's record is given back";
}

// The name mixes quotes, markup characters, a control character, a tab and a "%1", then adds 2000
// letters so that it is far wider than its box. The text is checked through the PDF's words, the
// cut through the pixels of the rendered page.
TEST_F(ReportTest, HostileTextPrintsAsWrittenAndIsCutAtItsBox)
{
    engine::Query ins(session);
    ins.sql().add(QStringLiteral("insert into gado (codigo, nome) values (1, :n)"));
    // Bound as a parameter, so the quotes in the name need no escaping and reach the table
    // unchanged.
    ins.paramByName("n").setAsString(QStringLiteral("Boi \"d'Ouro\" & <Cia>\x01\t%1 ção") +
                                     QString(2000, QLatin1Char('Z')));
    ins.execSQL();
    auto q = open();
    Report r;
    listing(r, q.get());
    // Still one page: the overlong name neither wraps into more rows nor makes the band grow past
    // the page.
    ASSERT_EQ(r.printToPdf(pdfPath()), 1);
    const auto words = pdf::words(pdfPath());
    EXPECT_EQ(pdf::find(words, QStringLiteral("\"d'Ouro\"")).size(), 1u);
    EXPECT_EQ(pdf::find(words, QStringLiteral("&")).size(), 1u);
    EXPECT_EQ(pdf::find(words, QStringLiteral("<Cia>")).size(), 1u);

    // The detail row lies 50 pixels below the top margin and is 17 high; its name box ends at
    // pixel 321. Dark ink inside the box's last millimetres, none beyond it.
    const QImage page = pdf::raster(pdfPath(), 1, 254);  // 10 pixels per millimetre
    ASSERT_FALSE(page.isNull());
    // Positions in the report are screen pixels at 96 per inch, so one of them is about 0.2646 mm.
    const double mmPerPx = 25.4 / 96;
    // Counts the dark pixels in an upright strip of the detail row. Both x limits are report
    // pixels from the left margin: 300 gives 10 + 79.375 = 89.375 mm, image column 893. The rows
    // run from 51 to 66, one pixel inside the band at either end, so that ink of a neighbouring
    // band is not counted.
    auto inkBetween = [&](double fromPx, double toPx) {
        int dark = 0;
        for (int x = int((10 + fromPx * mmPerPx) * 10); x < int((10 + toPx * mmPerPx) * 10); ++x)
            for (int y = int((10 + 51 * mmPerPx) * 10); y < int((10 + 66 * mmPerPx) * 10); ++y)
                dark += qGray(page.pixel(x, y)) < 128;
        return dark;
    };
    // Ink close to the right edge proves that the text really reaches the edge. Without this check
    // a name that did not print at all would pass the next one.
    EXPECT_GT(inkBetween(300, 320), 0);
    EXPECT_EQ(inkBetween(322, 700), 0);
}

// The widths follow from the paper less 10 mm of margin on either side, with the fraction dropped.
// Portrait: 190 mm / 25.4 * 96 = 718.1, so 718. Landscape: 277 mm gives 1046.9, so 1046, not 1047.
TEST_F(ReportTest, LandscapeTurnsThePageAndWidensTheBands)
{
    Report r;
    r.setUnits(Unit::ScreenPixel);
    EXPECT_EQ(r.bandWidth(), 718);
    r.setOrientation(Orientation::Landscape);
    EXPECT_EQ(r.bandWidth(), 1046) << "328 pixels wider than in portrait";
    Label &l = r.band(BandKind::Title).addLabel(QStringLiteral("fim"));
    // 1000 + 46 = 1046, so the label ends exactly at the right edge of the landscape band.
    l.left = 1000;
    l.width = 46;
    l.height = 16;
    r.band(BandKind::Title).height = 20;
    r.printToPdf(pdfPath());
    const auto sizes = pdf::pageSizes(pdfPath());
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_NEAR(sizes[0].width(), kA4HeightPt, 0.5);
    EXPECT_NEAR(sizes[0].height(), kA4WidthPt, 0.5);
    const auto fim = pdf::find(pdf::words(pdfPath()), QStringLiteral("fim"));
    ASSERT_EQ(fim.size(), 1u);
    // The box starts at 28.35 + 1000 * 0.75 = 778.35 points, well past 595.28. A page that was
    // turned without widening the printable area would lose the label.
    EXPECT_GT(fim[0].xMin, kA4WidthPt) << "placed beyond a portrait page's width";
}

// Where the top left corner of a label at (0, 0) lands, per unit and margins.
TEST_F(ReportTest, MarginsAndUnitsPlaceElements)
{
    // In the first case 96 pixels are one inch, so the corner is expected at 10 + 25.4 = 35.4 mm.
    // The second has a bottom margin three times the others, since QMarginsF takes left, top,
    // right, bottom; a mix-up of top and bottom would move the box down.
    const struct {
        const char *name;
        Unit unit;
        QMarginsF margins;
        double left, top;  // of the label, in the report's unit
        double xMm, yMm;   // expected, from the paper's corner
    } cases[] = {
        {"pixels_10mm", Unit::ScreenPixel, {10, 10, 10, 10}, 96, 0, 10 + 25.4, 10},
        {"mm_quarter_inch",
         Unit::Millimetre,
         {6.35, 6.35, 6.35, 19.05},
         99.748,
         11.377,
         6.35 + 99.748,
         6.35 + 11.377},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Report r;
        r.setUnits(c.unit);
        r.setMarginsMm(c.margins);
        Band &b = r.band(BandKind::Title);
        // fromMm converts into the unit of the report, so setUnits has to come first. The box is
        // then 20 by 10 mm on paper in either case.
        b.height = r.fromMm(20);
        Shape &box = b.addShape(ShapeKind::Rectangle);
        box.left = c.left;
        box.top = c.top;
        box.width = r.fromMm(20);
        box.height = r.fromMm(10);
        // Two points are about 0.7 mm, or 7 pixels of the rendered page. A single sampled pixel
        // can then hit the line in spite of rounding.
        box.penWidthPt = 2;
        r.printToPdf(pdfPath());
        const QImage page = pdf::raster(pdfPath(), 1, 254);  // 10 pixels per millimetre
        ASSERT_FALSE(page.isNull());
        // Takes millimetres from the paper's corner and samples one pixel. In the first case the
        // top edge is read at (45.4, 10) mm, which is pixel (454, 100).
        auto dark = [&](double xMm, double yMm) {
            return qGray(page.pixel(int(xMm * 10), int(yMm * 10))) < 128;
        };
        // The samples lie at the middle of each edge, 10 mm along the 20 mm top and 5 mm down the
        // 10 mm side, away from the corners where both lines meet.
        EXPECT_TRUE(dark(c.xMm + 10, c.yMm)) << "top edge";
        EXPECT_TRUE(dark(c.xMm, c.yMm + 5)) << "left edge";
        // 1.5 mm is about twice the pen width, so the line itself cannot darken this point; only a
        // box placed too far left could.
        EXPECT_FALSE(dark(c.xMm - 1.5, c.yMm + 5)) << "nothing left of the box";
        EXPECT_FALSE(dark(c.xMm + 10, c.yMm - 1.5)) << "nothing above the box";
    }
}

// Twelve records give codes of one and two digits, which share a right edge only if the column is
// truly right-aligned.
TEST_F(ReportTest, NumbersAlignRightAndTextsLeftUnderTheirHeadings)
{
    addRows(12);
    auto q = open();
    Report r;
    listing(r, q.get());
    r.printToPdf(pdfPath());
    const auto words = pdf::words(pdfPath());
    const double x0 = 10 * pdf::kPointsPerMm;
    // Word positions come in points and the layout is in screen pixels, so each pixel counts 0.75
    // points.
    const double px = 72.0 / 96.0;
    // "Código" ends at the right edge of its 60-pixel box, and so do 1 and 12.
    const auto heading = pdf::find(words, QStringLiteral("Código"));
    // "1" also occurs in "Lote 1" and as the page number. The test therefore asks only for at
    // least one hit and takes the first, which is the code column in reading order.
    const auto one = pdf::find(words, QStringLiteral("1"));
    const auto twelve = pdf::find(words, QStringLiteral("12"));
    ASSERT_EQ(heading.size(), 1u);
    ASSERT_FALSE(one.empty());
    ASSERT_FALSE(twelve.empty());
    // The box starts at pixel 1 and is 60 wide, so its right edge is 61 * 0.75 = 45.75 points past
    // the margin, about 74.1 from the paper's edge.
    const double right = x0 + 61 * px;
    EXPECT_NEAR(heading[0].xMax, right, 1.5);
    EXPECT_NEAR(one[0].xMax, right, 1.5);
    EXPECT_NEAR(twelve[0].xMax, right, 1.5);
    // Names start at the left edge of their box.
    const auto lote = pdf::find(words, QStringLiteral("Lote"));
    // One "Lote" per record; the exact count also makes lote[11] below a valid index.
    ASSERT_EQ(lote.size(), 12u);
    for (const auto &w : lote)
        EXPECT_NEAR(w.xMin, x0 + 71 * px, 1.5);
    EXPECT_LT(lote[0].yMin, lote[11].yMin) << "records print downwards in dataset order";
}

// A detail row is 17 pixels high and the space between the margins about 1046, so a page holds at
// most 61 rows. 150 records therefore need at least three pages: a first, a last and one between.
TEST_F(ReportTest, ManyRecordsRunOverPagesWithHeadersAndPageNumbersOnEach)
{
    addRows(150);
    auto q = open();
    Report r;
    listing(r, q.get());
    const int pages = r.printToPdf(pdfPath());
    ASSERT_GE(pages, 3);
    // The file's own page count must match the returned one before the loop relies on it to ask
    // for single pages.
    ASSERT_EQ(int(pdf::pageSizes(pdfPath()).size()), pages);
    int lastRecord = 0;
    for (int p = 1; p <= pages; ++p) {
        SCOPED_TRACE(p);
        const QString text = pdf::text(pdfPath(), p);
        // Comparing with p == 1 checks both directions at once: present on the first page and
        // absent from all later ones. The total below is tied to the last page in the same way.
        EXPECT_EQ(text.contains(QLatin1String("Listagem de Gado")), p == 1)
            << "the title prints once";
        EXPECT_TRUE(text.contains(QStringLiteral("Código"))) << "column headings on every page";
        // The number is looked for after its caption, since a record code on the page could equal
        // the page number.
        EXPECT_TRUE(pdf::inOrder(text, {"Página:", QString::number(p)}));
        EXPECT_EQ(text.contains(QLatin1String("Total: 150")), p == pages);
        // Records continue where the previous page stopped, none lost or repeated.
        const auto lote = pdf::find(pdf::words(pdfPath()), QStringLiteral("Lote"), p);
        EXPECT_FALSE(lote.empty());
        // The blank after the number matters: without it, "Lote 1" would also be found in "Lote
        // 10".
        EXPECT_TRUE(text.contains(QStringLiteral("Lote %1 ").arg(lastRecord + 1)));
        // Each record holds the word once, so the count of hits is the count of records. If page 1
        // shows 50, page 2 must contain "Lote 51"; the sum after the loop proves that the last
        // page ends the dataset.
        lastRecord += int(lote.size());
    }
    EXPECT_EQ(lastRecord, 150);
}

// All four combinations print from one open query, so each pass also relies on the previous report
// having given the dataset back. 120 records exceed one page, which keeps the first and last page
// distinct.
TEST_F(ReportTest, PageHeaderOnTheFirstPageAndFooterOnTheLastAreOptions)
{
    addRows(120);
    auto q = open();
    for (const bool headerFirst : {true, false})
        for (const bool footerLast : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << "header on first " << headerFirst << ", footer on last " << footerLast);
            Report r;
            listing(r, q.get());
            r.pageHeaderOnFirstPage = headerFirst;
            r.pageFooterOnLastPage = footerLast;
            Band &header = r.band(BandKind::PageHeader);
            header.height = 20;
            // No width is set here; autoSize fits the label to its text, so the word is not cut.
            header.addLabel(QStringLiteral("Cabeçalho")).autoSize = true;
            const int pages = r.printToPdf(pdfPath());
            ASSERT_GE(pages, 2);
            const auto words = pdf::words(pdfPath());
            for (int p = 1; p <= pages; ++p) {
                // With headerFirst false, page 1 must have no header and page 2 exactly one. An
                // exact count also catches a header printed twice.
                EXPECT_EQ(pdf::find(words, QStringLiteral("Cabeçalho"), p).size(),
                          p > 1 || headerFirst ? 1u : 0u)
                    << p;
                const auto brand = pdf::find(words, QStringLiteral("VEXAL"), p);
                ASSERT_EQ(brand.size(), p < pages || footerLast ? 1u : 0u) << p;
                if (!brand.empty()) {
                    // At the foot of the page: 10 mm margin, 33-pixel band, label 4 pixels down.
                    const double top = kA4HeightPt - 10 * pdf::kPointsPerMm - 33 * 0.75 + 4 * 0.75;
                    // 841.89 - 28.35 - 24.75 + 3 = 791.8 points from the top. The footer keeps
                    // this place on the last page too, where the records may end far higher. The
                    // tolerance covers the gap between the label's box and the word's own box.
                    EXPECT_NEAR(brand[0].yMin, top, 3.0) << p;
                }
            }
        }
}

// No rows are added, so the detail band has nothing to repeat, while the title, the column
// headings, a total of 0 and the footer still appear.
TEST_F(ReportTest, AnEmptyDatasetStillPrintsTitleAndFooter)
{
    auto q = open();
    Report r;
    listing(r, q.get());
    EXPECT_EQ(r.printToPdf(pdfPath()), 1);
    QString missing;
    const QString text = pdf::text(pdfPath());
    EXPECT_TRUE(pdf::inOrder(
        text,
        {"Listagem de Gado", "Código", "Total: 0", "VEXAL - Sistemas Corporativos", "Página:", "1"},
        &missing))
        << missing.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("Lote")));

    Report none;  // no dataset at all
    listing(none, nullptr);
    // The detail elements that listing() placed are removed, so nothing in this band can ask the
    // absent dataset for a value.
    Band &detail = none.band(BandKind::Detail);
    // Takes out the first element until none is left; the remaining ones move up, so index 0 is
    // valid as long as count() is not zero.
    while (detail.count())
        detail.remove(&detail.element(0));
    EXPECT_EQ(none.printToPdf(pdfPath("none.pdf")), 1);
    EXPECT_TRUE(pdf::text(pdfPath("none.pdf")).contains(QLatin1String("Listagem de Gado")));
}

TEST_F(ReportTest, APictureThatIsNotABitmapLeavesItsAreaEmpty)
{
    QImage black(40, 40, QImage::Format_RGB32);
    black.fill(Qt::black);
    QByteArray png;
    // The buffer writes into png itself and keeps only a pointer to it, so the array holds the
    // encoded picture as soon as save returns.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    black.save(&buffer, "PNG");
    // The flag loads serves twice: as the expected result of loadFromData and as the expected
    // blackness of the logo's area. In cut_png the first 40 bytes still hold the PNG signature and
    // the complete header chunk, 33 bytes together, so the failure comes only after a valid start.
    const struct {
        const char *name;
        QByteArray data;
        bool loads;
    } cases[] = {
        {"png", png, true},
        {"text", QByteArray("isto não é uma imagem"), false},
        {"cut_png", png.left(40), false},
        {"empty", QByteArray(), false},
        {"huge_bmp_header",
         QByteArray::fromHex("424d000000000000000036000000280000003f420f003f420f0001001800"),
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Report r;
        r.setUnits(Unit::Millimetre);
        Band &b = r.band(BandKind::PageHeader);
        b.height = 40;
        Image &logo = b.addImage();
        logo.left = 10;
        logo.top = 5;
        logo.width = 30;
        logo.height = 30;
        // Data that cannot be decoded is reported through the return value, and the element stays
        // in the band without a picture.
        EXPECT_EQ(logo.loadFromData(c.data), c.loads);
        Label &after = b.addLabel(QStringLiteral("depois do logotipo"));
        // The logo ends at 10 + 30 = 40 mm, so a label at 50 cannot put ink on the point sampled
        // below.
        after.left = 50;
        after.autoSize = true;
        // The label was added after the picture, so finding its text shows that a failed picture
        // does not end the printing of its band.
        ASSERT_NO_THROW(r.printToPdf(pdfPath()));
        EXPECT_TRUE(pdf::text(pdfPath()).contains(QLatin1String("depois do logotipo")));
        const QImage page = pdf::raster(pdfPath(), 1, 254);
        ASSERT_FALSE(page.isNull());
        // Centre of the logo box: 10 mm margin + 10 + 15 across, 10 + 5 + 15 down.
        EXPECT_EQ(qGray(page.pixel(350, 300)) < 128, c.loads);
    }
}

}  // namespace
