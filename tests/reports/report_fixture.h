/*
 * Gives report tests a small cattle table, a query over it and a complete listing layout to print.
 * A test normally adds rows, opens the query, passes it to the layout function with a fresh
 * report, prints to a path in the test's folder and reads the file back through the pdf functions.
 * The report receives a plain pointer to the query, so the query has to outlive it. Tests then
 * change single settings or handlers on the finished layout.
 */
#pragma once
// A report over a real SQLite table, rendered into a temporary folder and read back.

#include "engine_fixture.h"
#include "pdf_reader.h"
#include "qtapp.h"

#include <reports/report.h>

#include <QDateTime>

#include <memory>

class ReportTest : public EngineTest {
protected:
    void SetUp() override
    {
        testing_qt::app();
        EngineTest::SetUp();
        exec({"create table gado (codigo integer, nome varchar(60), peso numeric(15,2), obs "
              "varchar(4000))"});
    }

    // Rows "codigo, 'nome', peso" numbered from 1.
    void addRows(int n, const char *prefix = "Lote")
    {
        // One transaction for all rows; SQLite would otherwise commit every insert separately,
        // which is slow for a few hundred.
        db->startTransaction();
        // Row 3 becomes 3, 'Lote 3', 100.75: the first arg() fills both places marked %1. `obs` is
        // left out and stays null. A second call starts again from 1 and repeats the codes, which
        // the table allows.
        for (int i = 1; i <= n; ++i)
            db->execute(
                QStringLiteral("insert into gado (codigo, nome, peso) values (%1, '%2 %1', %3)")
                    .arg(i)
                    .arg(QLatin1String(prefix))
                    .arg(100.0 + i / 4.0));
        db->commit();
    }

    // The caller owns the returned query. Declaring it before the Report makes it the later of the
    // two to be destroyed.
    std::unique_ptr<engine::Query>
    open(const char *sql = "select codigo, nome, peso, obs from gado order by codigo")
    {
        auto q = query({QString::fromUtf8(sql)});
        q->open();
        return q;
    }

    // A listing laid out as the list screens print: pixel units, A4, 10 mm margins.
    void listing(reports::Report &r, engine::DataSet *ds)
    {
        using namespace reports;
        // Units and margins come first because bandWidth() is read further down for the title, the
        // footer line and the page number.
        r.setUnits(Unit::ScreenPixel);
        r.setMarginsMm(QMarginsF(10, 10, 10, 10));
        // A fixed moment keeps the printed footer the same on every run, and its single-digit
        // hour, minute and second make zero padding visible.
        r.printDateTime = engine::naiveDateTime(QDate(2026, 12, 15), QTime(7, 5, 9));
        r.setDataSet(ds);
        Band &title = r.band(BandKind::Title);
        title.height = 30;
        Label &t = title.addLabel(QStringLiteral("Listagem de Gado"));
        t.width = r.bandWidth();
        t.height = 24;
        t.alignment = Alignment::Right;
        t.font.setPointSize(14);

        Band &head = r.band(BandKind::ColumnHeader);
        head.height = 20;
        head.background = QColor(Qt::lightGray);
        Band &detail = r.band(BandKind::Detail);
        detail.height = 17;
        // Caption and field share left, width and alignment, so they line up. The columns are 10
        // pixels apart: 1 + 60 = 61 before 71, and 71 + 250 = 321 before 331. Field names are in
        // upper case although the query selects lower-case columns, so the lookup has to accept
        // that.
        const struct {
            const char *caption, *field;
            double left, width;
            Alignment align;
        } columns[] = {{"Código", "CODIGO", 1, 60, Alignment::Right},
                       {"Nome", "NOME", 71, 250, Alignment::Left},
                       {"Peso", "PESO", 331, 90, Alignment::Right}};
        for (const auto &c : columns) {
            Label &h = head.addLabel(QString::fromUtf8(c.caption));
            h.left = c.left;
            h.width = c.width;
            h.height = 17;
            h.alignment = c.align;
            h.font.setBold(true);
            DataField &f = detail.addDataField(QString::fromUtf8(c.field));
            f.name = QString::fromUtf8(c.field);
            f.left = c.left;
            f.width = c.width;
            f.height = 15;
            f.alignment = c.align;
        }

        Band &sum = r.band(BandKind::Summary);
        sum.height = 20;
        // Counts the detail rows: three of them print as "Total: 3".
        SystemData &total = sum.addSystemData(SystemDataKind::DetailCount);
        total.prefix = QStringLiteral("Total: ");
        total.numberFormat = QStringLiteral(",0");
        total.width = 200;
        total.height = 16;

        Band &foot = r.band(BandKind::PageFooter);
        foot.height = 33;
        Shape &line = foot.addShape();
        line.width = r.bandWidth();
        line.height = 2;
        Label &brand = foot.addLabel(QStringLiteral(" VEXAL - Sistemas Corporativos"));
        brand.top = 4;
        brand.width = 300;
        brand.height = 16;
        Label &emissao = foot.addLabel(QStringLiteral("Emissão:"));
        emissao.name = QStringLiteral("QRLabel5");
        emissao.left = 393;
        emissao.top = 4;
        // No width is given, as the label sizes itself to its text. It has 58 pixels before the
        // date field at 451.
        emissao.autoSize = true;
        SystemData &when = foot.addSystemData(SystemDataKind::PrintDateTime);
        when.left = 451;
        when.top = 4;
        when.width = 150;
        when.height = 16;
        Label &pagina = foot.addLabel(QStringLiteral("Página:"));
        pagina.left = 624;
        pagina.top = 4;
        pagina.autoSize = true;
        SystemData &page = foot.addSystemData(SystemDataKind::PageNumber);
        page.name = QStringLiteral("QRSysData2");
        // Left plus width equals the band width, so the right-aligned number ends at the band's
        // right edge.
        page.left = r.bandWidth() - 40;
        page.top = 4;
        page.width = 40;
        page.height = 16;
        page.alignment = Alignment::Right;
    }

    // Only builds the path and creates nothing; the same name gives the same file within a test.
    QString pdfPath(const char *name = "report.pdf")
    {
        return dir.filePath(QString::fromUtf8(name));
    }
};
