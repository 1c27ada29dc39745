// The three outputs (PDF file, printer, preview) and how they fail.

#include "report_fixture.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>

using namespace reports;

namespace {

// The landscape setting is made on the report and never on the QPrinter, so a page wider than it
// is high shows that print() carries it over to the printer it is given. Two rows fit on one page,
// hence the 1.
TEST_F(ReportTest, PrintsToAPrinterThatWritesAFile)
{
    addRows(2);
    auto q = open();
    Report r;
    listing(r, q.get());
    r.setOrientation(Orientation::Landscape);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdfPath("printer.pdf"));
    EXPECT_EQ(r.print(printer), 1);
    const auto sizes = pdf::pageSizes(pdfPath("printer.pdf"));
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_GT(sizes[0].width(), sizes[0].height()) << "landscape";
    EXPECT_TRUE(pdf::inOrder(pdf::text(pdfPath("printer.pdf")),
                             {"Listagem de Gado", "Lote 1", "Lote 2", "Total: 2"}));
}

// One label and no dataset leave nothing but the printer name to cause the error.
TEST_F(ReportTest, APrinterThatDoesNotExistIsRefused)
{
    Report r;
    r.band(BandKind::Title).addLabel(QStringLiteral("x"));
    QPrinter printer;
    printer.setOutputFormat(QPrinter::NativeFormat);
    printer.setPrinterName(QStringLiteral("impressora-que-nao-existe"));
    EXPECT_THROW(r.print(printer), ReportError);
}

TEST_F(ReportTest, TheDefaultPrinterCanBeSentToAFileAndIsMissedClearly)
{
    addRows(1);
    auto q = open();
    Report r;
    listing(r, q.get());
    const QString file = pdfPath("default.pdf");
    setPrinterSetupHook([&](QPrinter &p) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(file);
    });
    EXPECT_EQ(r.printToDefaultPrinter(), 1);
    // Cleared so that the second print goes to the real default printer. The hook also holds
    // `file` by reference and must not be called once this test has returned.
    setPrinterSetupHook({});
    EXPECT_TRUE(pdf::text(file).contains(QLatin1String("Lote 1")));

    // With printers installed, the last check would send a job to a real one. The test then counts
    // as skipped, though the checks above have already run.
    if (!QPrinterInfo::availablePrinters().isEmpty())
        GTEST_SKIP() << "this machine has printers: the real default printer is not tried";
    EXPECT_THROW(r.printToDefaultPrinter(), ReportError);
}

// The 150 detail bands of 17 pixels add up to 2550 pixels of rows, which is what the lower bound
// of three pages rests on.
TEST_F(ReportTest, PreviewShowsEveryPageFittedAndMaximised)
{
    addRows(150);
    auto q = open();
    Report r;
    listing(r, q.get());
    r.title = QStringLiteral("Visualização");
    int logoLoads = 0;
    Image &logo = r.band(BandKind::PageHeader).addImage();
    // The mark is kept in the Image itself. A count of 1 therefore means that the handler ran and
    // that later passes saw the same object with its tag intact; 0 would mean it was never called.
    r.beforePrint = [&](Report &) {
        if (logo.tag == 0) {  // once per report, however often the preview repaints
            logo.tag = 1;
            ++logoLoads;
        }
    };
    // These starting values all fail the checks below, so a dialog without a preview widget cannot
    // pass by accident.
    int pages = -1;
    QPrintPreviewWidget::ZoomMode zoom = QPrintPreviewWidget::CustomZoom;
    bool maximised = false;
    QString caption;
    // Registered before preview(), which does not return until the dialog closes. The callback
    // copies what it needs while the widgets exist, then rejects the dialog to let the test go on.
    testing_qt::whenModalShown([&](QWidget *w) {
        auto *view = w->findChild<QPrintPreviewWidget *>();
        if (view) {
            pages = view->pageCount();
            zoom = view->zoomMode();
        }
        maximised = w->isMaximized();
        caption = w->windowTitle();
        static_cast<QDialog *>(w)->reject();
    });
    r.preview();
    EXPECT_GE(pages, 3);
    EXPECT_EQ(pages, r.pageCount());
    EXPECT_EQ(zoom, QPrintPreviewWidget::FitInView);
    EXPECT_TRUE(maximised);
    EXPECT_EQ(caption, "Visualização");
    EXPECT_EQ(logoLoads, 1);
}

TEST_F(ReportTest, PreviewSavesTheReportAsPdf)
{
    addRows(3);
    auto q = open();
    Report r;
    listing(r, q.get());
    const QString file = pdfPath("salvo.pdf");
    bool saved = false;
    testing_qt::whenModalShown([&](QWidget *preview) {
        auto *save = preview->findChild<QAction *>(QStringLiteral("actSalvarPDF"));
        if (save) {
            // The file dialog opens from inside trigger(), so its callback has to be in place
            // first. The two callbacks nest: the inner one accepts the file dialog, then the outer
            // one closes the preview.
            testing_qt::whenModalShown([&](QWidget *w) {
                if (auto *d = qobject_cast<QFileDialog *>(w)) {
                    d->selectFile(file);
                    // QFileDialog makes accept() protected; it is public in QDialog, hence the
                    // cast.
                    static_cast<QDialog *>(d)->accept();
                }
            });
            save->trigger();
            // Says only that the action was found and triggered. Whether a file came out of it is
            // checked separately after preview() returns.
            saved = true;
        }
        static_cast<QDialog *>(preview)->reject();
    });
    r.preview();
    ASSERT_TRUE(saved) << "no save action on the preview";
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_TRUE(
        pdf::inOrder(pdf::text(file), {"Listagem de Gado", "Lote 1", "Lote 3", "Total: 3"}));
}

// Each case takes a listing that would print, spoils one thing and expects a ReportError
// containing the given text. The query is shared by the cases, while the Report is new each time.
TEST_F(ReportTest, FailuresFoundBeforeWritingLeaveNoFile)
{
    addRows(2);
    auto q = query({"select codigo, nome, peso, obs from gado order by codigo"});
    q->setCachedUpdates(true);
    q->open();
    const struct {
        const char *name;
        std::function<void(Report &)> spoil;
        const char *message;
    } cases[] = {
        {"unknown_field",
         [](Report &r) { r.band(BandKind::Detail).addDataField(QStringLiteral("NAO_EXISTE")); },
         "no field \"NAO_EXISTE\""},
        {"field_without_dataset", [](Report &r) { r.setDataSet(nullptr); },
         "no dataset for the field"},
        {"record_being_edited", [&q](Report &) { q->edit(); }, "save or cancel"},
        {"handler_fails",
         [](Report &r) { r.beforePrint = [](Report &) { throw ReportError("logo failed"); }; },
         "logo failed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Report r;
        listing(r, q.get());
        c.spoil(r);
        const QString file = pdfPath("failed.pdf");
        try {
            r.printToPdf(file);
            // ADD_FAILURE does not leave the test, so the clean-up at the end of the loop still
            // runs for this case.
            ADD_FAILURE() << "printed";
        } catch (const ReportError &e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        // The cases share one file name, so a file left by one of them would also fail those after
        // it.
        EXPECT_FALSE(QFile::exists(file));
        // The "record_being_edited" case leaves the query in edit state. Without the cancel,
        // "handler_fails" would start on a record still being edited and could stop for that
        // reason instead of its own.
        if (q->state() != engine::dsBrowse)
            q->cancel();
    }
}

TEST_F(ReportTest, AFailureHalfWayLeavesNoFileAndGivesTheDatasetBack)
{
    addRows(200);
    auto q = open();
    // This lands on the tenth row, and recNo() counts from 1, hence the 10 expected at the end.
    // The report itself walks on to row 150 before it fails, so the old position has to be
    // restored on the error path too.
    q->moveTo(9);
    Report r;
    listing(r, q.get());
    r.band(BandKind::Detail).beforePrint = [&](Band &) {
        if (q->recNo() == 150)
            throw engine::DatabaseError(
                QStringLiteral("ORA-03113: end-of-file on communication channel"));
    };
    const QString file = pdfPath("half.pdf");
    // The database error must arrive with its own type, not turned into a ReportError.
    EXPECT_THROW(r.printToPdf(file), engine::DatabaseError);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(q->recNo(), 10);
    EXPECT_FALSE(q->controlsDisabled());
}

TEST_F(ReportTest, APreviewThatFailsClosesAndReportsTheFailure)
{
    addRows(100);
    auto q = open();
    Report r;
    listing(r, q.get());
    r.band(BandKind::Detail).beforePrint = [&](Band &) {
        if (q->recNo() == 80)
            throw engine::DatabaseError(
                QStringLiteral("ORA-01013: user requested cancel of current operation"));
    };
    bool closedByTest = false;
    testing_qt::whenModalShown([&](QWidget *w) {
        // A way out if the preview does not close by itself: after three seconds the timer rejects
        // it, so the test fails through the flag and does not hang. The dialog is the timer's
        // context object, so the timer does not fire once the dialog is destroyed.
        QTimer::singleShot(3000, w, [&closedByTest, w] {
            closedByTest = true;
            static_cast<QDialog *>(w)->reject();
        });
    });
    EXPECT_THROW(r.preview(), engine::DatabaseError);
    EXPECT_FALSE(closedByTest) << "the preview stayed open over blank pages";
    EXPECT_EQ(q->recNo(), 1);
}

// The folders in this path are not created beforehand, so the file cannot be opened for writing.
TEST_F(ReportTest, AFileThatCannotBeWrittenIsReported)
{
    Report r;
    r.band(BandKind::Title).addLabel(QStringLiteral("x"));
    EXPECT_THROW(r.printToPdf(dir.filePath(QStringLiteral("sem/pasta/relatorio.pdf"))),
                 ReportError);
}

}  // namespace
