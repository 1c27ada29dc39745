#pragma once
// What the base forms share: the user's permission flags, the saved-criteria table, the
// rewrite of a query's sort section, the tool-bar strip and the Enter key.

#include <QString>

class QBoxLayout;
class QFrame;
class QWidget;
namespace engine {
class Query;
class SqlLines;
class UpdateSQL;
}  // namespace engine
namespace toolkit {
class Form;
class GridColumn;
class TSpeedButton;
}  // namespace toolkit

struct TPermissoes {
    bool NO_Insert = false;
    bool NO_Update = false;
    bool NO_Delete = false;
};

// The logged-in user's flags from the database; a failure propagates.
TPermissoes LePermissoes();

// The in-memory criteria table of the filter: five text columns, no row, rows kept in the
// cache only (update statements that are comments).
void DefineCriterio(engine::Query &query, engine::UpdateSQL &update);

inline QString MarcaWhere() { return QStringLiteral("/* Clausula WHERE */"); }
inline QString MarcaOrderBy() { return QStringLiteral("/* Clausula ORDER BY */"); }

// When the WHERE marker is added to a query's text: the list screen adds it when the text
// has none; the record editor when the text had no ORDER BY marker to replace.
enum class TRegraWhere { SemMarcaWhere, SemMarcaOrderBy };

// Replaces the sort section (from the last ORDER BY marker found from the second line on)
// by "ORDER BY "<campo>"" and the direction, if any.
void ReescreveOrdem(engine::SqlLines &sql, const QString &campo, const QString &direcao,
                    TRegraWhere regra);

// The query behind a data-aware grid's column; throws when there is none.
engine::Query &ConsultaDaColuna(toolkit::GridColumn *Column);

// The white tool-bar strip at the top of the base forms: Panel_ToolBar holding
// Panel_TopToolBar, ToolBar1 and the bottom line Bevel_Panel.
struct TToolStrip {
    QFrame *Panel_ToolBar = nullptr;
    QFrame *Panel_TopToolBar = nullptr;
    QFrame *ToolBar1 = nullptr;
    QFrame *Bevel_Panel = nullptr;
    QBoxLayout *buttons = nullptr;  // ToolBar1's row
};
TToolStrip MontaToolStrip(QWidget *parent);
toolkit::TSpeedButton *NovoBotao(TToolStrip &strip, const QString &name, const QString &caption,
                                 const QString &hint);
QFrame *NovoSeparador(TToolStrip &strip, const QString &name, int width);

// Enter in a form with key preview: a data-aware grid selects its next column (the first
// after the last) and still gets the key; a memo keeps it when memoKeepsEnter; any other
// control swallows it and the focus moves on.
void TeclaEnter(toolkit::Form &form, char &Key, bool memoKeepsEnter);
