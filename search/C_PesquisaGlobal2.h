#pragma once
// Lookup dialog over the caller's SQL: the search writes a WHERE line from a column, an
// operator, the typed word and a letter-case mode.

#include "U_PesquisaSql.h"

class QPushButton;

class TF_PesquisaGlobal2 : public TPesquisaSql {
    Q_OBJECT

public:
    explicit TF_PesquisaGlobal2(toolkit::Application &app);

    QPushButton *B_Pesquisa;
    toolkit::TMenuItem *&Pesquisar1 = MenuBusca;

    // ResultField: position, from 1, of the field returned; DefaultField and DefaultOperator:
    // positions, from 1, in the column and operator lists. A failure to open SQL leaves
    // before the dialog shows.
    QVariant Open(const QString &SQL, int ResultField, int DefaultField, int DefaultOperator,
                  pgStyle Style);

    virtual void FormShow(QObject *Sender);
    virtual void B_PesquisaClick(QObject *Sender);

protected:
    void Busca(QObject *Sender) override { B_PesquisaClick(Sender); }
};
