/*
 * Shows the recorded changes of one company's day plan in a grid that can be printed. The
 * constructor builds the window, prepares the query and lays out the columns, but reads nothing:
 * Le does the reading when the form is shown. Le fills in the company, the day and the translated
 * operation names, so a change of language on an open query runs it again. Printing hands over the
 * same grid and query that the screen uses.
 */
#include "U_AlcadaCompraDiariaHistorico.h"

#include "alcada_janela.h"
#include "alcada_janela_sql.h"

#include <U_Datamodule_Library.h>

#include <toolkit/datasource.h>
#include <toolkit/dbtableview.h>
#include <toolkit/gridcolumn.h>
#include <toolkit/translation.h>

#include <engine/money.h>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Each entry is a key followed by its Portuguese, Spanish and English texts. The three op_ keys
// are also the names of the statement's parameters in Le, so renaming one here means renaming it
// in the SQL as well.
const std::initializer_list<alcada_janela::Texto> textos = {
    {"titulo", "Histórico do Caixa Previsto", "Historial de la Caja Prevista",
     "Planned Cash History"},
    {"imprime", "&Imprime", "&Imprime", "&Print"},
    {"sair", "&Sair", "&Salir", "E&xit"},
    {"momento", "Data/Hora", "Fecha/Hora", "Date/Time"},
    {"usuario", "Usuário", "Usuario", "User"},
    {"operacao", "Operação", "Operación", "Operation"},
    {"previsto_anterior", "Previsto Antes", "Prevista Antes", "Planned Before"},
    {"previsto", "Previsto", "Prevista", "Planned"},
    {"comprometido_anterior", "Devido Antes", "Debido Antes", "Owed Before"},
    {"comprometido", "Devido", "Debido", "Owed"},
    {"disponivel_anterior", "Livre Antes", "Libre Antes", "Left Before"},
    {"disponivel", "Livre", "Libre", "Left"},
    {"motivo", "Motivo", "Motivo", "Reason"},
    {"op_i", "Inclusão", "Alta", "Added"},
    {"op_u", "Alteração", "Cambio", "Changed"},
    {"op_d", "Exclusão", "Baja", "Deleted"},
    {"listagem", "Listagem ", "Listado ", "Report "},
};

}  // namespace

TF_AlcadaCompraDiariaHistorico::TF_AlcadaCompraDiariaHistorico(toolkit::Application &app,
                                                               QWidget *owner, int empresa,
                                                               const QDate &dia,
                                                               const QString &descricao)
    : toolkit::Form(app, QStringLiteral("F_AlcadaCompraDiariaHistorico"), owner),
      m_empresa(empresa), m_dia(dia)
{
    resize(1060, 420);
    siLang_F_AlcadaCompraDiariaHistorico = new toolkit::LangComponent(this);
    siLang_F_AlcadaCompraDiariaHistorico->setObjectName(
        QStringLiteral("siLang_F_AlcadaCompraDiariaHistorico"));
    toolkit::LangComponent &t = *siLang_F_AlcadaCompraDiariaHistorico;
    // Kept in a member because Le and B_ImprimeClick look texts up long after the constructor has
    // ended.
    m_textos = std::make_unique<alcada_janela::Textos>(t, textos);
    const alcada_janela::Textos &tx = *m_textos;
    tx.traduz(this, "windowTitle", "titulo");

    lblDia = new QLabel(descricao, this);
    lblDia->setObjectName(QStringLiteral("lblDia"));
    QFont negrito = lblDia->font();
    negrito.setBold(true);
    lblDia->setFont(negrito);
    B_Imprime = new QPushButton(this);
    B_Imprime->setObjectName(QStringLiteral("B_Imprime"));
    tx.traduz(B_Imprime, "text", "imprime");
    B_Sair = new QPushButton(this);
    B_Sair->setObjectName(QStringLiteral("B_Sair"));
    tx.traduz(B_Sair, "text", "sair");
    // In a Qt dialog an auto-default button answers Enter; with this off, a stray Enter neither
    // prints nor closes.
    for (QPushButton *b : {B_Imprime, B_Sair})
        b->setAutoDefault(false);
    auto *topo = new QHBoxLayout;
    topo->setContentsMargins(8, 6, 8, 6);
    topo->addWidget(lblDia, 1);
    topo->addWidget(B_Imprime);
    topo->addWidget(B_Sair);

    view_Historico = new toolkit::DBTableView(QStringLiteral("view_Historico"), this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(topo);
    layout->addWidget(view_Historico, 1);

    qryHistorico.name = QStringLiteral("qryHistorico");
    qryHistorico.setDatabaseName(QStringLiteral("Data_Base"));
    qryHistorico.sql().assign(alcada_janela_sql::historico());
    // Only the types are set here, once; Le supplies the values before each opening.
    qryHistorico.paramByName(QStringLiteral("codigo_empresa")).setDataType(engine::ftFloat);
    qryHistorico.paramByName(QStringLiteral("data_base")).setDataType(engine::ftDate);
    dsHistorico = new toolkit::DataSource(this);
    dsHistorico->setObjectName(QStringLiteral("dsHistorico"));
    dsHistorico->setDataSet(&qryHistorico);

    alcada_janela::preparaGrade(*view_Historico, dsHistorico);
    // Widths that fit a landscape page of the listing with its spacing, every column printed.
    auto coluna = [&](const char *name, const char *field, const char *chave, int width) {
        return alcada_janela::coluna(*view_Historico, tx, name, field, chave, width);
    };
    // The ten widths add up to 944, so widening one column means narrowing another to stay on the
    // printed page.
    view_HistoricoMomento = coluna("view_HistoricoMomento", "MOMENTO", "momento", 132);
    // In this mask mm is the month and nn the minutes.
    view_HistoricoMomento->setDisplayFormat(QStringLiteral("dd/mm/yyyy hh:nn:ss"));
    view_HistoricoUsuario = coluna("view_HistoricoUsuario", "USUARIO", "usuario", 80);
    view_HistoricoOperacao = coluna("view_HistoricoOperacao", "OPERACAO", "operacao", 72);
    view_HistoricoPrevistoAnterior =
        coluna("view_HistoricoPrevistoAnterior", "CAIXA_PREVISTO_ANTERIOR", "previsto_anterior", 80);
    view_HistoricoPrevisto = coluna("view_HistoricoPrevisto", "CAIXA_PREVISTO", "previsto", 80);
    view_HistoricoComprometidoAnterior = coluna("view_HistoricoComprometidoAnterior",
                                                "COMPROMETIDO_ANTERIOR", "comprometido_anterior", 80);
    view_HistoricoComprometido =
        coluna("view_HistoricoComprometido", "COMPROMETIDO", "comprometido", 80);
    view_HistoricoDisponivelAnterior = coluna("view_HistoricoDisponivelAnterior",
                                              "CAIXA_DISPONIVEL_ANTERIOR", "disponivel_anterior", 80);
    view_HistoricoDisponivel =
        coluna("view_HistoricoDisponivel", "CAIXA_DISPONIVEL", "disponivel", 80);
    view_HistoricoMotivo = coluna("view_HistoricoMotivo", "MOTIVO", "motivo", 180);

    connect(B_Imprime, &QPushButton::clicked, this, guarded([this] { B_ImprimeClick(B_Imprime); }));
    connect(B_Sair, &QPushButton::clicked, this, guarded([this] { Close(); }));
    OnShow = [this](QObject *s) { FormShow(s); };
    // The dispatcher comes from the library data module; when there is none, the connection below
    // is skipped and the query is not reread on a language change.
    if (DataModule_Library)
        t.setDispatcher(DataModule_Library->siLangDispatcher_Main);
    if (t.dispatcher())
        connect(t.dispatcher(), &toolkit::LangDispatcher::languageChanged, this,
                guarded([this] {
                    // The operation names reach the rows as query parameters, so rows already read
                    // keep the old language until Le runs again. Before the first show there is
                    // nothing to reread, and FormShow will pick up the language then in force.
                    if (qryHistorico.active())
                        Le();
                }));
}

// C++ destroys qryHistorico, a member, before the QObject base deletes dsHistorico, a child.
// Detaching here keeps the data source from pointing at a destroyed query in between.
TF_AlcadaCompraDiariaHistorico::~TF_AlcadaCompraDiariaHistorico()
{
    dsHistorico->setDataSet(nullptr);
}

void TF_AlcadaCompraDiariaHistorico::FormShow(QObject *) { Le(); }

// Closes the query, sets its parameters and opens it again, so it serves for the first reading and
// for later ones. The display formats and column widths are applied after the opening, since they
// depend on the fields and rows it brings.
void TF_AlcadaCompraDiariaHistorico::Le()
{
    qryHistorico.close();
    qryHistorico.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(m_empresa);
    qryHistorico.paramByName(QStringLiteral("data_base"))
        .setAsDateTime(engine::naiveDateTime(m_dia));
    // Each key serves twice: as the parameter's name and as the key of the text it receives, so
    // op_i gets "Added" in English.
    for (const char *p : {"op_i", "op_u", "op_d"})
        qryHistorico.paramByName(QString::fromLatin1(p)).setAsString(m_textos->texto(p));
    qryHistorico.open();
    for (const char *campo : {"CAIXA_PREVISTO_ANTERIOR", "CAIXA_PREVISTO", "COMPROMETIDO_ANTERIOR",
                              "COMPROMETIDO", "CAIXA_DISPONIVEL_ANTERIOR", "CAIXA_DISPONIVEL"})
        qryHistorico.fieldByName(QString::fromLatin1(campo)).setDisplayFormat(engine::moneyFormat());
    // On screen each column as wide as its texts, the last one taking what is left; the
    // printout keeps the widths above.
    QTableView *tabela = view_Historico->table();
    // The bound c + 1 leaves the last column out: with ten columns, 0 to 8 are fitted. A model
    // without columns skips the loop.
    for (int c = 0; c + 1 < tabela->model()->columnCount(); ++c)
        tabela->resizeColumnToContents(c);
}

void TF_AlcadaCompraDiariaHistorico::B_ImprimeClick(QObject *)
{
    // The heading is joined from the translated parts, in English "Report Planned Cash History — "
    // and then the day's description. The blank after "Report" comes from the text table.
    alcada_janela::imprime(application(), *view_Historico, qryHistorico,
                           m_textos->texto("listagem") + windowTitle() + QStringLiteral(" — ") +
                               lblDia->text());
}
