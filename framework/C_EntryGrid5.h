/*
 * Declares a form that holds its queries and update objects by value, so these are built and
 * destroyed with the screen, while the widgets are reached through plain pointers. The handlers
 * are virtual, which lets a derived screen replace one step and leave the others as they are. Key
 * presses and close requests come in through the two protected overrides at the end, which answer
 * through their reference arguments.
 */
#pragma once
// The list screen: the rows of one main query in a grid, a tool bar and a context menu to
// add, change, delete, find, filter and print, the buttons' states from the user's
// permission flags, and sorting by column title.

#include "U_Framework5.h"

#include <engine/dataset.h>
#include <toolkit/form.h>

#include <functional>

// Forward declarations are enough for whatever is held by pointer; the queries and update objects
// are members by value, so their header has to be included above.
class QMenu;
class TF_FiltroGlobal2;
namespace toolkit {
class DataSource;
class DBBandedTableView;
class DBTableView;
class GridColumn;
class LangComponent;
class TDBGrid;
class TMenuItem;
class TSpeedButton;
}  // namespace toolkit

class TF_EntryGrid5 : public toolkit::Form {
    Q_OBJECT

public:
    TF_EntryGrid5(toolkit::Application &app, const QString &name = QStringLiteral("F_EntryGrid5"),
                  QWidget *owner = nullptr);
    ~TF_EntryGrid5() override;

    // Components.
    QWidget *Template_Panel1;
    QFrame *Panel_ToolBar;
    QFrame *Panel_TopToolBar;
    QFrame *ToolBar1;
    QFrame *Bevel_Panel;
    QFrame *Template_Separator1, *Template_Separator2, *Template_Separator3;
    toolkit::TSpeedButton *B_Novo, *B_Altera, *B_Exclui, *B_Localiza, *B_Pesquisa_Principal,
        *B_Filtro, *B_Print, *B_Sair;
    QMenu *PopupMenu1;
    toolkit::TMenuItem *Novo1, *Altera1, *Exclui1, *N1, *Filtro1, *Imprime1, *N2, *Sair1;
    // As a member it is destroyed before the base class deletes the child widgets, so nothing
    // bound to it may read it during that last phase.
    engine::Query MainTable;
    toolkit::DataSource *DS_MainTable;
    engine::UpdateSQL UPD_MainTable;
    engine::Query Q_Criterio_Filtro2;
    engine::UpdateSQL Upd_Criterio;
    toolkit::LangComponent *siLang_F_EntryGrid5;
    // Where derived screens put their grid, under the tool bar.
    QWidget *ClientArea;

    // Fields.
    TF_FiltroGlobal2 *F_FiltroGlobal2 = nullptr;
    bool NO_Insert = false, NO_Update = false, NO_Delete = false;
    QObject *Report = nullptr;
    // The three grid pointers start null and are independent of each other, so code has to test
    // the one it needs before using it.
    toolkit::TDBGrid *Grid = nullptr;
    toolkit::DBTableView *cxGridTV = nullptr;
    toolkit::DBBandedTableView *cxGridBandTV = nullptr;
    QList<QObject *> *ReportFields = nullptr;
    QString Log_Vexal;

    virtual void Ativa_Desativa_Botoes();
    void CliqueTitulo(toolkit::GridColumn *Column);
    void CliqueTituloCxGrid(toolkit::DBTableView *pGrid, toolkit::GridColumn *Column);

    // Handlers.
    virtual void FormCreate(QObject *Sender);
    virtual void FormShow(QObject *Sender);
    virtual void FormClose(QObject *Sender);
    virtual void FormDestroy(QObject *Sender);
    virtual void FormKeyPress(QObject *Sender, char &Key);
    virtual void B_AlteraClick(QObject *Sender);
    virtual void B_ExcluiClick(QObject *Sender);
    virtual void B_LocalizaClick(QObject *Sender);
    virtual void B_FiltroClick(QObject *Sender);
    virtual void B_PrintClick(QObject *Sender);
    virtual void B_SairClick(QObject *Sender);
    virtual void Novo1Click(QObject *Sender);
    virtual void Altera1Click(QObject *Sender);
    virtual void Exclui1Click(QObject *Sender);
    virtual void Filtro1Click(QObject *Sender);
    virtual void Imprime1Click(QObject *Sender);
    virtual void Sair1Click(QObject *Sender);
    virtual void MainTableAfterOpen(engine::DataSet &DataSet);
    virtual void MainTableAfterPost(engine::DataSet &DataSet);
    virtual void MainTableAfterDelete(engine::DataSet &DataSet);

    void created() override;

protected:
    // The answer goes back through allow, so an override can keep the screen open by setting it to
    // false.
    void closeQuery(bool &allow) override;
    void keyPreviewPress(QWidget *target, char &key) override;
};
