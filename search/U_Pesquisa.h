#pragma once
// What the search dialogs share: the call style, the rule that turns an operator and a typed
// word into the right-hand side of a condition, the rewrite of the WHERE and ORDER BY
// sections of the dialogs' own query text, and pop-up menus whose shortcuts act the way the
// users of the old client know (the menu of the focused control first, then the form's).

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QComboBox;
class QKeySequence;
class QFrame;
class QHBoxLayout;
class QMenu;
class QWidget;
namespace engine {
class Query;
class SqlLines;
}  // namespace engine
namespace toolkit {
class DataSource;
class Form;
class TDBGrid;
class TMenuItem;
class TSpeedButton;
}  // namespace toolkit

enum pgStyle { pgSingle, pgWordSearch };

inline QString MarcaWherePesquisa() { return QStringLiteral("/* Clausula WHERE */"); }
inline QString MarcaOrderByPesquisa() { return QStringLiteral("/* Clausula ORDER BY */"); }

// A name as a quoted identifier: in double quotes, each double quote inside doubled.
QString NomeEntreAspas(const QString &nome);

// The typed word as the body of a string literal: trimmed, each single quote doubled.
QString CorpoLiteral(const QString &valor);

// "LIKE '%V%' " for "Contendo", "LIKE 'V%' " for "Iniciado", "LIKE '%V' " for "Finalizado",
// otherwise operador + " 'V' ". The names compare exactly; % and _ keep their LIKE meaning.
QString Predicado(const QString &operador, const QString &valor);

// The letter-case options of the dialogs, in the order of their buttons.
enum class TModoCaixa { Maiusculas, Minusculas, Identico };

// "WHERE <column expression> <Predicado>" for the column chosen, the operator and the word.
QString LinhaWhere(TModoCaixa modo, const QString &coluna, const QString &operador,
                   const QString &palavra);

// The index of the last line holding the marker; -1 when none does.
int UltimaLinhaCom(const engine::SqlLines &sql, const QString &marca);

// Replaces what stands between the last WHERE marker and the last ORDER BY marker by the
// one line given, in one change of the text.
void TrocaWhere(engine::SqlLines &sql, const QString &linha);

// Replaces everything from the last ORDER BY marker on by the marker and
// "ORDER BY "<campo>"", in one change of the text.
void TrocaOrderBy(engine::SqlLines &sql, const QString &campo);

// The white strip at the top of the dialogs: Panel_ToolBar, its buttons' row and the line
// under it (Bevel_Panel).
struct TBarraPesquisa {
    QFrame *Panel_ToolBar = nullptr;
    QFrame *Bevel_Panel = nullptr;
    QFrame *ToolBar = nullptr;
    QHBoxLayout *botoes = nullptr;
};
TBarraPesquisa MontaBarraPesquisa(QWidget *parent, const QString &nomeToolBar = QString());
toolkit::TSpeedButton *NovoBotaoPesquisa(TBarraPesquisa &barra, const QString &nome,
                                         const QString &caption, const QString &hint = QString());

// Fills a pick-only list with the names of the query's fields, in order.
void PreencheColunas(QComboBox *combo, const QStringList &nomes);

// Pop-up menus bound to controls of one form. A key typed in the form goes to the enabled
// item with that shortcut of the first menu found from the focused control up to the form;
// the form's own menu comes last. The menus also open on a right click of their control.
class TAtalhosPesquisa : public QObject {
    Q_OBJECT

public:
    explicit TAtalhosPesquisa(toolkit::Form &form);
    ~TAtalhosPesquisa() override;

    void associa(QWidget *controle, QMenu *menu);

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    toolkit::Form &m_form;
    QHash<QWidget *, QPointer<QMenu>> m_menus;
};

// The dialogs' result grid over their query ("Query" on "Data_Base"), read-only, bold titles;
// `fonte` receives its data source.
toolkit::TDBGrid *NovaGradeResultado(QWidget *dono, engine::Query &query,
                                     toolkit::DataSource *&fonte);
// Tool bar, search panel and grid stacked, the grid taking the room left.
void EmpilhaPesquisa(QWidget *dono, QWidget *barra, QWidget *painel, QWidget *grade);

// A menu item whose shortcut only shows in the menu: TAtalhosPesquisa dispatches the keys.
toolkit::TMenuItem *NovoItemPesquisa(QMenu *menu, const QString &nome, const QString &caption,
                                     const QKeySequence &atalho);
