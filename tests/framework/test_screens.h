#pragma once
// A list screen of products and its record editor, derived from the base forms as a
// business screen of the module is.

#include <C_DetailGrid5.h>
#include <C_EntryGrid5.h>

#include <toolkit/speedbutton.h>

namespace toolkit {
class DBCurrencyEdit;
class DBDateEdit;
class DBEdit;
class DBMemo;
class DBTableView;
class TDBGrid;
}  // namespace toolkit

// A descendant of the speed button class: read-only mode records exact classes only.
class TSpeedButtonDerivado : public toolkit::TSpeedButton {
    Q_OBJECT
public:
    using toolkit::TSpeedButton::TSpeedButton;
};

class TF_ProdutoDetalhe : public TF_DetailGrid5 {
    Q_OBJECT
public:
    TF_ProdutoDetalhe(toolkit::Application &app, QWidget *owner, toolkit::DataSource *source);

    toolkit::DBEdit *edtCodigo, *edtNome;
    toolkit::DBCurrencyEdit *edtPreco;
    toolkit::DBDateEdit *edtValidade;
    toolkit::DBMemo *memObs;
    toolkit::TDBGrid *grd_Historico;
    toolkit::TSpeedButton *B_Extra;    // disabled by the screen itself
    TSpeedButtonDerivado *B_Derivado;  // not an exact TSpeedButton
    int shows = 0;                     // runs of the derived show handler
    int exits = 0;                     // runs of edtNome's exit handler

    void FormShow(QObject *Sender) override;
};

class TF_Produto : public TF_EntryGrid5 {
    Q_OBJECT
public:
    // sql: the main query's lines; empty: the product list with both markers.
    explicit TF_Produto(toolkit::Application &app, const QStringList &sql = {},
                        bool cxView = false);

    TF_ProdutoDetalhe *Detalhe = nullptr;
    toolkit::TDBGrid *grd_Produto = nullptr;
    toolkit::DBTableView *view_Produto = nullptr;

    void FormCreate(QObject *Sender) override;
    void B_AlteraClick(QObject *Sender) override;
    void B_ExcluiClick(QObject *Sender) override;
    void B_LocalizaClick(QObject *Sender) override;

    static QStringList productSql();
};
