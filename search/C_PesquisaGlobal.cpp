/*
 * Shows a modal lookup over a query that the caller sets up beforehand and hands back one field of
 * the row the user accepts. The caller fills in Query, ResultField and WordSearch and then calls
 * Open; the query itself is opened by FormShow while the dialog appears. Searches only rebind the
 * parameter and reopen the same statement, whereas a click on a column title rewrites its text. On
 * acceptance Open copies the whole row before it closes the query, so GetResults can still answer
 * afterwards.
 */
#include "C_PesquisaGlobal.h"

#include <toolkit/cursor.h>
#include <toolkit/datasource.h>
#include <toolkit/dbgrid.h>
#include <toolkit/gridcolumn.h>
#include <toolkit/menuitem.h>
#include <toolkit/messages.h>
#include <toolkit/speedbutton.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <vector>

// Every control calls one of the virtual handlers through a lambda, so a subclass that overrides a
// handler changes the buttons, the menu items and the double click together.
TF_PesquisaGlobal::TF_PesquisaGlobal(toolkit::Application &app, const QString &name)
    : toolkit::Form(app, name)
{
    setWindowTitle(QStringLiteral("Pesquisa "));
    resize(560, 400);

    TBarraPesquisa barra = MontaBarraPesquisa(this);
    Panel_ToolBar = barra.Panel_ToolBar;
    Bevel_Panel = barra.Bevel_Panel;
    B_OK = NovoBotaoPesquisa(barra, QStringLiteral("B_OK"), QStringLiteral("&OK"));
    B_Cancela = NovoBotaoPesquisa(barra, QStringLiteral("B_Cancela"), QStringLiteral("&Cancela"));
    barra.botoes->addStretch(1);
    B_OK->OnClick = [this](QObject *s) { B_OKClick(s); };
    B_Cancela->OnClick = [this](QObject *s) { B_CancelaClick(s); };

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Label1 = new QLabel(QStringLiteral("Modo de Pesquisa:"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    RadioButton1 = new QRadioButton(QStringLiteral("Conteúdo"), Panel1);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton1->setToolTip(
        QStringLiteral("Considera o conteúdo do campo para executar a pesquisa"));
    RadioButton1->setChecked(true);
    RadioButton2 = new QRadioButton(QStringLiteral("Iniciado por"), Panel1);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    RadioButton2->setToolTip(
        QStringLiteral("Considera o início do campo para executar a pesquisa"));
    RadioButton3 = new QRadioButton(QStringLiteral("Finalizado por"), Panel1);
    RadioButton3->setObjectName(QStringLiteral("RadioButton3"));
    RadioButton3->setToolTip(QStringLiteral("Considera o final do campo para executar a pesquisa"));
    Word_Search = new QLineEdit(Panel1);
    Word_Search->setObjectName(QStringLiteral("Word_Search"));
    B_Pesquisa = new QPushButton(QStringLiteral("&Pesquisar"), Panel1);
    B_Pesquisa->setObjectName(QStringLiteral("B_Pesquisa"));
    // Inside a dialog a QPushButton is auto-default and could take the Return key, which here
    // belongs to the menu shortcuts tied to each control below.
    B_Pesquisa->setAutoDefault(false);
    connect(B_Pesquisa, &QPushButton::clicked, this,
            guarded([this] { B_PesquisaClick(B_Pesquisa); }));
    auto *modos = new QHBoxLayout;
    modos->addWidget(Label1);
    modos->addWidget(RadioButton1);
    modos->addWidget(RadioButton2);
    modos->addWidget(RadioButton3);
    modos->addStretch(1);
    auto *palavra = new QHBoxLayout;
    palavra->addWidget(Word_Search, 1);
    palavra->addWidget(B_Pesquisa);
    auto *p1 = new QVBoxLayout(Panel1);
    p1->setContentsMargins(6, 4, 6, 4);
    p1->addLayout(modos);
    p1->addLayout(palavra);

    DBGrid1 = NovaGradeResultado(this, Query, DataSource1);
    DBGrid1->OnTitleClick = [this](toolkit::GridColumn *c) { DBGrid1TitleClick(c); };
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this,
            guarded([this] { B_OKClick(DBGrid1); }));

    EmpilhaPesquisa(this, Panel_ToolBar, Panel1, DBGrid1);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Pesquisar1 = NovoItemPesquisa(PopupMenu1, QStringLiteral("Pesquisar1"),
                                  QStringLiteral("&Pesquisar"), QKeySequence(Qt::Key_F3));
    N1 = NovoItemPesquisa(PopupMenu1, QStringLiteral("N1"), QStringLiteral("-"), QKeySequence());
    OK1 = NovoItemPesquisa(PopupMenu1, QStringLiteral("OK1"), QStringLiteral("OK"),
                           QKeySequence(Qt::Key_Return));
    Cancela1 = NovoItemPesquisa(PopupMenu1, QStringLiteral("Cancela1"), QStringLiteral("Cancela"),
                                QKeySequence(Qt::Key_Escape));
    Pesquisar1->OnClick = [this](QObject *s) { B_PesquisaClick(s); };
    OK1->OnClick = [this](QObject *s) { B_OKClick(s); };
    Cancela1->OnClick = [this](QObject *s) { B_CancelaClick(s); };
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    Localizar1 = NovoItemPesquisa(PopupMenu2, QStringLiteral("Localizar1"),
                                  QStringLiteral("&Localizar"), QKeySequence(Qt::Key_Return));
    Localizar1->OnClick = [this](QObject *s) { Localizar1Click(s); };
    // Return has two meanings, chosen by where the focus is: in the grid it accepts the row (OK1),
    // in the search panel and the word field it searches (Localizar1).
    m_atalhos = new TAtalhosPesquisa(*this);
    m_atalhos->associa(DBGrid1, PopupMenu1);
    m_atalhos->associa(Panel1, PopupMenu2);
    m_atalhos->associa(Word_Search, PopupMenu2);

    OnShow = [this](QObject *s) { FormShow(s); };
}

// Query is a member and is destroyed before the child objects that QObject deletes later, so the
// data source has to let go of it first.
TF_PesquisaGlobal::~TF_PesquisaGlobal() { DataSource1->setDataSet(nullptr); }

QVariant TF_PesquisaGlobal::Open()
{
    // Closes the query on every way out, an exception included. It runs after the return value has
    // been built, so the values read below are taken while the row is still open.
    struct Fecha {
        engine::Query &q;
        ~Fecha() { q.close(); }
    } fecha{Query};
    // A cancelled dialog returns a null QVariant and leaves Results as the last accepted call
    // filled it.
    if (showModal() != toolkit::mrOk)
        return {};
    QVariantList valores;
    valores.reserve(Query.fieldCount());
    for (int i = 0; i < Query.fieldCount(); ++i)
        valores.append(Query.field(i).value());
    // ResultField counts from 1 and field() from 0: with ResultField = 2 this reads field(1).
    // Results is replaced only after this read, so an exception here keeps the previous row.
    const QVariant resultado = Query.field(ResultField - 1).value();
    Results = valores;
    return resultado;
}

QVariant TF_PesquisaGlobal::GetResults(int index) const
{
    // An index below 1 or past the last field gives a null QVariant instead of failing.
    return index >= 1 && index <= Results.size() ? Results.at(index - 1) : QVariant();
}

// Turns the typed word into the pattern: " abc " becomes "%ABC%" for content, "ABC%" for start and
// "%ABC" for end. An empty word gives "%%" or "%", which under LIKE matches any text that is not
// NULL.
void TF_PesquisaGlobal::DefineParametro()
{
    const QString w = Word_Search->text().toUpper().trimmed();
    QString padrao;
    if (RadioButton2->isChecked())
        padrao = w + QLatin1Char('%');
    else if (RadioButton3->isChecked())
        padrao = QLatin1Char('%') + w;
    else
        padrao = QLatin1Char('%') + w + QLatin1Char('%');
    // Bound, never written into the text: the word cannot change the statement.
    Query.paramByName(QStringLiteral("WordSearch")).setAsString(padrao);
}

void TF_PesquisaGlobal::FormShow(QObject *)
{
    Pesquisar1->setEnabled(WordSearch);
    Word_Search->clear();
    if (WordSearch) {
        Panel1->setVisible(true);
        setActiveControl(Word_Search);
        // The parameter has to hold a value before the opening below. The word was just cleared,
        // so the first result is not narrowed by an earlier search.
        DefineParametro();
    } else {
        Panel1->setVisible(false);
        setActiveControl(DBGrid1);
    }
    Query.close();
    Query.open();
    // From the rows on view only: a long result is not read for it.
    DBGrid1->resizeColumnsToContents();
}

// Only sets the modal result; the row is read by Open once showModal returns.
void TF_PesquisaGlobal::B_OKClick(QObject *) { setModalResult(toolkit::mrOk); }

void TF_PesquisaGlobal::B_CancelaClick(QObject *) { setModalResult(toolkit::mrCancel); }

void TF_PesquisaGlobal::B_PesquisaClick(QObject *)
{
    toolkit::HourGlass hourGlass;
    DefineParametro();
    Query.close();
    Query.open();
}

// Searches and then moves the focus to the grid, so that the next Return accepts the row instead
// of searching again.
void TF_PesquisaGlobal::Localizar1Click(QObject *Sender)
{
    B_PesquisaClick(Sender);
    DBGrid1->setFocus(Qt::OtherFocusReason);
}

void TF_PesquisaGlobal::DBGrid1TitleClick(toolkit::GridColumn *Column)
{
    OrdenaPelaColuna(DBGrid1, Column);
}

namespace {
// Delphi-style Copy: from a 1-based position, at most count characters, nothing when out of range.
QString copia(const QString &s, qsizetype inicio, qsizetype quantos)
{
    // QString::mid takes a count of -1 as "up to the end", so an empty range has to be caught
    // before the call.
    if (inicio < 1 || quantos <= 0 || inicio > s.size())
        return {};
    return s.mid(inicio - 1, quantos);
}

// A copy of one parameter, made before the statement is replaced and matched again by name
// afterwards.
struct TParametroGuardado {
    QString nome;
    engine::TFieldType tipo;
    QVariant valor;
    bool atribuido;
};
}  // namespace

// Splits the statement at its first "where" and "order by", puts it together again with the
// clicked column as the sort and reopens it. Does nothing unless the grid shows an engine::Query.
void TF_PesquisaGlobal::OrdenaPelaColuna(toolkit::TDBGrid *Grid, toolkit::GridColumn *Column)
{
    toolkit::HourGlass hourGlass;
    toolkit::DataSource *source = Grid && Column ? Grid->dataSource() : nullptr;
    auto *query = source ? dynamic_cast<engine::Query *>(source->dataSet()) : nullptr;
    if (!query)
        return;
    const QString qf = NomeEntreAspas(Column->fieldName());

    const QStringList linhasAntes = query->sql().lines();
    QString t;
    // Each line ends in two characters, so the text does too; the "n - 2" below leaves that last
    // pair out.
    for (const QString &l : linhasAntes)
        t += l + QStringLiteral("\r\n");
    std::vector<TParametroGuardado> parametros;
    for (int i = 0; i < query->params().count(); ++i) {
        const engine::Param &p = query->params()[i];
        parametros.push_back({p.name(), p.dataType(), p.value(), p.isBound()});
    }

    const QString minusculo = t.toLower();
    // Positions count from 1 here, and 0 means not found.
    const qsizetype a = minusculo.indexOf(QStringLiteral("where")) + 1;
    const qsizetype b = minusculo.indexOf(QStringLiteral("order by")) + 1;
    const qsizetype n = t.size();
    QString cabeca = t, condicao, ordem;
    if (a > 0 && b == 0) {
        // Skips "where" and the character after it. For the lines "select * from t" and "where x =
        // 1", a is 18 and n is 30, so five characters are copied from position 24: "x = 1".
        condicao = copia(t, a + 6, n - 2 - (a + 6) + 1);
        cabeca = t.left(a - 1);
    } else if (a == 0 && b > 0) {
        ordem = copia(t, b + 9, n - 2 - (b + 9) + 1);
        cabeca = t.left(b - 1);
    } else if (a > 0 && b > 0) {
        condicao = copia(t, a + 6, (b - 1) - (a + 6) + 1);
        ordem = copia(t, b + 9, n - 2 - (b + 9) + 1);
        cabeca = t.left(a - 1);
    }

    QString novo = cabeca;
    if (!condicao.trimmed().isEmpty())
        novo += QStringLiteral(" where ") + condicao.trimmed();
    // The comment inside the SQL is the memory of the direction: the first click writes ASC, the
    // next finds that exact text and writes DESC, and the one after finds no ASC mark and starts
    // over.
    const QString direcao =
        t.contains(QStringLiteral(" order by ") + qf + QStringLiteral(" ASC /* ORDER ASC */"))
            ? QStringLiteral(" DESC /* ORDER DESC */")
            : QStringLiteral(" ASC /* ORDER ASC */");
    if (ordem != qf)
        novo += QStringLiteral(" order by ") + qf + direcao;

    // Runs after each change of the text and before the opening. Parameters that had no value stay
    // unbound, and names absent from the new text are skipped.
    const auto devolveParametros = [&] {
        for (const TParametroGuardado &g : parametros) {
            engine::Param *p = query->params().find(g.nome);
            if (!p || !g.atribuido)
                continue;
            p->setDataType(g.tipo);
            p->setValue(g.valor);
        }
    };
    query->sql().assign({novo});
    devolveParametros();
    try {
        query->close();
        query->open();
    } catch (const std::exception &) {
        toolkit::messageDlg(QStringLiteral("Erro no filtro!"), toolkit::MsgDlgType::Error,
                            toolkit::MsgDlgButtons::OK);
        // The old lines and values come back and the query is reopened, so the grid is not left
        // empty; the throw then stops the calling handler.
        query->sql().assign(linhasAntes);
        devolveParametros();
        query->close();
        query->open();
        throw toolkit::Abort();
    }
}
