/*
 * Runs a modal dialog in which the user edits criteria rows, then rebuilds a list query's text
 * from them. Filtro drives it all: it saves the query's parameters and text, shows the dialog,
 * turns the rows into condition lines, tries them on QryTeste and only then touches the list
 * query. If the final open fails, the old text and parameters are put back. The controls write
 * straight into Q_Criterio through DS_Criterio, and the small click and change handlers keep the
 * two value boxes in step with the row's operator.
 */
#include "C_FiltroGlobal2.h"

#include "U_Framework5.h"

#include <toolkit/datasource.h>
#include <toolkit/dbcombobox.h>
#include <toolkit/dbctrlgrid.h>
#include <toolkit/dbedit.h>
#include <toolkit/dbnavigator.h>
#include <toolkit/messages.h>
#include <toolkit/speedbutton.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

// These names bind the controls to their columns and also serve the fieldByName calls below, so
// both sides must change together with the columns of the criteria table.
const QString kConector = QStringLiteral("CONECTOR");
const QString kCampo = QStringLiteral("CAMPO");
const QString kOperador = QStringLiteral("OPERADOR");
const QString kValor1 = QStringLiteral("VALOR1");
const QString kValor2 = QStringLiteral("VALOR2");

QLabel *rotulo(QWidget *parent, const char *name, const char *text, int x, int y)
{
    auto *l = new QLabel(QString::fromUtf8(text), parent);
    l->setObjectName(QString::fromLatin1(name));
    l->move(x, y);
    return l;
}

// Works for combo boxes and edits alike because both offer the same data source and field setters.
// The control is 23 high at y = 3, which fits it into the 29-high row panel.
template <class T>
T *controle(QWidget *panel, const char *name, toolkit::DataSource *source, const QString &field,
            int x, int width)
{
    auto *c = new T(panel);
    c->setObjectName(QString::fromLatin1(name));
    c->setDataSource(source);
    c->setDataField(field);
    c->setGeometry(x, 3, width, 23);
    return c;
}

// The result decides how a value is written later: quoted text, a TO_DATE call, or a bare number
// for whatever is left.
TTipoCampo tipoDoCampo(const engine::Field &f)
{
    // Exact classes: a descendant of the string or date field class is written as a number.
    const QLatin1String classe(f.className());
    if (classe == QLatin1String("TStringField"))
        return TTipoCampo::Texto;
    if (classe == QLatin1String("TDateTimeField"))
        return TTipoCampo::DataHora;
    return TTipoCampo::Outro;
}

}  // namespace

TF_FiltroGlobal2::TF_FiltroGlobal2(toolkit::Application &app, QWidget *owner)
    : toolkit::Form(app, QStringLiteral("F_FiltroGlobal2"), owner)
{
    setWindowTitle(QStringLiteral("Filtro"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(602, 309);

    TToolStrip strip = MontaToolStrip(this);
    Panel_ToolBar = strip.Panel_ToolBar;
    Panel_TopToolBar = strip.Panel_TopToolBar;
    ToolBar1 = strip.ToolBar1;
    Bevel_Panel = strip.Bevel_Panel;
    Panel_ToolBar->setFixedHeight(37);
    B_OK = NovoBotao(strip, QStringLiteral("B_OK"), QStringLiteral("&OK"), QString());
    B_Cancela =
        NovoBotao(strip, QStringLiteral("B_Cancela"), QStringLiteral("&Cancela"), QString());
    for (toolkit::TSpeedButton *b : {B_OK, B_Cancela}) {
        b->setFixedSize(76, 25);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
    strip.buttons->addStretch(1);
    B_OK->OnClick = [this](QObject *s) { B_OK1Click(s); };
    B_Cancela->OnClick = [this](QObject *s) { B_Cancela1Click(s); };

    Q_Criterio.name = QStringLiteral("Q_Criterio");
    DefineCriterio(Q_Criterio, Upd_Criterio);
    Q_Criterio.afterInsert = [this](engine::DataSet &ds) { Q_CriterioAfterInsert(ds); };
    DS_Criterio = new toolkit::DataSource(this);
    DS_Criterio->setObjectName(QStringLiteral("DS_Criterio"));
    // Bound before the controls are made, so each of them gets a source that already has its
    // table.
    DS_Criterio->setDataSet(&Q_Criterio);
    QryTeste.name = QStringLiteral("QryTeste");
    QryTeste.setDatabaseName(QStringLiteral("Data_Base"));

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel2 = new QFrame(Panel1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(36);
    // The column titles sit 4 pixels to the right of the controls they head: 56 over the control
    // at 52, 229 over 225, 342 over 338. Moving a control means moving its title too.
    Label5 = rotulo(Panel2, "Label5", "Critério de Seleção", 6, 2);
    QFont negrito = Label5->font();
    negrito.setBold(true);
    Label5->setFont(negrito);
    Label1 = rotulo(Panel2, "Label1", "Campo", 56, 19);
    Label2 = rotulo(Panel2, "Label2", "Operador", 229, 19);
    Label3 = rotulo(Panel2, "Label3", "Valor", 342, 19);
    DBNavigator1 = new toolkit::DBNavigator(Panel2);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->setDataSource(DS_Criterio);
    DBNavigator1->move(540, 8);

    DBCtrlGrid1 = new toolkit::DBCtrlGrid(Panel1);
    DBCtrlGrid1->setObjectName(QStringLiteral("DBCtrlGrid1"));
    // The last control ends at 461 + 118 = 579, just inside the 583 width; eight rows of 29 take
    // 232 pixels.
    DBCtrlGrid1->setPanelSize(QSize(583, 29));
    DBCtrlGrid1->setRowCount(8);
    DBCtrlGrid1->setDataSource(DS_Criterio);
    QWidget *linha = DBCtrlGrid1->panel();
    DBComboBox3 =
        controle<toolkit::DBComboBox>(linha, "DBComboBox3", DS_Criterio, kConector, 4, 45);
    DBComboBox3->setItems(ConectoresFiltro());
    DBComboBox1 = controle<toolkit::DBComboBox>(linha, "DBComboBox1", DS_Criterio, kCampo, 52, 170);
    DBComboBox2 =
        controle<toolkit::DBComboBox>(linha, "DBComboBox2", DS_Criterio, kOperador, 225, 110);
    DBComboBox2->setSorted(true);
    // The texts are stored in the row as they are and compared word for word when the conditions
    // are built, so they cannot be translated or reworded here alone.
    DBComboBox2->setItems(OperadoresFiltro());
    DBComboBox2->OnChange = [this](QObject *s) { DBComboBox2Change(s); };
    DBEdit1 = controle<toolkit::DBEdit>(linha, "DBEdit1", DS_Criterio, kValor1, 338, 120);
    DBEdit1->setCursor(Qt::IBeamCursor);
    DBEdit2 = controle<toolkit::DBEdit>(linha, "DBEdit2", DS_Criterio, kValor2, 461, 118);
    // A new row starts with IGUAL, which takes one value, so the second box begins with the
    // forbidden cursor.
    DBEdit2->setCursor(Qt::ForbiddenCursor);
    for (toolkit::DBEdit *e : {DBEdit1, DBEdit2}) {
        e->setMaxLength(LarguraValorFiltro);
        // Mouse events on the two boxes reach the dialog through eventFilter, which turns them
        // into the click handlers.
        e->installEventFilter(this);
    }
    // Entering the box by keyboard produces no mouse event, so the same check is hooked to the
    // focus as well.
    DBEdit2->OnEnter = [this](QObject *s) { DBEdit2Click(s); };

    auto *p1 = new QVBoxLayout(Panel1);
    p1->setContentsMargins(4, 0, 4, 0);
    p1->setSpacing(0);
    p1->addWidget(Panel2);
    p1->addWidget(DBCtrlGrid1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel_ToolBar);
    layout->addWidget(Panel1, 1);
}

TF_FiltroGlobal2::~TF_FiltroGlobal2()
{
    // The controls go after the criteria table: nothing may read it from now on.
    DS_Criterio->setDataSet(nullptr);
}

bool TF_FiltroGlobal2::eventFilter(QObject *watched, QEvent *e)
{
    // The filter runs before the edit sees the event, so the read-only state is already right when
    // the edit handles it. The event is then passed on and not consumed.
    const bool release = e->type() == QEvent::MouseButtonRelease;
    if (watched == DBEdit1 && release)
        toolkit::runHandler(DBEdit1, [this] { DBEdit1Click(DBEdit1); });
    else if (watched == DBEdit2 && (release || e->type() == QEvent::MouseButtonDblClick))
        toolkit::runHandler(DBEdit2, [this] { DBEdit2Click(DBEdit2); });
    return toolkit::Form::eventFilter(watched, e);
}

void TF_FiltroGlobal2::B_OK1Click(QObject *)
{
    // The text still being typed belongs to the criteria.
    setActiveControl(nullptr);
    if (Q_Criterio.active())
        Q_Criterio.post();
    setModalResult(toolkit::mrOk);
}

void TF_FiltroGlobal2::B_Cancela1Click(QObject *) { setModalResult(toolkit::mrCancel); }

void TF_FiltroGlobal2::Q_CriterioAfterInsert(engine::DataSet &DataSet)
{
    // Both defaults are words MontaCondicoes accepts. The connective is filled in for the first
    // row too, where it is ignored.
    DataSet.fieldByName(kConector).setAsString(QStringLiteral("E"));
    DataSet.fieldByName(kOperador).setAsString(QStringLiteral("IGUAL"));
    // CampoDefault is set by Filtro before the dialog opens; it is used only when the combo has no
    // field selected.
    if (DBComboBox1->currentIndex() < 0)
        DataSet.fieldByName(kCampo).setAsString(CampoDefault);
}

QString TF_FiltroGlobal2::operadorDaLinha() const
{
    // With no open table or no such column the answer is an empty text, which leaves the first box
    // editable and the second one read-only.
    if (!Q_Criterio.active())
        return {};
    const engine::Field *f = Q_Criterio.findField(kOperador);
    return f ? f->asString().trimmed() : QString();
}

void TF_FiltroGlobal2::DBComboBox2Change(QObject *)
{
    // Values the chosen operator does not use are wiped: NULO takes none, ENTRE takes both, and
    // the others take only the first. Without this a hidden leftover would stay in the row.
    const QString operador = DBComboBox2->currentText();
    if (operador == QLatin1String("NULO")) {
        Q_Criterio.fieldByName(kValor1).clear();
        Q_Criterio.fieldByName(kValor2).clear();
    } else if (operador != QLatin1String("ENTRE")) {
        Q_Criterio.fieldByName(kValor2).clear();
    }
}

void TF_FiltroGlobal2::DBEdit1Click(QObject *)
{
    const bool nulo = operadorDaLinha() == QLatin1String("NULO");
    DBEdit1->setReadOnly(nulo);
    DBEdit1->setCursor(nulo ? Qt::ForbiddenCursor : Qt::IBeamCursor);
}

void TF_FiltroGlobal2::DBEdit2Click(QObject *)
{
    const bool entre = operadorDaLinha() == QLatin1String("ENTRE");
    DBEdit2->setReadOnly(!entre);
    DBEdit2->setCursor(entre ? Qt::IBeamCursor : Qt::ForbiddenCursor);
}

void TF_FiltroGlobal2::guardaParametros(engine::Query &query)
{
    // Whole parameters are copied, not just their values, because restoring needs the name, the
    // type and the bound state as well.
    m_parametros.clear();
    ParametersValues.clear();
    for (int i = 0; i < query.params().count(); ++i) {
        m_parametros.push_back(query.params()[i]);
        ParametersValues << query.params()[i].value();
    }
}

void TF_FiltroGlobal2::restauraParametros(engine::Query &query) const
{
    // By name: a parameter of a filter section that went away must not shift the others.
    for (const engine::Param &saved : m_parametros) {
        engine::Param *p = query.params().find(saved.name());
        // A saved parameter is skipped if the new text no longer has it, or if it had no value
        // bound when it was saved.
        if (!p || !saved.isBound())
            continue;
        p->setDataType(saved.dataType());
        p->setValue(saved.value());
    }
}

QList<TCriterio> TF_FiltroGlobal2::leCriterios()
{
    QList<TCriterio> out;
    for (Q_Criterio.first(); !Q_Criterio.eof(); Q_Criterio.next())
        out << TCriterio{
            Q_Criterio.fieldByName(kConector).asString(), Q_Criterio.fieldByName(kCampo).asString(),
            Q_Criterio.fieldByName(kOperador).asString(),
            Q_Criterio.fieldByName(kValor1).asString(), Q_Criterio.fieldByName(kValor2).asString()};
    // The reading loop leaves the cursor past the last row, so it is put back on the first one.
    Q_Criterio.first();
    return out;
}

void TF_FiltroGlobal2::Filtro(engine::Query &MTable)
{
    QStringList campos;
    for (int i = 0; i < MTable.fieldCount(); ++i)
        campos << MTable.field(i).fieldName();
    DBComboBox1->setItems(campos);
    // value(0) gives an empty text instead of failing when the query has no fields.
    CampoDefault = campos.value(0);
    guardaParametros(MTable);
    // Clears the saved parameters on every way out of Filtro: cancel, refusal, success or
    // exception.
    struct Limpa {
        TF_FiltroGlobal2 &f;
        ~Limpa()
        {
            f.ParametersValues.clear();
            f.m_parametros.clear();
        }
    } limpa{*this};
    // A copy of the text as it stands now; it is split into sections below and is also what a
    // failed open falls back to.
    const QStringList texto = MTable.sql().lines();

    // Opened only when closed, so rows that are already there remain for the user to edit.
    if (!Q_Criterio.active())
        Q_Criterio.open();
    Q_Criterio.first();
    OK = false;
    // Cancel leaves here with OK false and the list query untouched.
    if (showModal() != toolkit::mrOk)
        return;

    Q_Criterio.post();
    const QList<TCriterio> criterios = leCriterios();
    const TSecoesSql secoes = SeparaSecoes(texto);
    const TCondicoes condicoes =
        MontaCondicoes(criterios, [&MTable](const QString &campo) -> std::optional<TTipoCampo> {
            // A field the list query does not have gives no type, which makes MontaCondicoes
            // reject the criteria.
            const engine::Field *f = MTable.findField(campo);
            if (!f)
                return std::nullopt;
            return tipoDoCampo(*f);
        });
    QWidget *sobre = parentWidget();
    if (condicoes.resultado == TResultadoCriterio::DataInvalida) {
        toolkit::messageDlg(QStringLiteral("Data Inválida!\n\rFormato válido : DD/MM/AAAA"),
                            toolkit::MsgDlgType::Error, toolkit::MsgDlgButtons::OK, sobre);
        // A bad date leaves by exception, so the caller's code after Filtro does not run, while
        // the other refusal below returns normally with OK false.
        throw toolkit::Abort();
    }
    // The old WHERE section is dropped and the new one takes its place. The ORDER BY tail stays
    // out for now, because the test adds its own condition at the end of the text.
    const QStringList trabalho = secoes.corpo + condicoes.linhas;
    bool valido = condicoes.resultado == TResultadoCriterio::Valido;
    if (valido) {
        QryTeste.sql().assign(trabalho);
        valido = TestaCriterio(QryTeste);
    }
    if (!valido) {
        toolkit::messageDlg(QStringLiteral("Erro no Critério de Seleção!"),
                            toolkit::MsgDlgType::Error, toolkit::MsgDlgButtons::OK, sobre);
        return;
    }
    // The tail goes back behind the new conditions, so the user's sorting survives a change of
    // filter.
    MTable.sql().assign(trabalho + secoes.cauda);
    restauraParametros(MTable);
    try {
        MTable.open();
    } catch (...) {
        // The list goes back to what it showed; the failure still reaches the user.
        MTable.sql().assign(texto);
        restauraParametros(MTable);
        // A second failure is swallowed here so that the throw below still passes on the first
        // one, which tells why the new filter did not open.
        try {
            MTable.open();
        } catch (...) {
        }
        throw;
    }
    OK = true;
}

bool TF_FiltroGlobal2::TestaCriterio(engine::Query &Query)
{
    // With no criteria rows the text carries no WHERE section, so the added condition has to start
    // one; otherwise it joins the section MontaCondicoes wrote.
    Query.sql().add(Q_Criterio.isEmpty() ? QStringLiteral("WHERE 1 = 0")
                                         : QStringLiteral("AND 1 = 0"));
    // The test text can contain the list query's parameters, so they are given the saved values
    // before it is opened.
    restauraParametros(Query);
    bool aberta = false;
    try {
        Query.open();
        // An exception leaves aberta false, so a database error becomes a plain refusal; the query
        // is closed in either case.
        aberta = Query.active();
    } catch (...) {
    }
    Query.close();
    return aberta;
}

void CopiaCriterios(engine::DataSet &Destino, engine::DataSet &Origem)
{
    Destino.close();
    Destino.open();
    // A closed source leaves the target open and empty.
    if (!Origem.active())
        return;
    Origem.first();
    while (!Origem.eof()) {
        Destino.append();
        // The shorter of the two field lists sets the limit. Fields are matched by position and
        // not by name, so both tables need the same column order.
        for (int i = 0; i < Destino.fieldCount() && i < Origem.fieldCount(); ++i)
            Destino.field(i).setValue(Origem.field(i).value());
        Origem.next();
        Destino.post();
    }
}
