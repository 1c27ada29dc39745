/*
 * Runs a list screen over MainTable and leads from it to filtering, printing and sorting. FormShow
 * opens the filter criteria, reads the permission flags and opens MainTable; an open, post or
 * delete then calls Ativa_Desativa_Botoes, which fits buttons and menu items to the flags and to
 * whether rows exist. The filter dialog works on a copy of the criteria in Q_Criterio_Filtro2, and
 * title clicks rewrite a query's ordering and reopen it. Closing the window closes the criteria,
 * while MainTable stays open until the form is destroyed.
 */
#include "C_EntryGrid5.h"

#include "C_FiltroGlobal2.h"

#include <U_Datamodule_Library.h>
#include <U_Listagem5.h>

#include <toolkit/cursor.h>
#include <toolkit/datasource.h>
#include <toolkit/dbbandedtableview.h>
#include <toolkit/dbgrid.h>
#include <toolkit/dbtableview.h>
#include <toolkit/gridcolumn.h>
#include <toolkit/menuitem.h>
#include <toolkit/speedbutton.h>
#include <toolkit/translation.h>

#include <QApplication>
#include <QMenu>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

// Builds the tool bar, menu, datasets and translations and connects the handlers. MainTable is set
// up but not opened; that waits for FormShow, which reads the permission flags first.
TF_EntryGrid5::TF_EntryGrid5(toolkit::Application &app, const QString &name, QWidget *owner)
    : toolkit::Form(app, name, owner)
{
    setWindowTitle(QStringLiteral("EntryGrid5"));
    resize(619, 323);

    Template_Panel1 = new QWidget(this);
    Template_Panel1->setObjectName(QStringLiteral("Template_Panel1"));
    Template_Panel1->setFixedHeight(41 + 14);
    TToolStrip strip = MontaToolStrip(Template_Panel1);
    auto *tp = new QVBoxLayout(Template_Panel1);
    tp->setContentsMargins(0, 0, 0, 4);
    tp->addWidget(strip.Panel_ToolBar);
    Panel_ToolBar = strip.Panel_ToolBar;
    Panel_TopToolBar = strip.Panel_TopToolBar;
    ToolBar1 = strip.ToolBar1;
    Bevel_Panel = strip.Bevel_Panel;

    Template_Separator1 = NovoSeparador(strip, QStringLiteral("Template_Separator1"), 4);
    B_Novo = NovoBotao(strip, QStringLiteral("B_Novo"), QStringLiteral("&Novo"),
                       QStringLiteral("Cria um novo registro"));
    B_Altera = NovoBotao(strip, QStringLiteral("B_Altera"), QStringLiteral("&Altera"),
                         QStringLiteral("Altera o registro corrente"));
    B_Exclui = NovoBotao(strip, QStringLiteral("B_Exclui"), QStringLiteral("&Exclui"),
                         QStringLiteral("Exclui o registro corrente"));
    Template_Separator2 = NovoSeparador(strip, QStringLiteral("Template_Separator2"), 8);
    B_Localiza = NovoBotao(strip, QStringLiteral("B_Localiza"), QStringLiteral("&Localiza"),
                           QStringLiteral("Localiza um registro"));
    B_Pesquisa_Principal =
        NovoBotao(strip, QStringLiteral("B_Pesquisa_Principal"), QStringLiteral("&Pesquisa"),
                  QStringLiteral("Localiza um registro"));
    B_Pesquisa_Principal->setVisible(false);
    B_Filtro = NovoBotao(strip, QStringLiteral("B_Filtro"), QStringLiteral("&Filtro"),
                         QStringLiteral("Filtra os dados"));
    B_Print = NovoBotao(strip, QStringLiteral("B_Print"), QStringLiteral("&Imprime"),
                        QStringLiteral("Imprime relatório de conferência"));
    Template_Separator3 = NovoSeparador(strip, QStringLiteral("Template_Separator3"), 8);
    B_Sair = NovoBotao(strip, QStringLiteral("B_Sair"), QStringLiteral("&Sair"),
                       QStringLiteral("Fechar a janela"));
    strip.buttons->addStretch(1);
    B_Altera->OnClick = [this](QObject *s) { B_AlteraClick(s); };
    B_Exclui->OnClick = [this](QObject *s) { B_ExcluiClick(s); };
    B_Localiza->OnClick = [this](QObject *s) { B_LocalizaClick(s); };
    B_Filtro->OnClick = [this](QObject *s) { B_FiltroClick(s); };
    B_Print->OnClick = [this](QObject *s) { B_PrintClick(s); };
    B_Sair->OnClick = [this](QObject *s) { B_SairClick(s); };

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Novo1 = new toolkit::TMenuItem(QStringLiteral("Novo1"), QStringLiteral("&Novo"),
                                   QKeySequence(Qt::Key_Insert), this);
    Altera1 = new toolkit::TMenuItem(QStringLiteral("Altera1"), QStringLiteral("&Altera"),
                                     QKeySequence(Qt::ALT | Qt::Key_Return), this);
    Exclui1 = new toolkit::TMenuItem(QStringLiteral("Exclui1"), QStringLiteral("&Exclui"),
                                     QKeySequence(Qt::CTRL | Qt::Key_Delete), this);
    N1 = new toolkit::TMenuItem(QStringLiteral("N1"), QStringLiteral("-"), QKeySequence(), this);
    Filtro1 = new toolkit::TMenuItem(QStringLiteral("Filtro1"), QStringLiteral("&Filtro"),
                                     QKeySequence(Qt::CTRL | Qt::Key_F), this);
    Imprime1 = new toolkit::TMenuItem(QStringLiteral("Imprime1"), QStringLiteral("&Imprime"),
                                      QKeySequence(Qt::CTRL | Qt::Key_P), this);
    N2 = new toolkit::TMenuItem(QStringLiteral("N2"), QStringLiteral("-"), QKeySequence(), this);
    Sair1 = new toolkit::TMenuItem(QStringLiteral("Sair1"), QStringLiteral("&Sair"),
                                   QKeySequence(Qt::ALT | Qt::Key_F4), this);
    Novo1->OnClick = [this](QObject *s) { Novo1Click(s); };
    Altera1->OnClick = [this](QObject *s) { Altera1Click(s); };
    Exclui1->OnClick = [this](QObject *s) { Exclui1Click(s); };
    Filtro1->OnClick = [this](QObject *s) { Filtro1Click(s); };
    Imprime1->OnClick = [this](QObject *s) { Imprime1Click(s); };
    Sair1->OnClick = [this](QObject *s) { Sair1Click(s); };
    PopupMenu1->addActions({Novo1, Altera1, Exclui1, N1, Filtro1, Imprime1, N2, Sair1});
    setPopupMenu(PopupMenu1);

    MainTable.name = QStringLiteral("MainTable");
    MainTable.setDatabaseName(QStringLiteral("Data_Base"));
    // Cached updates hold posted changes until applyUpdates sends them; the detail editor's
    // applyInTransaction and its question on closing build on this.
    MainTable.setCachedUpdates(true);
    MainTable.setUpdateObject(&UPD_MainTable);
    // These three events keep the buttons right when the number of rows may have changed, also
    // when the change comes from another form such as the editor.
    MainTable.afterOpen = [this](engine::DataSet &ds) { MainTableAfterOpen(ds); };
    MainTable.afterPost = [this](engine::DataSet &ds) { MainTableAfterPost(ds); };
    MainTable.afterDelete = [this](engine::DataSet &ds) { MainTableAfterDelete(ds); };
    DS_MainTable = new toolkit::DataSource(this);
    DS_MainTable->setObjectName(QStringLiteral("DS_MainTable"));
    DS_MainTable->setDataSet(&MainTable);
    Q_Criterio_Filtro2.name = QStringLiteral("Q_Criterio_Filtro2");
    DefineCriterio(Q_Criterio_Filtro2, Upd_Criterio);

    ClientArea = new QWidget(this);
    ClientArea->setObjectName(QStringLiteral("ClientArea"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Template_Panel1);
    layout->addWidget(ClientArea, 1);

    siLang_F_EntryGrid5 = new toolkit::LangComponent(this);
    siLang_F_EntryGrid5->setObjectName(QStringLiteral("siLang_F_EntryGrid5"));
    toolkit::LangComponent &t = *siLang_F_EntryGrid5;
    // Gives a button and its menu item the same three texts, in the order Portuguese, Spanish,
    // English. item is null for B_Localiza, which has no menu counterpart.
    const auto caption = [&t](QObject *button, QObject *item, const char *pt, const char *es,
                              const char *en) {
        const QStringList texts{QString::fromUtf8(pt), QString::fromUtf8(es),
                                QString::fromUtf8(en)};
        t.addProperty(button, "caption", texts);
        if (item)
            t.addProperty(item, "caption", texts);
    };
    caption(B_Novo, Novo1, "&Novo", "&Nuevo", "&New");
    caption(B_Altera, Altera1, "&Altera", "&Edita", "&Edit");
    caption(B_Exclui, Exclui1, "&Exclui", "&Borra", "&Delete");
    caption(B_Localiza, nullptr, "&Localiza", "En&contra", "&Find");
    caption(B_Filtro, Filtro1, "&Filtro", "&Filtro", "&Filter");
    caption(B_Print, Imprime1, "&Imprime", "&Imprime", "&Print");
    caption(B_Sair, Sair1, "&Sair", "&Salir", "E&xit");
    t.addString(QStringLiteral("IDS_0"),
                {QStringLiteral("Listagem "), QStringLiteral("Listado"), QStringLiteral("Report")});
    // The Portuguese captions of the standard message dialogs.
    t.addString(QStringLiteral("MsgDlgConfirmation"), {QStringLiteral("Confirmação")});
    t.addString(QStringLiteral("MsgDlgYes"), {QStringLiteral("&Sim")});
    t.addString(QStringLiteral("MsgDlgNo"), {QStringLiteral("&Não")});
    t.addString(QStringLiteral("MsgDlgCancel"), {QStringLiteral("Cancela")});
    t.addString(QStringLiteral("MsgDlgOK"), {QStringLiteral("OK")});
    if (DataModule_Library)
        t.setDispatcher(DataModule_Library->siLangDispatcher_Main);

    OnShow = [this](QObject *s) { FormShow(s); };
}

// Closes MainTable, then detaches the data source. Exceptions from FormDestroy are swallowed, as
// one leaving a destructor would end the program and skip the detaching. A derived class's
// FormDestroy can't be reached from here, since the derived part is already gone.
TF_EntryGrid5::~TF_EntryGrid5()
{
    try {
        FormDestroy(this);
    } catch (...) {
    }
    // The controls go after the dataset: nothing may read it from now on.
    DS_MainTable->setDataSet(nullptr);
}

void TF_EntryGrid5::created() { FormCreate(this); }

void TF_EntryGrid5::FormCreate(QObject *) {}

// Loads the screen; processEvents lets waiting paint events through before the main query runs.
// The flags must be set before MainTable.open, because its afterOpen event already uses them in
// Ativa_Desativa_Botoes. The last call sets the buttons whether or not that event fired.
void TF_EntryGrid5::FormShow(QObject *)
{
    Q_Criterio_Filtro2.open();
    QApplication::processEvents();
    const TPermissoes p = LePermissoes();
    NO_Insert = p.NO_Insert;
    NO_Update = p.NO_Update;
    NO_Delete = p.NO_Delete;
    MainTable.open();
    Ativa_Desativa_Botoes();
}

// The list doesn't refuse to close. FormClose closes just the criteria, and FormShow opens them
// again at the next showing.
void TF_EntryGrid5::closeQuery(bool &allow)
{
    allow = true;
    FormClose(this);
}

void TF_EntryGrid5::FormClose(QObject *) { Q_Criterio_Filtro2.close(); }

void TF_EntryGrid5::FormDestroy(QObject *) { MainTable.close(); }

// Sets the buttons first and copies their state to the menu items last, so that the pairs agree.
// With rows and NO_Delete set, visible B_Altera and B_Print are on and B_Exclui is off; without
// rows all three are off. B_Novo depends on NO_Insert alone. NO_Update disables nothing here: the
// detail editor's AlteraRegistro answers it with its read-only mode.
void TF_EntryGrid5::Ativa_Desativa_Botoes()
{
    B_Novo->setEnabled(!NO_Insert);
    // A closed table counts as empty, and testing active() first means isEmpty isn't asked of it.
    const bool vazio = !MainTable.active() || MainTable.isEmpty();
    if (!vazio) {
        // isHidden is true only for a button hidden on purpose, whereas isVisible would also be
        // false while the form itself isn't shown yet.
        if (!B_Altera->isHidden())
            B_Altera->setEnabled(true);
        if (!B_Print->isHidden())
            B_Print->setEnabled(true);
        if (!B_Exclui->isHidden())
            B_Exclui->setEnabled(!NO_Delete);
    } else {
        for (toolkit::TSpeedButton *b : {B_Altera, B_Exclui, B_Print})
            if (!b->isHidden())
                b->setEnabled(false);
    }
    Novo1->setEnabled(B_Novo->isEnabled());
    Altera1->setEnabled(B_Altera->isEnabled());
    Exclui1->setEnabled(B_Exclui->isEnabled());
    Imprime1->setEnabled(B_Print->isEnabled());
}

void TF_EntryGrid5::keyPreviewPress(QWidget *, char &key) { FormKeyPress(this, key); }

void TF_EntryGrid5::FormKeyPress(QObject *, char &Key) { TeclaEnter(*this, Key, false); }

void TF_EntryGrid5::B_AlteraClick(QObject *) {}
void TF_EntryGrid5::B_ExcluiClick(QObject *) {}
void TF_EntryGrid5::B_LocalizaClick(QObject *) { setActiveControl(nullptr); }

// Opens the filter dialog on a copy of the criteria. The first CopiaCriterios fills the dialog
// from Q_Criterio_Filtro2; the second, with the arguments swapped, brings them back only if OK is
// set, so a cancelled dialog leaves the list's criteria as they were.
void TF_EntryGrid5::B_FiltroClick(QObject *)
{
    F_FiltroGlobal2 = toolkit::createForm<TF_FiltroGlobal2>(application(), this);
    const QPointer<TF_FiltroGlobal2> dialogo = F_FiltroGlobal2;
    // Runs on each way out, also when Filtro throws: the global pointer is cleared, and
    // deleteLater releases the dialog once control is back in the event loop. The QPointer covers
    // a dialog already destroyed.
    const auto libera = qScopeGuard([&] {
        F_FiltroGlobal2 = nullptr;
        if (dialogo)
            dialogo->deleteLater();
    });
    CopiaCriterios(dialogo->Q_Criterio, Q_Criterio_Filtro2);
    dialogo->Filtro(MainTable);
    if (dialogo->OK)
        CopiaCriterios(Q_Criterio_Filtro2, dialogo->Q_Criterio);
}

// Prints the first grid that is set, trying Grid, then cxGridTV, then cxGridBandTV; without one it
// returns before a report is created.
void TF_EntryGrid5::B_PrintClick(QObject *)
{
    if (!Grid && !cxGridTV && !cxGridBandTV)
        return;
    // The report lives for this print only, also when building or previewing it fails.
    const std::unique_ptr<TF_Listagem5> relatorio(new TF_Listagem5(application()));
    F_Listagem5 = relatorio.get();
    // Declared after relatorio and so destroyed before it: F_Listagem5 is null by the time the
    // report is deleted.
    const struct Solta {
        ~Solta() { F_Listagem5 = nullptr; }
    } solta;
    if (Grid)
        F_Listagem5->CriaRelatorio(Grid);
    else if (cxGridTV)
        F_Listagem5->CriaRelatorio(cxGridTV);
    else
        F_Listagem5->CriaRelatorio(cxGridBandTV);
    F_Listagem5->QRLabel1->caption =
        siLang_F_EntryGrid5->string(QStringLiteral("IDS_0")) + windowTitle();
    F_Listagem5->Preview();
}

void TF_EntryGrid5::B_SairClick(QObject *) { Close(); }

// The menu items press the buttons instead of calling the handlers, so a menu choice and a click
// share one path.
void TF_EntryGrid5::Novo1Click(QObject *) { B_Novo->click(); }
void TF_EntryGrid5::Altera1Click(QObject *) { B_Altera->click(); }
void TF_EntryGrid5::Exclui1Click(QObject *) { B_Exclui->click(); }
void TF_EntryGrid5::Filtro1Click(QObject *) { B_Filtro->click(); }
void TF_EntryGrid5::Imprime1Click(QObject *) { B_Print->click(); }
void TF_EntryGrid5::Sair1Click(QObject *) { B_Sair->click(); }

void TF_EntryGrid5::MainTableAfterOpen(engine::DataSet &) { Ativa_Desativa_Botoes(); }
void TF_EntryGrid5::MainTableAfterPost(engine::DataSet &) { Ativa_Desativa_Botoes(); }
void TF_EntryGrid5::MainTableAfterDelete(engine::DataSet &) { Ativa_Desativa_Botoes(); }

void TF_EntryGrid5::CliqueTitulo(toolkit::GridColumn *Column)
{
    // Column is used unchecked here, so it must not be null; CliqueTituloCxGrid does accept a null
    // column.
    toolkit::HourGlass hourGlass;
    engine::Query &query = ConsultaDaColuna(Column);
    // A copy: the new text closes the query, which may rebuild the grid's columns.
    const QString campo = Column->fieldName();
    ReescreveOrdem(query.sql(), campo, QString(), TRegraWhere::SemMarcaWhere);
    query.open();
}

// Sorts a grid view's query by one column, choosing the direction from the column's present order.
// A missing view, column or query ends in a runtime_error before the SQL is touched.
void TF_EntryGrid5::CliqueTituloCxGrid(toolkit::DBTableView *pGrid, toolkit::GridColumn *Column)
{
    toolkit::HourGlass hourGlass;
    if (!pGrid)
        throw std::runtime_error("No grid view to sort");
    // The clicked column decides; the focused one only stands in when no column is given.
    toolkit::GridColumn *column = Column ? Column : pGrid->focusedColumn();
    if (!column)
        throw std::runtime_error("No column to sort by");
    // Ascending becomes DESC; descending and unsorted both become ASC. Three clicks on an unsorted
    // column thus ask for ASC, DESC, ASC, provided the view marks the column's new order each
    // time.
    const QString direcao = Iif(column->sortOrder() == toolkit::GridColumn::soAscending,
                                QStringLiteral("DESC"), QStringLiteral("ASC"))
                                .toString();
    // The view is looked up by object name among this form's children, and its data source leads
    // to the query; dynamic_cast gives null for a dataset of another kind.
    auto *view = findChild<toolkit::DBTableView *>(pGrid->objectName());
    toolkit::DataSource *source = view ? view->dataSource() : nullptr;
    auto *query = source ? dynamic_cast<engine::Query *>(source->dataSet()) : nullptr;
    if (!query)
        throw std::runtime_error("The grid view's dataset is not a query");
    const QString campo = column->fieldName();
    ReescreveOrdem(query->sql(), campo, direcao, TRegraWhere::SemMarcaWhere);
    query->open();
}
