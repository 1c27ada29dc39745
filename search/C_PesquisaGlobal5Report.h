#pragma once
// Search dialog that hands back one value of each chosen row as a list of texts: one row,
// or every row marked in a check-box column; optionally only the active or only the
// inactive rows, the inactive ones drawn in red.

#include "U_Pesquisa.h"

#include <engine/dataset.h>
#include <engine/updatesql.h>
#include <toolkit/form.h>

#include <QStringList>
#include <QVariant>

#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QRadioButton;
namespace toolkit {
class DataSource;
class DBTableView;
class GridColumn;
class TMenuItem;
class TSpeedButton;
}  // namespace toolkit

struct TParametrosPesquisa {
    QString Sql;
    QVariant ResultField = 1;
    QVariant DefaultField = 2;
    QVariant DefaultOperator = 3;  // "Contendo"
    QString nomeCampoAtivo;        // upper case; empty: none, unless the SQL mentions ATIVO
    pgStyle Style = pgWordSearch;  // the dialog always searches
    bool utilizaMultiplasSelecao = false;
};

class TF_PesquisaGlobal5Report : public toolkit::Form {
    Q_OBJECT

public:
    explicit TF_PesquisaGlobal5Report(toolkit::Application &app);
    ~TF_PesquisaGlobal5Report() override;

    // Components.
    QFrame *Panel_ToolBar;
    QFrame *ToolBar2;
    QFrame *Bevel_Panel;
    toolkit::TSpeedButton *B_OK, *B_Cancela, *B_Localiza;
    QFrame *Panel1, *Panel3, *Panel5, *pnlAtivo;
    QRadioButton *RadioMaiuscula, *RadioMinuscula, *RadioIdentico;
    QComboBox *ComboBox1, *ComboBox2;
    QLineEdit *Word_Search;
    QCheckBox *chkAtivos, *chkInativos;
    QFrame *pnlMultiplasSelecao;
    toolkit::TSpeedButton *b_SelecionarTodos, *b_DesmarcarTodos, *b_InverterSelecao;
    QFrame *cxGrid1;
    toolkit::DBTableView *cxGrid1DBTableView1;
    // grdColunSelecionado, cxGrid1DBTableView1Column2 ... Column10, grdAtivo.
    QList<toolkit::GridColumn *> colunas;
    toolkit::GridColumn *grdColunSelecionado, *grdAtivo;
    QMenu *PopupMenu1;
    toolkit::TMenuItem *Localizar1, *N1, *OK1, *Cancela1;
    QMenu *PopupMenu2;
    toolkit::TMenuItem *Localizar2;
    toolkit::DataSource *DataSource1;
    engine::Query Query;
    engine::UpdateSQL UPD_Query;

    // Filled by the caller before each call; back to the defaults after it.
    TParametrosPesquisa parametrosPesquisa;

    // The texts of the chosen rows' result field, or nothing when the user cancels or the
    // call fails. The caller owns the list.
    std::unique_ptr<QStringList> Open();

    QString Predicado(const QString &operador, const QString &valor) const
    {
        return ::Predicado(operador, valor);
    }
    void LimpaParametros();

    // Handlers.
    virtual void FormShow(QObject *Sender);
    virtual void B_OKClick(QObject *Sender);
    virtual void B_CancelaClick(QObject *Sender);
    virtual void B_LocalizaClick(QObject *Sender);
    virtual void Localizar2Click(QObject *Sender);
    virtual void Word_SearchChange(QObject *Sender);
    virtual void cxGrid1DBTableView1DblClick(QObject *Sender);
    virtual void b_SelecionarTodosClick(QObject *Sender);
    virtual void b_DesmarcarTodosClick(QObject *Sender);
    virtual void b_InverterSelecaoClick(QObject *Sender);

protected:
    void closeQuery(bool &allow) override;

private:
    enum class TMarca { Todos, Nenhum, Inverte };
    void MontaConsulta(bool abre);
    void Marca(TMarca marca);
    void Colore(int row, toolkit::GridColumn *column, QColor &background, QColor &foreground);
    TModoCaixa modoCaixa() const;
    TAtalhosPesquisa *m_atalhos;
};
