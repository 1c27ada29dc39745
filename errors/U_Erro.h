#pragma once
// The module's one handler of failures no code caught: the database turns the technical
// message into the user's text, shown in a small borderless dialog whose context menu copies
// both texts for support. A rejected accounting posting opens the inconsistency report instead.

#include <toolkit/form.h>

#include <exception>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace engine {
class Query;
}

// What the error dialog needs of the accounting inconsistency report
// (TF_ProcessarContabilizacaoInconsistencia): the form, created for one failure and owned by
// the application object, and its query of the stored inconsistencies (Q_Inconsistencia).
class InconsistencyReport {
public:
    virtual ~InconsistencyReport() = default;
    virtual toolkit::Form &form() = 0;
    virtual engine::Query &inconsistencias() = 0;
};

// Creates the report for one failure. Until one is plugged in, a rejected posting is shown
// as an ordinary failure, after its inconsistencies were recorded and cleared again.
using InconsistencyReportFactory = std::function<InconsistencyReport *(toolkit::Application &app)>;

class TF_Erro : public toolkit::Form {
    Q_OBJECT

public:
    explicit TF_Erro(toolkit::Application &app);
    ~TF_Erro() override;

    // The application's exception handler; only E's message is used.
    void Translate(QObject *Sender, const std::exception &E);

    void setInconsistencyReportFactory(InconsistencyReportFactory factory)
    {
        m_inconsistencyReport = std::move(factory);
    }
    bool hasInconsistencyReport() const { return bool(m_inconsistencyReport); }

    static constexpr int clientWidth = 479;
    static constexpr int clientHeight = 208;

    QLabel *Image1;
    QLabel *Image2;
    QPlainTextEdit *Memo1;
    QPushButton *SpeedButton1;
    QMenu *PopupMenu1;
    QAction *Copiarinformaestcnicas1;
    QAction *Fechar1;

    void SpeedButton1Click();
    void Copiarinformaestcnicas1Click();

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void mostraMensagem(const QString &mensagem);
    void processaInconsistencias(const QString &mensagem);

    QString sMensagemTecnica;
    InconsistencyReportFactory m_inconsistencyReport;
};

extern TF_Erro *F_Erro;
