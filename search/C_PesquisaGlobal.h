#pragma once
// Lookup dialog over a query the caller writes itself, with a "WordSearch" parameter that
// the typed word fills as an upper-case LIKE pattern. Returns one value of the accepted row
// and keeps the whole row for further questions.

#include "U_Pesquisa.h"

#include <engine/dataset.h>
#include <toolkit/form.h>

#include <QVariant>
#include <QVariantList>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
namespace toolkit {
class DataSource;
class GridColumn;
class TDBGrid;
class TMenuItem;
class TSpeedButton;
}  // namespace toolkit

class TF_PesquisaGlobal : public toolkit::Form {
    Q_OBJECT

public:
    explicit TF_PesquisaGlobal(toolkit::Application &app,
                               const QString &name = QStringLiteral("F_PesquisaGlobal"));
    ~TF_PesquisaGlobal() override;

    // Components.
    QFrame *Panel_ToolBar;
    QFrame *Bevel_Panel;
    toolkit::TSpeedButton *B_OK, *B_Cancela;
    QFrame *Panel1;
    QLabel *Label1;
    QRadioButton *RadioButton1, *RadioButton2, *RadioButton3;
    QLineEdit *Word_Search;
    QPushButton *B_Pesquisa;
    toolkit::TDBGrid *DBGrid1;
    toolkit::DataSource *DataSource1;
    engine::Query Query;
    QMenu *PopupMenu1;
    toolkit::TMenuItem *Pesquisar1, *N1, *OK1, *Cancela1;
    QMenu *PopupMenu2;
    toolkit::TMenuItem *Localizar1;

    // Position, from 1, of the field whose value Open returns.
    int ResultField = 1;
    // Whether the search controls are shown; the query then needs a "WordSearch" parameter.
    bool WordSearch = false;

    // Shows the dialog; the value of field ResultField of the accepted row, or Null.
    QVariant Open();
    // The value of field index (from 1) of the last accepted row.
    QVariant GetResults(int index) const;

    // Sorts the grid's query by the clicked column, ascending then descending.
    void OrdenaPelaColuna(toolkit::TDBGrid *Grid, toolkit::GridColumn *Column);

    // Handlers.
    virtual void FormShow(QObject *Sender);
    virtual void B_OKClick(QObject *Sender);
    virtual void B_CancelaClick(QObject *Sender);
    virtual void B_PesquisaClick(QObject *Sender);
    virtual void Localizar1Click(QObject *Sender);
    virtual void DBGrid1TitleClick(toolkit::GridColumn *Column);

private:
    void DefineParametro();
    QVariantList Results;
    TAtalhosPesquisa *m_atalhos;
};
