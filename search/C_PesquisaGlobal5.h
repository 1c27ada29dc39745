#pragma once
// Lookup dialog over the caller's SQL with an initial sort, a hidden row-identifier column
// and the automatic acceptance of a search that finds exactly one row.

#include "U_PesquisaSql.h"

class TF_PesquisaGlobal5 : public TPesquisaSql {
    Q_OBJECT

public:
    explicit TF_PesquisaGlobal5(toolkit::Application &app);

    toolkit::TSpeedButton *B_Localiza;
    toolkit::TMenuItem *&Localizar1 = MenuBusca;
    // 1 while a call shows the search controls, 0 otherwise.
    int Tag = 0;

    // As TF_PesquisaGlobal2::Open; DefaultField counts a "ROWID" column too, and OrderField,
    // when not empty, names the column of the first sort.
    QVariant Open(const QString &SQL, int ResultField, int DefaultField, int DefaultOperator,
                  pgStyle Style, const QString &OrderField);

    virtual void FormShow(QObject *Sender);
    virtual void B_LocalizaClick(QObject *Sender);
    virtual void Word_SearchChange(QObject *Sender);
    virtual void QueryAfterOpen(engine::DataSet &DataSet);

protected:
    void Busca(QObject *Sender) override { B_LocalizaClick(Sender); }
};
