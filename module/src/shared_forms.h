#pragma once
// The module-wide dialogs and the daily purchase authority screen, as far as the module's
// start-up and exports need them. Their contents come with their own screens.

#include <toolkit/form.h>

#include <QPointer>

class TF_PesquisaGlobal : public toolkit::Form {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal(toolkit::Application &app,
                               const QString &name = QStringLiteral("F_PesquisaGlobal"));
};

class TF_PesquisaGlobal2 : public toolkit::Form {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal2(toolkit::Application &app);
};

class TF_PesquisaGlobal5 : public toolkit::Form {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5(toolkit::Application &app);
};

class TF_PesquisaGlobal5Report : public toolkit::Form {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5Report(toolkit::Application &app);
};

extern TF_PesquisaGlobal *F_PesquisaGlobal;
extern TF_PesquisaGlobal2 *F_PesquisaGlobal2;
extern TF_PesquisaGlobal5 *F_PesquisaGlobal5;
extern TF_PesquisaGlobal5Report *F_PesquisaGlobal5Report;
