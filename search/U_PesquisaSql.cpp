/*
 * Runs a modal lookup over SQL supplied by the caller and hands back one field of the row the user
 * accepts. AbreConsulta wraps that SQL in an outer SELECT with a WHERE and an ORDER BY
 * placeholder, so it has to run before a search or a title click, which swap those parts and
 * reopen Query. The text held in Query is thus the state they all share, and a filter and a sort
 * order can change independently. Mostra shows the dialog, reads the result and closes Query; a
 * derived class decides in Busca what a search does.
 */
#include "U_PesquisaSql.h"

#include <toolkit/cursor.h>
#include <toolkit/datasource.h>
#include <toolkit/dbgrid.h>
#include <toolkit/gridcolumn.h>
#include <toolkit/menuitem.h>
#include <toolkit/messages.h>
#include <toolkit/speedbutton.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QVBoxLayout>

TPesquisaSql::TPesquisaSql(toolkit::Application &app, const TTextos &textos)
    : toolkit::Form(app, textos.nome)
{
    setWindowTitle(QStringLiteral("Pesquisa "));
    resize(600, 400);

    m_barra = MontaBarraPesquisa(this);
    Panel_ToolBar = m_barra.Panel_ToolBar;
    Bevel_Panel = m_barra.Bevel_Panel;
    B_OK = NovoBotaoPesquisa(m_barra, QStringLiteral("B_OK"), QStringLiteral("&OK"));
    B_Cancela = NovoBotaoPesquisa(m_barra, QStringLiteral("B_Cancela"), QStringLiteral("&Cancela"));
    // The lambdas call virtual handlers, so an override in a derived dialog is the one that runs
    // on a click.
    B_OK->OnClick = [this](QObject *s) { B_OKClick(s); };
    B_Cancela->OnClick = [this](QObject *s) { B_CancelaClick(s); };

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    ComboBox1 = new QComboBox(Panel1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setMinimumWidth(120);
    ComboBox2 = new QComboBox(Panel1);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->addItems(textos.operadores);
    QFont bold = ComboBox2->font();
    bold.setBold(true);
    ComboBox2->setFont(bold);
    Word_Search = new QLineEdit(Panel1);
    Word_Search->setObjectName(QStringLiteral("Word_Search"));
    RadioMaiuscula = new QRadioButton(QStringLiteral("&Maiúsculas"), Panel1);
    RadioMaiuscula->setObjectName(QStringLiteral("RadioMaiuscula"));
    // Radio buttons with the same parent exclude each other, so one choice is in force from the
    // start and checking another clears it.
    RadioMaiuscula->setChecked(true);
    RadioMinuscula = new QRadioButton(QStringLiteral("Mi&núsculas"), Panel1);
    RadioMinuscula->setObjectName(QStringLiteral("RadioMinuscula"));
    RadioIdentico = new QRadioButton(QStringLiteral("&Idêntico"), Panel1);
    RadioIdentico->setObjectName(QStringLiteral("RadioIdentico"));
    auto *caixas = new QVBoxLayout;
    caixas->setSpacing(0);
    caixas->addWidget(RadioMaiuscula);
    caixas->addWidget(RadioMinuscula);
    caixas->addWidget(RadioIdentico);
    m_linhaBusca = new QHBoxLayout(Panel1);
    m_linhaBusca->setContentsMargins(6, 2, 6, 2);
    m_linhaBusca->addWidget(ComboBox1);
    m_linhaBusca->addWidget(ComboBox2);
    // Stretch 1 gives the word field the spare width of the row.
    m_linhaBusca->addWidget(Word_Search, 1);
    m_linhaBusca->addLayout(caixas);

    // DataSource1 gets its value in this call and nowhere else here, so nothing may use it
    // earlier; the destructor depends on it.
    DBGrid1 = NovaGradeResultado(this, Query, DataSource1);
    DBGrid1->OnTitleClick = [this](toolkit::GridColumn *c) { DBGrid1TitleClick(c); };
    // Qt emits doubleClicked only for a valid index, so a double click on the empty area below the
    // rows does not accept.
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this,
            guarded([this] { B_OKClick(DBGrid1); }));

    EmpilhaPesquisa(this, Panel_ToolBar, Panel1, DBGrid1);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    MenuBusca = NovoItemPesquisa(PopupMenu1, textos.nomeItemBusca, textos.itemBusca,
                                 QKeySequence(Qt::Key_F3));
    N1 = NovoItemPesquisa(PopupMenu1, QStringLiteral("N1"), QStringLiteral("-"), QKeySequence());
    OK1 = NovoItemPesquisa(PopupMenu1, QStringLiteral("OK1"), QStringLiteral("OK"),
                           QKeySequence(Qt::Key_Return));
    Cancela1 = NovoItemPesquisa(PopupMenu1, QStringLiteral("Cancela1"), QStringLiteral("Cancela"),
                                QKeySequence(Qt::Key_Escape));
    MenuBusca->OnClick = [this](QObject *s) { Busca(s); };
    OK1->OnClick = [this](QObject *s) { B_OKClick(s); };
    Cancela1->OnClick = [this](QObject *s) { B_CancelaClick(s); };
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    Localizar2 = NovoItemPesquisa(PopupMenu2, QStringLiteral("Localizar2"), textos.itemLocalizar,
                                  QKeySequence(Qt::Key_Return));
    Localizar2->OnClick = [this](QObject *s) { Localizar2Click(s); };
    // Return stands in both menus, so the pairing of widget and menu decides its meaning: it
    // accepts the row from the grid, but starts a search from the word field.
    m_atalhos = new TAtalhosPesquisa(*this);
    m_atalhos->associa(this, PopupMenu1);
    m_atalhos->associa(DBGrid1, PopupMenu1);
    m_atalhos->associa(Word_Search, PopupMenu2);
    m_atalhos->associa(Panel1, PopupMenu2);
}

// Query is a member and is destroyed right after this body, before the QObject base deletes the
// child objects. Detaching it here keeps the data source from referring to a dead dataset.
TPesquisaSql::~TPesquisaSql() { DataSource1->setDataSet(nullptr); }

void TPesquisaSql::AbreConsulta(const QString &SQL, const QString &OrderField)
{
    Query.close();
    // SQL must be valid inside parentheses, so it cannot end in a semicolon. The closing
    // parenthesis is an entry of its own, which keeps a trailing line comment in SQL from
    // swallowing it.
    QStringList linhas{QStringLiteral("SELECT * FROM ("), SQL, QStringLiteral(")"),
                       MarcaWherePesquisa(), MarcaOrderByPesquisa()};
    // A blank OrderField adds no line; " NOME " is trimmed first, so the quoted name has no stray
    // spaces.
    if (!OrderField.trimmed().isEmpty())
        linhas.append(QStringLiteral("ORDER BY ") + NomeEntreAspas(OrderField.trimmed()));
    Query.sql().assign(linhas);
    Query.open();
    // From the rows on view only: a long result is not read for it.
    DBGrid1->resizeColumnsToContents();
}

TModoCaixa TPesquisaSql::modoCaixa() const
{
    // Upper case is the fallback, which matches the button checked in the constructor.
    if (RadioMinuscula->isChecked())
        return TModoCaixa::Minusculas;
    if (RadioIdentico->isChecked())
        return TModoCaixa::Identico;
    return TModoCaixa::Maiusculas;
}

void TPesquisaSql::Pesquisa()
{
    toolkit::HourGlass hourGlass;
    // Only the WHERE part is replaced, so searching again does not pile up conditions and the
    // current order stays. The new text closes the query, hence the open that follows.
    TrocaWhere(Query.sql(), LinhaWhere(modoCaixa(), ComboBox1->currentText(),
                                       ComboBox2->currentText(), Word_Search->text()));
    Query.open();
}

QVariant TPesquisaSql::Mostra(int ResultField)
{
    // Closes Query on every way out, exceptions included. The return value is built before this
    // destructor runs, so the field is still readable at that point.
    struct Fecha {
        engine::Query &q;
        ~Fecha() { q.close(); }
    } fecha{Query};
    // Accepting while the query is closed, for instance after a failed search, gives the same null
    // QVariant as cancelling.
    if (showModal() != toolkit::mrOk || !Query.active())
        return {};
    // ResultField counts from 1: a caller passing 1 reads field 0.
    return Query.field(ResultField - 1).value();
}

void TPesquisaSql::B_OKClick(QObject *) { setModalResult(toolkit::mrOk); }

void TPesquisaSql::B_CancelaClick(QObject *) { setModalResult(toolkit::mrCancel); }

void TPesquisaSql::DBGrid1TitleClick(toolkit::GridColumn *Column)
{
    toolkit::HourGlass hourGlass;
    // A copy: the new text closes the query, which may rebuild the grid's columns.
    const QString campo = Column->fieldName();
    // The WHERE part is untouched, so the last search still filters the newly sorted rows.
    TrocaOrderBy(Query.sql(), campo);
    Query.open();
}

void TPesquisaSql::Localizar2Click(QObject *Sender)
{
    // Moves the focus to the grid once Busca ends, even by an exception, so the next Return
    // accepts a row instead of searching again. A hidden grid is left alone.
    struct FocoNaGrade {
        toolkit::TDBGrid *grade;
        ~FocoNaGrade()
        {
            if (grade->isVisible())
                grade->setFocus(Qt::OtherFocusReason);
        }
    } foco{DBGrid1};
    Busca(Sender);
}
