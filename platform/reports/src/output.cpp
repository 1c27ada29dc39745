/*
 * Sends a report to a PDF file, a printer or a preview dialog. The routes meet in renderPages(),
 * which gives the device the report's page layout and then runs a Renderer on it. Printing passes
 * in a callback that aborts the job, while PDF and preview go through render() without one.
 * Failures travel as exceptions; the preview holds them back until its event loop has ended.
 */
#include "render.h"

#include <QAction>
#include <QFileDialog>
#include <QMessageBox>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QSaveFile>
#include <QToolBar>

#include <exception>

namespace reports {

namespace {

// A function-local static is built on first use, so the hook can be set during static
// initialisation too. The reference lets setter and reader share one slot.
std::function<void(QPrinter &)> &printerSetupHook()
{
    static std::function<void(QPrinter &)> hook;
    return hook;
}

// The size goes in unturned and QPageLayout swaps the sides for landscape: 210 x 297 comes out 297
// wide, as in Report::pageWidth().
QPageLayout pageLayout(const Report &r)
{
    QPageLayout layout(QPageSize(r.pageSizeMm(), QPageSize::Millimeter),
                       r.orientation() == Orientation::Landscape ? QPageLayout::Landscape
                                                                 : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    // The margins are the report's own: the device draws from the paper's corner.
    layout.setMode(QPageLayout::FullPageMode);
    return layout;
}

}  // namespace

int Report::render(QPagedPaintDevice &device) { return renderPages(device, {}); }

int Report::renderPages(QPagedPaintDevice &device, const std::function<void()> &abortJob)
{
    const QPageLayout layout = pageLayout(*this);
    // A device that already has the layout, as the preview's printer does, is left alone. A
    // refusal throws before anything is drawn.
    if (!(device.pageLayout() == layout) && !device.setPageLayout(layout))
        throw ReportError("The output does not take the report's page size and orientation");
    Renderer renderer(*this, device, abortJob);
    return renderer.run();
}

int Report::printToPdf(const QString &fileName)
{
    // QSaveFile writes to a temporary file until commit(). If rendering throws, the temporary is
    // dropped and an existing PDF of that name stays as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw ReportError(QStringLiteral("Cannot write the PDF file \"%1\": %2")
                              .arg(fileName, file.errorString())
                              .toStdString());
    // The inner scope destroys the writer before commit() closes the file it writes to.
    int pages = 0;
    {
        QPdfWriter writer(&file);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Vexal"));
        pages = render(writer);
    }
    // Write errors during rendering, such as a full disk, also surface here, because commit()
    // fails after them.
    if (!file.commit())
        throw ReportError(QStringLiteral("Cannot write the PDF file \"%1\": %2")
                              .arg(fileName, file.errorString())
                              .toStdString());
    return pages;
}

int Report::print(QPrinter &printer)
{
    if (!printer.isValid())
        throw ReportError(QStringLiteral("The printer \"%1\" is not available")
                              .arg(printer.printerName())
                              .toStdString());
    printer.setFullPage(true);
    printer.setDocName(title);
    // Called from the Renderer's destructor when the run breaks off, so the printer must outlive
    // renderPages().
    return renderPages(printer, [&printer] { printer.abort(); });
}

int Report::printToDefaultPrinter()
{
    QPrinter printer(QPrinter::HighResolution);
    // An empty function tests false, so passing one to setPrinterSetupHook() switches the hook
    // off.
    if (const auto &hook = printerSetupHook())
        hook(printer);
    if (printer.outputFormat() == QPrinter::NativeFormat && printer.printerName().isEmpty())
        throw ReportError("No printer is installed");
    // Without a default printer QPrinter falls back to PDF output with no file name. A hook that
    // chooses PDF and names a file passes this test.
    if (printer.outputFormat() == QPrinter::PdfFormat && printer.outputFileName().isEmpty())
        throw ReportError("No printer is installed");
    return print(printer);
}

void setPrinterSetupHook(std::function<void(QPrinter &)> hook)
{
    printerSetupHook() = std::move(hook);
}

void Report::preview(QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    printer.setDocName(title);
    // Set before the dialog exists, so the preview starts with sheets of the right size and
    // orientation.
    printer.setPageLayout(pageLayout(*this));
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(title);
    // Painting runs inside the dialog's event loop: a failure closes the dialog and is raised
    // once the loop has returned, rather than leaving the user before blank pages.
    std::exception_ptr failure;
    // The signal can come more than once, and each time the whole report is rendered again.
    // Exceptions must not escape through Qt's signal delivery, hence the catch-all.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [this, &failure, &dialog](QPrinter *p) {
                         try {
                             render(*p);
                         } catch (...) {
                             // A repaint may fail again before the dialog closes; the first
                             // failure is the one reported.
                             if (!failure)
                                 failure = std::current_exception();
                             // Queued, so the dialog closes after this paint request has returned
                             // and not in the middle of it.
                             QMetaObject::invokeMethod(&dialog, &QDialog::reject,
                                                       Qt::QueuedConnection);
                         }
                     });
    if (auto *view = dialog.findChild<QPrintPreviewWidget *>())
        view->setZoomMode(QPrintPreviewWidget::FitInView);
    // Saving goes to PDF, whatever printers the machine has.
    if (auto *bar = dialog.findChild<QToolBar *>()) {
        QAction *save = bar->addAction(QStringLiteral("Salvar em PDF"));
        save->setObjectName(QStringLiteral("actSalvarPDF"));
        QObject::connect(save, &QAction::triggered, &dialog, [this, &dialog] {
            const QString suggested =
                (title.isEmpty() ? QStringLiteral("relatorio") : title) + QStringLiteral(".pdf");
            const QString file = QFileDialog::getSaveFileName(
                &dialog, QStringLiteral("Salvar em PDF"), suggested, QStringLiteral("PDF (*.pdf)"));
            // The user cancelled the file dialog.
            if (file.isEmpty())
                return;
            try {
                printToPdf(file);
            } catch (const std::exception &e) {
                // A failed save is shown here and the preview stays open. The text is UTF-8
                // because toStdString() encoded it that way.
                QMessageBox::warning(&dialog, QStringLiteral("Salvar em PDF"),
                                     QString::fromUtf8(e.what()));
            }
        });
    }
    dialog.setWindowState(dialog.windowState() | Qt::WindowMaximized);
    dialog.exec();
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace reports
