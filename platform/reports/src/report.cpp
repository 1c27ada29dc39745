/*
 * Holds the report's model: bands, their elements, the page geometry and the texts that elements
 * hand to the renderer. The report owns its bands and a band owns its elements, each through a
 * pointer, so references given out survive when the lists grow. Elements reach the report through
 * their band to find the default dataset, print moment and counters. Page size and margins are
 * stored in millimetres and converted to the report's unit on request.
 */
#include "reports/report.h"

#include <engine/dataset.h>

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace reports {

namespace {
constexpr double kMmPerInch = 25.4;
constexpr double kScreenPixelsPerInch = 96.0;
}  // namespace

Element::~Element() = default;

TextElement::TextElement(Band &band) : Element(band), font(band.report().font()) {}

// Reads the dataset's current record, so the result changes as Renderer::run() moves the cursor.
// The checks repeat those made before printing because a band's beforePrint handler can still
// change the field.
QString DataField::printedText() const
{
    engine::DataSet *ds = dataSet ? dataSet : band().report().dataSet();
    if (!ds)
        throw ReportError(QStringLiteral("%1: no dataset for the field \"%2\"")
                              .arg(name, fieldName)
                              .toStdString());
    // A closed dataset prints as blank and is no error.
    if (!ds->active())
        return {};
    engine::Field *f = ds->findField(fieldName);
    if (!f)
        throw ReportError(QStringLiteral("%1: the dataset %2 has no field \"%3\"")
                              .arg(name, ds->name, fieldName)
                              .toStdString());
    return f->displayText();
}

QString SystemData::printedText() const
{
    // Print moment, page number and record count are read from the report at the time of the call,
    // so the renderer must update them before it prints the band.
    const Report &r = band().report();
    const QString date =
        engine::formatDateTime(engine::formatSettings().shortDateFormat, r.printMoment());
    auto number = [this](int n) {
        return numberFormat.isEmpty() ? QString::number(n)
                                      : engine::formatFloat(numberFormat, double(n));
    };
    switch (kind) {
    case SystemDataKind::PrintDate:
        return prefix + date;
    // The date follows the format settings, while the time has a fixed pattern.
    case SystemDataKind::PrintDateTime:
        return prefix + date + QLatin1Char(' ') +
               engine::formatDateTime(QStringLiteral("hh:nn:ss"), r.printMoment());
    case SystemDataKind::PageNumber:
        return prefix + number(r.currentPage());
    case SystemDataKind::DetailCount:
        return prefix + number(r.printedRecords());
    }
    return prefix;
}

// Replaces the picture in any case: data that cannot be decoded leaves a null image, which the
// renderer skips, and returns false.
bool Image::loadFromData(const QByteArray &data)
{
    QBuffer buffer;
    // Must come before open(), because QBuffer ignores setData() once it is open.
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // A hostile header must not make us allocate gigabytes.
    reader.setAllocationLimit(256);
    QImage picture;
    if (!reader.read(&picture))
        picture = QImage();
    m_picture = picture;
    return !m_picture.isNull();
}

// Band -----------------------------------------------------------------------------------

Band::Band(Report &report, BandKind kind) : m_report(report), m_kind(kind) {}

double Band::width() const { return m_report.bandWidth(); }

template <class T>
T &Band::add(std::unique_ptr<T> e)
{
    // Taken before the move, which leaves e null. The element itself stays at the same address.
    T &ref = *e;
    m_elements.push_back(std::move(e));
    return ref;
}

Label &Band::addLabel(const QString &caption)
{
    Label &l = add(std::make_unique<Label>(*this));
    l.caption = caption;
    return l;
}

DataField &Band::addDataField(const QString &fieldName)
{
    DataField &f = add(std::make_unique<DataField>(*this));
    f.fieldName = fieldName;
    return f;
}

SystemData &Band::addSystemData(SystemDataKind kind)
{
    SystemData &s = add(std::make_unique<SystemData>(*this));
    s.kind = kind;
    return s;
}

Image &Band::addImage() { return add(std::make_unique<Image>(*this)); }

Shape &Band::addShape(ShapeKind kind)
{
    Shape &s = add(std::make_unique<Shape>(*this));
    s.kind = kind;
    return s;
}

// Destroys the element, so references obtained from the add functions become invalid. A pointer
// that is not in this band changes nothing.
void Band::remove(const Element *element)
{
    std::erase_if(m_elements,
                  [element](const std::unique_ptr<Element> &e) { return e.get() == element; });
}

// With duplicate names the element added first is returned; null when none matches.
Element *Band::find(const QString &elementName) const
{
    for (const auto &e : m_elements)
        if (e->name == elementName)
            return e.get();
    return nullptr;
}

// Empty for a band without elements, which a plain 0 could not tell from an edge at 0.
std::optional<double> Band::rightmostEdge() const
{
    std::optional<double> edge;
    for (const auto &e : m_elements)
        edge = std::max(edge.value_or(e->right()), e->right());
    return edge;
}

// Report ---------------------------------------------------------------------------------

Report::Report()
{
    m_font = QFont(QStringLiteral("Arial"));
    m_font.setPointSizeF(10);
}

Report::~Report() = default;

// Millimetres to report units; toMm() is the inverse. In screen pixels 25.4 mm become 96.
double Report::fromMm(double mm) const
{
    return m_units == Unit::Millimetre ? mm : mm / kMmPerInch * kScreenPixelsPerInch;
}

double Report::toMm(double units) const
{
    return m_units == Unit::Millimetre ? units : units / kScreenPixelsPerInch * kMmPerInch;
}

// The stored size is for portrait and landscape swaps the sides: 210 x 297 is 297 wide when
// turned. pageHeight() must mirror this.
double Report::pageWidth() const
{
    const QSizeF s = m_pageSizeMm;
    return fromMm(m_orientation == Orientation::Portrait ? s.width() : s.height());
}

double Report::pageHeight() const
{
    const QSizeF s = m_pageSizeMm;
    return fromMm(m_orientation == Orientation::Portrait ? s.height() : s.width());
}

double Report::bandWidth() const
{
    const double w = pageWidth() - fromMm(m_marginsMm.left()) - fromMm(m_marginsMm.right());
    // Form designers lay out bands in whole pixels.
    return m_units == Unit::ScreenPixel ? std::floor(w + 1e-9) : w;
}

// Creates the band on first request and returns the same one afterwards, so a report has at most
// one band of a kind.
Band &Report::band(BandKind kind)
{
    if (Band *b = findBand(kind))
        return *b;
    m_bands.push_back(std::make_unique<Band>(*this, kind));
    return *m_bands.back();
}

// Null when the report has no such band; Renderer::printBand() accepts that and prints nothing.
Band *Report::findBand(BandKind kind) const
{
    for (const auto &b : m_bands)
        if (b->kind() == kind)
            return b.get();
    return nullptr;
}

}  // namespace reports
