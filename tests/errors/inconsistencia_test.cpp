// The accounting inconsistency report as the error dialog opens it for a rejected posting:
// its grid, its count, and its printout read back from the PDF the printer wrote.

#include "module_fixture.h"
#include "pdf_reader.h"

#include <U_Erro.h>
#include <U_ProcessarContabilizacaoInconsistencia.h>

#include <toolkit/dbtableview.h>
#include <toolkit/gridmodel.h>
#include <toolkit/speedbutton.h>

#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Acts on the modal window named `name` once it is the active one (windows opened over it
// wait their turn).
class WhenShown {
public:
    // Polls every 5 ms because a modal window runs its own event loop, and the caller is blocked
    // inside it until the window closes. The object must therefore exist before the window opens
    // and must stay alive while it is up.
    WhenShown(const QString &name, std::function<void(QWidget *)> act)
        : m_name(name), m_act(std::move(act))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget *w = QApplication::activeModalWidget();
            if (!w || !w->isVisible() || w->objectName() != m_name)
                return;
            // Stopped before m_act runs, because m_act may wait or open further windows, and those
            // spin the event loop again. A timer still running would fire there and act a second
            // time on the same window. As it stands, one WhenShown acts at most once, so times
            // ends as 0 or 1.
            m_timer.stop();
            ++times;
            m_act(w);
        });
        m_timer.start();
    }
    int times = 0;

private:
    QString m_name;
    std::function<void(QWidget *)> m_act;
    QTimer m_timer;
};

// 300 characters of words: what lies past character 250 shows only on paper.
QString longDescription()
{
    // Each round adds nine characters, "conta001 " up to "conta033 ", which makes 297, and "FIM"
    // brings it to 300. The first 250 characters hold 27 whole words (243) and end in "conta02",
    // cut out of "conta028". The words all differ, so a search for one of them can expect exactly
    // one hit.
    QString d;
    for (int i = 1; i <= 33; ++i)
        d += QStringLiteral("conta%1 ").arg(i, 3, 10, QLatin1Char('0'));
    return d + QStringLiteral("FIM");
}

class InconsistenciaFixture : public DataModuleFixture {
protected:
    void SetUp() override
    {
        DataModuleFixture::SetUp();
        // A skip raised in the base SetUp returns from that function alone, so it has to be
        // checked for here before anything else is set up.
        if (IsSkipped())
            return;
        ASSERT_TRUE(dir.isValid());
        erro = new TF_Erro(*app);
        erro->setInconsistencyReportFactory(CriaRelatorioInconsistencias);
        // An exception that leaves the code given to app->run comes here, and Translate picks the
        // window to open. The tests rely on this path both for the rejected posting and for the
        // failed print.
        app->setExceptionHandler(
            [this](QObject *sender, const std::exception &e) { erro->Translate(sender, e); });
        printTo(dir.filePath(QStringLiteral("impressora.pdf")));
    }
    void TearDown() override
    {
        // The hook is set through a free function and not on the fixture, so it would outlast this
        // test if it were not cleared.
        reports::setPrinterSetupHook({});
        DataModuleFixture::TearDown();
    }

    // The printer the report finds writes a PDF file.
    static void printTo(const QString &file)
    {
        // The path is captured by value, since the hook runs long after the caller's string may be
        // gone. A later call replaces the hook, which is how a test overrides the file chosen in
        // SetUp.
        reports::setPrinterSetupHook([file](QPrinter &p) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(file);
        });
    }

    void exec(const QString &sql)
    {
        engine::Query q;
        q.setDatabaseName(QStringLiteral("Data_Base"));
        q.sql().add(sql);
        q.execSQL();
    }

    // Records one inconsistency for company 2 and document NF-77. The package function is called
    // from a select, so the query is opened rather than executed, and its result n is ignored. The
    // date is given as year-month-day, while the report prints it day first: 2025-06-10 becomes
    // 10/06/2025.
    void add(const char *date, int key, const char *especie, const QString &description)
    {
        engine::Query q;
        q.setDatabaseName(QStringLiteral("Data_Base"));
        q.sql().add(
            QStringLiteral("select vexal_fis.pkg_inconsistencia_contabil.adiciona_inconsistencia("
                           "2, :data, :chave, :especie, 'NF-77', :descricao) n from dual"));
        q.paramByName(QStringLiteral("data")).setAsString(QString::fromLatin1(date));
        q.paramByName(QStringLiteral("chave")).setAsInteger(key);
        q.paramByName(QStringLiteral("especie")).setAsString(QString::fromUtf8(especie));
        q.paramByName(QStringLiteral("descricao")).setAsString(description);
        q.open();
    }

    // The database's rejection of the posting, with the rows it recorded.
    engine::DatabaseError rejectedPosting()
    {
        // The exception is returned as a copy so that a test can throw it again inside app->run.
        // If nothing is thrown, the test is marked as failed but goes on with a dummy error,
        // because a function that returns a value cannot use the ASSERT macros.
        try {
            exec(QStringLiteral(
                "BEGIN VEXAL_FIS.PKG_INCONSISTENCIA_CONTABIL.verifica_inconsistencia; END;"));
        } catch (const engine::DatabaseError &e) {
            return e;
        }
        ADD_FAILURE() << "the posting was not rejected";
        return engine::DatabaseError(std::string("none"));
    }

    int stored()
    {
        return moduleScalar(
                   QStringLiteral("select count(*) from vexal_fis.inconsistencia_contabilizacao"))
            .toInt();
    }

    // The expected period runs from today to today, whatever the dates of the recorded rows.
    static QString today() { return QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")); }

    // Removed with its contents when the fixture is destroyed. Every test gets a fixture of its
    // own, so a PDF found here was written by the running test.
    QTemporaryDir dir;
    TF_Erro *erro = nullptr;
};

class InconsistenciaTest : public test_backend::OnBackends<InconsistenciaFixture> {};
VEXAL_ON_BOTH_BACKENDS(InconsistenciaTest);

TEST_P(InconsistenciaTest, ARejectedPostingListsItsInconsistenciesAndPrintsThemWhole)
{
    // Added in exactly the reverse of the expected order, so a grid that kept the order of
    // insertion would fail. After sorting, the long description sits in row 1, the row read below.
    add("2025-06-11", 30, "Título", QStringLiteral("conta contábil inexistente"));
    add("2025-06-10", 20, "Nota", longDescription());
    add("2025-06-10", 10, "Adiantamento", QStringLiteral("centro de custo bloqueado"));
    const engine::DatabaseError rejection = rejectedPosting();

    QString title, footer, cutInGrid, wholeInData;
    QStringList species;
    bool printed = false;
    // Everything is copied out of the form while it is open and checked after app->run returns,
    // when the form has been closed.
    WhenShown report(QStringLiteral("F_ProcessarContabilizacaoInconsistencia"), [&](QWidget *w) {
        auto &f = dynamic_cast<TF_ProcessarContabilizacaoInconsistencia &>(*w);
        title = f.windowTitle();
        toolkit::GridModel *grid = f.cxGrid1DBTableView1->gridModel();
        for (int r = 0; r < grid->rowCount(); ++r)
            species << grid->data(grid->index(r, 3)).toString();
        // The same field read in two ways: the text the grid displays, cut at 250 characters, and
        // the full value behind it.
        cutInGrid = grid->data(grid->index(1, 5)).toString();
        wholeInData = grid->value(1, QStringLiteral("DESCRICAO_ERRO")).toString();
        QTest::qWait(20);  // the footer counts after the event that opened the query
        footer = grid->summaryText(0);
        QTest::mouseClick(f.B_Imprime, Qt::LeftButton);
        // Read right after the click and before the form closes, so the file must already exist
        // when the print button's handler returns.
        printed = QFile::exists(dir.filePath(QStringLiteral("impressora.pdf")));
        QTest::mouseClick(f.B_Sair, Qt::LeftButton);
    });
    // Blocks while the report is open. The click on B_Sair above is what lets it return.
    app->run([&] { throw rejection; });

    EXPECT_EQ(report.times, 1);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(title, QStringLiteral("Inconsistências Contábeis"));
    EXPECT_EQ(species, (QStringList{QStringLiteral("Adiantamento"), QStringLiteral("Nota"),
                                    QStringLiteral("Título")}))
        << "by date, then species";
    EXPECT_EQ(footer, QStringLiteral("Total:3"));
    EXPECT_EQ(wholeInData, longDescription());
    EXPECT_EQ(cutInGrid, longDescription().left(250));
    EXPECT_EQ(stored(), 0) << "cleared once the report closed";
    ASSERT_TRUE(printed) << "printed straight to the printer";

    const QString file = dir.filePath(QStringLiteral("impressora.pdf"));
    const auto sizes = pdf::pageSizes(file);
    // Stops here unless there is exactly one page, since sizes[0] is read next.
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_LT(sizes[0].width(), sizes[0].height()) << "portrait";
    // PDF points are 1/72 inch, so the width comes to about 595.5 points. The tolerance of half a
    // point is under 0.2 mm.
    EXPECT_NEAR(sizes[0].width(), 210.079 * pdf::kPointsPerMm, 0.5);
    const QString text = pdf::text(file);
    QString missing;
    EXPECT_TRUE(pdf::inOrder(text,
                             {"Relação Inconsistências Contabilização",
                              "Empresa:",
                              NomeEmpresa(2),
                              "Período:",
                              today() + QStringLiteral(" a ") + today(),
                              "Empresa",
                              "Data",
                              "Chave",
                              "Espécie",
                              "Documento",
                              "Descrição",
                              "2",
                              "10/06/2025",
                              "10",
                              "Adiantamento",
                              "NF-77",
                              "centro de custo bloqueado",
                              "Vexal - Sistemas Corporativos - RB",
                              "Emissão:",
                              today(),
                              "Pag.:",
                              "1"},
                             &missing))
        << missing.toStdString() << "\n"
        << text.toStdString();
    // Every word of the description, the ones past the grid's 250 characters too, on paper.
    const auto words = pdf::words(file);
    for (const QString &word : longDescription().split(QLatin1Char(' ')))
        EXPECT_EQ(pdf::find(words, word).size(), 1u) << word.toStdString();
    // Wrapped inside its column, not cut: the description's lines stay between 107.95 and
    // 193.41 mm of the band.
    const double left = (6.35 + 107.95) * pdf::kPointsPerMm,
                 right = (6.35 + 107.95 + 85.461) * pdf::kPointsPerMm;
    const auto first = pdf::find(words, QStringLiteral("conta001")),
               last = pdf::find(words, QStringLiteral("FIM"));
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(last.size(), 1u);
    // The top of the last word lies below the bottom of the first, so the two lines do not even
    // overlap.
    EXPECT_GT(last[0].yMin, first[0].yMax) << "on a later line";
    for (const QString &word : longDescription().split(QLatin1Char(' '))) {
        const auto w = pdf::find(words, word);
        // A word that is absent or repeated was already reported by the earlier loop. Skipping it
        // here avoids indexing an empty result.
        if (w.size() == 1) {
            // The column runs from 114.3 to 199.761 mm across the page, about 324 to 566.2 points,
            // with half a point allowed on either side.
            EXPECT_GE(w[0].xMin, left - 0.5) << word.toStdString();
            EXPECT_LE(w[0].xMax, right + 0.5) << word.toStdString();
        }
    }
}

TEST_P(InconsistenciaTest, AFailingPrintShowsTheErrorDialogAndTheReportStaysOpen)
{
    add("2025-06-10", 1, "Nota", QStringLiteral("conta inexistente"));
    const engine::DatabaseError rejection = rejectedPosting();
    // The folder is never created, so the printer cannot open its output file and the print fails.
    printTo(dir.filePath(QStringLiteral("pasta-que-nao-existe/impressora.pdf")));

    QString shownError;
    bool openAfterTheError = false;
    // Declared out here so that its count can still be read after the report has closed.
    std::unique_ptr<WhenShown> dialog;
    WhenShown report(QStringLiteral("F_ProcessarContabilizacaoInconsistencia"), [&](QWidget *w) {
        auto &f = dynamic_cast<TF_ProcessarContabilizacaoInconsistencia &>(*w);
        // Armed just before the print click, so it answers the dialog raised by that click. The
        // click does not return until this dialog has been dismissed.
        dialog = std::make_unique<WhenShown>(QStringLiteral("F_Erro"), [&](QWidget *d) {
            shownError = erro->Memo1->toPlainText();
            QTest::mouseClick(static_cast<TF_Erro *>(d)->SpeedButton1, Qt::LeftButton);
        });
        QTest::mouseClick(f.B_Imprime, Qt::LeftButton);
        // The report must be the active modal window again, which also shows that the error dialog
        // has closed.
        openAfterTheError = f.isVisible() && QApplication::activeModalWidget() == &f;
        QTest::mouseClick(f.B_Sair, Qt::LeftButton);
    });
    app->run([&] { throw rejection; });

    EXPECT_EQ(report.times, 1);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->times, 1) << "the print's failure reached the error dialog";
    EXPECT_FALSE(shownError.isEmpty());
    EXPECT_TRUE(openAfterTheError);
    EXPECT_EQ(stored(), 0);
}

TEST_P(InconsistenciaTest, TheFormKnowsItsCompanyAndPeriodAndCountsWithThousands)
{
    // 1001 rows are enough to need a thousands separator, written as a point: 1.001.
    for (int i = 1; i <= 1001; ++i)
        add("2025-06-10", i, "Nota", QStringLiteral("x"));
    exec(QStringLiteral("BEGIN VEXAL_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia; END;"));
    // Built straight from the factory and never run as a dialog, so the test owns the form and
    // reads its state as creation left it.
    std::unique_ptr<TF_ProcessarContabilizacaoInconsistencia> f(
        static_cast<TF_ProcessarContabilizacaoInconsistencia *>(
            CriaRelatorioInconsistencias(*app)));
    EXPECT_TRUE(f->Q_Inconsistencia.active()) << "open from its creation";
    EXPECT_EQ(f->sEmpresaContabil, NomeEmpresa(2));
    // Without this, the comparison above would also pass if both names were empty.
    EXPECT_FALSE(f->sEmpresaContabil.isEmpty());
    EXPECT_EQ(f->sPeriodoContabil, today() + QStringLiteral(" a ") + today());
    toolkit::GridModel *grid = f->cxGrid1DBTableView1->gridModel();
    // The footer is filled by a later event, so the event loop has to run before the text can be
    // compared.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !grid->summaryText(0).isEmpty(); }));
    EXPECT_EQ(grid->summaryText(0), QStringLiteral("Total:1.001"));
    // This form is never closed by its button as in the other tests, so the recorded rows are
    // removed here.
    exec(QStringLiteral("BEGIN VEXAL_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia; "
                        "DELETE VEXAL_FIS.INCONSISTENCIA_CONTABILIZACAO; END;"));
}

}  // namespace
