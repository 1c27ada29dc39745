/*
 * Feeds one query, Q_Inconsistencia, to both an on-screen grid and a printed report. The
 * constructor wires the query to the grid and lays out the report with placeholder header texts;
 * FormCreate opens the query and works out the company and period strings. Printing attaches the
 * grid's data set to the report, and the before-print hook copies those strings into the header,
 * so FormCreate must have run for them to be filled. The error dialog reaches the same query
 * through inconsistencias() and reopens it before showing the form.
 */
#include "U_ProcessarContabilizacaoInconsistencia.h"

#include <U_Datamodule_Library.h>

#include <toolkit/datasource.h>
#include <toolkit/dbtableview.h>
#include <toolkit/gridcolumn.h>
#include <toolkit/speedbutton.h>

#include <QBoxLayout>
#include <QHeaderView>
#include <QTableView>

using namespace reports;

TF_ProcessarContabilizacaoInconsistencia::TF_ProcessarContabilizacaoInconsistencia(
    toolkit::Application &app, QWidget *owner)
    : TF_Single_Form5(app, QStringLiteral("F_ProcessarContabilizacaoInconsistencia"), owner)
{
    setWindowTitle(QStringLiteral("Inconsistências Contábeis"));
    // Adds to the flags the base class chose instead of replacing them.
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    // The tool-bar strip is taller than the client area's design allows for.
    resize(885, 560 + 14);

    // The divider and the button go before the strip's closing stretch.
    if (QLayoutItem *fim = m_strip.buttons->itemAt(m_strip.buttons->count() - 1);
        fim && fim->spacerItem())
        delete m_strip.buttons->takeAt(m_strip.buttons->count() - 1);
    Panel_Separator_2 = NovoSeparador(m_strip, QStringLiteral("Panel_Separator_2"), 8);
    B_Imprime = NovoBotao(m_strip, QStringLiteral("B_Imprime"), QStringLiteral("&Imprime"),
                          QStringLiteral("Imprimir o relatório"));
    // Takes the place of the stretch removed above and keeps the buttons packed at the start of
    // the strip. If the last item was not a spacer, or the layout was empty, nothing was removed.
    m_strip.buttons->addStretch(1);
    B_Imprime->OnClick = [this](QObject *s) { B_ImprimeClick(s); };

    Q_Inconsistencia.name = QStringLiteral("Q_Inconsistencia");
    Q_Inconsistencia.setDatabaseName(QStringLiteral("Data_Base"));
    Q_Inconsistencia.sql().add(QStringLiteral("select i.*,"));
    // The grid shows this shortened alias, while the report prints descricao_erro, which i.*
    // brings in full: of a 400-character description the grid has the first 250 and the paper has
    // them all.
    Q_Inconsistencia.sql().add(QStringLiteral("       substr(i.descricao_erro, 1, 250) descricao"));
    Q_Inconsistencia.sql().add(QStringLiteral("  from vexal_fis.inconsistencia_contabilizacao i"));
    Q_Inconsistencia.sql().add(QStringLiteral("order by i.data,"));
    Q_Inconsistencia.sql().add(QStringLiteral("         i.especie"));
    DS_Inconsistencia = new toolkit::DataSource(this);
    DS_Inconsistencia->setObjectName(QStringLiteral("DS_Inconsistencia"));
    // The source points at a member of this form, not at a copy, which is why the destructor has
    // to detach it.
    DS_Inconsistencia->setDataSet(&Q_Inconsistencia);

    cxGrid1 = new QWidget(ClientArea);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1DBTableView1 = new toolkit::DBTableView(QStringLiteral("cxGrid1DBTableView1"), cxGrid1);
    cxGrid1DBTableView1->setDataSource(DS_Inconsistencia);
    cxGrid1DBTableView1->setReadOnly(true);
    cxGrid1DBTableView1->setFooterVisible(true);
    cxGrid1DBTableView1->table()->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // The field names must match the query's columns, including the alias DESCRICAO. That last
    // column has -1 for a width because the header stretches the last section over the remaining
    // space. Captions hold accented letters and are therefore decoded as UTF-8 further down.
    const struct {
        const char *name, *field, *caption;
        int width;
    } colunas[] = {{"cxGrid1DBTableView1CODIGO_EMPRESA", "CODIGO_EMPRESA", "Empresa", 76},
                   {"cxGrid1DBTableView1DATA", "DATA", "Data", 74},
                   {"cxGrid1DBTableView1CHAVE", "CHAVE", "Chave", 69},
                   {"cxGrid1DBTableView1ESPECIE", "ESPECIE", "Espécie", 126},
                   {"cxGrid1DBTableView1DOCUMENTO", "DOCUMENTO", "Documento", 146},
                   {"cxGrid1DBTableView1DESCRICAO", "DESCRICAO", "Descrição", -1}};
    for (const auto &c : colunas) {
        toolkit::GridColumn *coluna = cxGrid1DBTableView1->addColumn(
            QString::fromLatin1(c.name), QString::fromLatin1(c.field), QString::fromUtf8(c.caption),
            c.width);
        // One column carries the summary, a count shown in the footer switched on above.
        if (qstrcmp(c.field, "CODIGO_EMPRESA") == 0)
            coluna->setSummary(toolkit::GridColumn::Count, QStringLiteral("Total:,0"));
    }
    cxGrid1DBTableView1->table()->horizontalHeader()->setStretchLastSection(true);
    auto *gridLayout = new QVBoxLayout(cxGrid1);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->addWidget(cxGrid1DBTableView1);
    auto *client = new QVBoxLayout(ClientArea);
    client->setContentsMargins(0, 0, 0, 0);
    client->addWidget(cxGrid1);

    montaRelatorio();
}

TF_ProcessarContabilizacaoInconsistencia::~TF_ProcessarContabilizacaoInconsistencia()
{
    // The grid goes with the form's children, after the query: it may not read it from now on.
    DS_Inconsistencia->setDataSet(nullptr);
}

// Runs once, from the constructor, before there is any data to print: it fixes positions, fonts
// and field names, and leaves the company and period labels at "-".
void TF_ProcessarContabilizacaoInconsistencia::montaRelatorio()
{
    Relatorio.title = QStringLiteral("Relação Inconsistências Contabilização");
    // The positions and sizes given to the bands and their elements below are in millimetres; font
    // sizes and the pen width are in points.
    Relatorio.setUnits(Unit::Millimetre);
    Relatorio.setPageSizeMm(QSizeF(210.079, 296.863));
    Relatorio.setOrientation(Orientation::Portrait);
    Relatorio.setMarginsMm(QMarginsF(6.35, 6.35, 6.35, 19.05));
    QFont arial(QStringLiteral("Arial"));
    arial.setPointSizeF(8);
    Relatorio.setFont(arial);
    Relatorio.beforePrint = [this](Report &r) { RelatorioBeforePrint(r); };

    // Adds a label and returns it, so that callers can adjust it or keep its address. A width of 0
    // means the label sizes itself to its text. The height converts points to millimetres (0.3528
    // each) and adds a quarter for line spacing: 8 pt gives 8 * 0.3528 * 1.25 = 3.528 mm.
    const auto texto = [](Band &band, const QString &caption, double left, double top, double width,
                          double pt, bool italic = false, bool bold = false) -> Label & {
        Label &l = band.addLabel(caption);
        l.left = left;
        l.top = top;
        l.width = width;
        l.height = pt * 0.3528 * 1.25;
        l.autoSize = width <= 0;
        l.font.setPointSizeF(pt);
        l.font.setItalic(italic);
        l.font.setBold(bold);
        l.color = Qt::black;
        return l;
    };
    // The shape is 1 mm high and centred on the given position: a top of 18.256 makes a box from
    // 17.756 to 18.756.
    const auto regua = [](Band &band, double left, double top) {
        Shape &s = band.addShape(ShapeKind::HorizontalLine);
        s.left = left;
        s.top = top - 0.5;
        s.width = 202.142;
        s.height = 1;
        s.penWidthPt = 0.75;
    };

    Band &cabecalho = Relatorio.band(BandKind::PageHeader);
    cabecalho.name = QStringLiteral("ppHeaderBand1");
    cabecalho.height = 38.1;
    // Its right edge stays; a wider font grows it to the left rather than cut it.
    Label &titulo = texto(cabecalho, Relatorio.title, 99.748, 11.377, 97.102, 14, false, true);
    titulo.alignment = Alignment::Right;
    titulo.autoSize = true;
    regua(cabecalho, 0.265, 18.256);
    texto(cabecalho, QStringLiteral("Empresa:"), 0.794, 20.638, 0, 9, true);
    // The address is kept because RelatorioBeforePrint replaces the "-" at print time; pplbPeriodo
    // below works the same way.
    pplbEmpresa = &texto(cabecalho, QStringLiteral("-"), 15.610, 20.638, 113.242, 9, true);
    pplbEmpresa->name = QStringLiteral("pplbEmpresa");
    texto(cabecalho, QStringLiteral("Período:"), 2.117, 25.400, 0, 9, true);
    pplbPeriodo = &texto(cabecalho, QStringLiteral("-"), 15.610, 25.400, 67.733, 9, true);
    pplbPeriodo->name = QStringLiteral("pplbPeriodo");
    regua(cabecalho, 0, 32.808);
    // Headings have positions of their own, apart from the fields in the detail band. "Chave"
    // starts at 40.217 because its values are right-aligned in a box ending at 30.956 + 17.463 =
    // 48.419, so the heading stands over the end where the digits line up.
    const std::pair<const char *, double> titulos[] = {
        {"Empresa", 0.794},  {"Data", 13.229},      {"Chave", 40.217},
        {"Espécie", 49.477}, {"Documento", 86.519}, {"Descrição", 107.950}};
    for (const auto &[caption, left] : titulos)
        texto(cabecalho, QString::fromUtf8(caption), left, 33.338, 0, 8);
    regua(cabecalho, 0, 37.306);

    Band &detalhe = Relatorio.band(BandKind::Detail);
    detalhe.name = QStringLiteral("ppDetailBand1");
    detalhe.height = 3.704;
    // DESCRICAO_ERRO must stay last: the code after the loop takes the band's last element, index
    // 5 of these six, as the description. The cast there is unchecked, so anything added to the
    // band after the loop's fields and before that line has to be a DataField too.
    const struct {
        const char *field;
        double left, width;
        Alignment alignment;
    } campos[] = {{"CODIGO_EMPRESA", 0.529, 11.113, Alignment::Right},
                  {"DATA", 13.229, 16.933, Alignment::Left},
                  {"CHAVE", 30.956, 17.463, Alignment::Right},
                  {"ESPECIE", 49.213, 35.983, Alignment::Left},
                  {"DOCUMENTO", 86.519, 20.638, Alignment::Left},
                  {"DESCRICAO_ERRO", 107.950, 85.461, Alignment::Left}};
    for (const auto &c : campos) {
        DataField &f = detalhe.addDataField(QString::fromLatin1(c.field));
        f.name = QStringLiteral("ppDB") + QString::fromLatin1(c.field);
        // Each field reads the same query that B_ImprimeClick hands to the report, so the values
        // follow the row being printed.
        f.dataSet = &Q_Inconsistencia;
        f.left = c.left;
        f.width = c.width;
        f.height = 3.704;
        f.alignment = c.alignment;
        f.color = Qt::black;
    }
    // The description prints whole: it wraps between words and its band grows to hold it.
    auto &descricao = static_cast<DataField &>(detalhe.element(detalhe.count() - 1));
    descricao.wordWrap = true;
    descricao.stretch = true;

    Band &rodape = Relatorio.band(BandKind::PageFooter);
    rodape.name = QStringLiteral("ppFooterBand1");
    rodape.height = 5.027;
    regua(rodape, 0, 0.5);
    texto(rodape, QStringLiteral("Vexal - Sistemas Corporativos - RB"), 0, 1, 0, 9);
    texto(rodape, QStringLiteral("Emissão:"), 138.377, 1, 0, 9);
    SystemData &data = rodape.addSystemData(SystemDataKind::PrintDate);
    data.left = 153.723;
    data.top = 1;
    data.autoSize = true;
    data.font.setPointSizeF(9);
    texto(rodape, QStringLiteral("Pag.:"), 178.859, 1, 0, 9);
    SystemData &pagina = rodape.addSystemData(SystemDataKind::PageNumber);
    pagina.left = 194.998;
    pagina.top = 1;
    // Gives 7.144 mm, which makes the right-aligned page number end at 202.142, level with the
    // right end of the rules that start at 0.
    pagina.width = 202.142 - 194.998;
    pagina.height = 4;
    pagina.alignment = Alignment::Right;
    pagina.font.setPointSizeF(9);
}

void TF_ProcessarContabilizacaoInconsistencia::FormCreate(QObject *Sender)
{
    TF_Single_Form5::FormCreate(Sender);
    Q_Inconsistencia.open();
    sEmpresaContabil = NomeEmpresa(EmpresaAtual().toDouble());
    // Joins the date from DataHoraServidor with a null time, which Qt turns into midnight, and
    // formats it with the engine's short date pattern.
    const auto hoje = [] {
        return engine::formatDateTime(engine::formatSettings().shortDateFormat,
                                      QDateTime(DataHoraServidor().date(), QTime()));
    };
    // The period covers a single day: both ends come from the same function, giving "D a D" for a
    // day D. Taking the start in a statement of its own makes sure it is read before the end,
    // since C++ does not fix the order of calls within one expression.
    const QString inicio = hoje();
    sPeriodoContabil = inicio + QStringLiteral(" a ") + hoje();
}

void TF_ProcessarContabilizacaoInconsistencia::FormShow(QObject *Sender)
{
    TF_Single_Form5::FormShow(Sender);
}

void TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick(QObject *)
{
    // Set at each click from the grid's source, so the report prints the data set the grid is
    // showing.
    Relatorio.setDataSet(DS_Inconsistencia->dataSet());
    Relatorio.printToDefaultPrinter();
}

// The strings are copied here and not during layout because the constructor builds the labels
// before FormCreate computes the texts.
void TF_ProcessarContabilizacaoInconsistencia::RelatorioBeforePrint(Report &)
{
    pplbEmpresa->caption = sEmpresaContabil;
    pplbPeriodo->caption = sPeriodoContabil;
}

// The form converts to its second base class on return, so the result is an interface pointer.
// Callers get back to the widget through form(), which is how TF_Erro shows it and later schedules
// its deletion.
InconsistencyReport *CriaRelatorioInconsistencias(toolkit::Application &app)
{
    return toolkit::createForm<TF_ProcessarContabilizacaoInconsistencia>(app);
}
