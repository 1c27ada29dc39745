#pragma once
// The coming days at a glance: for a company or all the user's companies and a range of days
// (the next 30 by default), each day's plan, what it owes now, what is left and the share of
// the plan used, as a table and as a bar chart with the plan as a line. A double click opens
// the day in the editor of the daily plans; the table prints through the listing.

#include <toolkit/form.h>

#include <engine/query.h>

#include <QDate>
#include <QPointer>

#include <memory>

class QChartView;
class QDateEdit;
class QLabel;
class QPushButton;
class QSplitter;
class TF_AlcadaCompraDiaria;
namespace toolkit {
class DataSource;
class DBLookupComboBox;
class DBTableView;
class GridColumn;
class LangComponent;
}  // namespace toolkit
namespace alcada_janela {
class Textos;
}

class TF_AlcadaCompraProximosDias : public toolkit::Form {
    Q_OBJECT

public:
    // lista: the list screen whose editor opens a day; none: the one of the module, opened
    // free-standing when a day is opened.
    explicit TF_AlcadaCompraProximosDias(toolkit::Application &app,
                                         TF_AlcadaCompraDiaria *lista = nullptr);
    ~TF_AlcadaCompraProximosDias() override;

    // Components.
    QLabel *lblEmpresa;
    toolkit::DBLookupComboBox *cbEmpresa;
    QLabel *lblInicio;
    QDateEdit *cxInicio;
    QLabel *lblFim;
    QDateEdit *cxFim;
    QPushButton *B_Atualiza;
    QPushButton *B_Imprime;
    QPushButton *B_Sair;
    QSplitter *splDias;
    toolkit::DBTableView *view_Dias;
    toolkit::GridColumn *view_DiasEmpresa, *view_DiasData, *view_DiasCaixaPrevisto,
        *view_DiasComprometido, *view_DiasCaixaDisponivel, *view_DiasPercentual,
        *view_DiasSituacao;
    QChartView *chtDias;
    engine::Query qryEmpresa;
    engine::Query qryDias;
    toolkit::DataSource *dsEmpresa;
    toolkit::DataSource *dsDias;
    toolkit::LangComponent *siLang_F_AlcadaCompraProximosDias;

    // The longest range the window reads, in days.
    static constexpr int MaximoDias = 366;

    // Reads the chosen company's days of the range; a reversed range or one over a year is
    // refused with a message and the table is left as it was.
    void B_AtualizaClick(QObject *Sender);
    void B_ImprimeClick(QObject *Sender);
    void view_DiasCellDblClick(QObject *Sender);
    void FormShow(QObject *Sender);

    // Opens the day of a company in the editor (a new plan on a day without one).
    void AbreDia(int empresa, const QDate &dia);

private:
    void MontaGrafico();
    QString texto(const char *chave) const;
    TF_AlcadaCompraDiaria &lista();
    std::unique_ptr<alcada_janela::Textos> m_textos;
    QPointer<TF_AlcadaCompraDiaria> m_lista;
};

// Opens the window: modal over the list screen it was called from; free-standing from the
// host's menu, where a window already on view comes forward instead of a second one.
void AbreProximosDias(toolkit::Application &app, TF_AlcadaCompraDiaria *lista, bool modal);
// The list screen's button that opens the window over it.
void AdicionaProximosDias(TF_AlcadaCompraDiaria &lista);

// The free-standing window last opened; cleared when it goes.
extern QPointer<TF_AlcadaCompraProximosDias> F_AlcadaCompraProximosDias;
