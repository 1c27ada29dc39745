/*
 * Defines the module-wide form pointers, null at first, and the daily purchase form, whose modal
 * display is refused when server and local clocks disagree.
 */
#include "shared_forms.h"

#include "U_Datamodule_Library.h"

#include <toolkit/messages.h>

#include <QDateTime>
#include <QLabel>
#include <QVBoxLayout>

TF_PesquisaGlobal *F_PesquisaGlobal = nullptr;
TF_PesquisaGlobal2 *F_PesquisaGlobal2 = nullptr;
TF_PesquisaGlobal5 *F_PesquisaGlobal5 = nullptr;
TF_PesquisaGlobal5Report *F_PesquisaGlobal5Report = nullptr;
TF_AlcadaCompraDiaria *F_AlcadaCompraDiaria = nullptr;

TF_AlcadaCompraDiaria::TF_AlcadaCompraDiaria(toolkit::Application &app)
    : toolkit::Form(app, QStringLiteral("F_AlcadaCompraDiaria")) {
    setWindowTitle(QStringLiteral("Alçada Compra Diária"));
    resize(900, 560);
}

void TF_AlcadaCompraDiaria::ExibeTela(bool Modal) {
    // Non-modal display returns here, before the clock check.
    if (!Modal) {
        showFree();
        return;
    }
    const double server = engine::toDayNumber(DataHoraServidor());
    const double local = engine::toDayNumber(engine::naiveDateTime(QDateTime::currentDateTime()));
    // Day numbers count days, so 0.125 is three hours: with the server at 12:00, local times from
    // 09:00 to 15:00 inclusive pass.
    if (server - 0.125 > local || server + 0.125 < local) {
        toolkit::messageDlg(QStringLiteral("Data/hora do servidor é muito diferente do computador local."),
                            toolkit::MsgDlgType::Warning, toolkit::MsgDlgButtons::OK);
        return;
    }
    showModal();
}
