#pragma once
// What the daily plans' own windows share: their texts in the three interface languages, kept
// by key in the form's translation component, and the read-only table of rows that prints
// through the listing.

#include <QString>

#include <initializer_list>
#include <vector>

class QObject;
namespace engine {
class DataSet;
class Query;
}  // namespace engine
namespace toolkit {
class Application;
class DataSource;
class DBLookupComboBox;
class DBTableView;
class GridColumn;
class LangComponent;
}  // namespace toolkit

namespace alcada_janela {

struct Texto {
    const char *chave, *pt, *es, *en;
};

// A form's texts by key. Every key is registered as a message text of the component, so
// texto() follows the language; traduz() makes a property follow it too.
class Textos {
public:
    Textos(toolkit::LangComponent &componente, std::initializer_list<Texto> textos);

    // A key the table lacks is a slip of the program: it throws std::logic_error.
    void traduz(QObject *alvo, const char *propriedade, const char *chave) const;
    // The key's text in the current language; empty for a key the table lacks.
    QString texto(const char *chave) const;
    toolkit::LangComponent &componente() const { return m_componente; }

private:
    const Texto &busca(const char *chave) const;
    toolkit::LangComponent &m_componente;
    std::vector<Texto> m_textos;
};

// The box of companies: the user's and "<Todas>", read by `consulta` through a new data
// source that `dono` owns, which it returns.
toolkit::DataSource *listaEmpresas(engine::Query &consulta, toolkit::DBLookupComboBox &caixa,
                                   QObject *dono);

// Whole rows, read-only, no row numbers.
void preparaGrade(toolkit::DBTableView &grade, toolkit::DataSource *fonte);
// A column whose caption follows the language; width is the printed one.
toolkit::GridColumn *coluna(toolkit::DBTableView &grade, const Textos &textos, const char *nome,
                            const char *campo, const char *chave, int largura);
// Previews the table's rows through the listing under the heading, then puts the cursor back
// on the first row.
void imprime(toolkit::Application &app, toolkit::DBTableView &grade, engine::DataSet &dados,
             const QString &cabecalho);

}  // namespace alcada_janela
