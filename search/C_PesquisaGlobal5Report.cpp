/*
 * Shows a modal lookup over the SQL in parametrosPesquisa and returns the chosen values as a list
 * of strings, from one row or from all the marked ones. The caller fills in parametrosPesquisa
 * before each Open, because the settings go back to their defaults when the call ends. Open wraps
 * and runs the SQL and maps its fields to a fixed set of grid columns; FormShow then makes a first
 * search, which may already accept a lone row. Marks are values of the SEL field held in the
 * query's update cache, so a new search loses them.
 */
#include "C_PesquisaGlobal5Report.h"

#include <toolkit/cursor.h>
#include <toolkit/datasource.h>
#include <toolkit/dbtableview.h>
#include <toolkit/gridcolumn.h>
#include <toolkit/gridmodel.h>
#include <toolkit/menuitem.h>
#include <toolkit/messages.h>
#include <toolkit/speedbutton.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

namespace {
constexpr int colunasDaGrade = 11;  // the check box, nine data columns, the active flag
// Shared by the table's palette and by Colore, so the selected cell and the rest of the current
// row look the same.
const QColor corSelecao(10, 36, 106);

toolkit::TSpeedButton *botaoDeMarca(QWidget *parent, const QString &nome, const QString &hint,
                                    QStyle::StandardPixmap icone)
{
    auto *b = new toolkit::TSpeedButton(nome, parent);
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->setIcon(parent->style()->standardIcon(icone));
    b->setToolTip(hint);
    b->setFixedSize(28, 23);
    return b;
}
}  // namespace

TF_PesquisaGlobal5Report::TF_PesquisaGlobal5Report(toolkit::Application &app)
    : toolkit::Form(app, QStringLiteral("F_PesquisaGlobal5Report"))
{
    setWindowTitle(QStringLiteral("Pesquisa "));
    resize(526, 380);

    TBarraPesquisa barra = MontaBarraPesquisa(this, QStringLiteral("ToolBar2"));
    Panel_ToolBar = barra.Panel_ToolBar;
    ToolBar2 = barra.ToolBar;
    Bevel_Panel = barra.Bevel_Panel;
    B_OK = NovoBotaoPesquisa(barra, QStringLiteral("B_OK"), QStringLiteral("&OK"));
    B_Cancela = NovoBotaoPesquisa(barra, QStringLiteral("B_Cancela"), QStringLiteral("&Cancela"));
    auto *divisor = new QFrame(ToolBar2);
    divisor->setObjectName(QStringLiteral("ToolButton1"));
    divisor->setFrameShape(QFrame::VLine);
    divisor->setFrameShadow(QFrame::Sunken);
    divisor->setFixedWidth(8);
    barra.botoes->addWidget(divisor);
    B_Localiza =
        NovoBotaoPesquisa(barra, QStringLiteral("B_Localiza"), QStringLiteral("&Localizar"),
                          QStringLiteral("Localiza um registro"));
    B_Localiza->setEnabled(false);
    barra.botoes->addStretch(1);
    B_OK->OnClick = [this](QObject *s) { B_OKClick(s); };
    B_Cancela->OnClick = [this](QObject *s) { B_CancelaClick(s); };
    B_Localiza->OnClick = [this](QObject *s) { B_LocalizaClick(s); };

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(57 + 8);
    Panel5 = new QFrame(Panel1);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    ComboBox1 = new QComboBox(Panel5);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setMinimumWidth(110);
    ComboBox2 = new QComboBox(Panel5);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->addItems({QStringLiteral("Iniciado"), QStringLiteral("Finalizado"),
                         QStringLiteral("Contendo"), QStringLiteral("="), QStringLiteral("<"),
                         QStringLiteral("<="), QStringLiteral(">"), QStringLiteral(">="),
                         QStringLiteral("<>")});
    Word_Search = new QLineEdit(Panel5);
    Word_Search->setObjectName(QStringLiteral("Word_Search"));
    pnlAtivo = new QFrame(Panel5);
    pnlAtivo->setObjectName(QStringLiteral("pnlAtivo"));
    chkAtivos = new QCheckBox(QStringLiteral("Ativos"), pnlAtivo);
    chkAtivos->setObjectName(QStringLiteral("chkAtivos"));
    chkAtivos->setChecked(true);
    chkInativos = new QCheckBox(QStringLiteral("Inativos"), pnlAtivo);
    chkInativos->setObjectName(QStringLiteral("chkInativos"));
    auto *ativo = new QHBoxLayout(pnlAtivo);
    ativo->setContentsMargins(0, 0, 0, 0);
    ativo->addWidget(chkAtivos);
    ativo->addWidget(chkInativos);
    ativo->addStretch(1);
    auto *busca = new QHBoxLayout;
    busca->addWidget(ComboBox1);
    busca->addWidget(ComboBox2);
    busca->addWidget(Word_Search, 1);
    auto *p5 = new QVBoxLayout(Panel5);
    p5->setContentsMargins(0, 0, 0, 0);
    p5->setSpacing(2);
    p5->addLayout(busca);
    p5->addWidget(pnlAtivo);
    Panel3 = new QFrame(Panel1);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    RadioMaiuscula = new QRadioButton(QStringLiteral("&Maiúsculas"), Panel3);
    RadioMaiuscula->setObjectName(QStringLiteral("RadioMaiuscula"));
    RadioMaiuscula->setChecked(true);
    RadioMinuscula = new QRadioButton(QStringLiteral("Mi&núsculas"), Panel3);
    RadioMinuscula->setObjectName(QStringLiteral("RadioMinuscula"));
    RadioIdentico = new QRadioButton(QStringLiteral("&Idêntico"), Panel3);
    RadioIdentico->setObjectName(QStringLiteral("RadioIdentico"));
    auto *p3 = new QVBoxLayout(Panel3);
    p3->setContentsMargins(0, 0, 0, 0);
    p3->setSpacing(0);
    p3->addWidget(RadioMaiuscula);
    p3->addWidget(RadioMinuscula);
    p3->addWidget(RadioIdentico);
    auto *p1 = new QHBoxLayout(Panel1);
    p1->setContentsMargins(6, 2, 6, 2);
    p1->addWidget(Panel5, 1);
    p1->addWidget(Panel3);

    Query.name = QStringLiteral("Query");
    Query.setDatabaseName(QStringLiteral("Data_Base"));
    // Marks live in the client's cache only: the update object writes nothing.
    Query.setCachedUpdates(true);
    Query.setUpdateObject(&UPD_Query);
    DataSource1 = new toolkit::DataSource(this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    DataSource1->setDataSet(&Query);

    cxGrid1 = new QFrame(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1DBTableView1 = new toolkit::DBTableView(QStringLiteral("cxGrid1DBTableView1"), cxGrid1);
    (new QVBoxLayout(cxGrid1))->setContentsMargins(0, 0, 0, 0);
    cxGrid1->layout()->addWidget(cxGrid1DBTableView1);
    grdColunSelecionado = cxGrid1DBTableView1->addColumn(QStringLiteral("grdColunSelecionado"),
                                                         QString(), QString(), 41);
    // The same 1 and 0 that Marca writes to SEL and that Open looks for when it collects the
    // marked rows.
    grdColunSelecionado->setCheckBox(true, QStringLiteral("1"), QStringLiteral("0"));
    colunas.append(grdColunSelecionado);
    // Fills slots 1 to 9 of colunas; slot 0 is the check box and slot 10 the active flag. Open
    // relies on these positions.
    for (int i = 2; i <= 10; ++i)
        colunas.append(cxGrid1DBTableView1->addColumn(
            QStringLiteral("cxGrid1DBTableView1Column%1").arg(i), QString(), QString()));
    // Never shown: it holds the name of the flag field, which Colore reads to tell active rows
    // from inactive ones.
    grdAtivo = cxGrid1DBTableView1->addColumn(QStringLiteral("grdAtivo"), QString(), QString());
    grdAtivo->setVisible(false);
    colunas.append(grdAtivo);
    cxGrid1DBTableView1->setDataSource(DataSource1);
    cxGrid1DBTableView1->setReadOnly(false);
    QTableView *tabela = cxGrid1DBTableView1->table();
    // Only the check box edits (by its click); the text columns never open an editor.
    tabela->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabela->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    tabela->horizontalHeader()->setMinimumSectionSize(20);
    QPalette paleta = tabela->palette();
    paleta.setColor(QPalette::Highlight, corSelecao);
    paleta.setColor(QPalette::HighlightedText, Qt::white);
    tabela->setPalette(paleta);
    cxGrid1DBTableView1->setCellHook([this](int row, toolkit::GridColumn *c, QColor &bg,
                                            QColor &fg) { Colore(row, c, bg, fg); });
    // Rows are coloured whole: the old and the new current row are drawn again.
    connect(cxGrid1DBTableView1->gridModel(), &toolkit::GridModel::currentRowChanged,
            tabela->viewport(), [tabela] { tabela->viewport()->update(); });
    connect(tabela, &QAbstractItemView::doubleClicked, this,
            guarded([this] { cxGrid1DBTableView1DblClick(cxGrid1DBTableView1); }));

    pnlMultiplasSelecao = new QFrame(this);
    pnlMultiplasSelecao->setObjectName(QStringLiteral("pnlMultiplasSelecao"));
    pnlMultiplasSelecao->setFixedHeight(25 + 4);
    b_SelecionarTodos =
        botaoDeMarca(pnlMultiplasSelecao, QStringLiteral("b_SelecionarTodos"),
                     QStringLiteral("Selecionar Todos"), QStyle::SP_DialogApplyButton);
    b_DesmarcarTodos =
        botaoDeMarca(pnlMultiplasSelecao, QStringLiteral("b_DesmarcarTodos"),
                     QStringLiteral("Desmarcar Todos"), QStyle::SP_DialogDiscardButton);
    b_InverterSelecao = botaoDeMarca(pnlMultiplasSelecao, QStringLiteral("b_InverterSelecao"),
                                     QStringLiteral("Inverter Seleção"), QStyle::SP_BrowserReload);
    b_SelecionarTodos->OnClick = [this](QObject *s) { b_SelecionarTodosClick(s); };
    b_DesmarcarTodos->OnClick = [this](QObject *s) { b_DesmarcarTodosClick(s); };
    b_InverterSelecao->OnClick = [this](QObject *s) { b_InverterSelecaoClick(s); };
    auto *marcas = new QHBoxLayout(pnlMultiplasSelecao);
    marcas->setContentsMargins(4, 1, 4, 1);
    marcas->addWidget(b_SelecionarTodos);
    marcas->addWidget(b_DesmarcarTodos);
    marcas->addWidget(b_InverterSelecao);
    marcas->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel_ToolBar);
    layout->addWidget(Panel1);
    layout->addWidget(cxGrid1, 1);
    layout->addWidget(pnlMultiplasSelecao);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Localizar1 = NovoItemPesquisa(PopupMenu1, QStringLiteral("Localizar1"),
                                  QStringLiteral("&Localizar"), QKeySequence(Qt::Key_F3));
    N1 = NovoItemPesquisa(PopupMenu1, QStringLiteral("N1"), QStringLiteral("-"), QKeySequence());
    OK1 = NovoItemPesquisa(PopupMenu1, QStringLiteral("OK1"), QStringLiteral("OK"),
                           QKeySequence(Qt::Key_Return));
    Cancela1 = NovoItemPesquisa(PopupMenu1, QStringLiteral("Cancela1"), QStringLiteral("Cancela"),
                                QKeySequence(Qt::Key_Escape));
    Localizar1->OnClick = [this](QObject *s) { B_LocalizaClick(s); };
    OK1->OnClick = [this](QObject *s) { B_OKClick(s); };
    Cancela1->OnClick = [this](QObject *s) { B_CancelaClick(s); };
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    Localizar2 = NovoItemPesquisa(PopupMenu2, QStringLiteral("Localizar2"),
                                  QStringLiteral("Localizar"), QKeySequence(Qt::Key_Return));
    Localizar2->OnClick = [this](QObject *s) { Localizar2Click(s); };
    m_atalhos = new TAtalhosPesquisa(*this);
    m_atalhos->associa(this, PopupMenu1);
    m_atalhos->associa(cxGrid1DBTableView1->table(), PopupMenu1);
    // Return in the word field searches, while in the grid it accepts, as PopupMenu1 says.
    m_atalhos->associa(Word_Search, PopupMenu2);

    connect(Word_Search, &QLineEdit::textChanged, this,
            guarded([this] { Word_SearchChange(Word_Search); }));
    // Clicks only: the boxes set from code search nothing.
    connect(chkAtivos, &QCheckBox::clicked, this, guarded([this] { B_LocalizaClick(chkAtivos); }));
    connect(chkInativos, &QCheckBox::clicked, this,
            guarded([this] { B_LocalizaClick(chkInativos); }));

    OnShow = [this](QObject *s) { FormShow(s); };
    LimpaParametros();
}

// Query, a member, is gone before the child data source is deleted, so the link is cut here.
TF_PesquisaGlobal5Report::~TF_PesquisaGlobal5Report() { DataSource1->setDataSet(nullptr); }

// The defaults count from 1: the first field is returned, the second column is searched and the
// third operator, "Contendo", is used. Sql is emptied, so the caller has to give it again for each
// Open.
void TF_PesquisaGlobal5Report::LimpaParametros()
{
    parametrosPesquisa.utilizaMultiplasSelecao = false;
    parametrosPesquisa.nomeCampoAtivo.clear();
    parametrosPesquisa.ResultField = 1;
    parametrosPesquisa.DefaultField = 2;
    parametrosPesquisa.DefaultOperator = 3;
    parametrosPesquisa.Style = pgWordSearch;
    parametrosPesquisa.Sql.clear();
}

// Writes the statement from scratch around the caller's SQL. As a derived table T, its result
// columns can be filtered from outside whatever conditions the inner SQL has. With abre false the
// query stays closed, so that the caller can change the text first.
void TF_PesquisaGlobal5Report::MontaConsulta(bool abre)
{
    Query.close();
    Query.sql().assign({QStringLiteral("SELECT T.*  FROM ("), parametrosPesquisa.Sql,
                        QStringLiteral(") T "), MarcaWherePesquisa(), MarcaOrderByPesquisa()});
    if (abre)
        Query.open();
}

// Returns null when the user cancels and a list, possibly empty, when he accepts. An exception
// does not leave this method: the result is then what the list held, which is null until the
// acceptance.
std::unique_ptr<QStringList> TF_PesquisaGlobal5Report::Open()
{
    std::unique_ptr<QStringList> lista;
    TParametrosPesquisa &p = parametrosPesquisa;
    try {
        const bool multipla = p.utilizaMultiplasSelecao;
        pnlMultiplasSelecao->setVisible(multipla);
        grdColunSelecionado->setVisible(multipla);
        // Without a name from the caller, the word ATIVO anywhere in the SQL suggests a flag
        // column. Only this guess is checked against the result and withdrawn below; a name given
        // by the caller is kept.
        const bool suposto =
            p.nomeCampoAtivo.isEmpty() && p.Sql.toUpper().contains(QLatin1String("ATIVO"));
        if (suposto)
            p.nomeCampoAtivo = QStringLiteral("ATIVO");
        pnlAtivo->setVisible(!p.nomeCampoAtivo.isEmpty());
        grdAtivo->setFieldName(p.nomeCampoAtivo);

        MontaConsulta(true);
        // ATIVO read in a table or column name that is not a column of the result: no filter
        // on a column that does not exist.
        if (suposto && !Query.findField(p.nomeCampoAtivo)) {
            p.nomeCampoAtivo.clear();
            pnlAtivo->setVisible(false);
            grdAtivo->setFieldName(QString());
        }
        B_Localiza->setVisible(true);
        Panel1->setVisible(true);
        Localizar1->setEnabled(true);

        QStringList nomes;
        int itemAtivo = -1;
        for (int i = 0; i < Query.fieldCount(); ++i) {
            const QString nome = Query.field(i).fieldName();
            nomes.append(nome);
            // The field name is put in capitals but the setting is not, so the caller has to give
            // the flag's name in capitals for it to be found.
            if (!p.nomeCampoAtivo.isEmpty() && nome.toUpper() == p.nomeCampoAtivo)
                itemAtivo = i;
            // With multiple selection field 0 goes to slot 0, the check box, so SEL has to be the
            // first field of the SQL. Otherwise the check box is skipped and field 0 goes to slot
            // 1.
            const int coluna = multipla ? i : i + 1;
            // There are eleven slots, so an eleventh field without multiple selection (i = 10,
            // slot 11) throws; the handler below turns that into a null result.
            if (coluna >= colunasDaGrade)
                throw std::runtime_error("The query has more columns than the search grid");
            colunas.at(coluna)->setFieldName(nome);
            colunas.at(coluna)->setCaption(nome);
        }
        // Clears the slots that an earlier call with more fields may have left bound. Slot 10, the
        // flag, is not touched.
        for (int c = (multipla ? Query.fieldCount() : Query.fieldCount() + 1);
             c < colunasDaGrade - 1; ++c)
            colunas.at(c)->setFieldName(QString());
        PreencheColunas(ComboBox1, nomes);
        // The flag is filtered by the two check boxes, not by the typed word.
        if (itemAtivo >= 0)
            ComboBox1->removeItem(itemAtivo);

        // Counted without the flag but still with SEL. For SEL, CODIGO, NOME, ATIVO it is 3 and
        // slots 1 and 2 show; for CODIGO, NOME, ATIVO without marks it is 2 and the same slots
        // show. The flag is the one hidden only when it is the last field.
        const int n = ComboBox1->count();
        for (int c = 1; c < colunasDaGrade - 1; ++c)
            colunas.at(c)->setVisible(multipla ? c < n : c <= n);
        if (multipla)
            grdColunSelecionado->setCaption(QString());
        QHeaderView *titulos = cxGrid1DBTableView1->table()->horizontalHeader();
        // Up to three columns share the width of the grid; more get the width of their contents
        // and can be resized.
        if (n > 3) {
            titulos->setSectionResizeMode(QHeaderView::Interactive);
            cxGrid1DBTableView1->table()->resizeColumnsToContents();
        } else {
            titulos->setSectionResizeMode(QHeaderView::Stretch);
        }
        if (multipla) {
            // Goes only after the count above, which includes it. MatchFixedString ignores case,
            // so "Sel" is found too.
            const int sel = ComboBox1->findText(QStringLiteral("SEL"), Qt::MatchFixedString);
            if (sel >= 0)
                ComboBox1->removeItem(sel);
        }
        // Chosen after the removals, so DefaultField counts only the columns left in the list:
        // with SEL, CODIGO and NOME under multiple selection, 2 means NOME.
        ComboBox1->setCurrentIndex(p.DefaultField.toInt() - 1);
        ComboBox2->setCurrentIndex(p.DefaultOperator.toInt() - 1);

        if (showModal() != toolkit::mrOk) {
            Query.close();
            return nullptr;
        }
        lista = std::make_unique<QStringList>();
        if (Query.active()) {
            // A row still being edited has its mark posted first, so that the reading below counts
            // it.
            if (Query.state() == engine::dsEdit)
                Query.post();
            // Counts from 1. Under multiple selection SEL takes field 0, so the number is used as
            // it is and 1 means the first field after SEL; otherwise 1 is taken off.
            const int campo = p.ResultField.toInt();
            if (multipla) {
                Query.first();
                if (!Query.eof()) {
                    Query.next();
                    // A result of a single row is returned even if it was not marked. With more
                    // rows only the marked ones count, and none marked gives an empty list.
                    const bool umaLinha = Query.eof();
                    Query.first();
                    if (umaLinha) {
                        lista->append(Query.field(campo).asString());
                    } else {
                        engine::Field &sel = Query.fieldByName(QStringLiteral("SEL"));
                        for (; !Query.eof(); Query.next())
                            if (sel.asInteger() == 1)
                                lista->append(Query.field(campo).asString());
                    }
                }
            } else if (Query.viewPosition() >= 0) {
                lista->append(Query.field(campo - 1).asString());
            }
        }
        LimpaParametros();
        Query.close();
        return lista;
    } catch (...) {
        LimpaParametros();
        Query.close();
        return lista;
    }
}

void TF_PesquisaGlobal5Report::closeQuery(bool &allow)
{
    allow = true;
    // An accepted dialog keeps its settings, because Open still needs ResultField and the
    // selection mode to read the rows; it resets them itself afterwards.
    if (result() != toolkit::mrOk)
        LimpaParametros();
}

// A word from the previous call is still in the field and takes part in this first search; it is
// selected so that typing replaces it. The boxes are set before the search, which therefore starts
// with active rows only.
void TF_PesquisaGlobal5Report::FormShow(QObject *)
{
    setActiveControl(Word_Search);
    Word_Search->selectAll();
    chkInativos->setChecked(false);
    chkAtivos->setChecked(true);
    B_LocalizaClick(this);
}

TModoCaixa TF_PesquisaGlobal5Report::modoCaixa() const
{
    if (RadioMinuscula->isChecked())
        return TModoCaixa::Minusculas;
    if (RadioIdentico->isChecked())
        return TModoCaixa::Identico;
    return TModoCaixa::Maiusculas;
}

// Rebuilds the statement with the typed condition and the active filter and runs it. No row leaves
// the dialog open, a single row is accepted, and more than one ends in Abort with the cursor on
// the first.
void TF_PesquisaGlobal5Report::B_LocalizaClick(QObject *Sender)
{
    // isHidden tells what Open decided for the panel, even while the dialog itself is not on
    // screen yet, as may be the case in the search made by FormShow.
    const bool filtroAtivo = !pnlAtivo->isHidden();
    if (filtroAtivo && !chkAtivos->isChecked() && !chkInativos->isChecked()) {
        toolkit::messageDlg(QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !"),
                            toolkit::MsgDlgType::Information, toolkit::MsgDlgButtons::OK);
        return;
    }
    // The text starts over from the caller's SQL; the open below discards every mark.
    MontaConsulta(false);
    toolkit::HourGlass hourGlass;
    engine::SqlLines &sql = Query.sql();
    TrocaWhere(sql, LinhaWhere(modoCaixa(), ComboBox1->currentText(), ComboBox2->currentText(),
                               Word_Search->text()));
    // Continues the condition written above: with only "Ativos" checked and the field ATIVO, the
    // line added is " AND ATIVO = 1 ". With both boxes checked the line is empty and rows of
    // either state come.
    if (filtroAtivo) {
        const QString &campo = parametrosPesquisa.nomeCampoAtivo;
        if (chkAtivos->isChecked() && !chkInativos->isChecked())
            sql.add(QStringLiteral(" AND ") + campo + QStringLiteral(" = 1 "));
        else if (chkInativos->isChecked() && !chkAtivos->isChecked())
            sql.add(QStringLiteral(" AND ") + campo + QStringLiteral(" = 0 "));
        else
            sql.add(QString());
    }
    Query.close();
    Query.open();
    if (Query.isEmpty())
        return;
    Query.first();
    Query.next();
    if (!Query.eof()) {
        Query.first();
        throw toolkit::Abort();
    }
    B_OKClick(Sender);
}

void TF_PesquisaGlobal5Report::Localizar2Click(QObject *Sender)
{
    // A search that finds several rows leaves by exception, so the focus is moved in a destructor,
    // which runs then as well. Return in the grid then accepts the row.
    struct FocoNaGrade {
        QWidget *grade;
        ~FocoNaGrade()
        {
            if (grade->isVisible())
                grade->setFocus(Qt::OtherFocusReason);
        }
    } foco{cxGrid1DBTableView1->table()};
    B_LocalizaClick(Sender);
}

void TF_PesquisaGlobal5Report::B_OKClick(QObject *)
{
    // Closing asks closeQuery first; it runs once the current handler has returned, so an
    // acceptance during the showing itself waits for the dialog's loop.
    setResult(toolkit::mrOk);
    Close();
}

void TF_PesquisaGlobal5Report::B_CancelaClick(QObject *)
{
    setResult(toolkit::mrCancel);
    Close();
}

void TF_PesquisaGlobal5Report::Word_SearchChange(QObject *)
{
    B_Localiza->setEnabled(!Word_Search->text().isEmpty());
}

void TF_PesquisaGlobal5Report::cxGrid1DBTableView1DblClick(QObject *Sender)
{
    if (!Query.active() || Query.isEmpty())
        return;
    // The double-clicked row is marked before the acceptance, so it is returned along with the
    // rows marked earlier.
    if (parametrosPesquisa.utilizaMultiplasSelecao) {
        Query.edit();
        Query.fieldByName(QStringLiteral("SEL")).setValue(1);
        Query.post();
    }
    B_OKClick(Sender);
}

// Sets, clears or inverts SEL in every row of the result. The rows are edited one by one in the
// update cache, and the cursor returns to where it was.
void TF_PesquisaGlobal5Report::Marca(TMarca marca)
{
    if (!Query.active() || Query.isEmpty())
        return;
    // An edit left open by the check box is posted before the cursor moves, so that its mark is
    // there for the inversion to read.
    if (Query.state() == engine::dsEdit)
        Query.post();
    toolkit::HourGlass hourGlass;
    const engine::Bookmark volta = Query.bookmark();
    engine::Field &sel = Query.fieldByName(QStringLiteral("SEL"));
    Query.disableControls();
    // Turns the controls on again even if an edit fails. On the normal way out it runs after the
    // return to the bookmark, so the grid does not follow the walk through the rows.
    struct Religa {
        engine::Query &q;
        ~Religa() { q.enableControls(); }
    } religa{Query};
    for (Query.first(); !Query.eof(); Query.next()) {
        Query.edit();
        switch (marca) {
        case TMarca::Todos:
            sel.setValue(1);
            break;
        case TMarca::Nenhum:
            sel.setValue(0);
            break;
        case TMarca::Inverte:
            sel.setValue(sel.asInteger() == 0 ? 1 : 0);
            break;
        }
        Query.post();
    }
    if (Query.bookmarkValid(volta))
        Query.gotoBookmark(volta);
}

void TF_PesquisaGlobal5Report::b_SelecionarTodosClick(QObject *) { Marca(TMarca::Todos); }
void TF_PesquisaGlobal5Report::b_DesmarcarTodosClick(QObject *) { Marca(TMarca::Nenhum); }
void TF_PesquisaGlobal5Report::b_InverterSelecaoClick(QObject *) { Marca(TMarca::Inverte); }

// Called for each cell the grid draws. The current row wins over the flag, so an inactive row
// shows white on blue while it is current and red otherwise.
void TF_PesquisaGlobal5Report::Colore(int row, toolkit::GridColumn *, QColor &background,
                                      QColor &foreground)
{
    if (row == Query.viewPosition()) {
        foreground = Qt::white;
        background = corSelecao;
        return;
    }
    bool ativo = true;
    if (!pnlAtivo->isHidden() && !grdAtivo->fieldName().isEmpty()) {
        const engine::Field *f = Query.findField(grdAtivo->fieldName());
        // Takes the value of the row being drawn, not of the current record, so painting does not
        // move the cursor. Only the text "1" counts as active; any other text, or a flag field
        // missing from the result, gives red.
        ativo = f && toolkit::GridModel::displayText(*f, Query.viewValue(row, f->index()),
                                                     QString()) == QLatin1String("1");
    }
    foreground = ativo ? QColor(Qt::black) : QColor(Qt::red);
}
