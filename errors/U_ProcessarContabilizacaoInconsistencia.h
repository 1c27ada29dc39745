#pragma once
// The inconsistencies of a rejected accounting posting, as the database recorded them: a grid
// with their count, and a printed report carrying each description whole.

#include "U_Erro.h"

#include <C_Form5.h>

#include <engine/dataset.h>
#include <reports/report.h>

class QFrame;
namespace toolkit {
class DataSource;
class DBTableView;
class TSpeedButton;
}  // namespace toolkit

class TF_ProcessarContabilizacaoInconsistencia : public TF_Single_Form5,
                                                 public InconsistencyReport {
    Q_OBJECT

public:
    explicit TF_ProcessarContabilizacaoInconsistencia(toolkit::Application &app,
                                                      QWidget *owner = nullptr);
    ~TF_ProcessarContabilizacaoInconsistencia() override;

    QFrame *Panel_Separator_2;
    toolkit::TSpeedButton *B_Imprime;
    engine::Query Q_Inconsistencia;
    toolkit::DataSource *DS_Inconsistencia;
    QWidget *cxGrid1;
    toolkit::DBTableView *cxGrid1DBTableView1;

    reports::Report Relatorio;
    reports::Label *pplbEmpresa;
    reports::Label *pplbPeriodo;

    QString sEmpresaContabil;
    QString sPeriodoContabil;

    void FormCreate(QObject *Sender) override;
    void FormShow(QObject *Sender) override;
    virtual void B_ImprimeClick(QObject *Sender);
    virtual void RelatorioBeforePrint(reports::Report &Sender);

    toolkit::Form &form() override { return *this; }
    engine::Query &inconsistencias() override { return Q_Inconsistencia; }

private:
    void montaRelatorio();
};

// The factory the error dialog is given: the report for one failure, owned by the application.
InconsistencyReport *CriaRelatorioInconsistencias(toolkit::Application &app);
