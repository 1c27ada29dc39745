/*
 * Builds the SQL condition and sort lines of a search dialog, assembles its widgets and routes its
 * shortcut keys. A typed word passes through LinhaWhere, which folds its case, and Predicado,
 * which quotes it; TrocaWhere then puts the finished line into the query text. TrocaWhere and
 * TrocaOrderBy share two marker comments inside that text, which is how a later call finds the
 * section an earlier one wrote. On the widget side, the bar must exist before its buttons are
 * added, and menu items react to keys only once their menu is bound through
 * TAtalhosPesquisa::associa.
 */
#include "U_Pesquisa.h"

#include <engine/dataset.h>
#include <engine/sqllines.h>
#include <toolkit/datasource.h>
#include <toolkit/dbgrid.h>
#include <toolkit/form.h>
#include <toolkit/icons.h>
#include <toolkit/menuitem.h>
#include <toolkit/speedbutton.h>

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QVBoxLayout>

QString NomeEntreAspas(const QString &nome)
{
    QString n = nome;
    // Doubling keeps an inner quote from ending the identifier: A"B becomes "A""B".
    n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

QString CorpoLiteral(const QString &valor)
{
    // Only outer blanks go; blanks between words stay part of the search. The enclosing quotes are
    // added by Predicado.
    QString v = valor.trimmed();
    v.replace(QLatin1Char('\''), QStringLiteral("''"));
    return v;
}

QString Predicado(const QString &operador, const QString &valor)
{
    const QString v = CorpoLiteral(valor);
    if (operador == QLatin1String("Contendo"))
        return QStringLiteral("LIKE '%") + v + QStringLiteral("%' ");
    if (operador == QLatin1String("Iniciado"))
        return QStringLiteral("LIKE '") + v + QStringLiteral("%' ");
    if (operador == QLatin1String("Finalizado"))
        return QStringLiteral("LIKE '%") + v + QStringLiteral("' ");
    // Here operador enters the SQL as it stands, so it must itself be a comparison operator: "="
    // with 10 gives = '10'.
    return operador + QStringLiteral(" '") + v + QStringLiteral("' ");
}

QString LinhaWhere(TModoCaixa modo, const QString &coluna, const QString &operador,
                   const QString &palavra)
{
    QString expressao = NomeEntreAspas(coluna);
    QString valor = palavra;
    // Column and word are folded the same way, or they would not meet: Maiusculas with NOME,
    // Contendo and ana gives WHERE Upper("NOME") LIKE '%ANA%'. Identico leaves both untouched.
    switch (modo) {
    case TModoCaixa::Maiusculas:
        expressao = QStringLiteral("Upper(") + expressao + QLatin1Char(')');
        valor = palavra.toUpper();
        break;
    case TModoCaixa::Minusculas:
        expressao = QStringLiteral("Lower(") + expressao + QLatin1Char(')');
        valor = palavra.toLower();
        break;
    case TModoCaixa::Identico:
        break;
    }
    return QStringLiteral("WHERE ") + expressao + QLatin1Char(' ') + Predicado(operador, valor);
}

int UltimaLinhaCom(const engine::SqlLines &sql, const QString &marca)
{
    // Searches backwards, so of several marked lines the last one wins. The marker may share its
    // line with other text.
    for (int i = sql.count() - 1; i >= 0; --i)
        if (sql[i].contains(marca))
            return i;
    return -1;
}

void TrocaWhere(engine::SqlLines &sql, const QString &linha)
{
    const int w = UltimaLinhaCom(sql, MarcaWherePesquisa());
    const int o = UltimaLinhaCom(sql, MarcaOrderByPesquisa());
    QStringList lines = sql.lines();
    // Both markers are the dialog's own lines; a text without them gets them at the end.
    int at = w;
    if (w < 0 || o <= w) {
        at = o >= 0 ? o : int(lines.size());
    } else {
        // The end is exclusive: the ORDER BY marker and the sort line after it survive a new
        // condition.
        lines.erase(lines.begin() + w, lines.begin() + o);
    }
    lines.insert(at, MarcaWherePesquisa());
    lines.insert(at + 1, linha);
    if (o < 0)
        lines.append(MarcaOrderByPesquisa());
    sql.assign(lines);
}

void TrocaOrderBy(engine::SqlLines &sql, const QString &campo)
{
    const int k = UltimaLinhaCom(sql, MarcaOrderByPesquisa());
    QStringList lines = sql.lines();
    // Keeps the lines before the marker, among them a condition TrocaWhere placed there. Without a
    // marker the whole text stays and the section is added at the end.
    if (k >= 0)
        lines = lines.mid(0, k);
    lines.append(MarcaOrderByPesquisa());
    lines.append(QStringLiteral("ORDER BY ") + NomeEntreAspas(campo));
    sql.assign(lines);
}

TBarraPesquisa MontaBarraPesquisa(QWidget *parent, const QString &nomeToolBar)
{
    TBarraPesquisa b;
    b.Panel_ToolBar = new QFrame(parent);
    b.Panel_ToolBar->setObjectName(QStringLiteral("Panel_ToolBar"));
    b.Panel_ToolBar->setFixedHeight(37 + 14);
    // Without this a child frame would not paint the white Window colour set below.
    b.Panel_ToolBar->setAutoFillBackground(true);
    QPalette p = b.Panel_ToolBar->palette();
    p.setColor(QPalette::Window, Qt::white);
    b.Panel_ToolBar->setPalette(p);
    auto *column = new QVBoxLayout(b.Panel_ToolBar);
    column->setContentsMargins(4, 4, 0, 0);
    column->setSpacing(0);
    b.ToolBar = new QFrame(b.Panel_ToolBar);
    if (!nomeToolBar.isEmpty())
        b.ToolBar->setObjectName(nomeToolBar);
    b.botoes = new QHBoxLayout(b.ToolBar);
    b.botoes->setContentsMargins(0, 0, 0, 0);
    b.botoes->setSpacing(0);
    b.Bevel_Panel = new QFrame(b.Panel_ToolBar);
    b.Bevel_Panel->setObjectName(QStringLiteral("Bevel_Panel"));
    b.Bevel_Panel->setFrameShape(QFrame::HLine);
    b.Bevel_Panel->setFrameShadow(QFrame::Sunken);
    b.Bevel_Panel->setFixedHeight(3);
    column->addWidget(b.ToolBar, 1);
    column->addWidget(b.Bevel_Panel);
    return b;
}

toolkit::TSpeedButton *NovoBotaoPesquisa(TBarraPesquisa &barra, const QString &nome,
                                         const QString &caption, const QString &hint)
{
    auto *b = new toolkit::TSpeedButton(nome, barra.ToolBar);
    b->setText(caption);
    // The object name also selects the icon, so renaming a button can change its picture.
    b->setIcon(toolkit::glyphFor(nome));
    if (!hint.isEmpty())
        b->setToolTip(hint);
    barra.botoes->addWidget(b);
    return b;
}

void PreencheColunas(QComboBox *combo, const QStringList &nomes)
{
    // Clearing and refilling change the current index; blocking the signals keeps handlers from
    // running on a half-filled list. The caller must do itself whatever depends on the new
    // selection.
    const QSignalBlocker quiet(combo);
    combo->clear();
    combo->addItems(nomes);
}

toolkit::TDBGrid *NovaGradeResultado(QWidget *dono, engine::Query &query,
                                     toolkit::DataSource *&fonte)
{
    query.name = QStringLiteral("Query");
    query.setDatabaseName(QStringLiteral("Data_Base"));
    fonte = new toolkit::DataSource(dono);
    fonte->setObjectName(QStringLiteral("DataSource1"));
    fonte->setDataSet(&query);
    auto *grade = new toolkit::TDBGrid(dono);
    grade->setObjectName(QStringLiteral("DBGrid1"));
    grade->setDataSource(fonte);
    grade->setReadOnly(true);
    // Starts from the header's current font so that only the weight changes.
    QFont titulos = grade->horizontalHeader()->font();
    titulos.setBold(true);
    grade->horizontalHeader()->setFont(titulos);
    return grade;
}

void EmpilhaPesquisa(QWidget *dono, QWidget *barra, QWidget *painel, QWidget *grade)
{
    // The layout is installed on dono, which must not have one yet.
    auto *layout = new QVBoxLayout(dono);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(barra);
    layout->addWidget(painel);
    layout->addWidget(grade, 1);
}

toolkit::TMenuItem *NovoItemPesquisa(QMenu *menu, const QString &nome, const QString &caption,
                                     const QKeySequence &atalho)
{
    auto *item = new toolkit::TMenuItem(nome, caption, atalho, menu);
    // Shown in the menu only; the keys reach the item through TAtalhosPesquisa.
    item->setShortcutContext(Qt::WidgetShortcut);
    menu->addAction(item);
    return item;
}

TAtalhosPesquisa::TAtalhosPesquisa(toolkit::Form &form) : QObject(&form), m_form(form)
{
    // Filtering at the application shows this object the keys before the focused control handles
    // them; eventFilter narrows them down to the form. The application object must already exist.
    QCoreApplication::instance()->installEventFilter(this);
}

TAtalhosPesquisa::~TAtalhosPesquisa()
{
    // The application object may already be gone when the form is destroyed.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void TAtalhosPesquisa::associa(QWidget *controle, QMenu *menu)
{
    // Call once per control: a second call replaces the menu used for keys but adds another
    // right-click connection.
    m_menus.insert(controle, menu);
    controle->setContextMenuPolicy(Qt::CustomContextMenu);
    // With the menu as context, the connection ends when the menu is destroyed, just as the
    // QPointer in m_menus then turns null.
    connect(controle, &QWidget::customContextMenuRequested, menu,
            [controle, menu](const QPoint &p) { menu->popup(controle->mapToGlobal(p)); });
}

namespace {
bool mesmaTecla(const QKeySequence &atalho, const QKeyEvent &e)
{
    if (atalho.isEmpty())
        return false;
    // Only the first key combination of a sequence counts.
    const QKeyCombination c = atalho[0];
    int key = e.key();
    // Keypad Enter is treated as Return and the keypad flag is dropped, so a Return shortcut
    // answers to both keys. Shortcuts must therefore be declared with Key_Return, not Key_Enter.
    // Other modifiers must match exactly: Ctrl+F does not answer to Ctrl+Shift+F.
    if (key == Qt::Key_Enter)
        key = Qt::Key_Return;
    const Qt::KeyboardModifiers mods = e.modifiers() & ~Qt::KeypadModifier;
    return c.key() == key && c.keyboardModifiers() == mods;
}
}  // namespace

bool TAtalhosPesquisa::eventFilter(QObject *watched, QEvent *e)
{
    // The type check also makes the cast to QWidget below valid.
    if (e->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto *alvo = static_cast<QWidget *>(watched);
    // Keys for other windows, such as a dialog opened over the form, pass through untouched.
    if (alvo->window() != &m_form || !m_form.isVisible())
        return false;
    const auto *tecla = static_cast<QKeyEvent *>(e);
    // The chain of the control the key came to, up to the form: the form's menu is its end.
    for (QWidget *w = alvo; w; w = w == &m_form ? nullptr : w->parentWidget()) {
        // Null both for a control without a menu and for a menu already destroyed; either way the
        // walk goes on to the parent.
        const QPointer<QMenu> menu = m_menus.value(w);
        if (!menu)
            continue;
        for (QAction *a : menu->actions()) {
            if (a->isSeparator() || !mesmaTecla(a->shortcut(), *tecla))
                continue;
            // A disabled item still consumes the key, so a match in the grid's menu keeps the
            // form's menu from acting on the same shortcut. A menu without a match lets the walk
            // continue upwards.
            if (a->isEnabled())
                a->trigger();
            return true;
        }
    }
    return false;
}
