// A multi-line field that stretches its band: printed whole, words kept whole, over as many
// lines and pages as it takes.

#include "report_fixture.h"

#include <set>

using namespace reports;

namespace {

// Prints reports over rows of the gado table and reads the PDF back word by word to check how a
// wrapped, stretching field flows. Each test inserts its rows first, then calls open() and hands
// that dataset to inconsistencies(), which lays out the report on an empty Report. The numbered
// words let a test check order and completeness with a simple counter, while positions are
// compared in points, converted from the layout's millimetres.
class FlowTest : public ReportTest {
protected:
    // The inconsistency report's detail line: millimetres, 8-point text, a 3.704 mm band.
    void inconsistencies(Report &r, engine::DataSet *ds)
    {
        r.setUnits(Unit::Millimetre);
        // The margins run left, top, right, bottom, so the printable area ends 296.863 - 19.05 =
        // 277.813 mm from the top; the page-break test computes its limit from the same two
        // numbers.
        r.setPageSizeMm(QSizeF(210.079, 296.863));
        r.setMarginsMm(QMarginsF(6.35, 6.35, 6.35, 19.05));
        r.setDataSet(ds);
        Band &d = r.band(BandKind::Detail);
        d.height = 3.704;
        DataField &code = d.addDataField(QStringLiteral("CODIGO"));
        code.left = 0.529;
        code.width = 11.113;
        code.alignment = Alignment::Right;
        // The text comes from the OBS column; the name set below is only the field's own name and
        // differs from the column.
        DataField &text = d.addDataField(QStringLiteral("OBS"));
        text.name = QStringLiteral("DESCRICAO_ERRO");
        text.left = 107.950;
        text.width = 85.461;
        text.wordWrap = true;
        text.stretch = true;
        // Both references are used here after the second addDataField call, so the band has to
        // keep earlier fields in place when one is added.
        for (DataField *f : {&code, &text})
            f->font.setPointSize(8);
        Band &foot = r.band(BandKind::PageFooter);
        foot.height = 5.027;
        SystemData &page = foot.addSystemData(SystemDataKind::PageNumber);
        page.prefix = QStringLiteral("Pag.: ");
        page.left = 178.859;
        page.width = 24;
        page.height = 4;
    }

    // "w1 w2 ... wn": numbered words, so a lost, repeated or broken one shows.
    static QString numberedWords(int n, const char *stem)
    {
        QStringList w;
        for (int i = 1; i <= n; ++i)
            w << QStringLiteral("%1%2").arg(QLatin1String(stem)).arg(i);
        return w.join(QLatin1Char(' '));
    }

    void insert(int codigo, const QString &obs)
    {
        engine::Query ins(session);
        // The text is bound as a parameter, so quotes, accents and line breaks reach the table
        // without any escaping.
        ins.sql().add(QStringLiteral("insert into gado (codigo, nome, obs) values (:c, 'x', :o)"));
        ins.paramByName("c").setAsInteger(codigo);
        ins.paramByName("o").setAsString(obs);
        ins.execSQL();
    }
};

TEST_F(FlowTest, ALongDescriptionPrintsWholeOverSeveralLinesAndPushesTheNextRecordDown)
{
    // The closing word occurs once and marks where the stretched text ends; it also carries an
    // accented neighbour and quotes through the print.
    insert(1, numberedWords(60, "palavra") + QStringLiteral(" Ação \"final\""));
    insert(2, QStringLiteral("curta"));
    auto q = open();
    Report r;
    inconsistencies(r, q.get());
    EXPECT_EQ(r.printToPdf(pdfPath()), 1);

    const auto words = pdf::words(pdfPath());
    std::vector<pdf::Word> ours;
    for (const auto &w : words)
        if (w.text.startsWith(QLatin1String("palavra")))
            ours.push_back(w);
    // Must be an ASSERT, as the loop below indexes 60 entries. A word cut inside its stem drops
    // out of this count; one cut among its digits keeps the count but fails the text comparison.
    ASSERT_EQ(ours.size(), 60u) << "every word printed, none cut in two";
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(ours[std::size_t(i)].text, QStringLiteral("palavra%1").arg(i + 1));
    // Tops are cut to whole points, so words of one line fall together and the set's size counts
    // lines.
    std::set<int> lines;
    for (const auto &w : ours) {
        lines.insert(int(w.yMin));
        EXPECT_GE(w.xMin, (6.35 + 107.95) * pdf::kPointsPerMm - 1);
        EXPECT_LE(w.xMax, (6.35 + 107.95 + 85.461) * pdf::kPointsPerMm + 1) << w.text.toStdString();
    }
    EXPECT_GE(lines.size(), 4u) << "wrapped over several lines";

    const auto last = pdf::find(words, QStringLiteral("\"final\""));
    const auto shortOne = pdf::find(words, QStringLiteral("curta"));
    // One match is expected although palavra2 is printed too, so the search has to compare whole
    // words; the footer of this single page shows 1.
    const auto two = pdf::find(words, QStringLiteral("2"));
    ASSERT_EQ(last.size(), 1u);
    ASSERT_EQ(shortOne.size(), 1u);
    ASSERT_EQ(two.size(), 1u);
    EXPECT_GT(shortOne[0].yMin, last[0].yMax - 0.5)
        << "the next record starts below the stretched one";
    EXPECT_NEAR(two[0].yMin, shortOne[0].yMin, 0.5)
        << "the rest of the record's band moves with it";
}

TEST_F(FlowTest, ATextLongerThanAPageContinuesOnTheNextPages)
{
    insert(1, QStringLiteral("antes"));
    insert(2, numberedWords(3000, "w"));
    insert(3, QStringLiteral("depois"));
    auto q = open();
    Report r;
    inconsistencies(r, q.get());
    const int pages = r.printToPdf(pdfPath());
    // With three pages or more, at least one page lies wholly between the start and the end of the
    // long text.
    ASSERT_GE(pages, 3);

    const auto words = pdf::words(pdfPath());
    // The number the next word must carry. A lost, repeated or misplaced word stops the test at
    // the first mismatch, and the page is named in the message.
    int expected = 1;
    int lastPage = 0;
    for (const auto &w : words) {
        if (!w.text.startsWith(QLatin1Char('w')))
            continue;
        ASSERT_EQ(w.text, QStringLiteral("w%1").arg(expected)) << "page " << w.page;
        ASSERT_LE(w.yMax, (296.863 - 19.05) * pdf::kPointsPerMm)
            << "no line runs into the bottom margin";
        lastPage = w.page;
        ++expected;
    }
    // The counter ends one past the last word, so 3000 words leave 3001; a text cut short at the
    // end shows only here.
    EXPECT_EQ(expected, 3001);
    const auto after = pdf::find(words, QStringLiteral("depois"));
    ASSERT_EQ(after.size(), 1u);
    // The next record follows directly under the end of the long text instead of starting a page
    // of its own.
    EXPECT_EQ(after[0].page, lastPage);
    for (int p = 1; p <= pages; ++p)
        EXPECT_TRUE(pdf::inOrder(pdf::text(pdfPath(), p), {QStringLiteral("Pag.: %1").arg(p)}))
            << p;
}

TEST_F(FlowTest, AWordWiderThanTheFieldIsNotBrokenAndLineBreaksAreKept)
{
    // The text mixes a bare line feed with a carriage return and line feed pair, so both kinds of
    // break are covered.
    insert(1, QStringLiteral("início ") + QString(40, QLatin1Char('X')) +
                  QStringLiteral(" fim\nsegunda\r\nterceira"));
    auto q = open();
    Report r;
    inconsistencies(r, q.get());
    r.printToPdf(pdfPath());
    const auto words = pdf::words(pdfPath());
    EXPECT_EQ(pdf::find(words, QString(40, QLatin1Char('X'))).size(), 1u)
        << "one word, never split";
    const auto fim = pdf::find(words, QStringLiteral("fim"));
    const auto segunda = pdf::find(words, QStringLiteral("segunda"));
    const auto terceira = pdf::find(words, QStringLiteral("terceira"));
    ASSERT_EQ(fim.size(), 1u);
    ASSERT_EQ(segunda.size(), 1u);
    ASSERT_EQ(terceira.size(), 1u);
    // Strictly lower tops show that each break starts a new line, even though the short words
    // would fit beside each other.
    EXPECT_GT(segunda[0].yMin, fim[0].yMin);
    EXPECT_GT(terceira[0].yMin, segunda[0].yMin);
}

}  // namespace
