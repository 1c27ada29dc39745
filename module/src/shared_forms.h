#pragma once
// The module-wide search dialogs, created at start-up and used by every screen.

#include <C_PesquisaGlobal.h>
#include <C_PesquisaGlobal2.h>
#include <C_PesquisaGlobal5.h>
#include <C_PesquisaGlobal5Report.h>

extern TF_PesquisaGlobal *F_PesquisaGlobal;
extern TF_PesquisaGlobal2 *F_PesquisaGlobal2;
extern TF_PesquisaGlobal5 *F_PesquisaGlobal5;
extern TF_PesquisaGlobal5Report *F_PesquisaGlobal5Report;
