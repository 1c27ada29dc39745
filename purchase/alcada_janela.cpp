/*
 * Ties the texts, grids, company box and printing of the daily plans' windows to the toolkit. A
 * Textos is built first and registers its table with the form's translation component; coluna()
 * then takes captions from it, on a grid that preparaGrade() binds to a data source. imprime()
 * hands such a grid to the listing, and does nothing unless the dataset is already open.
 */
#include "alcada_janela.h"

#include "alcada_sql.h"

#include <U_Listagem5.h>

#include <toolkit/datasource.h>
#include <toolkit/dblookupcombobox.h>
#include <toolkit/dbtableview.h>
#include <toolkit/gridcolumn.h>
#include <toolkit/translation.h>

#include <engine/abstractdataset.h>
#include <engine/query.h>

#include <QHeaderView>
#include <QTableView>

#include <memory>
#include <stdexcept>

namespace alcada_janela {

namespace {

// Both addString() and addProperty() get their list from here, so the order pt, es, en stays the
// same for message texts and properties.
QStringList linguas(const Texto &t)
{
    return {QString::fromUtf8(t.pt), QString::fromUtf8(t.es), QString::fromUtf8(t.en)};
}

}  // namespace

Textos::Textos(toolkit::LangComponent &componente, std::initializer_list<Texto> textos)
    : m_componente(componente), m_textos(textos)
{
    for (const Texto &t : m_textos)
        m_componente.addString(QString::fromLatin1(t.chave), linguas(t));
}

// A linear search: with a repeated key the first entry wins.
const Texto &Textos::busca(const char *chave) const
{
    for (const Texto &t : m_textos)
        if (qstrcmp(t.chave, chave) == 0)
            return t;
    throw std::logic_error(std::string("no text for key ") + chave);
}

void Textos::traduz(QObject *alvo, const char *propriedade, const char *chave) const
{
    m_componente.addProperty(alvo, propriedade, linguas(busca(chave)));
}

QString Textos::texto(const char *chave) const
{
    return m_componente.string(QString::fromLatin1(chave));
}

void preparaGrade(toolkit::DBTableView &grade, toolkit::DataSource *fonte)
{
    grade.setDataSource(fonte);
    grade.setReadOnly(true);
    grade.table()->setSelectionBehavior(QAbstractItemView::SelectRows);
    grade.table()->verticalHeader()->hide();
    // No empty band right of the last column on a wide window; the printout keeps the widths.
    grade.table()->horizontalHeader()->setStretchLastSection(true);
}

toolkit::GridColumn *coluna(toolkit::DBTableView &grade, const Textos &textos, const char *nome,
                            const char *campo, const char *chave, int largura)
{
    toolkit::GridColumn *c = grade.addColumn(QString::fromLatin1(nome), QString::fromLatin1(campo),
                                             QString(), largura);
    // Fills the caption left empty above; an unknown key throws here, when the column is already
    // in the grid.
    textos.traduz(c, "caption", chave);
    return c;
}

void imprime(toolkit::Application &app, toolkit::DBTableView &grade, engine::DataSet &dados,
             const QString &cabecalho)
{
    if (!dados.active())
        return;
    const std::unique_ptr<TF_Listagem5> relatorio(new TF_Listagem5(app));
    F_Listagem5 = relatorio.get();
    // Declared after relatorio and so destroyed before it: the global pointer is null again before
    // the listing goes, also when the preview throws.
    const struct Solta {
        ~Solta() { F_Listagem5 = nullptr; }
    } solta;
    F_Listagem5->CriaRelatorio(&grade);
    F_Listagem5->QRLabel1->caption = cabecalho;
    F_Listagem5->Preview();
    dados.first();
}

toolkit::DataSource *listaEmpresas(engine::Query &consulta, toolkit::DBLookupComboBox &caixa,
                                   QObject *dono)
{
    consulta.name = QStringLiteral("qryEmpresa");
    consulta.setDatabaseName(QStringLiteral("Data_Base"));
    // The query gets its statement here but is not opened.
    consulta.sql().assign(alcada_sql::empresas());
    auto *fonte = new toolkit::DataSource(dono);
    fonte->setObjectName(QStringLiteral("dsEmpresa"));
    fonte->setDataSet(&consulta);
    caixa.setListSource(fonte, QStringLiteral("CODIGO_EMPRESA"), QStringLiteral("EMPRESA"));
    return fonte;
}

}  // namespace alcada_janela
