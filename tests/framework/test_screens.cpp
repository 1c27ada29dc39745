/*
 * Builds the product list and its record editor, the sample screens that the tests drive. Both
 * share the list's data source, so the editor works on the record that is current in the list. The
 * list creates the editor in FormCreate, and its buttons then hand MainTable to the editor to
 * insert, change or delete a record. Changes reach the table through the three statements set on
 * UPD_MainTable.
 */
#include "test_screens.h"

#include <toolkit/datasource.h>
#include <toolkit/dbcurrencyedit.h>
#include <toolkit/dbdateedit.h>
#include <toolkit/dbedit.h>
#include <toolkit/dbgrid.h>
#include <toolkit/dbmemo.h>
#include <toolkit/dbtableview.h>
#include <toolkit/gridcolumn.h>
#include <toolkit/messages.h>

#include <QFormLayout>
#include <QVBoxLayout>

TF_ProdutoDetalhe::TF_ProdutoDetalhe(toolkit::Application &app, QWidget *owner,
                                     toolkit::DataSource *source)
    : TF_DetailGrid5(app, owner, QStringLiteral("F_ProdutoDetalhe"))
{
    setWindowTitle(QStringLiteral("Produto"));
    auto *form = new QFormLayout(ClientArea);
    // Each control is passed twice because its data binding is set through DBControl and its
    // object name through QWidget.
    auto bind = [source](toolkit::DBControl *c, QWidget *w, const char *name, const char *field) {
        w->setObjectName(QString::fromLatin1(name));
        c->setDataSource(source);
        c->setDataField(QString::fromLatin1(field));
    };
    edtCodigo = new toolkit::DBEdit(ClientArea);
    bind(edtCodigo, edtCodigo, "edtCodigo", "CODIGO");
    edtNome = new toolkit::DBEdit(ClientArea);
    bind(edtNome, edtNome, "edtNome", "NOME");
    // Counts how often the name box is left, for tests to read.
    edtNome->OnExit = [this](QObject *) { ++exits; };
    edtPreco = new toolkit::DBCurrencyEdit(ClientArea);
    bind(edtPreco, edtPreco, "edtPreco", "PRECO");
    edtValidade = new toolkit::DBDateEdit(ClientArea);
    bind(edtValidade, edtValidade, "edtValidade", "VALIDADE");
    memObs = new toolkit::DBMemo(ClientArea);
    bind(memObs, memObs, "memObs", "OBS");
    memObs->setFixedHeight(50);
    grd_Historico = new toolkit::TDBGrid(ClientArea);
    grd_Historico->setObjectName(QStringLiteral("grd_Historico"));
    // This grid uses the same source as the boxes above, so it lists all the products and moves
    // with the current record.
    grd_Historico->setDataSource(source);
    grd_Historico->addColumn(QStringLiteral("CODIGO"), QStringLiteral("Código"), 60);
    grd_Historico->addColumn(QStringLiteral("NOME"), QStringLiteral("Nome"), 120);
    grd_Historico->addColumn(QStringLiteral("PRECO"), QStringLiteral("Preço"), 80);
    form->addRow(QStringLiteral("Código"), edtCodigo);
    form->addRow(QStringLiteral("Nome"), edtNome);
    form->addRow(QStringLiteral("Preço"), edtPreco);
    form->addRow(QStringLiteral("Validade"), edtValidade);
    form->addRow(QStringLiteral("Observação"), memObs);
    form->addRow(grd_Historico);
    B_Extra = new toolkit::TSpeedButton(QStringLiteral("B_Extra"), ToolBar1);
    B_Extra->setText(QStringLiteral("E&xtra"));
    B_Extra->setEnabled(false);
    ToolBar1->layout()->addWidget(B_Extra);
    B_Derivado = new TSpeedButtonDerivado(QStringLiteral("B_Derivado"), ToolBar1);
    B_Derivado->setText(QStringLiteral("&Derivado"));
    ToolBar1->layout()->addWidget(B_Derivado);
    // The cursor starts in the name, not in the code that comes first on the form.
    setActiveControl(edtNome);
}

// Counts the times the editor is shown. The same editor object is reused, so the count grows over
// the life of the list.
void TF_ProdutoDetalhe::FormShow(QObject *Sender)
{
    TF_DetailGrid5::FormShow(Sender);
    ++shows;
}

// One list entry is one line of the statement. The two marker lines are ordinary SQL comments, so
// the query runs as it stands, and they sit where a WHERE or an ORDER BY clause would be valid.
QStringList TF_Produto::productSql()
{
    return {QStringLiteral("SELECT codigo, nome, preco, validade, ativo, obs"),
            QStringLiteral("  FROM produto"), QStringLiteral("/* Clausula WHERE */"),
            QStringLiteral("/* Clausula ORDER BY */"), QStringLiteral("ORDER BY codigo")};
}

// An empty sql selects the default query. cxView decides which kind of grid is built, and the two
// are never built together.
TF_Produto::TF_Produto(toolkit::Application &app, const QStringList &sql, bool cxView)
    : TF_EntryGrid5(app, QStringLiteral("F_Produto"))
{
    setWindowTitle(QStringLiteral("Produtos"));
    MainTable.sql().assign(sql.isEmpty() ? productSql() : sql);
    UPD_MainTable.insertSQL.setText(
        QStringLiteral("INSERT INTO produto (codigo, nome, preco, validade, ativo, obs) VALUES "
                       "(:codigo, :nome, :preco, :validade, :ativo, :obs)"));
    // The code itself can be edited, so the row is found by its old value: changing 5 to 8 sends
    // codigo = 8 and OLD_codigo = 5.
    UPD_MainTable.modifySQL.setText(
        QStringLiteral("UPDATE produto SET codigo = :codigo, nome = :nome, preco = :preco, "
                       "validade = :validade, ativo = :ativo, obs = :obs "
                       "WHERE codigo = :OLD_codigo"));
    UPD_MainTable.deleteSQL.setText(
        QStringLiteral("DELETE FROM produto WHERE codigo = :OLD_codigo"));
    // Starting values for a new record, set before the user types anything.
    MainTable.onNewRecord = [](engine::DataSet &ds) {
        ds.fieldByName(QStringLiteral("ATIVO")).setAsInteger(1);
        ds.fieldByName(QStringLiteral("PRECO")).setAsFloat(0);
    };
    // A name of blanks alone counts as empty after trimming. Throwing Abort after the message
    // stops the post, so the record is not written.
    MainTable.beforePost = [this](engine::DataSet &ds) {
        if (ds.fieldByName(QStringLiteral("NOME")).asString().trimmed().isEmpty()) {
            toolkit::messageDlg(QStringLiteral("Informe o nome do produto."),
                                toolkit::MsgDlgType::Warning, toolkit::MsgDlgButtons::OK, this);
            throw toolkit::Abort();
        }
    };
    auto *layout = new QVBoxLayout(ClientArea);
    layout->setContentsMargins(0, 0, 0, 0);
    if (cxView) {
        view_Produto = new toolkit::DBTableView(QStringLiteral("view_Produto"), ClientArea);
        view_Produto->setDataSource(DS_MainTable);
        view_Produto->addColumn(QStringLiteral("view_ProdutoCODIGO"), QStringLiteral("CODIGO"),
                                QStringLiteral("Código"), 60);
        view_Produto->addColumn(QStringLiteral("view_ProdutoNOME"), QStringLiteral("NOME"),
                                QStringLiteral("Nome"), 160);
        view_Produto->addColumn(QStringLiteral("view_ProdutoPRECO"), QStringLiteral("PRECO"),
                                QStringLiteral("Preço"), 90);
        view_Produto->OnColumnHeaderClick =
            [this](toolkit::DBTableView *v, toolkit::GridColumn *c) { CliqueTituloCxGrid(v, c); };
        layout->addWidget(view_Produto);
        // The base class is told which grid is in use through cxGridTV here or Grid in the other
        // branch; just one of them is set.
        cxGridTV = view_Produto;
    } else {
        grd_Produto = new toolkit::TDBGrid(ClientArea);
        grd_Produto->setObjectName(QStringLiteral("grd_Produto"));
        grd_Produto->setDataSource(DS_MainTable);
        // Rows cannot be changed in the list itself, which leaves the editor as the way to alter
        // them.
        grd_Produto->setReadOnly(true);
        grd_Produto->OnTitleClick = [this](toolkit::GridColumn *c) { CliqueTitulo(c); };
        layout->addWidget(grd_Produto);
        Grid = grd_Produto;
    }
    // Detalhe is read when the button is clicked, not now, because the editor does not exist until
    // FormCreate has run.
    B_Novo->OnClick = [this](QObject *) { Detalhe->NovoRegistro(MainTable); };
}

void TF_Produto::FormCreate(QObject *Sender)
{
    TF_EntryGrid5::FormCreate(Sender);
    // Created after the inherited handler, with this list as owner and its data source shared.
    Detalhe = toolkit::createForm<TF_ProdutoDetalhe>(application(), this, DS_MainTable);
}

// The inherited click handler runs first, then the editor opens on the current record of
// MainTable. B_ExcluiClick follows the same order.
void TF_Produto::B_AlteraClick(QObject *Sender)
{
    TF_EntryGrid5::B_AlteraClick(Sender);
    Detalhe->AlteraRegistro(MainTable);
}

void TF_Produto::B_ExcluiClick(QObject *Sender)
{
    TF_EntryGrid5::B_ExcluiClick(Sender);
    Detalhe->ExcluiRegistro(MainTable, true, 0);
}

void TF_Produto::B_LocalizaClick(QObject *Sender)
{
    TF_EntryGrid5::B_LocalizaClick(Sender);
    // Closing and opening runs the query again, so the list shows what the database holds now.
    MainTable.close();
    MainTable.open();
}
