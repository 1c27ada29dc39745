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

TF_PesquisaGlobal::TF_PesquisaGlobal(toolkit::Application &app, const QString &name)
    : toolkit::Form(app, name) {
    setWindowTitle(QStringLiteral("Pesquisa "));
}

TF_PesquisaGlobal2::TF_PesquisaGlobal2(toolkit::Application &app)
    : toolkit::Form(app, QStringLiteral("F_PesquisaGlobal2")) {
    setWindowTitle(QStringLiteral("Pesquisa "));
}

TF_PesquisaGlobal5::TF_PesquisaGlobal5(toolkit::Application &app)
    : toolkit::Form(app, QStringLiteral("F_PesquisaGlobal5")) {
    setWindowTitle(QStringLiteral("Pesquisa "));
}

TF_PesquisaGlobal5Report::TF_PesquisaGlobal5Report(toolkit::Application &app)
    : toolkit::Form(app, QStringLiteral("F_PesquisaGlobal5Report")) {
    setWindowTitle(QStringLiteral("Pesquisa "));
}
