/*
 * Runs the screen that lists one company's days with their planned cash, stored commitments and
 * available cash, and sets beside them what each day owes now. B_LocalizaClick reads the company's
 * warning level and then the list; as rows reach the grid model, CalculaAgora fills m_agora, a map
 * from day to amount, which TextoAgora and CorAgora use to write and colour the live columns.
 * Adding, changing and deleting go to the Detalhe form, while the MainTable events check and
 * complete each row before it is posted. B_RecalcularClick stores the live figures for the
 * selected days in one transaction and rereads the list.
 */
#include "U_AlcadaCompraDiaria.h"

#include "U_AlcadaCompraDiariaDetalhe.h"
#include "U_AlcadaCompraProximosDias.h"
#include "alcada_janela.h"
#include "alcada_sql.h"

#include <U_Datamodule_Library.h>

#include <toolkit/datasource.h>
#include <toolkit/dbbandedtableview.h>
#include <toolkit/dblookupcombobox.h>
#include <toolkit/gridcolumn.h>
#include <toolkit/gridmodel.h>
#include <toolkit/icons.h>
#include <toolkit/menuitem.h>
#include <toolkit/messages.h>
#include <toolkit/speedbutton.h>
#include <toolkit/translation.h>

#include <engine/database.h>
#include <engine/session.h>
#include <engine/transaction.h>

#include <QDynamicPropertyChangeEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

#include <cmath>

// A band's caption as a property the translation component sets like any other caption.
class LegendaDeBanda : public QObject {
public:
    LegendaDeBanda(toolkit::DBBandedTableView &grade, int banda, QObject *parent)
        : QObject(parent), m_grade(grade), m_banda(banda)
    {}

    // The class declares no "caption" property, so setProperty makes a dynamic one and Qt sends
    // this event. Registering the object with addProperty therefore sets the band's title at once,
    // and a language change sets it again. The grid is held by reference and must still exist
    // whenever the property is set.
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::DynamicPropertyChange &&
            static_cast<QDynamicPropertyChangeEvent *>(e)->propertyName() == "caption")
            m_grade.setBandCaption(m_banda, property("caption").toString());
        return QObject::event(e);
    }

private:
    toolkit::DBBandedTableView &m_grade;
    int m_banda;
};

// A QPointer turns null by itself when its form is destroyed, so these globals can be tested
// before use. The second is filled in FormCreate.
QPointer<TF_AlcadaCompraDiaria> F_AlcadaCompraDiaria;
QPointer<TF_AlcadaCompraDiariaDetalhe> F_AlcadaCompraDiariaDetalhe;

namespace {

void aviso(const QString &texto, QWidget *parent)
{
    toolkit::messageDlg(texto, toolkit::MsgDlgType::Warning, toolkit::MsgDlgButtons::OK, parent);
}

// Captions of the live band, its columns and "Recalcular": Portuguese, Spanish, English.
constexpr const char *kLegendasAgora[] = {"Agora", "Ahora", "Now"};
constexpr const char *kLegendasComprometido[] = {"Comprometido", "Comprometido", "Committed"};
constexpr const char *kLegendasDiferenca[] = {"Diferença", "Diferencia", "Difference"};
constexpr const char *kLegendasDisponivel[] = {"Disponível", "Disponible", "Available"};
constexpr const char *kLegendasRecalcular[] = {"&Recalcular", "&Recalcular", "&Recalculate"};

// Money is added and subtracted in whole cents, so a total never drifts by a binary fraction.
engine::Money dinheiro(const engine::Field &f) { return f.asMoney(); }

}  // namespace

// Builds the whole screen in an order that later steps rely on: the view before its columns, the
// columns before the hooks and translations that refer to them, and the company query's link to
// cbEmpresa before any search. No data is read here; that waits for FormShow.
TF_AlcadaCompraDiaria::TF_AlcadaCompraDiaria(toolkit::Application &app)
    : TF_EntryGrid5(app, QStringLiteral("F_AlcadaCompraDiaria"))
{
    setWindowTitle(QStringLiteral("Alçada Compra Diária"));
    // The designed width, and the live band beside it.
    setFixedSize(946 + 300, 615);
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
    // Each frame gets a layout without margins that holds only the next one, so the grid fills
    // pnlGrid completely.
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
    // The stretch of 1 gives the grid the height left over by pnlParametros, which is fixed at 48.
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
    // Adds a column and places it in its band. An empty field name makes a column without stored
    // data, whose text has to come from the value hook.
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
    // What the day owes now: bound to no field, computed page by page (TextoAgora), under a
    // band of its own, which says "now" once so that each title fits its column.
    const int banda4 = v.addBand(QString::fromUtf8(kLegendasAgora[0]));
    view_CompraDiariaComprometidoAgora =
        coluna("view_CompraDiariaComprometidoAgora", "",
               QString::fromUtf8(kLegendasComprometido[0]), 200, banda4);
    view_CompraDiariaDiferenca = coluna("view_CompraDiariaDiferenca", "",
                                        QString::fromUtf8(kLegendasDiferenca[0]), 150, banda4);
    view_CompraDiariaDisponivelAgora =
        coluna("view_CompraDiariaDisponivelAgora", "", QString::fromUtf8(kLegendasDisponivel[0]),
               200, banda4);
    m_legendaAgora = new LegendaDeBanda(v, banda4, this);
    // Each band is as wide as it is designed; its columns share that width in the
    // proportions of their own widths, so the grid fits the screen without scrolling.
    for (auto [band, width] :
         {std::pair<int, int>{banda1, 376}, {banda2, 350}, {banda3, 188}, {banda4, 300}}) {
        QList<toolkit::GridColumn *> cols;
        int total = 0;
        for (toolkit::GridColumn *c : v.columns())
            if (c->band() == band) {
                cols << c;
                total += c->width();
            }
        // Integer division drops fractions, so the last column takes what is left and the band
        // keeps its exact width. In the first band, widths 119, 113 and 200 add up to 432 and must
        // fit 376: the first gets 119 * 376 / 432 = 103, the second 98 and the last 376 - 103 - 98
        // = 175.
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
    // Replaces the single selection set above: several rows can be picked at once, and
    // DiasSelecionados turns them into the days to store again.
    v.table()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    toolkit::GridModel *modelo = v.gridModel();
    // Both hooks capture this and read m_agora, so the destructor has to remove them before the
    // members go.
    modelo->setValueHook([this](int row, toolkit::GridColumn *c) { return TextoAgora(row, c); });
    v.setCellHook([this](int row, toolkit::GridColumn *c, QColor &bg, QColor &fg) {
        CorAgora(row, c, bg, fg);
    });
    // Each page of rows the list reads gets its live figures with one statement; a failure
    // to read them goes to the application's handler, the list stays.
    connect(modelo, &QAbstractItemModel::modelReset, this, [this, modelo] {
        // A reset means a new list, possibly of another company, and the map is keyed by day
        // alone, so old amounts must go first. Rows inserted later belong to the same list and
        // only add to the map. With no rows the range is 0 to -1, which CalculaAgora takes as
        // nothing to read, though it still updates the button.
        m_agora.clear();
        toolkit::runHandler(view_CompraDiaria,
                            [this, modelo] { CalculaAgora(0, modelo->rowCount() - 1); });
    });
    connect(modelo, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) {
                toolkit::runHandler(view_CompraDiaria, [=, this] { CalculaAgora(first, last); });
            });
    connect(v.table(), &QTableView::doubleClicked, this, [this] {
        toolkit::runHandler(view_CompraDiaria,
                            [this] { view_CompraDiariaCellDblClick(view_CompraDiaria); });
    });

    MainTable.sql().assign(alcada_sql::mainTable());
    engine::Param &empresa = MainTable.paramByName(QStringLiteral("codigo_empresa"));
    // The parameter gets its type while it is still null; B_LocalizaClick fills in the company
    // each time before it opens the list.
    empresa.setDataType(engine::ftFloat);
    empresa.clear();
    UPD_MainTable.modifySQL.assign(alcada_sql::modifica() + alcada_sql::modificaSeInalterado());
    UPD_MainTable.insertSQL.assign(alcada_sql::insere());
    UPD_MainTable.deleteSQL.assign(alcada_sql::exclui());
    // Both events run whichever form edits the row, so the checks and defaults also hold for
    // changes made through Detalhe.
    MainTable.beforePost = [this](engine::DataSet &ds) { MainTableBeforePost(ds); };
    MainTable.onNewRecord = [this](engine::DataSet &ds) { MainTableNewRecord(ds); };

    dsEmpresa = alcada_janela::listaEmpresas(qryEmpresa, *cbEmpresa, this);
    cbEmpresa->OnCloseUp = [this](QObject *s) { cbEmpresaCloseUp(s); };

    B_Novo->OnClick = [this](QObject *s) { B_NovoClick(s); };

    B_Recalcular = new toolkit::TSpeedButton(QStringLiteral("B_Recalcular"), ToolBar1);
    B_Recalcular->setText(QStringLiteral("&Recalcular"));
    B_Recalcular->setToolTip(
        QStringLiteral("Grava de novo os valores comprometidos dos dias selecionados"));
    B_Recalcular->setIcon(toolkit::glyphFor(QStringLiteral("B_Localiza")));
    // Stays disabled until CalculaAgora finds that the company allows it, that updates are not
    // barred and that the list has rows.
    B_Recalcular->setEnabled(false);
    // The button goes right after B_Print, which keeps its place in the layout even though it is
    // hidden. Without a box layout the button is not inserted anywhere.
    if (auto *barra = qobject_cast<QBoxLayout *>(ToolBar1->layout()))
        barra->insertWidget(barra->indexOf(B_Print) + 1, B_Recalcular);
    B_Recalcular->OnClick = [this](QObject *s) { B_RecalcularClick(s); };

    toolkit::LangComponent &t = *siLang_F_EntryGrid5;
    // The order Portuguese, Spanish, English has to match the dispatcher's language numbers 1, 2
    // and 3, because pick reads the text at the number less one.
    const auto textos = [](const char *pt, const char *es, const char *en) {
        return QStringList{QString::fromUtf8(pt), QString::fromUtf8(es), QString::fromUtf8(en)};
    };
    const auto legendas = [](const char *const *l) {
        return QStringList{QString::fromUtf8(l[0]), QString::fromUtf8(l[1]),
                           QString::fromUtf8(l[2])};
    };
    t.addProperty(m_legendaAgora, "caption", legendas(kLegendasAgora));
    t.addProperty(view_CompraDiariaComprometidoAgora, "caption", legendas(kLegendasComprometido));
    t.addProperty(view_CompraDiariaDiferenca, "caption", legendas(kLegendasDiferenca));
    t.addProperty(view_CompraDiariaDisponivelAgora, "caption", legendas(kLegendasDisponivel));
    t.addProperty(B_Recalcular, "caption", legendas(kLegendasRecalcular));
    // wider than the other buttons where its caption needs it, in any language
    const QFontMetrics botao(B_Recalcular->font());
    // The button starts at its standard width and grows to the widest of the three captions plus
    // two average characters of room. The & is removed before measuring because it marks the
    // shortcut letter and is not drawn. Measuring every language now means that a later switch
    // needs no new width.
    int larguraBotao = B_Recalcular->width();
    for (const char *legenda : kLegendasRecalcular)
        larguraBotao = std::max(larguraBotao,
                                botao.horizontalAdvance(QString::fromUtf8(legenda).remove(u'&')) +
                                    2 * botao.averageCharWidth());
    B_Recalcular->setFixedWidth(larguraBotao);
    t.addProperty(B_Recalcular, "hint",
                  textos("Grava de novo os valores comprometidos dos dias selecionados",
                         "Graba de nuevo los valores comprometidos de los días seleccionados",
                         "Stores the selected days' committed figures again"));
    // B_RecalcularClick puts the number of selected days in place of %1.
    t.addString(QStringLiteral("Recalcular"),
                textos("Gravar de novo os valores comprometidos de %1 dia(s)?",
                       "¿Grabar de nuevo los valores comprometidos de %1 día(s)?",
                       "Store the committed figures of %1 day(s) again?"));
}

TF_AlcadaCompraDiaria::~TF_AlcadaCompraDiaria()
{
    // The list is closed by the bases after this screen's own members are gone.
    toolkit::GridModel *modelo = view_CompraDiaria->gridModel();
    // Closing the list can still reset the model, and the connected lambdas would then use m_agora
    // after its destruction. The connections are cut before the hooks are cleared, so nothing
    // calls back into this screen from here on.
    disconnect(modelo, nullptr, this, nullptr);
    modelo->setValueHook(nullptr);
    view_CompraDiaria->setCellHook(nullptr);
    // The editor's controls show this screen's data: they go first.
    delete Detalhe;
    Detalhe = nullptr;
    // The data source lets go of its dataset while both still exist, so the order in which they
    // are destroyed later does not matter.
    dsEmpresa->setDataSet(nullptr);
}

// The editor is created after the base has finished its own setup and receives this screen by
// reference. The new, change and delete handlers use Detalhe without testing it, so this must have
// run before any of them.
void TF_AlcadaCompraDiaria::FormCreate(QObject *Sender)
{
    TF_EntryGrid5::FormCreate(Sender);
    Detalhe = toolkit::createForm<TF_AlcadaCompraDiariaDetalhe>(application(), *this);
    F_AlcadaCompraDiariaDetalhe = Detalhe;
}

// Tells whether two times, given as day numbers, lie at most three hours apart in either
// direction, the limits included. With 45000.0 on the server and 45000.125 locally the difference
// is 10800000 ms and is accepted; one millisecond more is refused.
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
    // Only the modal path compares the clocks; the free-standing one above has already returned.
    // The warning gets no parent, so messageDlg places it over the active window if there is one.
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
    // Closing and reopening fetches the companies again each time the screen is shown. This comes
    // before the search, since B_LocalizaClick takes the company code from this query.
    qryEmpresa.close();
    qryEmpresa.open();
    cbEmpresa->setKeyValue(EmpresaAtual());
    B_LocalizaClick(B_Localiza);
}

void TF_AlcadaCompraDiaria::B_LocalizaClick(QObject *Sender)
{
    TF_EntryGrid5::B_LocalizaClick(Sender);
    MainTable.close();
    // Read before the list opens, because the arriving rows make CalculaAgora use m_podeRecalcular
    // and CorAgora use m_nivelAviso. In the other order the first page would be judged by the
    // previous company's settings.
    LeNivelAviso();
    MainTable.paramByName(QStringLiteral("codigo_empresa"))
        .setAsFloat(qryEmpresa.fieldByName(QStringLiteral("CODIGO_EMPRESA")).asFloat());
    MainTable.open();
}

// Reads the list again and returns to the row of the given day. An invalid day skips the search; a
// day no longer in the list leaves the cursor on the first row.
void TF_AlcadaCompraDiaria::RelerMantendoDia(const QDate &dia)
{
    B_LocalizaClick(B_Localiza);
    if (!dia.isValid() || MainTable.isEmpty())
        return;
    const engine::Field &data = MainTable.fieldByName(QStringLiteral("data"));
    // data refers to the field and not to one value, so it shows the current row's day after each
    // next(). Returning from inside the loop is what leaves the cursor on the match.
    for (MainTable.first(); !MainTable.eof(); MainTable.next())
        if (data.asDateTime().date() == dia)
            return;
    MainTable.first();
}

// Clicks the button instead of calling the handler, so choosing a company does nothing while
// B_Localiza is disabled.
void TF_AlcadaCompraDiaria::cbEmpresaCloseUp(QObject *) { B_Localiza->click(); }

void TF_AlcadaCompraDiaria::B_NovoClick(QObject *) { Detalhe->NovoRegistro(MainTable); }

void TF_AlcadaCompraDiaria::B_AlteraClick(QObject *Sender)
{
    TF_EntryGrid5::B_AlteraClick(Sender);
    Detalhe->AlteraRegistro(MainTable);
}

void TF_AlcadaCompraDiaria::view_CompraDiariaCellDblClick(QObject *)
{
    // Opens the editor directly, without the base class's B_AlteraClick step that the button goes
    // through.
    Detalhe->AlteraRegistro(MainTable);
}

void TF_AlcadaCompraDiaria::B_ExcluiClick(QObject *Sender)
{
    TF_EntryGrid5::B_ExcluiClick(Sender);
    // A day with anything stored as payable cannot be deleted. The exception leaves the handler
    // before Detalhe is asked to delete; a day with exactly zero passes.
    if (dinheiro(MainTable.fieldByName(QStringLiteral("total_pagar"))) > engine::Money()) {
        aviso(QStringLiteral("Operação não Permitida! Essa data já possui Valor a Pagar e não pode "
                             "ser excluída!"),
              this);
        throw toolkit::Abort();
    }
    Detalhe->ExcluiRegistro(MainTable, true, 0);
}

// Sets the money format for the stored amounts after the base's own work on each open. The live
// columns have no field and are formatted in TextoAgora.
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
    // The day comes from the server's clock, so a wrong local date does not reach the new row. The
    // planned cash starts at zero, which MainTableBeforePost refuses, so the user has to enter an
    // amount before the row can be stored.
    DataSet.fieldByName(QStringLiteral("data")).setAsDateTime(DataHoraServidor());
    DataSet.fieldByName(QStringLiteral("caixa_previsto")).setAsMoney(engine::Money());
}

// Last check before a row is stored; each failure warns and throws, which stops the post. Planned
// cash must be above zero, while available cash may be exactly zero. The available cash is tested
// twice: first as the editor shows it, then as CalculaValores works it out again.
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

// Fills in the row's derived amounts from the database. A new row takes the day's bought and
// invoiced values; an existing one keeps its stored total, and only its available cash is worked
// out again. With 1000 planned, 300 bought and 200 invoiced, a new row gets a total of 500 and 500
// available.
void TF_AlcadaCompraDiaria::CalculaValores()
{
    const engine::TDataSetState estado = MainTable.state();
    // Fields can be written only while the row is being edited or inserted, so in other states the
    // call does nothing.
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
    // The type is set first so that a row without a day still sends a typed null. Otherwise only
    // the date part is sent, because a new row's day carries the server's time as well.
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
    // Runs for new and existing rows alike and must follow the block above, since a new row's
    // total has only just been set there.
    MainTable.fieldByName(QStringLiteral("CAIXA_DISPONIVEL"))
        .setAsMoney(dinheiro(MainTable.fieldByName(QStringLiteral("CAIXA_PREVISTO"))) -
                    dinheiro(MainTable.fieldByName(QStringLiteral("TOTAL_PAGAR"))));
}

// Shows or hides the three live columns. Hiding also empties the map; showing them again reads the
// figures for the rows already in the grid, since no model signal would do it.
void TF_AlcadaCompraDiaria::setValoresAgora(bool on)
{
    m_valoresAgora = on;
    for (toolkit::GridColumn *c : {view_CompraDiariaComprometidoAgora, view_CompraDiariaDiferenca,
                                   view_CompraDiariaDisponivelAgora})
        c->setVisible(on);
    m_agora.clear();
    if (on && MainTable.active())
        CalculaAgora(0, view_CompraDiaria->gridModel()->rowCount() - 1);
}

void TF_AlcadaCompraDiaria::LeNivelAviso()
{
    // Both settings fall back first, so a closed company query or an empty result leaves no
    // warning level and no right to recalculate. With a level of zero, CorAgora never uses its
    // second colour pair: amounts below zero are caught earlier.
    m_nivelAviso = engine::Money();
    m_podeRecalcular = false;
    if (!qryEmpresa.active())
        return;
    engine::Query q;
    q.name = QStringLiteral("qryNivelAviso");
    q.setDatabaseName(QStringLiteral("Data_Base"));
    q.sql().assign(alcada_sql::nivelAviso());
    q.paramByName(QStringLiteral("codigo_empresa"))
        .setAsFloat(qryEmpresa.fieldByName(QStringLiteral("CODIGO_EMPRESA")).asFloat());
    q.open();
    if (!q.eof()) {
        m_nivelAviso = dinheiro(q.fieldByName(QStringLiteral("NIVEL_AVISO")));
        m_podeRecalcular = q.fieldByName(QStringLiteral("RECALCULA")).asInteger() == 1;
    }
}

// Reads what the days in rows first to last owe now, with one query for the whole range, and adds
// the amounts to m_agora. If the query throws, the new rows have no entry and their live cells
// stay blank.
void TF_AlcadaCompraDiaria::CalculaAgora(int first, int last)
{
    const toolkit::GridModel *modelo = view_CompraDiaria->gridModel();
    // Comes before the early return so that the button also follows an empty list and works when
    // the live columns are switched off.
    B_Recalcular->setEnabled(m_podeRecalcular && !NO_Update && modelo->rowCount() > 0);
    if (!m_valoresAgora || first > last || !MainTable.active())
        return;
    // The list is one company's days, latest first: the page spans its last row's day to its
    // first row's.
    QDate de, ate;
    // Takes the smallest and largest valid day whatever the row order, and rows without a day are
    // passed over. Rows for the 10th, 9th and 7th give the range 7th to 10th; an amount returned
    // for the 8th is kept in the map but matches none of these rows.
    for (int r = first; r <= last; ++r) {
        const QDate d = modelo->value(r, QStringLiteral("data")).toDateTime().date();
        if (!d.isValid())
            continue;
        de = de.isValid() ? std::min(de, d) : d;
        ate = ate.isValid() ? std::max(ate, d) : d;
    }
    if (!de.isValid())
        return;
    engine::Query q;
    q.name = QStringLiteral("qryComprometidoAgora");
    q.setDatabaseName(QStringLiteral("Data_Base"));
    q.sql().assign(alcada_sql::comprometidoDosPlanos());
    // The first row's company serves for the whole page, which holds because the list is opened
    // for a single company.
    q.paramByName(QStringLiteral("codigo_empresa"))
        .setAsFloat(modelo->value(first, QStringLiteral("codigo_empresa")).toDouble());
    for (auto [nome, dia] : {std::pair{"data_inicial", de}, {"data_final", ate}}) {
        engine::Param &p = q.paramByName(QString::fromLatin1(nome));
        p.setDataType(engine::ftDate);
        p.setAsDateTime(engine::naiveDateTime(dia));
    }
    q.open();
    const engine::Field &data = q.fieldByName(QStringLiteral("DATA"));
    const engine::Field &comprado = q.fieldByName(QStringLiteral("VALOR_COMPRADO"));
    const engine::Field &faturado = q.fieldByName(QStringLiteral("VALOR_FATURADO"));
    for (; !q.eof(); q.next())
        m_agora[data.asDateTime().date()] = dinheiro(comprado) + dinheiro(faturado);
    // Announced only after the map is filled, so cells asked again for their text find the new
    // amounts.
    view_CompraDiaria->gridModel()->valuesChanged(first, last);
}

// An empty result means that no amount was read for the row's day, which is different from a day
// that owes zero. Callers leave such cells blank and uncoloured.
std::optional<engine::Money> TF_AlcadaCompraDiaria::ComprometidoAgora(int row) const
{
    const QDate d =
        view_CompraDiaria->gridModel()->value(row, QStringLiteral("data")).toDateTime().date();
    const auto it = m_agora.find(d);
    if (it == m_agora.end())
        return std::nullopt;
    return it->second;
}

namespace {
// A value that cannot be read as money counts as zero, so the sums below need no test of their
// own.
engine::Money valorDaLinha(const toolkit::GridModel &m, int row, const char *campo)
{
    return engine::Money::fromVariant(m.value(row, QString::fromLatin1(campo)))
        .value_or(engine::Money());
}
}  // namespace

QString TF_AlcadaCompraDiaria::TextoAgora(int row, toolkit::GridColumn *column) const
{
    // Asked for every cell the grid paints: the other columns are let go before any lookup.
    if (column != view_CompraDiariaComprometidoAgora && column != view_CompraDiariaDiferenca &&
        column != view_CompraDiariaDisponivelAgora)
        return {};
    const std::optional<engine::Money> agora = ComprometidoAgora(row);
    if (!agora)
        return {};
    const toolkit::GridModel &m = *view_CompraDiaria->gridModel();
    // The amount is what the day owes now; the difference is that less the stored total, and the
    // available cash is the plan less that. With 1000 planned, 800 stored and 950 owed now, the
    // columns show 950, 150 and 50.
    engine::Money valor = *agora;
    if (column == view_CompraDiariaDiferenca)
        valor = *agora - valorDaLinha(m, row, "total_pagar");
    else if (column == view_CompraDiariaDisponivelAgora)
        valor = valorDaLinha(m, row, "caixa_previsto") - *agora;
    else if (column != view_CompraDiariaComprometidoAgora)
        return {};
    return valor.format();
}

void TF_AlcadaCompraDiaria::CorAgora(int row, toolkit::GridColumn *column, QColor &background,
                                     QColor &foreground) const
{
    if (column != view_CompraDiariaDiferenca && column != view_CompraDiariaDisponivelAgora)
        return;
    const std::optional<engine::Money> agora = ComprometidoAgora(row);
    if (!agora)
        return;
    // Both columns take their colour from the cash available now, so the difference is not
    // coloured by its own sign. With a warning level of 100, -20 gets the first pair of colours,
    // 50 the second, and exactly 100 keeps the row's normal ones.
    const engine::Money disponivel =
        valorDaLinha(*view_CompraDiaria->gridModel(), row, "caixa_previsto") - *agora;
    if (disponivel < engine::Money()) {
        background = QColor(0xff, 0xc7, 0xce);
        foreground = QColor(0x9c, 0x00, 0x06);
    } else if (disponivel < m_nivelAviso) {
        background = QColor(0xff, 0xeb, 0x9c);
        foreground = QColor(0x9c, 0x57, 0x00);
    }
}

// Gives the days of the selected rows, each once and in ascending order. B_RecalcularClick relies
// on the order, because it uses the first and last as the limits of its query.
QList<QDate> TF_AlcadaCompraDiaria::DiasSelecionados() const
{
    QList<QDate> dias;
    const toolkit::GridModel *modelo = view_CompraDiaria->gridModel();
    QList<int> linhas;
    for (const QModelIndex &i : view_CompraDiaria->table()->selectionModel()->selectedRows())
        linhas << i.row();
    // With nothing selected, the row that holds the grid's cursor counts as the selection.
    if (linhas.isEmpty() && view_CompraDiaria->table()->currentIndex().isValid())
        linhas << view_CompraDiaria->table()->currentIndex().row();
    for (int r : linhas) {
        const QDate d = modelo->value(r, QStringLiteral("data")).toDateTime().date();
        if (d.isValid() && !dias.contains(d))
            dias << d;
    }
    std::sort(dias.begin(), dias.end());
    return dias;
}

void TF_AlcadaCompraDiaria::B_RecalcularClick(QObject *)
{
    const QList<QDate> dias = DiasSelecionados();
    // The conditions that enable the button are tested again here, so the handler also holds back
    // if it is called in another way.
    if (dias.isEmpty() || !m_podeRecalcular || NO_Update)
        return;
    if (toolkit::messageDlg(
            siLang_F_EntryGrid5->string(QStringLiteral("Recalcular")).arg(dias.size()),
            toolkit::MsgDlgType::Confirmation, toolkit::MsgDlgButtons::YesNo,
            this) != toolkit::mrYes)
        return;
    // The current day is noted before anything is written, because the reread at the end loses the
    // cursor's position. An empty list gives an invalid day, which RelerMantendoDia accepts.
    const QDate atual = MainTable.isEmpty()
                            ? QDate()
                            : MainTable.fieldByName(QStringLiteral("data")).asDateTime().date();
    const double empresa = qryEmpresa.fieldByName(QStringLiteral("CODIGO_EMPRESA")).asFloat();
    engine::Query agora;
    agora.setDatabaseName(QStringLiteral("Data_Base"));
    agora.sql().assign(alcada_sql::comprometidoDosPlanos());
    agora.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(empresa);
    // One query covers everything from the earliest to the latest selected day, including days in
    // between that were not selected.
    for (auto [nome, dia] :
         {std::pair{"data_inicial", dias.first()}, {"data_final", dias.last()}}) {
        engine::Param &p = agora.paramByName(QString::fromLatin1(nome));
        p.setDataType(engine::ftDate);
        p.setAsDateTime(engine::naiveDateTime(dia));
    }
    engine::Query grava;
    grava.name = QStringLiteral("qryRecalcula");
    grava.setDatabaseName(QStringLiteral("Data_Base"));
    grava.sql().assign(alcada_sql::recalcula());
    {
        // The figures are read inside the transaction that writes them.
        engine::Transaction transacao(
            engine::Session::defaultSession().databaseByAlias(QStringLiteral("Data_Base")));
        agora.open();
        for (; !agora.eof(); agora.next()) {
            const QDate d = agora.fieldByName(QStringLiteral("DATA")).asDateTime().date();
            // With the 3rd and the 7th selected, a row for the 5th comes back too and is skipped
            // here. A selected day for which the query returns no row is not written.
            if (!dias.contains(d))
                continue;
            grava.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(empresa);
            engine::Param &data = grava.paramByName(QStringLiteral("data"));
            data.setDataType(engine::ftDate);
            data.setAsDateTime(engine::naiveDateTime(d));
            for (const char *campo : {"valor_comprado", "valor_faturado"}) {
                engine::Param &p = grava.paramByName(QString::fromLatin1(campo));
                p.setDataType(engine::ftBCD);
                // The amount travels as decimal text into a BCD parameter, so it never passes
                // through binary floating point and the cents stay exact.
                p.setAsString(
                    dinheiro(agora.fieldByName(QString::fromLatin1(campo))).toDecimalText());
            }
            grava.paramByName(QStringLiteral("motivo")).setAsString(QStringLiteral("Recalcular"));
            grava.execSQL();
        }
        agora.close();
        // Reached only when every update has run without an exception, so the selected days are
        // committed together.
        transacao.commit();
    }
    // Runs after the transaction's block has ended, so the list shows the committed figures and
    // returns to the day the user was on.
    RelerMantendoDia(atual);
}
