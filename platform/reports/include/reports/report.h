#pragma once
// A small banded report: a page of bands (title, page header, column header, detail once per
// record of a dataset, summary, page footer) holding labels, data fields, images, shapes and
// system data, drawn with QPainter to a PDF file, a printer or a preview dialog.
//
// Geometry: element positions and sizes and band heights are in the report's units
// (millimetres, or screen pixels at 96 per inch as form designers measure them); the page
// size and the margins are always in millimetres. A band is as wide as the page between
// the margins; in pixel units that width is a whole number of pixels (A4 portrait with
// 10 mm margins: 718, landscape: 1046).

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QMarginsF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class QPagedPaintDevice;
class QPrinter;
class QWidget;

namespace engine {
class DataSet;
}

namespace reports {

// A report that cannot be produced: an unknown field, an output that cannot be opened.
class ReportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Unit { Millimetre, ScreenPixel };
enum class Orientation { Portrait, Landscape };
enum class Alignment { Left, Center, Right };
enum class BandKind { Title, PageHeader, ColumnHeader, Detail, Summary, PageFooter };

class Band;
class Report;

class Element {
public:
    virtual ~Element();
    Element(const Element &) = delete;
    Element &operator=(const Element &) = delete;

    QString name;
    double left = 0, top = 0, width = 0, height = 0;
    bool enabled = true;  // a disabled element is not printed
    int tag = 0;

    Band &band() const { return m_band; }
    double right() const { return left + width; }

protected:
    explicit Element(Band &band) : m_band(band) {}

private:
    Band &m_band;
};

// Text of one line, clipped to its box unless autoSize widens the box to the text; or, with
// wordWrap, several lines that break between words (never inside one) and, with stretch,
// make the band grow to hold them all, page after page when need be.
class TextElement : public Element {
public:
    QFont font;
    QColor color = Qt::black;
    Alignment alignment = Alignment::Left;
    bool autoSize = false;
    bool wordWrap = false;
    bool stretch = false;
    bool transparent = true;
    QColor background = Qt::white;

    // The text as it prints in the current record and page.
    virtual QString printedText() const = 0;

protected:
    explicit TextElement(Band &band);
};

class Label : public TextElement {
public:
    explicit Label(Band &band) : TextElement(band) {}
    QString caption;
    QString printedText() const override { return caption; }
};

// A field's display text in the current record of a dataset.
class DataField : public TextElement {
public:
    explicit DataField(Band &band) : TextElement(band) {}
    engine::DataSet *dataSet = nullptr;  // none: the report's dataset
    QString fieldName;
    QString printedText() const override;
};

enum class SystemDataKind {
    PrintDate,      // short date format ("dd/mm/yyyy")
    PrintDateTime,  // short date and "hh:nn:ss"
    PageNumber,
    DetailCount,  // records printed so far
};

class SystemData : public TextElement {
public:
    explicit SystemData(Band &band) : TextElement(band) {}
    SystemDataKind kind = SystemDataKind::PageNumber;
    QString prefix;        // printed before the value ("Total: ")
    QString numberFormat;  // for page and record numbers, as a display format (",0"); empty: digits
    QString printedText() const override;
};

class Image : public Element {
public:
    explicit Image(Band &band) : Element(band) {}
    bool stretch = true;  // fill the box; otherwise keep the picture's proportions
    // Replaces the picture; data that is not a picture leaves the box empty and returns false.
    bool loadFromData(const QByteArray &data);
    void setPicture(const QImage &picture) { m_picture = picture; }
    void clear() { m_picture = QImage(); }
    const QImage &picture() const { return m_picture; }

private:
    QImage m_picture;
};

enum class ShapeKind { HorizontalLine, VerticalLine, Rectangle };

class Shape : public Element {
public:
    explicit Shape(Band &band) : Element(band) {}
    ShapeKind kind = ShapeKind::HorizontalLine;  // a line runs through the middle of the box
    double penWidthPt = 0.75;
    QColor color = Qt::black;
};

class Band {
public:
    Band(Report &report, BandKind kind);
    Band(const Band &) = delete;
    Band &operator=(const Band &) = delete;

    Report &report() const { return m_report; }
    BandKind kind() const { return m_kind; }
    QString name;
    double height = 0;
    bool enabled = true;
    std::optional<QColor> background;  // none: transparent
    // Runs before each printing of the band, when its record and page are current.
    std::function<void(Band &)> beforePrint;

    double width() const;  // the page between the margins, in report units

    // New elements take the report's font.
    Label &addLabel(const QString &caption = QString());
    DataField &addDataField(const QString &fieldName = QString());
    SystemData &addSystemData(SystemDataKind kind);
    Image &addImage();
    Shape &addShape(ShapeKind kind = ShapeKind::HorizontalLine);
    void remove(const Element *element);

    int count() const { return int(m_elements.size()); }
    Element &element(int i) const { return *m_elements.at(std::size_t(i)); }
    Element *find(const QString &name) const;
    // Right edge of the rightmost element, none on an empty band.
    std::optional<double> rightmostEdge() const;

private:
    template <class T>
    T &add(std::unique_ptr<T> e);
    Report &m_report;
    BandKind m_kind;
    std::vector<std::unique_ptr<Element>> m_elements;
};

class Report {
public:
    Report();
    ~Report();
    Report(const Report &) = delete;
    Report &operator=(const Report &) = delete;

    // The document's name in the printer queue and the preview's window title.
    QString title;

    Unit units() const { return m_units; }
    void setUnits(Unit u) { m_units = u; }
    Orientation orientation() const { return m_orientation; }
    void setOrientation(Orientation o) { m_orientation = o; }
    QSizeF pageSizeMm() const { return m_pageSizeMm; }  // as in portrait
    void setPageSizeMm(const QSizeF &size) { m_pageSizeMm = size; }
    QMarginsF marginsMm() const { return m_marginsMm; }
    void setMarginsMm(const QMarginsF &m) { m_marginsMm = m; }
    QFont font() const { return m_font; }
    void setFont(const QFont &f) { m_font = f; }

    double pageWidth() const;  // in report units, with the orientation
    double pageHeight() const;
    double bandWidth() const;
    double toMm(double units) const;
    double fromMm(double mm) const;

    // The records printed in the detail band; none or an empty one: no detail at all.
    engine::DataSet *dataSet() const { return m_dataSet; }
    void setDataSet(engine::DataSet *ds) { m_dataSet = ds; }

    bool pageHeaderOnFirstPage = true;
    bool pageFooterOnLastPage = true;

    // The date and time system data print; none: the moment printing starts.
    std::optional<QDateTime> printDateTime;

    // Created on first use, printed in their kind's place whatever the order of creation.
    Band &band(BandKind kind);
    Band *findBand(BandKind kind) const;

    // Runs once at the start of every rendering (a preview may render more than once).
    std::function<void(Report &)> beforePrint;

    // Outputs. Each renders the whole report and returns the number of pages; failures throw
    // ReportError (or the dataset's own error) before the output is left half written
    // wherever they can be found in advance.
    int printToPdf(const QString &fileName);
    int print(QPrinter &printer);
    // The system's default printer; none, or one that cannot print, throws ReportError.
    int printToDefaultPrinter();
    int render(QPagedPaintDevice &device);
    // Modal print preview, maximised and zoomed to fit a page.
    void preview(QWidget *parent = nullptr);

    int pageCount() const { return m_pageCount; }  // of the last rendering

    // While rendering: the page being printed (from 1), the records printed so far and the
    // moment the print date and time show.
    int currentPage() const { return m_currentPage; }
    int printedRecords() const { return m_printedRecords; }
    const QDateTime &printMoment() const { return m_printMoment; }

private:
    friend class Renderer;
    // abortJob runs when rendering fails half way, before the device is closed.
    int renderPages(QPagedPaintDevice &device, const std::function<void()> &abortJob);
    int m_currentPage = 0;
    int m_printedRecords = 0;
    QDateTime m_printMoment;
    Unit m_units = Unit::Millimetre;
    Orientation m_orientation = Orientation::Portrait;
    QSizeF m_pageSizeMm{210.0, 297.0};
    QMarginsF m_marginsMm{10, 10, 10, 10};
    QFont m_font;
    engine::DataSet *m_dataSet = nullptr;
    std::vector<std::unique_ptr<Band>> m_bands;
    int m_pageCount = 0;
};

// Lets the caller set up every printer printToDefaultPrinter() opens, before it prints:
// a test or a machine without printers can send the pages to a PDF file. Empty: none.
void setPrinterSetupHook(std::function<void(QPrinter &)> hook);

}  // namespace reports
