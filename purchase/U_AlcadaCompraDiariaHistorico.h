#pragma once
// The changes of one company's day plan, as the database recorded them: when, who, what
// (added, changed, deleted), the planned cash, what the day owed and what was left before and
// after, and the reason typed in the editor. Printable through the listing.

#include <toolkit/form.h>

#include <engine/query.h>

#include <QDate>

#include <memory>

class QLabel;
class QPushButton;
namespace toolkit {
class DataSource;
class DBTableView;
class GridColumn;
class LangComponent;
}  // namespace toolkit
namespace alcada_janela {
class Textos;
}

class TF_AlcadaCompraDiariaHistorico : public toolkit::Form {
    Q_OBJECT

public:
    // descricao: how the day is named in the heading (its date and company).
    TF_AlcadaCompraDiariaHistorico(toolkit::Application &app, QWidget *owner, int empresa,
                                   const QDate &dia, const QString &descricao);
    ~TF_AlcadaCompraDiariaHistorico() override;

    // Components.
    QLabel *lblDia;
    QPushButton *B_Imprime;
    QPushButton *B_Sair;
    toolkit::DBTableView *view_Historico;
    toolkit::GridColumn *view_HistoricoMomento, *view_HistoricoUsuario, *view_HistoricoOperacao,
        *view_HistoricoPrevistoAnterior, *view_HistoricoPrevisto,
        *view_HistoricoComprometidoAnterior, *view_HistoricoComprometido,
        *view_HistoricoDisponivelAnterior, *view_HistoricoDisponivel, *view_HistoricoMotivo;
    engine::Query qryHistorico;
    toolkit::DataSource *dsHistorico;
    toolkit::LangComponent *siLang_F_AlcadaCompraDiariaHistorico;

    void FormShow(QObject *Sender);
    void B_ImprimeClick(QObject *Sender);

private:
    void Le();
    std::unique_ptr<alcada_janela::Textos> m_textos;
    int m_empresa;
    QDate m_dia;
};
