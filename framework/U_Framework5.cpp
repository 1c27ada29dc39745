/*
 * Free functions shared by the forms, with no state kept between calls. The database side reads
 * the user's permission flags, sets up a criteria query whose rows live in its cache, and rewrites
 * the end of a query's text, finding the place by marker comments in the SQL. The screen side
 * finds the query behind a grid column, builds the tool-bar strip and moves the selection or the
 * focus on Enter. MontaToolStrip must run before NovoBotao and NovoSeparador, which append to its
 * button row from left to right.
 */
#include "U_Framework5.h"

#include <engine/dataset.h>
#include <toolkit/datasource.h>
#include <toolkit/dbgrid.h>
#include <toolkit/form.h>
#include <toolkit/gridcolumn.h>
#include <toolkit/gridmodel.h>
#include <toolkit/icons.h>
#include <toolkit/speedbutton.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>

#include <stdexcept>

// The flags are prohibitions: NVL turns a null into 0 and only an exact 1 sets a flag, so a user
// with no value is not restricted.
TPermissoes LePermissoes()
{
    engine::Query q;
    q.name = QStringLiteral("QryPermissoes");
    q.setDatabaseName(QStringLiteral("Data_Base"));
    q.sql().add(QStringLiteral("SELECT NVL(vexal.pkg_vexal.get_NO_INSERT,0) NO_INSERT, "
                               "NVL(vexal.pkg_vexal.get_NO_UPDATE,0) NO_UPDATE, "
                               "NVL(vexal.pkg_vexal.get_NO_DELETE,0) NO_DELETE from DUAL"));
    q.open();
    TPermissoes p;
    p.NO_Insert = q.fieldByName(QStringLiteral("NO_INSERT")).asInteger() == 1;
    p.NO_Update = q.fieldByName(QStringLiteral("NO_UPDATE")).asInteger() == 1;
    p.NO_Delete = q.fieldByName(QStringLiteral("NO_DELETE")).asInteger() == 1;
    return p;
}

void DefineCriterio(engine::Query &query, engine::UpdateSQL &update)
{
    query.setDatabaseName(QStringLiteral("Data_base"));
    query.sql().clear();
    // The rpad lengths give the columns their widths, with 40 for the values as in
    // LarguraValorFiltro; the condition 1 = 0 keeps dual's own row out.
    query.sql().add(QStringLiteral("select  rpad(' ',2) conector, "));
    query.sql().add(QStringLiteral("           rpad(' ',30) campo,"));
    query.sql().add(QStringLiteral("           rpad(' ',15) operador,"));
    query.sql().add(QStringLiteral("           rpad(' ',40) valor1,"));
    query.sql().add(QStringLiteral("           rpad(' ',40) valor2"));
    query.sql().add(QStringLiteral("    from dual"));
    query.sql().add(QStringLiteral("where 1 = 0"));
    query.setCachedUpdates(true);
    query.setUpdateObject(&update);
    update.modifySQL.setText(QStringLiteral("/* inserido para permitir alterar */"));
    update.insertSQL.setText(QStringLiteral("/* inserido para permitir inserir */"));
    update.deleteSQL.setText(QStringLiteral("/* inserido para permitir excluir */"));
}

// With SemMarcaWhere, campo B and direcao DESC, the lines SELECT, FROM, ORDER BY marker, ORDER BY
// "A" become SELECT, FROM, WHERE marker, ORDER BY marker, ORDER BY "B" DESC. A second call finds
// both markers and replaces only the sort, so markers do not pile up.
void ReescreveOrdem(engine::SqlLines &sql, const QString &campo, const QString &direcao,
                    TRegraWhere regra)
{
    const bool temWhere = sql.text().contains(MarcaWhere());
    int marca = -1;
    for (int i = sql.count() - 1; i >= 1; --i) {
        if (sql[i].contains(MarcaOrderBy())) {
            marca = i;
            break;
        }
    }
    QStringList lines = sql.lines();
    if (marca >= 0)
        lines = lines.mid(0, marca);
    // The WHERE marker goes in ahead of the ORDER BY marker, so that filter lines placed after it
    // still come before the sort.
    const bool poeWhere = regra == TRegraWhere::SemMarcaWhere ? !temWhere : marca < 0;
    if (poeWhere)
        lines.append(MarcaWhere());
    lines.append(MarcaOrderBy());
    // Inside a quoted SQL identifier a quote is written twice: a"b becomes "a""b".
    QString quoted = campo;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    QString order = QStringLiteral("ORDER BY \"") + quoted + QLatin1Char('"');
    if (!direcao.isEmpty())
        order += QLatin1Char(' ') + direcao;
    lines.append(order);
    // One change of the text: the query closes once and keeps its parameters' values.
    sql.assign(lines);
}

engine::Query &ConsultaDaColuna(toolkit::GridColumn *Column)
{
    // Climbs from the column through its parents until a grid turns up; a null column or a chain
    // without a grid ends in null and so in the exception below.
    QObject *o = Column ? Column->parent() : nullptr;
    while (o && !qobject_cast<toolkit::TDBGrid *>(o))
        o = o->parent();
    // The loop stops only at a TDBGrid or at null, so the unchecked cast holds.
    auto *grid = static_cast<toolkit::TDBGrid *>(o);
    toolkit::DataSource *source = grid ? grid->dataSource() : nullptr;
    auto *query = source ? dynamic_cast<engine::Query *>(source->dataSet()) : nullptr;
    if (!query)
        throw std::runtime_error("The grid's dataset is not a query");
    return *query;
}

TToolStrip MontaToolStrip(QWidget *parent)
{
    TToolStrip s;
    auto white = [](QFrame *f) {
        // Without this a child widget does not paint its own window colour, and the white would
        // not show.
        f->setAutoFillBackground(true);
        QPalette p = f->palette();
        p.setColor(QPalette::Window, Qt::white);
        f->setPalette(p);
    };
    s.Panel_ToolBar = new QFrame(parent);
    s.Panel_ToolBar->setObjectName(QStringLiteral("Panel_ToolBar"));
    // Of these 51 pixels the top panel takes 5 and the bevel 3; ToolBar1, the one item with a
    // stretch factor, gets the remaining 43.
    s.Panel_ToolBar->setFixedHeight(37 + 14);
    white(s.Panel_ToolBar);
    auto *column = new QVBoxLayout(s.Panel_ToolBar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    s.Panel_TopToolBar = new QFrame(s.Panel_ToolBar);
    s.Panel_TopToolBar->setObjectName(QStringLiteral("Panel_TopToolBar"));
    s.Panel_TopToolBar->setFixedHeight(5);
    white(s.Panel_TopToolBar);
    s.ToolBar1 = new QFrame(s.Panel_ToolBar);
    s.ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    white(s.ToolBar1);
    s.buttons = new QHBoxLayout(s.ToolBar1);
    s.buttons->setContentsMargins(0, 0, 0, 0);
    s.buttons->setSpacing(0);
    s.Bevel_Panel = new QFrame(s.Panel_ToolBar);
    s.Bevel_Panel->setObjectName(QStringLiteral("Bevel_Panel"));
    s.Bevel_Panel->setFrameShape(QFrame::HLine);
    s.Bevel_Panel->setFrameShadow(QFrame::Sunken);
    s.Bevel_Panel->setFixedHeight(3);
    column->addWidget(s.Panel_TopToolBar);
    column->addWidget(s.ToolBar1, 1);
    column->addWidget(s.Bevel_Panel);
    return s;
}

// The name is also the key of the button's icon, so renaming a button can change its picture.
toolkit::TSpeedButton *NovoBotao(TToolStrip &strip, const QString &name, const QString &caption,
                                 const QString &hint)
{
    auto *b = new toolkit::TSpeedButton(name, strip.ToolBar1);
    b->setText(caption);
    b->setIcon(toolkit::glyphFor(name));
    b->setToolTip(hint);
    strip.buttons->addWidget(b);
    return b;
}

// A width above 1 draws a sunken vertical line; 1 or less leaves a blank gap.
QFrame *NovoSeparador(TToolStrip &strip, const QString &name, int width)
{
    auto *f = new QFrame(strip.ToolBar1);
    f->setObjectName(name);
    f->setFrameShape(width > 1 ? QFrame::VLine : QFrame::NoFrame);
    f->setFrameShadow(QFrame::Sunken);
    f->setFixedWidth(width);
    strip.buttons->addWidget(f);
    return f;
}

void TeclaEnter(toolkit::Form &form, char &Key, bool memoKeepsEnter)
{
    if (Key != 13)
        return;
    QWidget *focused = form.activeControl();
    if (auto *grid = qobject_cast<toolkit::TDBGrid *>(focused)) {
        // Columns that are not shown cannot be selected; the next shown one takes the turn.
        const int count = grid->gridModel()->columnCount();
        // With five columns and the fourth hidden, Enter on index 2 goes to 4, and Enter on 4 runs
        // past the end and returns to 0.
        int next = grid->selectedIndex() + 1;
        while (next < count && grid->isColumnHidden(next))
            ++next;
        grid->setSelectedIndex(next < count ? next : 0);
        return;
    }
    if (memoKeepsEnter &&
        (qobject_cast<QPlainTextEdit *>(focused) || qobject_cast<QTextEdit *>(focused)))
        return;
    // Key is a reference, so zeroing it tells the caller that the key was used up; the grid and
    // memo branches return earlier and leave it at 13.
    Key = 0;
    form.selectNextControl();
}
