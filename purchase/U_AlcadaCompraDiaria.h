#pragma once
// "Alçada Compra Diária": per company and day, the cash planned for paying cattle, what the
// purchase orders and payables already commit on that day, and what is left.

#include <C_EntryGrid5.h>

#include <engine/dataset.h>

#include <engine/money.h>

#include <QColor>
#include <QDate>
#include <QPointer>

#include <map>
#include <optional>

class QFrame;
class QLabel;
class TF_AlcadaCompraDiariaDetalhe;
class LegendaDeBanda;
namespace toolkit {
class DBBandedTableView;
class DBLookupComboBox;
class DataSource;
class GridColumn;
class TSpeedButton;
}  // namespace toolkit

class TF_AlcadaCompraDiaria : public TF_EntryGrid5 {
    Q_OBJECT

public:
    explicit TF_AlcadaCompraDiaria(toolkit::Application &app);
    ~TF_AlcadaCompraDiaria() override;

    // Components.
    QFrame *pnlParametros;
    QLabel *Label2;
    toolkit::DBLookupComboBox *cbEmpresa;
    QFrame *pnlGrid;
    QFrame *grd_AlcadaCompraDiaria;
    QWidget *lvl_AlcadaCompraDiaria;
    toolkit::DBBandedTableView *view_CompraDiaria;
    toolkit::GridColumn *view_CompraDiariaAlcadaCompra, *view_CompraDiariaData,
        *view_CompraDiariaCaixaPrevisto, *view_CompraDiariaValorComprado,
        *view_CompraDiariaValorFaturado, *view_CompraDiariaValorPagar,
        *view_CompraDiariaCaixaDisponivel, *view_CompraDiariaComprometidoAgora,
        *view_CompraDiariaDiferenca, *view_CompraDiariaDisponivelAgora;
    // Takes the selected days' committed figures again; for users with the right.
    toolkit::TSpeedButton *B_Recalcular;
    engine::Query qryEmpresa;
    toolkit::DataSource *dsEmpresa;
    // The grid's row colours: even rows on the button face, odd rows plain.
    QColor cxStyle30, cxStyle31;

    // The editor this screen created.
    TF_AlcadaCompraDiariaDetalhe *Detalhe = nullptr;

    // Modal: compares the clocks, shows the screen and returns when it is closed.
    // Free-standing: shows it and returns at once.
    void ExibeTela(bool Modal);
    // The local time may lie at most 0.125 day from the server's, both bounds included.
    static bool RelogiosProximos(double servidor, double local);

    void CalculaValores();
    // What the listed days owe now, beside the stored figures: on (the default) the list
    // computes it for each page of days it reads, with one statement per page.
    void setValoresAgora(bool on);
    bool valoresAgora() const { return m_valoresAgora; }
    // What the day of a listed row owes now; empty until its page was computed.
    std::optional<engine::Money> ComprometidoAgora(int row) const;
    // Below it a day's available cash is highlighted (the company's warning level; zero when
    // it has none).
    engine::Money NivelAviso() const { return m_nivelAviso; }
    // Re-reads the list and puts the cursor back on the day (the first row when it is gone).
    void RelerMantendoDia(const QDate &dia);

    // Handlers.
    void FormCreate(QObject *Sender) override;
    void FormShow(QObject *Sender) override;
    void B_NovoClick(QObject *Sender);
    void B_AlteraClick(QObject *Sender) override;
    void B_ExcluiClick(QObject *Sender) override;
    void B_LocalizaClick(QObject *Sender) override;
    void cbEmpresaCloseUp(QObject *Sender);
    void B_RecalcularClick(QObject *Sender);
    void view_CompraDiariaCellDblClick(QObject *Sender);
    void MainTableAfterOpen(engine::DataSet &DataSet) override;
    void MainTableNewRecord(engine::DataSet &DataSet);
    void MainTableBeforePost(engine::DataSet &DataSet);

private:
    // Reads what the days of the listed rows first..last owe now.
    void CalculaAgora(int first, int last);
    void LeNivelAviso();
    QString TextoAgora(int row, toolkit::GridColumn *column) const;
    void CorAgora(int row, toolkit::GridColumn *column, QColor &background, QColor &foreground) const;
    QList<QDate> DiasSelecionados() const;
    LegendaDeBanda *m_legendaAgora = nullptr;
    // The list's row state the live figures hang on, so that a page is read once.
    bool m_valoresAgora = true;
    std::map<QDate, engine::Money> m_agora;
    engine::Money m_nivelAviso;
    bool m_podeRecalcular = false;
};

// The screen and its editor created last; cleared when they go.
extern QPointer<TF_AlcadaCompraDiaria> F_AlcadaCompraDiaria;
extern QPointer<TF_AlcadaCompraDiariaDetalhe> F_AlcadaCompraDiariaDetalhe;
