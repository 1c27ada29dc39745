#include "U_AlcadaCompraDiaria.h"

#include "U_AlcadaCompraDiariaDetalhe.h"
#include "U_AlcadaCompraProximosDias.h"
#include "alcada_sql.h"

#include <U_Datamodule_Library.h>

#include <toolkit/datasource.h>
#include <toolkit/dbbandedtableview.h>
#include <toolkit/dblookupcombobox.h>
#include <toolkit/gridcolumn.h>
#include <toolkit/menuitem.h>
#include <toolkit/messages.h>
#include <toolkit/speedbutton.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>

QPointer<TF_AlcadaCompraDiaria> F_AlcadaCompraDiaria;
QPointer<TF_AlcadaCompraDiariaDetalhe> F_AlcadaCompraDiariaDetalhe;

namespace {

void aviso(const QString &texto, QWidget *parent)
{
    toolkit::messageDlg(texto, toolkit::MsgDlgType::Warning, toolkit::MsgDlgButtons::OK, parent);
}

// Money is added and subtracted in whole cents, so a total never drifts by a binary fraction.
engine::Money dinheiro(const engine::Field &f) { return f.asMoney(); }

}  // namespace

TF_AlcadaCompraDiaria::TF_AlcadaCompraDiaria(toolkit::Application &app)
    : TF_EntryGrid5(app, QStringLiteral("F_AlcadaCompraDiaria"))
{
    setWindowTitle(QStringLiteral("Alçada Compra Diária"));
    setFixedSize(946, 615);
    setKeyPreview(true);
    // No listing on this screen.
    B_Print->setVisible(false);
    B_Print->setEnabled(false);
    Imprime1->setEnabled(false);

    pnlParametros = new QFrame(ClientArea);
    pnlParametros->setObjectName(QStringLiteral("pnlParametros"));
    pnlParametros->setFixedHeight(48);
    Label2 = new QLabel(QStringLiteral("Empresa"), pnlParametros);
    Label2->setObjectName(QStringLiteral("Label2"));
    cbEmpresa = new toolkit::DBLookupComboBox(pnlParametros);
    cbEmpresa->setObjectName(QStringLiteral("cbEmpresa"));
    Label2->setBuddy(cbEmpresa);
    auto *parametros = new QHBoxLayout(pnlParametros);
    parametros->setContentsMargins(8, 4, 8, 4);
    parametros->addWidget(Label2);
    parametros->addWidget(cbEmpresa, 1);
    AdicionaProximosDias(*this);

    pnlGrid = new QFrame(ClientArea);
    pnlGrid->setObjectName(QStringLiteral("pnlGrid"));
    grd_AlcadaCompraDiaria = new QFrame(pnlGrid);
    grd_AlcadaCompraDiaria->setObjectName(QStringLiteral("grd_AlcadaCompraDiaria"));
    lvl_AlcadaCompraDiaria = new QWidget(grd_AlcadaCompraDiaria);
    lvl_AlcadaCompraDiaria->setObjectName(QStringLiteral("lvl_AlcadaCompraDiaria"));
    view_CompraDiaria =
        new toolkit::DBBandedTableView(QStringLiteral("view_CompraDiaria"), lvl_AlcadaCompraDiaria);
    for (auto [parent, child] : {std::pair<QWidget *, QWidget *>{pnlGrid, grd_AlcadaCompraDiaria},
                                 {grd_AlcadaCompraDiaria, lvl_AlcadaCompraDiaria},
                                 {lvl_AlcadaCompraDiaria, view_CompraDiaria}}) {
        auto *l = new QVBoxLayout(parent);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(child);
    }
    auto *cliente = new QVBoxLayout(ClientArea);
    cliente->setContentsMargins(0, 0, 0, 0);
    cliente->setSpacing(0);
    cliente->addWidget(pnlParametros);
    cliente->addWidget(pnlGrid, 1);

    toolkit::DBBandedTableView &v = *view_CompraDiaria;
    v.setDataSource(DS_MainTable);
    v.setReadOnly(true);
    v.table()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    v.table()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    v.table()->setSelectionBehavior(QAbstractItemView::SelectRows);
    v.table()->setSelectionMode(QAbstractItemView::SingleSelection);
    v.table()->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    const int banda1 = v.addBand(QString());
    const int banda2 = v.addBand(QStringLiteral("Valor a Pagar"));
    const int banda3 = v.addBand(QString());
    auto coluna = [&v](const char *name, const char *field, const QString &caption, int width,
                       int band) {
        toolkit::GridColumn *c =
            v.addColumn(QString::fromLatin1(name), QString::fromLatin1(field), caption, width);
        c->setBand(band);
        return c;
    };
    view_CompraDiariaAlcadaCompra =
        coluna("view_CompraDiariaAlcadaCompra", "id_alcada_compra_diaria",
               QStringLiteral("Alçada Compra"), 119, banda1);
    view_CompraDiariaData =
        coluna("view_CompraDiariaData", "data", QStringLiteral("Data"), 113, banda1);
    view_CompraDiariaData->setDisplayFormat(QStringLiteral("dd/mm/yyyy"));
    view_CompraDiariaCaixaPrevisto = coluna("view_CompraDiariaCaixaPrevisto", "caixa_previsto",
                                            QStringLiteral("Caixa Previsto"), 200, banda1);
    view_CompraDiariaValorComprado = coluna("view_CompraDiariaValorComprado", "valor_comprado",
                                            QStringLiteral("Valor Comprado"), 200, banda2);
    view_CompraDiariaValorFaturado = coluna("view_CompraDiariaValorFaturado", "valor_faturado",
                                            QStringLiteral("Valor Faturado"), 200, banda2);
    view_CompraDiariaValorPagar = coluna("view_CompraDiariaValorPagar", "total_pagar",
                                         QStringLiteral("Valor a Pagar"), 200, banda2);
    view_CompraDiariaCaixaDisponivel =
        coluna("view_CompraDiariaCaixaDisponivel", "CAIXA_DISPONIVEL",
               QStringLiteral("Caixa Disponível"), 200, banda3);
    // Each band is as wide as it is designed; its columns share that width in the
    // proportions of their own widths, so the grid fits the screen without scrolling.
    for (auto [band, width] : {std::pair<int, int>{banda1, 376}, {banda2, 350}, {banda3, 188}}) {
        QList<toolkit::GridColumn *> cols;
        int total = 0;
        for (toolkit::GridColumn *c : v.columns())
            if (c->band() == band) {
                cols << c;
                total += c->width();
            }
        int left = width;
        for (qsizetype i = 0; i < cols.size(); ++i) {
            const int w = i + 1 == cols.size() ? left : cols[i]->width() * width / total;
            cols[i]->setWidth(w);
            left -= w;
        }
    }
    v.table()->verticalHeader()->hide();
    cxStyle30 = palette().color(QPalette::Button);
    cxStyle31 = palette().color(QPalette::Base);
    v.setRowStyles(cxStyle31, cxStyle30);
    connect(v.table(), &QTableView::doubleClicked, this, [this] {
        toolkit::runHandler(view_CompraDiaria,
                            [this] { view_CompraDiariaCellDblClick(view_CompraDiaria); });
    });

    MainTable.sql().assign(alcada_sql::mainTable());
    engine::Param &empresa = MainTable.paramByName(QStringLiteral("codigo_empresa"));
    empresa.setDataType(engine::ftFloat);
    empresa.clear();
    UPD_MainTable.modifySQL.assign(alcada_sql::modifica());
    UPD_MainTable.insertSQL.assign(alcada_sql::insere());
    UPD_MainTable.deleteSQL.assign(alcada_sql::exclui());
    MainTable.beforePost = [this](engine::DataSet &ds) { MainTableBeforePost(ds); };
    MainTable.onNewRecord = [this](engine::DataSet &ds) { MainTableNewRecord(ds); };

    qryEmpresa.name = QStringLiteral("qryEmpresa");
    qryEmpresa.setDatabaseName(QStringLiteral("Data_Base"));
    qryEmpresa.sql().assign(alcada_sql::empresas());
    dsEmpresa = new toolkit::DataSource(this);
    dsEmpresa->setObjectName(QStringLiteral("dsEmpresa"));
    dsEmpresa->setDataSet(&qryEmpresa);
    cbEmpresa->setListSource(dsEmpresa, QStringLiteral("CODIGO_EMPRESA"),
                             QStringLiteral("EMPRESA"));
    cbEmpresa->OnCloseUp = [this](QObject *s) { cbEmpresaCloseUp(s); };

    B_Novo->OnClick = [this](QObject *s) { B_NovoClick(s); };
}

TF_AlcadaCompraDiaria::~TF_AlcadaCompraDiaria()
{
    // The editor's controls show this screen's data: they go first.
    delete Detalhe;
    Detalhe = nullptr;
    dsEmpresa->setDataSet(nullptr);
}

void TF_AlcadaCompraDiaria::FormCreate(QObject *Sender)
{
    TF_EntryGrid5::FormCreate(Sender);
    Detalhe = toolkit::createForm<TF_AlcadaCompraDiariaDetalhe>(application(), *this);
    F_AlcadaCompraDiariaDetalhe = Detalhe;
}

bool TF_AlcadaCompraDiaria::RelogiosProximos(double servidor, double local)
{
    // Whole milliseconds: day fractions in floating point would move the bounds by a rounding.
    const auto ms = [](double dias) { return std::llround(dias * 86400000.0); };
    const long long diferenca = ms(local) - ms(servidor);
    return diferenca >= -10800000LL && diferenca <= 10800000LL;
}

void TF_AlcadaCompraDiaria::ExibeTela(bool Modal)
{
    if (!Modal) {
        // Called again while on view after a new DBSync closed its data: it opens them anew.
        if (isVisible() && !qryEmpresa.active())
            FormShow(this);
        showFree();
        return;
    }
    const double servidor = engine::toDayNumber(DataHoraServidor());
    const double local = engine::toDayNumber(engine::naiveDateTime(QDateTime::currentDateTime()));
    if (!RelogiosProximos(servidor, local)) {
        aviso(QStringLiteral("Data/hora do servidor é muito diferente do computador local."),
              nullptr);
        return;
    }
    // A free-standing screen on view that a modal call takes over.
    if (isVisible())
        hide();
    showModal();
}

void TF_AlcadaCompraDiaria::FormShow(QObject *Sender)
{
    TF_EntryGrid5::FormShow(Sender);
    qryEmpresa.close();
    qryEmpresa.open();
    cbEmpresa->setKeyValue(EmpresaAtual());
    B_LocalizaClick(B_Localiza);
}

void TF_AlcadaCompraDiaria::B_LocalizaClick(QObject *Sender)
{
    TF_EntryGrid5::B_LocalizaClick(Sender);
    MainTable.close();
    MainTable.paramByName(QStringLiteral("codigo_empresa"))
        .setAsFloat(qryEmpresa.fieldByName(QStringLiteral("CODIGO_EMPRESA")).asFloat());
    MainTable.open();
}

void TF_AlcadaCompraDiaria::RelerMantendoDia(const QDate &dia)
{
    B_LocalizaClick(B_Localiza);
    if (!dia.isValid() || MainTable.isEmpty())
        return;
    const engine::Field &data = MainTable.fieldByName(QStringLiteral("data"));
    for (MainTable.first(); !MainTable.eof(); MainTable.next())
        if (data.asDateTime().date() == dia)
            return;
    MainTable.first();
}

void TF_AlcadaCompraDiaria::cbEmpresaCloseUp(QObject *) { B_Localiza->click(); }

void TF_AlcadaCompraDiaria::B_NovoClick(QObject *) { Detalhe->NovoRegistro(MainTable); }

void TF_AlcadaCompraDiaria::B_AlteraClick(QObject *Sender)
{
    TF_EntryGrid5::B_AlteraClick(Sender);
    Detalhe->AlteraRegistro(MainTable);
}

void TF_AlcadaCompraDiaria::view_CompraDiariaCellDblClick(QObject *)
{
    Detalhe->AlteraRegistro(MainTable);
}

void TF_AlcadaCompraDiaria::B_ExcluiClick(QObject *Sender)
{
    TF_EntryGrid5::B_ExcluiClick(Sender);
    if (dinheiro(MainTable.fieldByName(QStringLiteral("total_pagar"))) > engine::Money()) {
        aviso(QStringLiteral("Operação não Permitida! Essa data já possui Valor a Pagar e não pode "
                             "ser excluída!"),
              this);
        throw toolkit::Abort();
    }
    Detalhe->ExcluiRegistro(MainTable, true, 0);
}

void TF_AlcadaCompraDiaria::MainTableAfterOpen(engine::DataSet &DataSet)
{
    TF_EntryGrid5::MainTableAfterOpen(DataSet);
    for (const char *campo :
         {"caixa_previsto", "valor_comprado", "valor_faturado", "caixa_disponivel", "total_pagar"})
        DataSet.fieldByName(QString::fromLatin1(campo)).setDisplayFormat(engine::moneyFormat());
}

void TF_AlcadaCompraDiaria::MainTableNewRecord(engine::DataSet &DataSet)
{
    DataSet.fieldByName(QStringLiteral("codigo_empresa"))
        .setValue(qryEmpresa.fieldByName(QStringLiteral("CODIGO_EMPRESA")).value());
    DataSet.fieldByName(QStringLiteral("data")).setAsDateTime(DataHoraServidor());
    DataSet.fieldByName(QStringLiteral("caixa_previsto")).setAsMoney(engine::Money());
}

void TF_AlcadaCompraDiaria::MainTableBeforePost(engine::DataSet &DataSet)
{
    const engine::Field &previsto = DataSet.fieldByName(QStringLiteral("caixa_previsto"));
    if (previsto.isNull() || dinheiro(previsto) <= engine::Money()) {
        aviso(QStringLiteral("O valor do \"Caixa Previsto\" deve ser maior que zero!"), this);
        throw toolkit::Abort();
    }
    const QString disponivelNegativo =
        QStringLiteral("O valor do \"Caixa Disponível\" não pode ser menor que zero!");
    if (dinheiro(DataSet.fieldByName(QStringLiteral("caixa_disponivel"))) < engine::Money()) {
        aviso(disponivelNegativo, this);
        throw toolkit::Abort();
    }
    CalculaValores();
    // What the day owes may have grown since the last figures were shown: the stored
    // available cash must not be short either.
    if (dinheiro(DataSet.fieldByName(QStringLiteral("caixa_disponivel"))) < engine::Money()) {
        aviso(disponivelNegativo, this);
        throw toolkit::Abort();
    }
}

void TF_AlcadaCompraDiaria::CalculaValores()
{
    const engine::TDataSetState estado = MainTable.state();
    if (estado != engine::dsEdit && estado != engine::dsInsert)
        return;
    engine::Query q;
    q.name = QStringLiteral("qryCalculaValores");
    q.setDatabaseName(QStringLiteral("Data_Base"));
    q.sql().assign(alcada_sql::calculaValores());
    q.paramByName(QStringLiteral("codigo_empresa"))
        .setAsFloat(qryEmpresa.fieldByName(QStringLiteral("CODIGO_EMPRESA")).asFloat());
    const engine::Field &data = MainTable.fieldByName(QStringLiteral("data"));
    engine::Param &dia = q.paramByName(QStringLiteral("data_base"));
    dia.setDataType(engine::ftDate);
    if (data.isNull())
        dia.clear();
    else
        dia.setAsDateTime(engine::naiveDateTime(data.asDateTime().date()));
    q.open();
    const engine::Money comprado = dinheiro(q.fieldByName(QStringLiteral("VALOR_COMPRADO")));
    const engine::Money faturado = dinheiro(q.fieldByName(QStringLiteral("VALOR_FATURADO")));
    q.close();
    // A new row the database refused comes back to the editor in edit state; until it is
    // stored it is new, and a corrected day takes that day's figures.
    if (estado == engine::dsInsert || MainTable.updateStatus() == engine::usInserted) {
        MainTable.fieldByName(QStringLiteral("VALOR_COMPRADO")).setAsMoney(comprado);
        MainTable.fieldByName(QStringLiteral("VALOR_FATURADO")).setAsMoney(faturado);
        MainTable.fieldByName(QStringLiteral("TOTAL_PAGAR")).setAsMoney(comprado + faturado);
    }
    MainTable.fieldByName(QStringLiteral("CAIXA_DISPONIVEL"))
        .setAsMoney(dinheiro(MainTable.fieldByName(QStringLiteral("CAIXA_PREVISTO"))) -
                    dinheiro(MainTable.fieldByName(QStringLiteral("TOTAL_PAGAR"))));
}
