/*
 * Lets the user search the caller's SQL and accepts by itself a search that finds a single row.
 * Open runs the SQL, prepares the lists and records in Tag whether the search controls are in use,
 * which FormShow reads to place the focus. QueryAfterOpen is attached in the constructor, so it
 * runs on the opening inside Open as well as on later ones.
 */
#include "C_PesquisaGlobal5.h"

#include <toolkit/dbgrid.h>
#include <toolkit/gridcolumn.h>
#include <toolkit/menuitem.h>
#include <toolkit/speedbutton.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>

TF_PesquisaGlobal5::TF_PesquisaGlobal5(toolkit::Application &app)
    : TPesquisaSql(app, {QStringLiteral("F_PesquisaGlobal5"),
                         {QStringLiteral("Iniciado"), QStringLiteral("Finalizado"),
                          QStringLiteral("Contendo"), QStringLiteral("="), QStringLiteral("<"),
                          QStringLiteral("<="), QStringLiteral(">"), QStringLiteral(">="),
                          QStringLiteral("<>")},
                         QStringLiteral("&Localizar"),
                         QStringLiteral("Localizar1"),
                         QStringLiteral("Localizar")})
{
    B_Localiza =
        NovoBotaoPesquisa(m_barra, QStringLiteral("B_Localiza"), QStringLiteral("&Localizar"),
                          QStringLiteral("Localiza um registro"));
    B_Localiza->setEnabled(false);
    m_barra.botoes->addStretch(1);
    B_Localiza->OnClick = [this](QObject *s) { B_LocalizaClick(s); };
    connect(Word_Search, &QLineEdit::textChanged, this,
            guarded([this] { Word_SearchChange(Word_Search); }));
    Query.afterOpen = [this](engine::DataSet &ds) { QueryAfterOpen(ds); };
    OnShow = [this](QObject *s) { FormShow(s); };
}

QVariant TF_PesquisaGlobal5::Open(const QString &SQL, int ResultField, int DefaultField,
                                  int DefaultOperator, pgStyle Style, const QString &OrderField)
{
    AbreConsulta(SQL, OrderField);
    const bool busca = Style == pgWordSearch;
    B_Localiza->setVisible(busca);
    Panel1->setVisible(busca);
    Localizar1->setEnabled(busca);
    if (busca) {
        QStringList nomes;
        int rowid = -1;
        for (int i = 0; i < Query.fieldCount(); ++i) {
            nomes.append(Query.field(i).fieldName());
            if (nomes.last().toUpper() == QLatin1String("ROWID"))
                rowid = i;
        }
        PreencheColunas(ComboBox1, nomes);
        // Chosen before the identifier goes: callers count it among the columns.
        ComboBox1->setCurrentIndex(DefaultField - 1);
        // Positions in the list follow the field order, so the field index also finds the item.
        // With ROWID, CODIGO, NOME and DefaultField = 2, CODIGO is selected and stays selected
        // when item 0 goes.
        if (rowid >= 0)
            ComboBox1->removeItem(rowid);
        ComboBox2->setCurrentIndex(DefaultOperator - 1);
        Tag = 1;
    } else {
        Tag = 0;
    }
    return Mostra(ResultField);
}

void TF_PesquisaGlobal5::FormShow(QObject *)
{
    if (Tag == 1) {
        setActiveControl(Word_Search);
        Word_Search->selectAll();
    } else {
        setActiveControl(DBGrid1);
    }
}

void TF_PesquisaGlobal5::Word_SearchChange(QObject *)
{
    B_Localiza->setEnabled(!Word_Search->text().isEmpty());
}

void TF_PesquisaGlobal5::QueryAfterOpen(engine::DataSet &)
{
    // Hides the identifier in the grid only; the field stays in the query, so ResultField may
    // still point at it.
    const QList<toolkit::GridColumn *> colunas = DBGrid1->columns();
    for (int i = 0; i < colunas.size(); ++i)
        if (colunas.at(i)->fieldName().toUpper() == QLatin1String("ROWID")) {
            colunas.at(i)->setVisible(false);
            DBGrid1->setColumnHidden(i, true);
        }
    // The current row shows in a column the user sees.
    int coluna = DBGrid1->selectedIndex();
    // With ROWID first and selected, the index moves from 0 to 1. If every later column is hidden,
    // the selection is left alone.
    while (coluna < colunas.size() && DBGrid1->isColumnHidden(coluna))
        ++coluna;
    if (coluna < colunas.size() && coluna != DBGrid1->selectedIndex())
        DBGrid1->setSelectedIndex(coluna);
}

// No row keeps the dialog open, one row is accepted at once, and two or more put the cursor back
// on the first row for the user to choose.
void TF_PesquisaGlobal5::B_LocalizaClick(QObject *Sender)
{
    Pesquisa();
    if (Query.isEmpty())
        return;
    // A second row is enough to know: the rest of a long result stays unread.
    Query.first();
    Query.next();
    if (!Query.eof()) {
        Query.first();
        // Leaves by exception, so a handler that called this one stops here too.
        throw toolkit::Abort();
    }
    B_OKClick(Sender);
}
