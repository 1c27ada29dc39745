/*
 * Lists each day of a chosen range with its planned, committed and available cash for a company,
 * and draws the same rows as a chart. B_AtualizaClick is the centre: it checks the range, reruns
 * the query and has MontaGrafico rebuild the chart from the rows just read. The first show, a
 * language change and the return from the editor go through it too. A double click opens the day
 * in the editor of the daily plan list, which is found or created when needed. The functions at
 * the end open the window, modal or not, and add its button to the list screen.
 */
#include "U_AlcadaCompraProximosDias.h"

#include "U_AlcadaCompraDiaria.h"
#include "U_AlcadaCompraDiariaDetalhe.h"
#include "alcada_janela.h"
#include "alcada_janela_sql.h"
#include "alcada_sql.h"

#include <U_Datamodule_Library.h>

#include <toolkit/datasource.h>
#include <toolkit/dbdateedit.h>
#include <toolkit/dblookupcombobox.h>
#include <toolkit/dbtableview.h>
#include <toolkit/gridcolumn.h>
#include <toolkit/messages.h>
#include <toolkit/translation.h>

#include <engine/money.h>

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPushButton>
#include <QSplitter>
#include <QStackedBarSeries>
#include <QTableView>
#include <QValueAxis>
#include <QVBoxLayout>

#include <map>
#include <memory>
#include <optional>

// The one modeless window. QPointer turns null when that window is destroyed, which is how
// AbreProximosDias knows it has to create another.
QPointer<TF_AlcadaCompraProximosDias> F_AlcadaCompraProximosDias;

namespace {

// Each entry is a key followed by its Portuguese, Spanish and English texts. The keys sem_plano,
// acima and dentro are also parameter names in the query, so they must change together with the
// SQL.
const std::initializer_list<alcada_janela::Texto> textos = {
    {"titulo", "Próximos Dias — Caixa Previsto", "Próximos Días — Caja Prevista",
     "Coming Days — Planned Cash"},
    {"empresa", "Empresa", "Empresa", "Company"},
    {"inicio", "De", "Desde", "From"},
    {"fim", "Até", "Hasta", "To"},
    {"atualiza", "&Atualiza", "&Actualiza", "&Refresh"},
    {"imprime", "&Imprime", "&Imprime", "&Print"},
    {"sair", "&Sair", "&Salir", "E&xit"},
    {"data", "Data", "Fecha", "Day"},
    {"previsto", "Caixa Previsto", "Caja Prevista", "Planned Cash"},
    {"comprometido", "Comprometido Agora", "Comprometido Ahora", "Committed Now"},
    {"disponivel", "Caixa Disponível", "Caja Disponible", "Available Cash"},
    {"percentual", "% Usado", "% Usado", "% Used"},
    {"situacao", "Situação", "Situación", "Status"},
    {"sem_plano", "Sem plano", "Sin plan", "No plan"},
    {"acima", "Acima do previsto", "Por encima de lo previsto", "Over plan"},
    {"dentro", "Dentro do previsto", "Dentro de lo previsto", "Within plan"},
    {"invertido", "A data final é anterior à data inicial.",
     "La fecha final es anterior a la fecha inicial.", "The last day is before the first day."},
    {"longo", "O período pode ter no máximo 366 dias.", "El período puede tener como máximo 366 días.",
     "The range may span at most 366 days."},
    {"serie_dentro", "Comprometido", "Comprometido", "Committed"},
    {"serie_acima", "Comprometido acima do previsto", "Comprometido por encima de lo previsto",
     "Committed over plan"},
    {"serie_previsto", "Caixa previsto", "Caja prevista", "Planned cash"},
    {"listagem", "Listagem ", "Listado ", "Report "},
};

// A null amount becomes zero here, so callers that must tell "no plan" from "a plan of zero" test
// isNull on the field first.
engine::Money dinheiro(const engine::Field &f)
{
    return engine::Money::fromVariant(f.value()).value_or(engine::Money());
}

}  // namespace

// lista may be null; the window then has no owner, takes its starting company from EmpresaAtual,
// and looks for a list only when a day is opened.
TF_AlcadaCompraProximosDias::TF_AlcadaCompraProximosDias(toolkit::Application &app,
                                                         TF_AlcadaCompraDiaria *lista)
    : toolkit::Form(app, QStringLiteral("F_AlcadaCompraProximosDias"), lista), m_lista(lista)
{
    resize(1000, 760);
    siLang_F_AlcadaCompraProximosDias = new toolkit::LangComponent(this);
    siLang_F_AlcadaCompraProximosDias->setObjectName(QStringLiteral("siLang_F_AlcadaCompraProximosDias"));
    toolkit::LangComponent &t = *siLang_F_AlcadaCompraProximosDias;
    m_textos = std::make_unique<alcada_janela::Textos>(t, textos);
    const alcada_janela::Textos &tx = *m_textos;
    tx.traduz(this, "windowTitle", "titulo");

    auto *topo = new QWidget(this);
    topo->setObjectName(QStringLiteral("pnlParametros"));
    auto *parametros = new QHBoxLayout(topo);
    parametros->setContentsMargins(8, 6, 8, 6);
    auto rotulo = [&](const char *name, const char *chave) {
        auto *l = new QLabel(topo);
        l->setObjectName(QString::fromLatin1(name));
        tx.traduz(l, "text", chave);
        return l;
    };
    auto botao = [&](const char *name, const char *chave) {
        auto *b = new QPushButton(topo);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        tx.traduz(b, "text", chave);
        return b;
    };
    auto data = [&](const char *name) {
        auto *d = new QDateEdit(topo);
        d->setObjectName(QString::fromLatin1(name));
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        return d;
    };
    lblEmpresa = rotulo("lblEmpresa", "empresa");
    cbEmpresa = new toolkit::DBLookupComboBox(topo);
    cbEmpresa->setObjectName(QStringLiteral("cbEmpresa"));
    cbEmpresa->setMinimumWidth(280);
    lblEmpresa->setBuddy(cbEmpresa);
    lblInicio = rotulo("lblInicio", "inicio");
    cxInicio = data("cxInicio");
    lblInicio->setBuddy(cxInicio);
    lblFim = rotulo("lblFim", "fim");
    cxFim = data("cxFim");
    lblFim->setBuddy(cxFim);
    B_Atualiza = botao("B_Atualiza", "atualiza");
    B_Imprime = botao("B_Imprime", "imprime");
    B_Sair = botao("B_Sair", "sair");
    for (QWidget *w : std::initializer_list<QWidget *>{lblEmpresa, cbEmpresa, lblInicio, cxInicio,
                                                       lblFim, cxFim, B_Atualiza})
        parametros->addWidget(w);
    parametros->addStretch(1);
    parametros->addWidget(B_Imprime);
    parametros->addWidget(B_Sair);

    splDias = new QSplitter(Qt::Vertical, this);
    splDias->setObjectName(QStringLiteral("splDias"));
    view_Dias = new toolkit::DBTableView(QStringLiteral("view_Dias"), splDias);
    chtDias = new QChartView(splDias);
    chtDias->setObjectName(QStringLiteral("chtDias"));
    chtDias->setRenderHint(QPainter::Antialiasing);
    chtDias->setMinimumHeight(220);
    splDias->addWidget(view_Dias);
    splDias->addWidget(chtDias);
    splDias->setStretchFactor(0, 1);
    splDias->setStretchFactor(1, 1);
    splDias->setSizes({380, 340});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(topo);
    layout->addWidget(splDias, 1);

    // The data source is kept so that the destructor can detach it; the company query itself is
    // opened in FormShow.
    dsEmpresa = alcada_janela::listaEmpresas(qryEmpresa, *cbEmpresa, this);

    qryDias.name = QStringLiteral("qryDias");
    qryDias.setDatabaseName(QStringLiteral("Data_Base"));
    qryDias.sql().assign(alcada_janela_sql::proximosDias());
    // Types only; B_AtualizaClick sets the values before each opening.
    qryDias.paramByName(QStringLiteral("codigo_empresa")).setDataType(engine::ftFloat);
    for (const char *p : {"data_inicial", "data_final"})
        qryDias.paramByName(QString::fromLatin1(p)).setDataType(engine::ftDate);
    dsDias = new toolkit::DataSource(this);
    dsDias->setObjectName(QStringLiteral("dsDias"));
    dsDias->setDataSet(&qryDias);

    toolkit::DBTableView &v = *view_Dias;
    alcada_janela::preparaGrade(v, dsDias);
    // One row at a time, which is what lets AbreDia put the selection back with a single row
    // number.
    v.table()->setSelectionMode(QAbstractItemView::SingleSelection);
    auto coluna = [&](const char *name, const char *field, const char *chave, int width) {
        return alcada_janela::coluna(v, tx, name, field, chave, width);
    };
    view_DiasEmpresa = coluna("view_DiasEmpresa", "EMPRESA", "empresa", 220);
    view_DiasData = coluna("view_DiasData", "DATA", "data", 90);
    view_DiasData->setDisplayFormat(QStringLiteral("dd/mm/yyyy"));
    view_DiasCaixaPrevisto = coluna("view_DiasCaixaPrevisto", "CAIXA_PREVISTO", "previsto", 130);
    view_DiasComprometido = coluna("view_DiasComprometido", "COMPROMETIDO", "comprometido", 140);
    view_DiasCaixaDisponivel =
        coluna("view_DiasCaixaDisponivel", "CAIXA_DISPONIVEL", "disponivel", 130);
    view_DiasPercentual = coluna("view_DiasPercentual", "PERCENTUAL_USADO", "percentual", 70);
    view_DiasSituacao = coluna("view_DiasSituacao", "SITUACAO", "situacao", 170);
    // A day over its plan in red, a day without one greyed: as the chart shows them.
    v.setCellHook([this](int, toolkit::GridColumn *c, QColor &, QColor &texto) {
        // Only the status column is coloured. The amounts come from the query's current record, so
        // the hook depends on being called while qryDias stands on the row being drawn.
        if (!qryDias.active() || c != view_DiasSituacao)
            return;
        const engine::Field &previsto = qryDias.fieldByName(QStringLiteral("CAIXA_PREVISTO"));
        // Tested before the available amount: a day without a plan is greyed even if that amount
        // is negative. An available amount of exactly zero keeps the normal colour, as the test
        // below is strict.
        if (previsto.isNull())
            texto = palette().color(QPalette::Disabled, QPalette::Text);
        else if (dinheiro(qryDias.fieldByName(QStringLiteral("CAIXA_DISPONIVEL"))) <
                 engine::Money())
            texto = QColor(200, 0, 0);
    });
    connect(v.table(), &QTableView::doubleClicked, this,
            guarded([this] { view_DiasCellDblClick(view_Dias); }));
    connect(B_Atualiza, &QPushButton::clicked, this, guarded([this] { B_AtualizaClick(B_Atualiza); }));
    connect(B_Imprime, &QPushButton::clicked, this, guarded([this] { B_ImprimeClick(B_Imprime); }));
    connect(B_Sair, &QPushButton::clicked, this, guarded([this] { Close(); }));
    OnShow = [this](QObject *s) { FormShow(s); };

    if (DataModule_Library)
        t.setDispatcher(DataModule_Library->siLangDispatcher_Main);
    // The chart's texts and the status column follow a change of language at once.
    if (t.dispatcher())
        connect(t.dispatcher(), &toolkit::LangDispatcher::languageChanged, this,
                guarded([this] {
                    // The status texts were passed to the query and the series names copied into
                    // the chart at the last refresh, so both need a new one. A window that has not
                    // read anything yet is left alone.
                    if (qryDias.active())
                        B_AtualizaClick(B_Atualiza);
                }));
}

// The queries are members and go before the QObject base deletes the data sources, which are its
// children; detaching first leaves no data source pointing at a destroyed query.
TF_AlcadaCompraProximosDias::~TF_AlcadaCompraProximosDias()
{
    dsDias->setDataSet(nullptr);
    dsEmpresa->setDataSet(nullptr);
}

QString TF_AlcadaCompraProximosDias::texto(const char *chave) const
{
    return m_textos->texto(chave);
}

void TF_AlcadaCompraProximosDias::FormShow(QObject *)
{
    // On a later show of the same window the query is still open, so the company, range and rows
    // the user left are kept.
    if (qryDias.active())
        return;
    qryEmpresa.close();
    qryEmpresa.open();
    // Starts on the company chosen in the list that opened this window, if there is one.
    cbEmpresa->setKeyValue(m_lista ? m_lista->cbEmpresa->keyValue() : EmpresaAtual());
    const QDate hoje = DataHoraServidor().date();
    cxInicio->setDate(hoje);
    // Both ends count, so adding 29 gives 30 days: 1 June to 30 June.
    cxFim->setDate(hoje.addDays(29));
    B_AtualizaClick(B_Atualiza);
}

// Both range checks come before the query is closed, so a refused range leaves the rows and the
// chart as they were.
void TF_AlcadaCompraProximosDias::B_AtualizaClick(QObject *)
{
    const QDate inicio = cxInicio->date(), fim = cxFim->date();
    if (fim < inicio) {
        toolkit::messageDlg(texto("invertido"), toolkit::MsgDlgType::Warning,
                            toolkit::MsgDlgButtons::OK, this);
        // The exception also leaves the method that called this one; for instance, AbreDia then
        // does not go on to select its row again.
        throw toolkit::Abort();
    }
    // daysTo leaves out the first day, hence the + 1. From 1 January 2023 to 1 January 2024 it
    // returns 365, which makes 366 days and is within the limit the message names; one day more is
    // refused.
    if (inicio.daysTo(fim) + 1 > MaximoDias) {
        toolkit::messageDlg(texto("longo"), toolkit::MsgDlgType::Warning,
                            toolkit::MsgDlgButtons::OK, this);
        throw toolkit::Abort();
    }
    // Covers a refresh that comes before FormShow has opened the company list.
    if (!qryEmpresa.active()) {
        qryEmpresa.open();
        cbEmpresa->setKeyValue(EmpresaAtual());
    }
    qryDias.close();
    // The code is read from the company query's current record and not from the combo box, so it
    // relies on the choice in the box having moved that query.
    qryDias.paramByName(QStringLiteral("codigo_empresa"))
        .setAsFloat(qryEmpresa.fieldByName(QStringLiteral("CODIGO_EMPRESA")).asFloat());
    qryDias.paramByName(QStringLiteral("data_inicial")).setAsDateTime(engine::naiveDateTime(inicio));
    qryDias.paramByName(QStringLiteral("data_final")).setAsDateTime(engine::naiveDateTime(fim));
    // Each key names both the parameter and the text put in it, from which the query fills the
    // status column.
    for (const char *p : {"sem_plano", "acima", "dentro"})
        qryDias.paramByName(QString::fromLatin1(p)).setAsString(texto(p));
    qryDias.open();
    for (const char *campo : {"CAIXA_PREVISTO", "COMPROMETIDO", "CAIXA_DISPONIVEL"})
        qryDias.fieldByName(QString::fromLatin1(campo)).setDisplayFormat(engine::moneyFormat());
    qryDias.fieldByName(QStringLiteral("PERCENTUAL_USADO")).setDisplayFormat(QStringLiteral("0.0"));
    // Under code 0 the rows can belong to several companies, so the name is needed; under another
    // code it would repeat on each row.
    view_DiasEmpresa->setVisible(qryEmpresa.fieldByName(QStringLiteral("CODIGO_EMPRESA")).asInteger() == 0);
    MontaGrafico();
}

// Adds up the open query's rows by day, builds a whole new chart from the sums and swaps it for
// the one on screen. It must run after qryDias is opened and with the date boxes still holding the
// range that was read.
void TF_AlcadaCompraProximosDias::MontaGrafico()
{
    // Per day: the companies' plans and commitments summed, as the finance desk reads them.
    struct Dia {
        engine::Money previsto, comprometido;
        // Separates a plan of zero from no plan. With 50 committed, a zero plan is exceeded and
        // drawn as over plan, while a day without a plan is not.
        bool planejado = false;
    };
    std::map<QDate, Dia> dias;
    // Indexing the map creates an empty entry, so a day without rows still gets its place on the
    // axis. The map also keeps the days in date order, which the positions below rely on.
    for (QDate d = cxInicio->date(); d <= cxFim->date(); d = d.addDays(1))
        dias[d];
    const engine::Field &data = qryDias.fieldByName(QStringLiteral("DATA"));
    const engine::Field &previsto = qryDias.fieldByName(QStringLiteral("CAIXA_PREVISTO"));
    const engine::Field &comprometido = qryDias.fieldByName(QStringLiteral("COMPROMETIDO"));
    for (qryDias.first(); !qryDias.eof(); qryDias.next()) {
        Dia &d = dias[data.asDateTime().date()];
        d.comprometido += dinheiro(comprometido);
        // One company's plan is enough to make the day planned. If one has a plan of 100 and owes
        // 40, and another has no plan and owes 90, the day shows 130 committed against 100 and
        // counts as over plan.
        if (!previsto.isNull()) {
            d.previsto += dinheiro(previsto);
            d.planejado = true;
        }
    }
    // The loop ends past the last row; the grid shares this query, so it is put back on a record.
    qryDias.first();

    auto *chart = new QChart;
    chart->setObjectName(QStringLiteral("chartDias"));
    auto *dentro = new QBarSet(texto("serie_dentro"));
    dentro->setColor(QColor(52, 101, 164));
    auto *acima = new QBarSet(texto("serie_acima"));
    acima->setColor(QColor(204, 0, 0));
    auto *barras = new QStackedBarSeries;
    QStringList categorias;
    // The plan's line breaks at a day without a plan.
    std::vector<QLineSeries *> linhas;
    // Null means that no piece of the line is open and the next planned day must start one.
    QLineSeries *linha = nullptr;
    double maior = 0;
    int i = 0;
    for (const auto &[dia, d] : dias) {
        // Without the year a long range can repeat a label: 1 January 2023 and 1 January 2024 are
        // both 01/01. QBarCategoryAxis ignores a repeated category, which would leave a bar
        // without its label.
        categorias << dia.toString(dias.size() > 45 ? QStringLiteral("dd/MM/yy")
                                                    : QStringLiteral("dd/MM"));
        // Compared as Money, before any conversion to double; owing exactly the plan is still
        // within it. The whole amount goes to one set and zero to the other, so each set has one
        // value per day and the stack is as high as the commitment. With 100 planned and 130 owed,
        // dentro gets 0 and acima 130.
        const bool passou = d.planejado && d.comprometido > d.previsto;
        // Chart positions only: the amounts themselves stay in cents.
        const double valor = d.comprometido.toDouble();
        *dentro << (passou ? 0.0 : valor);
        *acima << (passou ? valor : 0.0);
        // Takes in the plan as well as the commitment, so that the line fits on the axis as well
        // as the bars.
        maior = std::max({maior, valor, d.previsto.toDouble()});
        if (d.planejado) {
            // With plans on the first, second and fourth days, the first piece holds positions 0
            // and 1 and a second one starts at 3.
            if (!linha) {
                linha = new QLineSeries;
                linha->setName(texto("serie_previsto"));
                linha->setColor(QColor(0, 128, 0));
                // A piece of a single day has no segment to draw; its point is what makes it
                // visible.
                linha->setPointsVisible(true);
                linhas.push_back(linha);
            }
            // On a category axis the category with index i is centred at x = i, which puts the
            // point over that day's bar.
            linha->append(i, d.previsto.toDouble());
        } else {
            linha = nullptr;
        }
        // Advances on days without a plan too, or the later points would slide to the left of
        // their bars.
        ++i;
    }
    barras->append(dentro);
    barras->append(acima);
    chart->addSeries(barras);
    auto *eixoX = new QBarCategoryAxis;
    eixoX->append(categorias);
    eixoX->setLabelsAngle(-90);
    auto *eixoY = new QValueAxis;
    // Leaves a tenth of headroom: a largest amount of 1000 gives an axis up to 1100. When there is
    // nothing to show, 1.0 avoids a range of zero height.
    eixoY->setRange(0, maior > 0 ? maior * 1.1 : 1.0);
    // Round steps a person reads at a glance instead of tenths of the largest amount.
    eixoY->applyNiceNumbers();
    eixoY->setLabelFormat(QStringLiteral("%.0f"));
    // Qt attaches an axis to a series only once both belong to the chart, so addSeries and addAxis
    // come before attachAxis, for the bars and for each piece of the line.
    chart->addAxis(eixoX, Qt::AlignBottom);
    chart->addAxis(eixoY, Qt::AlignLeft);
    barras->attachAxis(eixoX);
    barras->attachAxis(eixoY);
    for (QLineSeries *l : linhas) {
        chart->addSeries(l);
        l->attachAxis(eixoX);
        l->attachAxis(eixoY);
    }
    // One legend entry for the plan however many pieces its line has.
    for (std::size_t k = 1; k < linhas.size(); ++k)
        for (QLegendMarker *m : chart->legend()->markers(linhas[k]))
            m->setVisible(false);
    chart->legend()->setAlignment(Qt::AlignBottom);
    // QChartView takes ownership of the new chart and gives up the previous one, so the old
    // pointer is fetched before the swap and deleted after it. Its series and axes go with it.
    QChart *antigo = chtDias->chart();
    chtDias->setChart(chart);
    delete antigo;
}

void TF_AlcadaCompraProximosDias::B_ImprimeClick(QObject *)
{
    alcada_janela::imprime(application(), *view_Dias, qryDias, texto("listagem") + windowTitle());
}

void TF_AlcadaCompraProximosDias::view_DiasCellDblClick(QObject *)
{
    // An empty result has no record to take a company and a day from.
    if (!qryDias.active() || qryDias.isEmpty())
        return;
    AbreDia(qryDias.fieldByName(QStringLiteral("CODIGO_EMPRESA")).asInteger(),
            qryDias.fieldByName(QStringLiteral("DATA")).asDateTime().date());
}

// Gives the list whose editor AbreDia uses: the one this window already knows, else the open
// global one, else a new one. The choice is stored in m_lista for the next call, and a list that
// is not visible is shown first.
TF_AlcadaCompraDiaria &TF_AlcadaCompraProximosDias::lista()
{
    if (!m_lista) {
        if (!F_AlcadaCompraDiaria)
            F_AlcadaCompraDiaria = toolkit::createForm<TF_AlcadaCompraDiaria>(application());
        m_lista = F_AlcadaCompraDiaria.data();
    }
    if (!m_lista->isVisible())
        m_lista->ExibeTela(false);
    return *m_lista;
}

// Moves the list to the company and day, then edits the plan found there or starts a new one. The
// company is set before the reread, so that the day is looked for among that company's plans.
void TF_AlcadaCompraProximosDias::AbreDia(int empresa, const QDate &dia)
{
    TF_AlcadaCompraDiaria &l = lista();
    l.cbEmpresa->setKeyValue(empresa);
    l.RelerMantendoDia(dia);
    const engine::Field &data = l.MainTable.fieldByName(QStringLiteral("data"));
    // The reread may leave the list on another day when this one has no plan, so the date is
    // compared; the test for an empty table comes first, as there would be no date to read.
    const bool existe = !l.MainTable.isEmpty() && data.asDateTime().date() == dia;
    // Noted before the refresh below, which reopens the query and returns it to its first row.
    const int linha = view_Dias->table()->currentIndex().row();
    if (existe) {
        l.Detalhe->AlteraRegistro(l.MainTable);
    } else {
        // Set before NovoRegistro, or the new plan would start on today instead of the day that
        // was double-clicked.
        l.Detalhe->NovoDia = dia;
        l.Detalhe->NovoRegistro(l.MainTable);
    }
    B_AtualizaClick(B_Atualiza);
    // The row is -1 when the grid had no current one, and then nothing is selected.
    if (linha >= 0)
        view_Dias->table()->selectRow(linha);
}

// A modal call gets a window of its own that starts afresh each time. Otherwise a single window is
// shared and keeps its range between shows.
void AbreProximosDias(toolkit::Application &app, TF_AlcadaCompraDiaria *lista, bool modal)
{
    if (modal) {
        // The pointer destroys the window when the modal loop ends, even by an exception; the
        // global pointer is not touched.
        const std::unique_ptr<TF_AlcadaCompraProximosDias> janela(
            toolkit::createForm<TF_AlcadaCompraProximosDias>(app, lista));
        janela->showModal();
        return;
    }
    // lista counts only when the window is created; one that already exists keeps the list it was
    // given.
    if (!F_AlcadaCompraProximosDias)
        F_AlcadaCompraProximosDias = toolkit::createForm<TF_AlcadaCompraProximosDias>(app, lista);
    F_AlcadaCompraProximosDias->showFree();
    // Brings forward a window that was already open behind others.
    F_AlcadaCompraProximosDias->raise();
    F_AlcadaCompraProximosDias->activateWindow();
}

// The panel owns the button and the button owns its language component, so nothing has to be freed
// here. Each call adds another button, so call it once per list.
void AdicionaProximosDias(TF_AlcadaCompraDiaria &lista)
{
    auto *botao = new QPushButton(lista.pnlParametros);
    botao->setObjectName(QStringLiteral("B_ProximosDias"));
    botao->setAutoDefault(false);
    auto *t = new toolkit::LangComponent(botao);
    // Same order of languages as the text table above: Portuguese, Spanish, English.
    t->addProperty(botao, "text",
                   {QStringLiteral("&Próximos Dias"), QStringLiteral("&Próximos Días"),
                    QStringLiteral("&Coming Days")});
    if (DataModule_Library)
        t->setDispatcher(DataModule_Library->siLangDispatcher_Main);
    if (QLayout *l = lista.pnlParametros->layout())
        l->addWidget(botao);
    // The list is the connection's context object, so the connection ends with it and the captured
    // reference is not used afterwards.
    QObject::connect(botao, &QPushButton::clicked, &lista, lista.guarded([&lista] {
        AbreProximosDias(lista.application(), &lista, true);
    }));
}
