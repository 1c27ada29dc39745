#pragma once
// The filter dialog of the list screens: the user composes criteria rows (connective, field,
// operator, values) that become the WHERE section of the list's main query, checked against
// the database before the list is read again.

#include "U_CriterioFiltro.h"

#include <engine/dataset.h>
#include <toolkit/form.h>

#include <QVariantList>

#include <vector>

class QFrame;
class QLabel;
namespace toolkit {
class DataSource;
class DBComboBox;
class DBCtrlGrid;
class DBEdit;
class DBNavigator;
class TSpeedButton;
}  // namespace toolkit

class TF_FiltroGlobal2 : public toolkit::Form {
    Q_OBJECT

public:
    // owner: the list screen the dialog filters for.
    TF_FiltroGlobal2(toolkit::Application &app, QWidget *owner);
    ~TF_FiltroGlobal2() override;

    // Components.
    QFrame *Panel_ToolBar;
    QFrame *Panel_TopToolBar;
    QFrame *Bevel_Panel;
    QFrame *ToolBar1;
    toolkit::TSpeedButton *B_OK, *B_Cancela;
    QFrame *Panel1;
    QFrame *Panel2;
    QLabel *Label5, *Label1, *Label2, *Label3;
    toolkit::DBNavigator *DBNavigator1;
    toolkit::DBCtrlGrid *DBCtrlGrid1;
    toolkit::DBComboBox *DBComboBox3, *DBComboBox1, *DBComboBox2;
    toolkit::DBEdit *DBEdit1, *DBEdit2;
    engine::Query Q_Criterio;
    toolkit::DataSource *DS_Criterio;
    engine::UpdateSQL Upd_Criterio;
    engine::Query QryTeste;

    // Fields.
    QVariantList ParametersValues;  // the list query's parameter values, by position
    QString CampoDefault;           // the list query's first field
    bool OK = false;                // the last Filtro rewrote and re-opened the list query

    // Shows the dialog over the rows already in Q_Criterio and, on OK, rewrites MTable's
    // WHERE section and opens it again. A refusal shows its message and changes nothing.
    void Filtro(engine::Query &MTable);
    // Opens the query with an always-false condition added; whether the database took it.
    bool TestaCriterio(engine::Query &Query);

    // Handlers.
    void B_OK1Click(QObject *Sender);
    void B_Cancela1Click(QObject *Sender);
    void Q_CriterioAfterInsert(engine::DataSet &DataSet);
    void DBComboBox2Change(QObject *Sender);
    void DBEdit1Click(QObject *Sender);
    void DBEdit2Click(QObject *Sender);

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void guardaParametros(engine::Query &query);
    void restauraParametros(engine::Query &query) const;
    QString operadorDaLinha() const;
    QList<TCriterio> leCriterios();
    std::vector<engine::Param> m_parametros;
};

// Empties the target (its rows live in the cache only) and appends every source row,
// field by field in position order.
void CopiaCriterios(engine::DataSet &Destino, engine::DataSet &Origem);
