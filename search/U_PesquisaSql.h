#pragma once
// The lookup dialogs that wrap the caller's SQL in an outer query and write the WHERE line
// of each search themselves: the components and steps TF_PesquisaGlobal2 and
// TF_PesquisaGlobal5 share.

#include "U_Pesquisa.h"

#include <engine/dataset.h>
#include <toolkit/form.h>

#include <QVariant>

class QComboBox;
class QLineEdit;
class QMenu;
class QRadioButton;
namespace toolkit {
class DataSource;
class GridColumn;
class TDBGrid;
class TMenuItem;
class TSpeedButton;
}  // namespace toolkit

class TPesquisaSql : public toolkit::Form {
    Q_OBJECT

public:
    ~TPesquisaSql() override;

    // Components.
    QFrame *Panel_ToolBar;
    QFrame *Bevel_Panel;
    toolkit::TSpeedButton *B_OK, *B_Cancela;
    QFrame *Panel1;
    QComboBox *ComboBox1, *ComboBox2;
    QLineEdit *Word_Search;
    QRadioButton *RadioMaiuscula, *RadioMinuscula, *RadioIdentico;
    toolkit::TDBGrid *DBGrid1;
    toolkit::DataSource *DataSource1;
    engine::Query Query;
    QMenu *PopupMenu1;
    toolkit::TMenuItem *MenuBusca, *N1, *OK1, *Cancela1;
    QMenu *PopupMenu2;
    toolkit::TMenuItem *Localizar2;

    QString Predicado(const QString &operador, const QString &valor) const
    {
        return ::Predicado(operador, valor);
    }

    // Handlers.
    virtual void B_OKClick(QObject *Sender);
    virtual void B_CancelaClick(QObject *Sender);
    virtual void DBGrid1TitleClick(toolkit::GridColumn *Column);
    virtual void Localizar2Click(QObject *Sender);

protected:
    struct TTextos {
        QString nome;
        QStringList operadores;
        QString itemBusca;      // PopupMenu1's search item
        QString nomeItemBusca;  // its component name
        QString itemLocalizar;  // PopupMenu2's item
    };
    TPesquisaSql(toolkit::Application &app, const TTextos &textos);

    // The search of the dialog (its button's click).
    virtual void Busca(QObject *Sender) = 0;
    // The text of the outer query and its opening; a failure leaves the query closed.
    void AbreConsulta(const QString &SQL, const QString &OrderField);
    // Rewrites the WHERE line from the chosen column, operator, word and case, and opens.
    void Pesquisa();
    // Shows the dialog; the value of field ResultField of the accepted row, or Null.
    QVariant Mostra(int ResultField);
    TModoCaixa modoCaixa() const;

    TBarraPesquisa m_barra;
    QHBoxLayout *m_linhaBusca;  // Panel1's row of column, operator, word and case
    TAtalhosPesquisa *m_atalhos;
};
