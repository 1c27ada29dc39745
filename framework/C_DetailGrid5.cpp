/*
 * Runs a modal editor on a query that the caller passes in. An entry operation stores the query in
 * MainTable, prepares the record and the buttons, and shows the form; saving and deleting then
 * meet in applyInTransaction. When changes are not permitted, AlteraRegistro sets SaveObjectsNow,
 * FormActivate records and disables buttons, menu items and grids, and MostraSomenteLeitura locks
 * the fields. NovoRegistro puts the recorded states back. The steps use MainTable without a null
 * check, so an entry operation must come first.
 */
#include "C_DetailGrid5.h"

#include <U_Datamodule_Library.h>

#include <engine/dataset.h>
#include <toolkit/cursor.h>
#include <toolkit/dbcontrol.h>
#include <toolkit/dbedit.h>
#include <toolkit/dbgrid.h>
#include <toolkit/gridcolumn.h>
#include <toolkit/menuitem.h>
#include <toolkit/messages.h>
#include <toolkit/speedbutton.h>
#include <toolkit/translation.h>

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {
// Does nothing; it is the default hook that lets applyInTransaction call OnCommit without testing
// for null.
void semCommit(bool) {}
void semCancel() {}

bool editando(const engine::DataSet &ds)
{
    return ds.state() == engine::dsEdit || ds.state() == engine::dsInsert;
}
}  // namespace

// Builds the tool bar, menus, client area and translations, then connects the show and activate
// handlers. FormCreate is left to created(), because a virtual call in a constructor would not
// reach a derived editor's override.
TF_DetailGrid5::TF_DetailGrid5(toolkit::Application &app, QWidget *owner, const QString &name)
    : toolkit::Form(app, name, owner)
{
    setWindowTitle(QStringLiteral("F_DetailGrid5"));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    resize(525, 347 + 14);
    setKeyPreview(true);

    TToolStrip strip = MontaToolStrip(this);
    Panel_ToolBar = strip.Panel_ToolBar;
    Panel_TopToolBar = strip.Panel_TopToolBar;
    ToolBar1 = strip.ToolBar1;
    Bevel_Panel = strip.Bevel_Panel;
    Template_Separator1 = NovoSeparador(strip, QStringLiteral("Template_Separator1"), 4);
    B_Novo = NovoBotao(strip, QStringLiteral("B_Novo"), QStringLiteral("&Novo"),
                       QStringLiteral("Gravar e inserir um registro"));
    B_Grava = NovoBotao(strip, QStringLiteral("B_Grava"), QStringLiteral("&Grava"),
                        QStringLiteral("Gravar e fechar a tela"));
    Template_Separator2 = NovoSeparador(strip, QStringLiteral("Template_Separator2"), 8);
    B_Sair = NovoBotao(strip, QStringLiteral("B_Sair"), QStringLiteral("&Sair"),
                       QStringLiteral("Fechar a janela"));
    strip.buttons->addStretch(1);
    B_Novo->OnClick = [this](QObject *s) { B_NovoClick(s); };
    B_Grava->OnClick = [this](QObject *s) { B_GravaClick(s); };
    B_Sair->OnClick = [this](QObject *s) { B_SairClick(s); };

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Novo1 = new toolkit::TMenuItem(QStringLiteral("Novo1"), QStringLiteral("&Novo"),
                                   QKeySequence(Qt::Key_Insert), this);
    Grava1 = new toolkit::TMenuItem(QStringLiteral("Grava1"), QStringLiteral("&Grava"),
                                    QKeySequence(Qt::CTRL | Qt::Key_S), this);
    N1 = new toolkit::TMenuItem(QStringLiteral("N1"), QStringLiteral("-"), QKeySequence(), this);
    Sair1 = new toolkit::TMenuItem(QStringLiteral("Sair1"), QStringLiteral("&Sair"),
                                   QKeySequence(Qt::Key_Escape), this);
    Novo1->OnClick = [this](QObject *s) { Novo1Click(s); };
    Grava1->OnClick = [this](QObject *s) { Grava1Click(s); };
    Sair1->OnClick = [this](QObject *s) { Sair1Click(s); };
    PopupMenu1->addActions({Novo1, Grava1, N1, Sair1});
    setPopupMenu(PopupMenu1);

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    Adiciona1 = new toolkit::TMenuItem(QStringLiteral("Adiciona1"), QStringLiteral("&Adiciona"),
                                       QKeySequence(Qt::Key_Insert), PopupMenu2);
    Modifica1 = new toolkit::TMenuItem(QStringLiteral("Modifica1"), QStringLiteral("&Modifica"),
                                       QKeySequence(Qt::Key_Return), PopupMenu2);
    Exclui1 = new toolkit::TMenuItem(QStringLiteral("Exclui1"), QStringLiteral("&Exclui"),
                                     QKeySequence(Qt::CTRL | Qt::Key_Delete), PopupMenu2);
    PopupMenu2->addActions({Adiciona1, Modifica1, Exclui1});

    ClientArea = new QWidget(this);
    ClientArea->setObjectName(QStringLiteral("ClientArea"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel_ToolBar);
    layout->addWidget(ClientArea, 1);

    siLang_F_DetailGrid5 = new toolkit::LangComponent(this);
    siLang_F_DetailGrid5->setObjectName(QStringLiteral("siLang_F_DetailGrid5"));
    toolkit::LangComponent &t = *siLang_F_DetailGrid5;
    // Texts are listed in the order Portuguese, Spanish, English; a new entry has to keep it.
    t.addProperty(B_Novo, "caption",
                  {QStringLiteral("&Novo"), QStringLiteral("&Nuevo"), QStringLiteral("&New")});
    t.addProperty(B_Grava, "caption", {QStringLiteral("&Grava"), QString(), QString()});
    t.addProperty(B_Sair, "caption",
                  {QStringLiteral("&Sair"), QStringLiteral("&Salir"), QStringLiteral("E&xit")});
    t.addProperty(Novo1, "caption",
                  {QStringLiteral("&Novo"), QStringLiteral("&Nuevo"), QStringLiteral("&New")});
    t.addProperty(Grava1, "caption", {QStringLiteral("&Grava"), QString(), QString()});
    t.addProperty(Sair1, "caption",
                  {QStringLiteral("&Sair"), QStringLiteral("&Salir"), QStringLiteral("E&xit")});
    t.addProperty(Adiciona1, "caption",
                  {QStringLiteral("&Adiciona"), QStringLiteral("&Agrega"), QStringLiteral("&Add")});
    t.addProperty(Modifica1, "caption", {QStringLiteral("&Modifica"), QString(), QString()});
    t.addProperty(Exclui1, "caption",
                  {QStringLiteral("&Exclui"), QStringLiteral("&Borra"), QStringLiteral("&Delete")});
    t.addString(QStringLiteral("IDS_0"), {QStringLiteral("Deseja excluir registro?"),
                                          QStringLiteral("Desea borrar el registro?"),
                                          QStringLiteral("Do you delete record?")});
    t.addString(QStringLiteral("SomenteLeitura"),
                {QStringLiteral("Somente leitura"), QString::fromUtf8("Sólo lectura"),
                 QStringLiteral("Read only")});
    t.addString(QStringLiteral("IDS_1"),
                {QStringLiteral("Dados alterados. Deseja gravar o registro?"),
                 QStringLiteral("Desea gravar el registro?"),
                 QStringLiteral("Do you save record?")});
    if (DataModule_Library)
        t.setDispatcher(DataModule_Library->siLangDispatcher_Main);

    OnShow = [this](QObject *s) { FormShow(s); };
    OnActivate = [this](QObject *s) { FormActivate(s); };
}

TF_DetailGrid5::~TF_DetailGrid5() = default;

void TF_DetailGrid5::created() { FormCreate(this); }

// ---------------------------------------------------------------------------------------
// Handlers

void TF_DetailGrid5::FormCreate(QObject *)
{
    // applyInTransaction calls OnCommit unchecked, so a derived editor that overrides FormCreate
    // must call this version or set OnCommit itself.
    OnCommit = semCommit;
    OnCancel = semCancel;
    FirstTabField = activeControl();
}

void TF_DetailGrid5::FormShow(QObject *)
{
    if (FirstTabField && FirstTabField->isEnabled() && FirstTabField->focusPolicy() != Qt::NoFocus)
        FirstTabField->setFocus(Qt::OtherFocusReason);
}

// Tells whether FormActivate has already recorded the control. The search starts at slot 1 because
// slot 0 holds the show handler.
bool TF_DetailGrid5::JaGravado(const QObject *component) const
{
    for (int i = 1; i < std::min<int>(SavedObjectsCount, int(SavedObjects.size())); ++i)
        if (SavedObjects[std::size_t(i)].SavedObject == component)
            return true;
    for (const TSavedObject &o : SavedObjectsOverflow)
        if (o.SavedObject == component)
            return true;
    return false;
}

// Records a control's present state, then disables it or makes it read-only; read afterwards, the
// state would be the disabled one. SavedObjectsCount must be at least 1 on entry, because slot 0
// is reserved.
void TF_DetailGrid5::GravaObjeto(QObject *component, const QString &className)
{
    TSavedObject rec;
    rec.SavedObject = component;
    rec.SavedClass = className;
    if (auto *grid = qobject_cast<toolkit::TDBGrid *>(component)) {
        rec.ReadOnly = grid->readOnly();
        grid->setReadOnly(true);
    } else if (auto *button = qobject_cast<toolkit::TSpeedButton *>(component)) {
        rec.Enabled = button->isEnabled();
        button->setEnabled(false);
    } else if (auto *item = qobject_cast<toolkit::TMenuItem *>(component)) {
        rec.Enabled = item->isEnabled();
        item->setEnabled(false);
    }
    // With 513 slots and slot 0 taken, 512 controls fit in the array; at a count of 513 the next
    // one goes to the overflow vector.
    if (SavedObjectsCount < int(SavedObjects.size()))
        SavedObjects[std::size_t(SavedObjectsCount++)] = std::move(rec);
    else
        SavedObjectsOverflow.push_back(std::move(rec));
}

void TF_DetailGrid5::FormActivate(QObject *)
{
    // Set by AlteraRegistro when NO_Update holds; other activations have nothing to do here.
    if (!SaveObjectsNow)
        return;
    setVisible(true);
    raise();
    // A second read-only showing before the next new record keeps the first recording:
    // recording again would take the states the first one left disabled for the originals.
    const bool keep = SavedObjectsCount > 1 || !SavedObjectsOverflow.empty();
    // On a repeated showing an empty OnShow must not overwrite the handler already kept in slot 0.
    if (OnShow || !keep)
        SavedObjects[0].OnShow = OnShow;
    OnShow = nullptr;
    if (!keep) {
        // A count of 1 means that slot 0 alone is in use and controls are appended from slot 1,
        // which is why keep tests for more than 1.
        SavedObjectsCount = 1;
        SavedObjectsOverflow.clear();
    }
    const QList<QObject *> all = findChildren<QObject *>();
    for (QObject *c : all) {
        // Components of a form owned by this one belong to that form.
        const QObject *owner = c->parent();
        while (owner && !qobject_cast<const toolkit::Form *>(owner))
            owner = owner->parent();
        if (owner != this)
            continue;
        const QString cls = toolkit::componentClassName(c);
        // B_Sair and Sair1 are left out so that the user can still leave a read-only editor.
        const bool record = (cls == QLatin1String("TSpeedButton") && c != B_Sair) ||
                            (cls == QLatin1String("TMenuItem") && c != Sair1) ||
                            cls == QLatin1String("TDBGrid");
        if (!record)
            continue;
        if (keep && JaGravado(c)) {
            if (auto *grid = qobject_cast<toolkit::TDBGrid *>(c))
                grid->setReadOnly(true);
            else if (auto *w = qobject_cast<QWidget *>(c))
                w->setEnabled(false);
            else if (auto *a = qobject_cast<QAction *>(c))
                a->setEnabled(false);
            continue;
        }
        GravaObjeto(c, cls);
    }
    // Cleared so that switching to another window and back doesn't record a second time.
    SaveObjectsNow = false;
    MostraSomenteLeitura(true);
}

void TF_DetailGrid5::closeQuery(bool &allow) { FormClose(this, allow); }

// Decides whether the window may close, and saves or discards changes on the way. Without a table,
// or without the right to change, it lets the window go; after AlteraRegistro the guard there then
// cancels the open edit.
void TF_DetailGrid5::FormClose(QObject *, bool &CanClose)
{
    CanClose = true;
    if (!MainTable || NO_Update)
        return;
    // The focused field's exit handler runs before the test for changes, so that what it does to
    // the record is counted.
    if (editando(*MainTable))
        ExecutaOnExit();
    if (MainTable->cachedUpdates() &&
        (MainTable->updatesPending() || RegistroAlterado(MainTable))) {
        const int answer = toolkit::messageDlg(
            siLang_F_DetailGrid5->string(QStringLiteral("IDS_1")),
            toolkit::MsgDlgType::Confirmation, toolkit::MsgDlgButtons::YesNoCancel, this);
        // Cancel keeps the window open with the edit; No drops the cached changes and lets it
        // close.
        if (answer == toolkit::mrCancel) {
            CanClose = false;
        } else if (answer == toolkit::mrYes) {
            CanClose = false;  // stays open should the save fail
            Grava();
            CanClose = true;
        } else {
            Cancela();
        }
    }
}

void TF_DetailGrid5::keyPreviewPress(QWidget *, char &key) { FormKeyPress(this, key); }

void TF_DetailGrid5::FormKeyPress(QObject *, char &Key) { TeclaEnter(*this, Key, true); }

// Saves the current record and starts another without leaving the window. Grava rethrows on
// failure, so Novo isn't reached and the unsaved record stays on screen.
void TF_DetailGrid5::B_NovoClick(QObject *Sender)
{
    ExecutaOnExit();
    Grava();
    Novo();
    // The default handler leads to FormShow, which puts the focus back in the first field. OnShow
    // is tested because FormActivate may have emptied it.
    if (OnShow)
        OnShow(Sender);
}

void TF_DetailGrid5::B_GravaClick(QObject *)
{
    // Close is reached only after a successful save, since Grava lets its exception through.
    ExecutaOnExit();
    Grava();
    Close();
}

void TF_DetailGrid5::B_SairClick(QObject *) { Close(); }

void TF_DetailGrid5::Novo1Click(QObject *) { B_Novo->click(); }
void TF_DetailGrid5::Grava1Click(QObject *) { B_Grava->click(); }
void TF_DetailGrid5::Sair1Click(QObject *) { B_Sair->click(); }

// ---------------------------------------------------------------------------------------
// Entry operations

void TF_DetailGrid5::LeFlags()
{
    const TPermissoes p = LePermissoes();
    NO_Insert = p.NO_Insert;
    NO_Update = p.NO_Update;
    NO_Delete = p.NO_Delete;
}

// Undoes what FormActivate recorded: slot 0 goes back to OnShow, the other slots and the overflow
// to their controls. The record is then emptied, so a second call changes nothing.
void TF_DetailGrid5::RestauraObjetos()
{
    auto restore = [](const TSavedObject &o) {
        QObject *c = o.SavedObject;
        if (!c)
            return;
        if (o.SavedClass == QLatin1String("TSpeedButton")) {
            if (auto *b = qobject_cast<toolkit::TSpeedButton *>(c))
                b->setEnabled(o.Enabled);
        } else if (o.SavedClass == QLatin1String("TMenuItem")) {
            if (auto *m = qobject_cast<toolkit::TMenuItem *>(c))
                m->setEnabled(o.Enabled);
        } else if (o.SavedClass == QLatin1String("TDBGrid")) {
            if (auto *g = qobject_cast<toolkit::TDBGrid *>(c))
                g->setReadOnly(o.ReadOnly);
        }
    };
    for (int i = 0; i < SavedObjectsCount && i < int(SavedObjects.size()); ++i) {
        if (i == 0)
            OnShow = SavedObjects[0].OnShow;
        else
            restore(SavedObjects[std::size_t(i)]);
    }
    for (const TSavedObject &o : SavedObjectsOverflow)
        restore(o);
    SavedObjectsOverflow.clear();
    SavedObjectsCount = 0;
    SaveObjectsNow = false;
}

void TF_DetailGrid5::CancelaSeEditando()
{
    // After a successful post nothing is being edited and this does nothing, so the guards can
    // call it on each return from showModal.
    if (MainTable && MainTable->active() && editando(*MainTable))
        MainTable->cancel();
}

// Opens the editor on a new record. The NO_Insert disabling must come after RestauraObjetos, or
// the restore could enable B_Novo and Novo1 again.
void TF_DetailGrid5::NovoRegistro(engine::Query &MTable)
{
    MainTable = &MTable;
    LeFlags();
    MostraSomenteLeitura(false);
    RestauraObjetos();
    if (NO_Insert) {
        B_Novo->setEnabled(false);
        Novo1->setEnabled(false);
    }
    Novo();
    // The destructor runs on a normal return and on an exception from showModal, so the caller's
    // query isn't left in an open insert.
    struct CancelOnReturn {
        TF_DetailGrid5 *f;
        ~CancelOnReturn() { f->CancelaSeEditando(); }
    } cancelOnReturn{this};
    showModal();
}

// Opens the current record for change. Edit mode is entered even when NO_Update is set; the
// controls are then locked during activation, and the guard cancels the edit on return.
void TF_DetailGrid5::AlteraRegistro(engine::Query &MTable)
{
    MainTable = &MTable;
    LeFlags();
    MostraSomenteLeitura(false);
    // An earlier read-only showing moved the show handler to slot 0; it is fetched back before
    // showModal so that this showing runs it.
    if (!OnShow && SavedObjectsCount > 0)
        OnShow = SavedObjects[0].OnShow;
    SaveObjectsNow = NO_Update;
    if (NO_Insert) {
        B_Novo->setEnabled(false);
        Novo1->setEnabled(false);
    }
    Altera();
    struct CancelOnReturn {
        TF_DetailGrid5 *f;
        ~CancelOnReturn() { f->CancelaSeEditando(); }
    } cancelOnReturn{this};
    showModal();
}

// Deletes the current record once the answer is mrYes. With Pergunta true, the dialog's answer
// replaces Retorno; with false, Retorno is the answer the caller already has, so (table, false,
// mrYes) deletes without a question.
void TF_DetailGrid5::ExcluiRegistro(engine::Query &MTable, bool Pergunta, int Retorno)
{
    if (Pergunta) {
        // Set before the question because a derived DescricaoRegistro may read the record from
        // MainTable.
        MainTable = &MTable;
        Retorno = toolkit::messageDlg(siLang_F_DetailGrid5->string(QStringLiteral("IDS_0")),
                                      toolkit::MsgDlgType::Confirmation,
                                      toolkit::MsgDlgButtons::YesNo, this, DescricaoRegistro());
    }
    if (Retorno != toolkit::mrYes)
        return;
    MainTable = &MTable;
    // If the deletion fails, Cancela drops it from the cached updates and the exception still
    // reaches the caller.
    applyInTransaction(
        true, [this] { MainTable->deleteRecord(); }, [this] { Cancela(); });
}

// Shows the record with saving and inserting switched off for this one showing; it starts no
// insert or edit itself.
void TF_DetailGrid5::ConsultaRegistro(engine::Query &MTable)
{
    MainTable = &MTable;
    const bool grava = Grava1->isEnabled();
    const bool novo = Novo1->isEnabled();
    B_Grava->setEnabled(false);
    B_Novo->setEnabled(false);
    Grava1->setEnabled(false);
    Novo1->setEnabled(false);
    // Gives back the earlier states on any way out. The value saved from each menu item also goes
    // to its button, so the two must be kept in step.
    struct RestoreOnReturn {
        TF_DetailGrid5 *f;
        bool grava, novo;
        ~RestoreOnReturn()
        {
            f->B_Grava->setEnabled(grava);
            f->Grava1->setEnabled(grava);
            f->B_Novo->setEnabled(novo);
            f->Novo1->setEnabled(novo);
        }
    } restoreOnReturn{this, grava, novo};
    showModal();
}

// ---------------------------------------------------------------------------------------
// Steps

void TF_DetailGrid5::Novo() { MainTable->insert(); }

void TF_DetailGrid5::Altera() { MainTable->edit(); }

void TF_DetailGrid5::Cancela() { MainTable->cancelUpdates(); }

void TF_DetailGrid5::Grava()
{
    applyInTransaction(
        false, [this] { MainTable->post(); },
        [this] {
            // The user's input goes back on screen, to correct and save again.
            try {
                // An exception from Altera is swallowed, so that the caller sees the error that
                // made the save fail.
                Altera();
            } catch (...) {
            }
        });
}

// The change, the cached updates applied and the commit hook, in one transaction; on failure
// the transaction is rolled back, onFailure restores the screen and the failure goes on.
void TF_DetailGrid5::applyInTransaction(bool deleting, const std::function<void()> &change,
                                        const std::function<void()> &onFailure)
{
    // A transaction already open is joined, but it is also committed or rolled back here, so a
    // caller can't count on it staying open.
    engine::Database &db = MainTable->database();
    if (!db.inTransaction())
        db.startTransaction();
    try {
        change();
        MainTable->applyUpdates();
        // The hook runs before the commit, so an exception from it undoes the applied changes as
        // well.
        OnCommit(deleting);
        if (db.inTransaction())
            db.commit();
    } catch (...) {
        if (db.inTransaction()) {
            try {
                // A failing rollback is ignored, so onFailure still runs and the first error is
                // the one rethrown.
                db.rollback();
            } catch (...) {
            }
        }
        onFailure();
        throw;
    }
    // Comes last, because the cached changes are still needed for another attempt if the commit
    // fails.
    MainTable->commitUpdates();
}

void TF_DetailGrid5::ExecutaOnExit()
{
    // Runs the focused field's exit handler before a save or close. The handler is taken off the
    // field first, because dropping the focus below could otherwise fire it too; it is then called
    // by hand, and an exception from it stops the caller.
    QWidget *focused = activeControl();
    auto *edit = qobject_cast<toolkit::DBEdit *>(focused);
    std::function<void(QObject *)> held;
    if (edit) {
        held = std::move(edit->OnExit);
        edit->OnExit = nullptr;
    }
    // Puts back the handler and the focus even when the handler throws. The QPointer covers a
    // control destroyed meanwhile, and held is declared before this guard so that it is still
    // alive when the destructor reads it.
    struct Finally {
        QPointer<QWidget> control;
        toolkit::DBEdit *edit;
        std::function<void(QObject *)> &held;
        ~Finally()
        {
            if (edit && control)
                edit->OnExit = held;
            if (control && control->isEnabled() && control->isVisible() &&
                control->focusPolicy() != Qt::NoFocus)
                control->setFocus(Qt::OtherFocusReason);
        }
    } finally{focused, edit, held};
    setActiveControl(nullptr);
    if (held)
        held(edit);
}

void TF_DetailGrid5::CliqueTitulo(toolkit::GridColumn *Column)
{
    // Rewrites the ordering of the query behind the clicked column and opens it again. Column is
    // used unchecked, so it must not be null.
    toolkit::HourGlass hourGlass;
    engine::Query &query = ConsultaDaColuna(Column);
    // A copy: the new text closes the query, which may rebuild the grid's columns.
    const QString campo = Column->fieldName();
    ReescreveOrdem(query.sql(), campo, QString(), TRegraWhere::SemMarcaOrderBy);
    query.open();
}

void TF_DetailGrid5::MostraSomenteLeitura(bool on)
{
    // Turning the mode off reopens just the widgets this method closed; a field that was read-only
    // before is not in the list and stays so.
    if (!on) {
        for (const QPointer<QWidget> &w : m_fechadosLeitura) {
            if (auto *edit = qobject_cast<QLineEdit *>(w))
                edit->setReadOnly(false);
            else if (auto *memo = qobject_cast<QPlainTextEdit *>(w))
                memo->setReadOnly(false);
            else if (w)
                w->setEnabled(true);
        }
        m_fechadosLeitura.clear();
        if (!m_tituloEditavel.isNull())
            setWindowTitle(m_tituloEditavel);
        m_tituloEditavel = QString();
        return;
    }
    // Locks the data-bound fields of this window and notes the ones it changes. Fields already
    // closed aren't noted, so a second call with true adds nothing.
    for (QWidget *w : findChildren<QWidget *>()) {
        if (!toolkit::DBControl::of(w) || w->window() != this)
            continue;
        if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            if (edit->isReadOnly())
                continue;
            edit->setReadOnly(true);
        } else if (auto *memo = qobject_cast<QPlainTextEdit *>(w)) {
            if (memo->isReadOnly())
                continue;
            memo->setReadOnly(true);
        } else if (qobject_cast<QComboBox *>(w) && w->isEnabled()) {
            // QComboBox has no read-only property, so it is disabled; the line and memo fields
            // keep their text selectable.
            w->setEnabled(false);
        } else {
            continue;
        }
        m_fechadosLeitura.emplace_back(w);
    }
    if (m_tituloEditavel.isNull()) {
        // A null m_tituloEditavel means the caption is unmarked. In Portuguese "F_DetailGrid5"
        // becomes "F_DetailGrid5 (Somente leitura)", and a second call finds the kept caption and
        // doesn't add the suffix again.
        m_tituloEditavel = windowTitle();
        setWindowTitle(QStringLiteral("%1 (%2)").arg(
            m_tituloEditavel, siLang_F_DetailGrid5->string(QStringLiteral("SomenteLeitura"))));
    }
}
