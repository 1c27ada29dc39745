/*
 * Lets the user search the caller's SQL by column, operator and word, on top of the controls and
 * search that TPesquisaSql provides. Open runs the SQL first, fills the column list from the
 * fields of the result, and only then shows the dialog. The button and the inherited Busca both
 * end in B_PesquisaClick.
 */
#include "C_PesquisaGlobal2.h"

#include <toolkit/dbgrid.h>
#include <toolkit/menuitem.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

TF_PesquisaGlobal2::TF_PesquisaGlobal2(toolkit::Application &app)
    : TPesquisaSql(app, {QStringLiteral("F_PesquisaGlobal2"),
                         {QStringLiteral("Contendo"), QStringLiteral("Iniciado"),
                          QStringLiteral("Finalizado"), QStringLiteral("="), QStringLiteral("<"),
                          QStringLiteral("<="), QStringLiteral(">"), QStringLiteral(">="),
                          QStringLiteral("<>")},
                         QStringLiteral("&Pesquisar"),
                         QStringLiteral("Pesquisar1"),
                         QStringLiteral("&Localizar")})
{
    m_barra.botoes->addStretch(1);
    B_Pesquisa = new QPushButton(QStringLiteral("&Pesquisar"), Panel1);
    B_Pesquisa->setObjectName(QStringLiteral("B_Pesquisa"));
    B_Pesquisa->setAutoDefault(false);
    m_linhaBusca->addWidget(B_Pesquisa);
    connect(B_Pesquisa, &QPushButton::clicked, this,
            guarded([this] { B_PesquisaClick(B_Pesquisa); }));
    OnShow = [this](QObject *s) { FormShow(s); };
}

QVariant TF_PesquisaGlobal2::Open(const QString &SQL, int ResultField, int DefaultField,
                                  int DefaultOperator, pgStyle Style)
{
    AbreConsulta(SQL, QString());
    const bool busca = Style == pgWordSearch;
    B_Pesquisa->setVisible(busca);
    Panel1->setVisible(busca);
    Pesquisar1->setEnabled(busca);
    if (busca) {
        QStringList nomes;
        for (int i = 0; i < Query.fieldCount(); ++i)
            nomes.append(Query.field(i).fieldName());
        PreencheColunas(ComboBox1, nomes);
        // Both defaults count from 1 and the lists from 0, so DefaultField = 1 picks the first
        // column and 0 leaves none selected.
        ComboBox1->setCurrentIndex(DefaultField - 1);
        ComboBox2->setCurrentIndex(DefaultOperator - 1);
    }
    return Mostra(ResultField);
}

void TF_PesquisaGlobal2::FormShow(QObject *)
{
    // isVisibleTo looks at the hiding done by Open, through Panel1, and holds even if the form
    // itself is not on screen yet.
    if (Word_Search->isVisibleTo(this) && Word_Search->isEnabled())
        setActiveControl(Word_Search);
    else
        setActiveControl(DBGrid1);
}

void TF_PesquisaGlobal2::B_PesquisaClick(QObject *) { Pesquisa(); }
