/*
 * Turns a report into painted pages. run() checks the fields, opens the painter and prints the
 * opening bands, a detail band per record and the summary. printBand() measures a band, calls
 * newPage() when room is short and spreads long stretching text over several pages. Positions are
 * kept in report units and converted when drawing. beginPage() sets m_y and m_footerTop, the
 * bounds of the free space, so it must run before other bands print.
 */
#include "render.h"

#include <engine/dataset.h>

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QTextLine>

#include <algorithm>
#include <limits>

namespace reports {

namespace {

// Absorbs rounding in summed heights, so a band that exactly fills the page is not pushed to the
// next one.
constexpr double kEpsilon = 1e-6;

Qt::Alignment horizontal(Alignment a)
{
    switch (a) {
    case Alignment::Left:
        return Qt::AlignLeft;
    case Alignment::Center:
        return Qt::AlignHCenter;
    case Alignment::Right:
        return Qt::AlignRight;
    }
    return Qt::AlignLeft;
}

// Tells stretching text from the rest. layoutFlows() takes the elements this accepts and
// drawFixed() skips them, so both must use the same test or a text would print twice or be lost. A
// disabled element becomes a null pointer and yields false.
bool flows(const Element &e)
{
    const auto *t = dynamic_cast<const TextElement *>(e.enabled ? &e : nullptr);
    return t && t->wordWrap && t->stretch;
}

// Ligatures would put "ﬁ" in the PDF's text where the report printed "fi", and searching
// or copying a printed name would miss it.
QFont printFont(const QFont &f)
{
    QFont plain = f;
    plain.setStyleStrategy(QFont::StyleStrategy(plain.styleStrategy() | QFont::PreferNoShaping));
    return plain;
}

// Headers are printed by beginPage(). If they could ask for a new page, newPage() and beginPage()
// would call each other without end.
bool isHeader(const Band &b)
{
    return b.kind() == BandKind::PageHeader || b.kind() == BandKind::ColumnHeader;
}

// Restores the dataset's record and lets its controls repaint when printing ends, also on failure.
class DataSetScope {
public:
    // A null or inactive dataset is stored as null, which turns the destructor into a no-op.
    explicit DataSetScope(engine::DataSet *ds) : m_ds(ds && ds->active() ? ds : nullptr)
    {
        if (!m_ds)
            return;
        m_mark = m_ds->bookmark();
        m_ds->disableControls();
    }
    ~DataSetScope()
    {
        if (!m_ds)
            return;
        // An exception leaving a destructor during unwinding would terminate the program.
        try {
            if (m_ds->bookmarkValid(m_mark))
                m_ds->gotoBookmark(m_mark);
        } catch (...) {
            // The printout is what failed or succeeded; the cursor stays where printing left it.
        }
        m_ds->enableControls();
    }
    // A copy would move the cursor back and enable the controls a second time.
    DataSetScope(const DataSetScope &) = delete;
    DataSetScope &operator=(const DataSetScope &) = delete;

private:
    engine::DataSet *m_ds;
    engine::Bookmark m_mark;
};

}  // namespace

Renderer::Renderer(Report &report, QPagedPaintDevice &device, std::function<void()> abortJob)
    : m_report(report), m_device(device), m_abortJob(std::move(abortJob))
{}

Renderer::~Renderer()
{
    // Still painting here means run() failed half way.
    if (m_painter.isActive()) {
        // The abort must come before end(), since ending the painter is what completes a print
        // job.
        if (m_abortJob)
            m_abortJob();
        m_painter.end();
    }
}

// Finds bad fields before the painter opens, so such a failure leaves no half-made output.
// Disabled fields are checked too. The dataset is chosen as in DataField::printedText(): the
// field's own, else the report's.
void Renderer::checkFields() const
{
    for (const auto &band : m_report.m_bands)
        for (int i = 0; i < band->count(); ++i) {
            const auto *f = dynamic_cast<const DataField *>(&band->element(i));
            if (!f)
                continue;
            engine::DataSet *ds = f->dataSet ? f->dataSet : m_report.dataSet();
            if (!ds)
                throw ReportError(QStringLiteral("%1: no dataset for the field \"%2\"")
                                      .arg(f->name, f->fieldName)
                                      .toStdString());
            // Stops the run before the cursor is moved away from a record with a pending edit.
            if (ds->state() == engine::dsEdit || ds->state() == engine::dsInsert)
                throw ReportError(
                    QStringLiteral("%1: save or cancel the record being edited before printing")
                        .arg(ds->name)
                        .toStdString());
            // An inactive dataset passes, because its fields print as empty text.
            if (ds->active() && !ds->findField(f->fieldName))
                throw ReportError(QStringLiteral("%1: the dataset %2 has no field \"%3\"")
                                      .arg(f->name, ds->name, f->fieldName)
                                      .toStdString());
        }
}

int Renderer::run()
{
    checkFields();
    // Fixed once per run, so dates and times agree on all pages however long printing takes.
    m_report.m_printMoment =
        m_report.printDateTime.value_or(engine::naiveDateTime(QDateTime::currentDateTime()));
    // The counters are reset before the handler runs, so a report can be printed repeatedly and
    // the handler sees fresh values.
    m_report.m_currentPage = 1;
    m_report.m_printedRecords = 0;
    if (m_report.beforePrint)
        m_report.beforePrint(m_report);
    checkFields();  // the handler may have changed the dataset or the fields

    // Read after beforePrint, which may have exchanged the dataset.
    engine::DataSet *ds = m_report.dataSet();
    // Declared ahead of the steps that can throw, so the cursor and the controls are also restored
    // when the painter cannot open.
    DataSetScope scope(ds);
    if (!m_painter.begin(&m_device))
        throw ReportError("The report's output cannot be opened");
    const double unitsPerInch = m_report.units() == Unit::Millimetre ? 25.4 : 96.0;
    // Device units per report unit, used for both axes. At 600 dpi a millimetre is 600 / 25.4 =
    // 23.62 units and a screen pixel 600 / 96 = 6.25.
    m_devicePerUnit = m_device.logicalDpiX() / unitsPerInch;

    beginPage();
    if (ds && ds->active()) {
        Band *detail = m_report.findBand(BandKind::Detail);
        for (ds->first(); !ds->eof(); ds->next()) {
            printBand(detail);
            // Counted after the band is printed. If the third record forces a page break, the
            // footer of the page being closed still counts 2.
            ++m_report.m_printedRecords;
        }
    }
    printBand(m_report.findBand(BandKind::Summary));
    // The summary may itself have opened a page, so the last page is known only now.
    endPage(true);
    m_painter.end();
    m_report.m_pageCount = m_report.m_currentPage;
    return m_report.m_pageCount;
}

double Renderer::x0() const { return m_report.fromMm(m_report.marginsMm().left()); }

QRectF Renderer::toDevice(double x, double y, double w, double h) const
{
    return QRectF(x * m_devicePerUnit, y * m_devicePerUnit, w * m_devicePerUnit,
                  h * m_devicePerUnit);
}

// Starts a page from the top margin: page header, then the title on page one, then column headers.
// printBand() moves m_y down after each.
void Renderer::beginPage()
{
    m_pageHasBody = false;
    m_y = m_report.fromMm(m_report.marginsMm().top());
    const Band *footer = m_report.findBand(BandKind::PageFooter);
    const double footerHeight = footer && footer->enabled ? footer->height : 0;
    // Space for the footer is taken from its height and enabled flag as they stand now. With a
    // page height of 297, a bottom margin of 10 and a footer of 15, bands end at 272.
    m_footerTop =
        m_report.pageHeight() - m_report.fromMm(m_report.marginsMm().bottom()) - footerHeight;
    if (m_report.m_currentPage > 1 || m_report.pageHeaderOnFirstPage)
        printBand(m_report.findBand(BandKind::PageHeader));
    if (m_report.m_currentPage == 1)
        printBand(m_report.findBand(BandKind::Title));
    printBand(m_report.findBand(BandKind::ColumnHeader));
}

void Renderer::endPage(bool last)
{
    Band *footer = m_report.findBand(BandKind::PageFooter);
    if (!footer || (last && !m_report.pageFooterOnLastPage))
        return;
    // Runs before the enabled test, so the handler can switch the footer off for this page.
    if (footer->beforePrint)
        footer->beforePrint(*footer);
    if (footer->enabled)
        drawWhole(*footer, m_footerTop, footer->height, layoutFlows(*footer));
}

// The order matters: the old page's footer must print before the page number goes up, and the new
// page's headers after it.
void Renderer::newPage()
{
    endPage(false);
    if (!m_device.newPage())
        throw ReportError("The report's output refused a new page");
    ++m_report.m_currentPage;
    beginPage();
}

// Breaks each stretching text into lines for the current record. Widths and line positions are in
// device units, while the stored heights are in report units, as printBand() and drawFlowLines()
// expect.
std::vector<Renderer::Flow> Renderer::layoutFlows(Band &band) const
{
    std::vector<Flow> result;
    for (int i = 0; i < band.count(); ++i) {
        if (!flows(band.element(i)))
            continue;
        const auto &t = static_cast<const TextElement &>(band.element(i));
        QString text = t.printedText();
        // QTextLayout breaks lines at LineSeparator, not at a newline. Pairs are reduced first so
        // that no carriage return stays in the text.
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        // QTextLayout cannot be copied or moved; the pointer lets a Flow move into the vector.
        Flow f{&t, std::make_unique<QTextLayout>(text, printFont(t.font), &m_device), {}, 0};
        QTextOption option(horizontal(t.alignment));
        option.setWrapMode(QTextOption::WordWrap);
        f.layout->setTextOption(option);
        f.layout->beginLayout();
        double y = 0;
        for (QTextLine line = f.layout->createLine(); line.isValid();
             line = f.layout->createLine()) {
            // Setting the width is what breaks the line, so its height may be read only
            // afterwards.
            line.setLineWidth(t.width * m_devicePerUnit);
            line.setPosition(QPointF(0, y));
            y += line.height();
            f.lineHeights.push_back(line.height() / m_devicePerUnit);
        }
        f.layout->endLayout();
        result.push_back(std::move(f));
    }
    return result;
}

// Draws from flow.next onwards and advances it, so the next call goes on where this one stopped.
// With top 262, limit 272 and lines of 4, two lines fit (to 266 and 270), the third would end at
// 274, and the result is 8.
double Renderer::drawFlowLines(Flow &flow, double top, double limit, bool forceOne)
{
    const TextElement &t = *flow.element;
    m_painter.setPen(t.color);
    double h = 0;
    while (flow.next < int(flow.lineHeights.size())) {
        const double lh = flow.lineHeights[std::size_t(flow.next)];
        // With forceOne the first line is drawn even if it does not fit. Otherwise a line taller
        // than the page would keep printBand() adding pages for ever.
        if (top + h + lh > limit + kEpsilon && !(forceOne && h == 0))
            break;
        const QTextLine line = flow.layout->lineAt(flow.next);
        // Filled line by line, so on a split text the background covers just the part printed on
        // this page.
        if (!t.transparent)
            m_painter.fillRect(toDevice(x0() + t.left, top + h, t.width, lh), t.background);
        // QTextLine::draw() adds the line's own position in the layout, so that is taken off. A
        // line at layout y 40 meant for device y 200 is drawn at offset 160.
        line.draw(&m_painter, QPointF((x0() + t.left) * m_devicePerUnit,
                                      (top + h) * m_devicePerUnit - line.y()));
        h += lh;
        ++flow.next;
    }
    return h;
}

void Renderer::printBand(Band *band)
{
    if (!band)
        return;
    // The handler runs before the enabled test and the measuring, so it can hide, fill or resize
    // the band. It runs once, even if the band spans pages.
    if (band->beforePrint)
        band->beforePrint(*band);
    if (!band->enabled)
        return;
    std::vector<Flow> bandFlows = layoutFlows(*band);
    // The band grows to its lowest text: height 6, with a text at top 1 and five lines of 4, needs
    // 21.
    double needed = band->height;
    for (const Flow &f : bandFlows) {
        double total = 0;
        for (double lh : f.lineHeights)
            total += lh;
        needed = std::max(needed, f.element->top + total);
    }

    const bool fits = m_y + needed <= m_footerTop + kEpsilon;
    // A band that does not fit moves on only if the page already holds body content; on a fresh
    // page another one would give no more room.
    if (!fits && !isHeader(*band) && m_pageHasBody)
        newPage();
    // Tested again because newPage() has changed m_y.
    if (isHeader(*band) || m_y + needed <= m_footerTop + kEpsilon || bandFlows.empty()) {
        // Headers never break a page; a fixed band taller than a page prints cut.
        drawWhole(*band, m_y, needed, std::move(bandFlows));
        m_y += needed;
        m_pageHasBody = m_pageHasBody || !isHeader(*band);
        return;
    }

    // Taller than a whole page: the fixed part here, the text lines on as many pages as they take.
    bool first = true;
    for (;;) {
        // The background and fixed elements belong to the first page of the band, cut to the room
        // left there.
        if (first)
            drawFixed(*band, m_y, std::min(band->height, m_footerTop - m_y));
        double used = first ? band->height : 0;
        bool more = false;
        for (Flow &f : bandFlows) {
            // On continuation pages the text starts right below the headers, without its offset in
            // the band.
            const double top = first ? f.element->top : 0;
            // The texts run side by side, so the page is used up by the longest. forceOne makes
            // each unfinished text advance by at least a line per page.
            used = std::max(used, top + drawFlowLines(f, m_y + top, m_footerTop, true));
            more = more || f.next < int(f.lineHeights.size());
        }
        m_y += used;
        m_pageHasBody = true;
        if (!more)
            break;
        newPage();
        first = false;
    }
}

// Draws a band without splitting it; the unlimited height means no line is held back. The flows
// come by value because drawing uses them up.
void Renderer::drawWhole(Band &band, double top, double height, std::vector<Flow> bandFlows)
{
    drawFixed(band, top, height);
    for (Flow &f : bandFlows)
        drawFlowLines(f, top + f.element->top, std::numeric_limits<double>::max(), true);
}

// Elements are painted in the order they were added, so later ones cover earlier ones. Stretching
// texts follow from drawWhole() or printBand() and lie on top.
void Renderer::drawFixed(Band &band, double top, double height)
{
    if (band.background)
        m_painter.fillRect(toDevice(x0(), top, band.width(), height), *band.background);
    for (int i = 0; i < band.count(); ++i) {
        const Element &e = band.element(i);
        if (!e.enabled || flows(e))
            continue;
        if (const auto *t = dynamic_cast<const TextElement *>(&e))
            drawText(*t, top);
        else if (const auto *img = dynamic_cast<const Image *>(&e))
            drawImage(*img, top);
        else if (const auto *s = dynamic_cast<const Shape *>(&e))
            drawShape(*s, top);
    }
}

void Renderer::drawText(const TextElement &t, double bandTop)
{
    const QString text = t.printedText();
    const QFont font = printFont(t.font);
    const QFontMetricsF fm(font, &m_device);
    double left = t.left;
    double width = t.width;
    // The box shrinks or grows to the text while the aligned side keeps its place. Centred in left
    // 10 and width 30, a text 12 wide starts at 10 + (30 - 12) / 2 = 19.
    if (t.autoSize) {
        width = fm.horizontalAdvance(text) / m_devicePerUnit;
        if (t.alignment == Alignment::Right)
            left = t.right() - width;
        else if (t.alignment == Alignment::Center)
            left = t.left + (t.width - width) / 2;
    }
    // At least one line high, so the clip below does not cut the text of an element that is too
    // low.
    const double height = std::max(t.height, fm.height() / m_devicePerUnit);
    const QRectF box = toDevice(x0() + left, bandTop + t.top, width, height);
    if (!t.transparent)
        m_painter.fillRect(box, t.background);
    // save() and restore() keep the clip from affecting the elements drawn next.
    m_painter.save();
    m_painter.setClipRect(box);
    m_painter.setFont(font);
    m_painter.setPen(t.color);
    const int wrap = t.wordWrap ? int(Qt::TextWordWrap) : int(Qt::TextSingleLine);
    m_painter.drawText(box, int(horizontal(t.alignment) | Qt::AlignTop) | wrap, text);
    m_painter.restore();
}

void Renderer::drawImage(const Image &image, double bandTop)
{
    const QImage &picture = image.picture();
    if (picture.isNull() || image.width <= 0 || image.height <= 0)
        return;
    QRectF box = toDevice(x0() + image.left, bandTop + image.top, image.width, image.height);
    if (!image.stretch) {
        // Fits the picture into the box from the top left corner, keeping its proportions. A 200 x
        // 100 picture in a 300 x 300 box becomes 300 x 150, so small pictures are enlarged too.
        const QSizeF fitted = QSizeF(picture.size()).scaled(box.size(), Qt::KeepAspectRatio);
        box.setSize(fitted);
    }
    m_painter.drawImage(box, picture);
}

void Renderer::drawShape(const Shape &shape, double bandTop)
{
    QPen pen(shape.color);
    // Points to device units: 1 pt at 600 dpi is 600 / 72 = 8.33.
    pen.setWidthF(shape.penWidthPt * m_device.logicalDpiX() / 72.0);
    m_painter.setPen(pen);
    m_painter.setBrush(Qt::NoBrush);
    const QRectF box = toDevice(x0() + shape.left, bandTop + shape.top, shape.width, shape.height);
    // Lines run through the middle of the element's box, so its size across the line merely shifts
    // them.
    switch (shape.kind) {
    case ShapeKind::HorizontalLine:
        m_painter.drawLine(QPointF(box.left(), box.center().y()),
                           QPointF(box.right(), box.center().y()));
        break;
    case ShapeKind::VerticalLine:
        m_painter.drawLine(QPointF(box.center().x(), box.top()),
                           QPointF(box.center().x(), box.bottom()));
        break;
    case ShapeKind::Rectangle:
        m_painter.drawRect(box);
        break;
    }
}

}  // namespace reports
