/*
 * Builds a columnar report from a grid on the screen. Each CriaRelatorio overload reduces its kind
 * of grid to a data source, a table and a column list, and adicionaColunas binds the report to the
 * dataset and hands the columns one by one to AdicionaColuna. That method places a heading and a
 * data field to the right of what the bands already hold, so the bands themselves keep the running
 * position. Nothing empties them between calls: a second CriaRelatorio on the same report adds its
 * columns after the first ones.
 */
#include "U_Listagem5.h"

#include <engine/dataset.h>
#include <toolkit/datasource.h>
#include <toolkit/dbbandedtableview.h>
#include <toolkit/dbgrid.h>
#include <toolkit/dbtableview.h>
#include <toolkit/gridcolumn.h>

#include <QHeaderView>
#include <QTableView>

using namespace reports;

using Colunas = QList<toolkit::GridColumn *>;

TF_Listagem5 *F_Listagem5 = nullptr;

namespace {

// Landscape widens the bands by this much, and the footer's issue and page texts follow.
constexpr double kGanhoPaisagem = 328;
// Gap between printed columns; the first starts here.
constexpr double kEspaco = 10;
constexpr double kPrimeira = 1;

// Numbers go right in both kinds of grid; texts and date-times go right only for VisaoCx, and any
// other type goes left.
bool alinhaADireita(engine::TFieldType tipo, TF_Listagem5::TTipoGrade grade)
{
    switch (tipo) {
    case engine::ftSmallint:
    case engine::ftInteger:
    case engine::ftWord:
    case engine::ftFloat:
    case engine::ftCurrency:
    case engine::ftBCD:
    case engine::ftLargeint:
        return true;
    case engine::ftString:
    case engine::ftDateTime:
        return grade == TF_Listagem5::TTipoGrade::VisaoCx;
    default:
        return false;
    }
}

// The width the column has on the screen; a column never laid out (hidden, or a grid not
// yet shown) takes the width it was given, or the grid's default.
int larguraNaTela(const QTableView &table, int index, const toolkit::GridColumn &coluna)
{
    // An explicit width wins over the header's section, even when the user sees another size.
    if (coluna.width() > 0)
        return coluna.width();
    const QHeaderView *header = table.horizontalHeader();
    const int largura = header->isSectionHidden(index) ? 0 : header->sectionSize(index);
    return largura > 0 ? largura : header->defaultSectionSize();
}

// The bands are the only record of the position: a first column of width 100 spans 1 to 101, so
// the next starts at 111.
double proximaPosicao(const Band &band)
{
    const std::optional<double> borda = band.rightmostEdge();
    return borda ? *borda + kEspaco : kPrimeira;
}

}  // namespace

TF_Listagem5::TF_Listagem5(toolkit::Application &app, const QString &name)
    : TF_Relatorio_Default5(app, name)
{
    QRBand2->height = 66;
    QRImage1->height = 61;
    QRLabel1->top = 40;
    QRShape2->enabled = false;

    // The base's footer line is switched off rather than removed, because the base AlinhaNaBanda
    // still sets its position and width.
    ShapeRodape->enabled = false;
    LinhaRodape = &QRBand4->addShape(ShapeKind::HorizontalLine);
    LinhaRodape->name = QStringLiteral("LinhaRodape");
    LinhaRodape->height = 1;
    for (TextElement *t :
         std::initializer_list<TextElement *>{QRLabel4, QRLabel5, QRSysData1, QRLabel6, QRSysData2})
        t->top = 4;
    QRLabel5->left = 393;
    QRSysData1->left = 451;

    ColumnHeaderBand1 = &QuickRep.band(BandKind::ColumnHeader);
    ColumnHeaderBand1->name = QStringLiteral("ColumnHeaderBand1");
    ColumnHeaderBand1->height = 20;
    ColumnHeaderBand1->background = QColor(192, 192, 192);
    DetailBand1 = &QuickRep.band(BandKind::Detail);
    DetailBand1->name = QStringLiteral("DetailBand1");
    DetailBand1->height = 17;
    DetailBand1->background = QColor(Qt::white);
    // The base constructor could reach only its own AlinhaNaBanda, so the override is run here,
    // once LinhaRodape exists.
    AlinhaNaBanda();
}

TF_Listagem5::~TF_Listagem5() = default;

void TF_Listagem5::AlinhaNaBanda()
{
    TF_Relatorio_Default5::AlinhaNaBanda();
    LinhaRodape->left = 0;
    LinhaRodape->width = QuickRep.bandWidth();
}

void TF_Listagem5::CriaRelatorio(toolkit::TDBGrid *Grid)
{
    // The grid is itself the table view whose header gives the widths, while the two views below
    // hand over their table(). A null grid passes on as null and yields a report without columns.
    adicionaColunas(Grid ? Grid->dataSource() : nullptr, Grid, Grid ? Grid->columns() : Colunas(),
                    TTipoGrade::Grade, false);
}

void TF_Listagem5::CriaRelatorio(toolkit::DBTableView *cxGridTV)
{
    adicionaColunas(cxGridTV ? cxGridTV->dataSource() : nullptr,
                    cxGridTV ? cxGridTV->table() : nullptr,
                    cxGridTV ? cxGridTV->columns() : Colunas(), TTipoGrade::VisaoCx, false);
}

void TF_Listagem5::CriaRelatorio(toolkit::DBBandedTableView *cxGridBDTV)
{
    adicionaColunas(cxGridBDTV ? cxGridBDTV->dataSource() : nullptr,
                    cxGridBDTV ? cxGridBDTV->table() : nullptr,
                    cxGridBDTV ? cxGridBDTV->columns() : Colunas(), TTipoGrade::VisaoCx, true);
}

void TF_Listagem5::adicionaColunas(toolkit::DataSource *fonte, const QTableView *tabela,
                                   const Colunas &colunas, TTipoGrade tipo, bool soVisiveis)
{
    // Set before any column is added, since AdicionaColuna looks up field types in it; a null
    // source also clears the dataset of an earlier call.
    m_dataSet = fonte ? fonte->dataSet() : nullptr;
    QuickRep.setDataSet(m_dataSet);
    if (!m_dataSet || !tabela)
        return;
    // The index counts skipped columns too, because larguraNaTela uses it as the header's section
    // number.
    for (int i = 0; i < colunas.size(); ++i)
        if (!soVisiveis || colunas.at(i)->visible())
            AdicionaColuna(*colunas.at(i), larguraNaTela(*tabela, i, *colunas.at(i)), tipo);
}

void TF_Listagem5::AdicionaColuna(const toolkit::GridColumn &Coluna, int Largura, TTipoGrade Tipo)
{
    // A column whose field is not found in the dataset is still printed, aligned left.
    const engine::Field *campo = m_dataSet ? m_dataSet->findField(Coluna.fieldName()) : nullptr;
    const Alignment alinhamento =
        campo && alinhaADireita(campo->dataType(), Tipo) ? Alignment::Right : Alignment::Left;

    const double left = proximaPosicao(*ColumnHeaderBand1);
    Label &titulo = ColumnHeaderBand1->addLabel(Coluna.caption());
    titulo.left = left;
    titulo.top = 2;
    titulo.width = Largura;
    titulo.height = 16;
    titulo.autoSize = false;
    titulo.font.setBold(true);
    titulo.transparent = true;
    titulo.alignment = alinhamento;

    // Under its heading, wherever the detail band's own placing would have put it.
    DataField &valor = DetailBand1->addDataField(Coluna.fieldName());
    valor.name = Coluna.fieldName();
    valor.dataSet = m_dataSet;
    valor.autoSize = false;
    valor.left = titulo.left;
    valor.top = 1;
    valor.width = titulo.width;
    valor.height = 15;
    valor.alignment = alinhamento;

    // The page turns at most once, at the first column that passes the right edge in portrait;
    // columns already placed keep their positions.
    if (valor.right() > DetailBand1->width() && QuickRep.orientation() == Orientation::Portrait) {
        QuickRep.setOrientation(Orientation::Landscape);
        // A4 with 10 mm margins prints 190 mm wide in portrait and 277 in landscape; the 87 mm
        // gained are about 328 pixels at 96 per inch. AlinhaNaBanda then places QRSysData2 afresh
        // from the new width.
        for (Element *e :
             std::initializer_list<Element *>{QRLabel5, QRSysData1, QRLabel6, QRSysData2})
            e->left += kGanhoPaisagem;
        AlinhaNaBanda();
    }
    // Measured again against the width now in force. Heading and value go together, and since the
    // next position comes from what is left in the band, a narrower column later on can still take
    // the space.
    if (valor.right() > DetailBand1->width()) {
        ColumnHeaderBand1->remove(&titulo);
        DetailBand1->remove(&valor);
    }
}
