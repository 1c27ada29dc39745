#pragma once
// Lays a report out page by page and draws it on a paged device.

#include "reports/report.h"

#include <QPainter>
#include <QTextLayout>

#include <functional>
#include <memory>
#include <vector>

class QPagedPaintDevice;

namespace reports {

class Renderer {
public:
    // abortJob: run when rendering fails after the device was opened, before it is closed
    // (a printer drops the job instead of printing the pages so far).
    Renderer(Report &report, QPagedPaintDevice &device, std::function<void()> abortJob = {});
    ~Renderer();
    // Draws every page; returns the number of pages.
    int run();

private:
    // The lines of a stretching text, laid out for the current record.
    struct Flow {
        const TextElement *element;
        std::unique_ptr<QTextLayout> layout;
        std::vector<double> lineHeights;  // report units
        int next = 0;                     // first line not yet printed
    };

    void checkFields() const;
    void beginPage();
    void endPage(bool last);
    void newPage();
    void printBand(Band *band);
    void drawFixed(Band &band, double top, double height);
    void drawWhole(Band &band, double top, double height, std::vector<Flow> bandFlows);
    void drawText(const TextElement &t, double bandTop);
    void drawImage(const Image &image, double bandTop);
    void drawShape(const Shape &shape, double bandTop);
    // Draws the lines of a flow that fit above `limit`; returns the height they took.
    double drawFlowLines(Flow &flow, double top, double limit, bool forceOne);
    std::vector<Flow> layoutFlows(Band &band) const;

    QRectF toDevice(double x, double y, double w, double h) const;
    double x0() const;  // left margin, report units

    Report &m_report;
    QPagedPaintDevice &m_device;
    std::function<void()> m_abortJob;
    QPainter m_painter;
    double m_devicePerUnit = 1;
    double m_y = 0;          // next free position on the page, report units
    double m_footerTop = 0;  // where the page footer starts
    bool m_pageHasBody = false;
};

}  // namespace reports
