#pragma once
// The module-wide dialogs and the daily purchase authority screen, as far as the module's
// start-up and exports need them. Their contents come with their own screens.

#include <C_PesquisaGlobal.h>
#include <C_PesquisaGlobal2.h>
#include <C_PesquisaGlobal5.h>
#include <C_PesquisaGlobal5Report.h>
#include <toolkit/form.h>

#include <QPointer>

class TF_AlcadaCompraDiaria : public toolkit::Form {
    Q_OBJECT
public:
    explicit TF_AlcadaCompraDiaria(toolkit::Application &app);
    // Modal: compares the clocks, shows the screen and returns when it is closed.
    // Free-standing: shows it and returns at once.
    void ExibeTela(bool Modal);
};

extern TF_PesquisaGlobal *F_PesquisaGlobal;
extern TF_PesquisaGlobal2 *F_PesquisaGlobal2;
extern TF_PesquisaGlobal5 *F_PesquisaGlobal5;
extern TF_PesquisaGlobal5Report *F_PesquisaGlobal5Report;
extern TF_AlcadaCompraDiaria *F_AlcadaCompraDiaria;
