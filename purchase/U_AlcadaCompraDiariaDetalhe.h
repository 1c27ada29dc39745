#pragma once
// The editor of one day's plan: the day (only while the row is new) and the planned cash,
// with what the day already owes and what is left following the input; the company's ceiling
// mode, a warning while the typed plan is below what the day already owes, the reason the
// change records in the day's history, and that history.

#include <C_DetailGrid5.h>

#include <QDate>
#include <QVariant>

#include <engine/money.h>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class TF_AlcadaCompraDiaria;
namespace toolkit {
class DBDateEdit;
class DBCurrencyEdit;
class DBText;
}  // namespace toolkit
namespace alcada_janela {
class Textos;
}

class TF_AlcadaCompraDiariaDetalhe : public TF_DetailGrid5 {
    Q_OBJECT

public:
    // lista: the list screen whose data sources the controls show, and which owns the editor.
    TF_AlcadaCompraDiariaDetalhe(toolkit::Application &app, TF_AlcadaCompraDiaria &lista);
    ~TF_AlcadaCompraDiariaDetalhe() override;

    // Components.
    QLabel *lblTitEmpresa;
    toolkit::DBText *txtDestino;
    QLabel *lblInicioVigencia;
    toolkit::DBDateEdit *cxDatalInicioVigencia;
    QLabel *lblLimitePesoGeral;
    toolkit::DBCurrencyEdit *edtCaixaPrevisto;
    QLabel *Label1;
    toolkit::DBText *DBText1;
    QLabel *Label2;
    toolkit::DBText *DBText2;
    QLabel *lblModoTeto;
    QLabel *lblAvisoTeto;
    QLabel *lblMotivo;
    QLineEdit *edtMotivo;
    QPushButton *B_Historico;

    // The longest reason the history keeps, in characters.
    static constexpr int MotivoMaximo = 200;
    // The day a new plan starts on instead of today (set before NovoRegistro; used once).
    QDate NovoDia;

    // Handlers.
    void FormShow(QObject *Sender) override;
    void FormKeyPress(QObject *Sender, char &Key) override;
    void B_GravaClick(QObject *Sender) override;
    void B_SairClick(QObject *Sender) override;
    QString DescricaoRegistro() const override;
    void cxDatalInicioVigenciaPropertiesEditValueChanged(QObject *Sender);
    void edtCaixaPrevistoExit(QObject *Sender);
    void edtCaixaPrevistoKeyDown(QObject *Sender, int &Key);
    void edtCaixaPrevistoChange(QObject *Sender);
    void B_HistoricoClick(QObject *Sender);

private:
    QDate diaAtual() const;
    int empresaAtual() const;
    // Reads the company's mode and what the day owes now, and shows them.
    void LeTeto();
    void MostraAvisoTeto(const QString &digitado);
    void DefineMotivo(const QString &motivo);
    QString texto(const char *chave) const;
    std::unique_ptr<alcada_janela::Textos> m_textos;
    engine::Money m_comprometido;
    TF_AlcadaCompraDiaria &m_lista;
    QVariant m_dataAoEntrar;  // the date as it was when the date editor took the focus
};
