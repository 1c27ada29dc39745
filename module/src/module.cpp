/*
 * Keeps the module's life cycle as a state that each export checks before it works. load creates
 * the application object, the shared forms and the data module; DBSync attaches the host's
 * database connection and takes the language from it; Ex_F_AlcadaCompraDiaria shows the screen;
 * LibExit frees the instances and unload clears what remains. Failures in load are recorded
 * instead of thrown, and the exports report them when called.
 */
#include "module.h"

#include "U_AlcadaCompraDiaria.h"
#include "U_AlcadaCompraDiariaDetalhe.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_ProcessarContabilizacaoInconsistencia.h"
#include "shared_forms.h"

#include <engine/types.h>

#include <QApplication>
#include <QPointer>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace vexal_module {
namespace {

State g_state = State::NotLoaded;
// Its parent is the QApplication, which deletes it when destroyed. The QPointer then turns null,
// and requireUsable detects that.
QPointer<toolkit::Application> g_app;
std::string g_unusableReason;

// The reference is cleared before the delete, so code that runs during destruction finds null and
// not a half-destroyed object.
template <class T>
void freeAndNil(T *&ref)
{
    T *object = ref;
    ref = nullptr;
    delete object;
}

// Returns only in Loaded or Synchronised with the application object alive; each other case throws
// a message naming the export. Loaded is enough, so this does not check that DBSync came first.
void requireUsable(const char *exportName)
{
    switch (g_state) {
    case State::Loaded:
    case State::Synchronised:
        if (g_app)
            return;
        throw std::runtime_error(std::string(exportName) +
                                 " refused: the module's application object is gone (the host's "
                                 "QApplication was destroyed before the module was unloaded)");
    case State::Exited:
        throw std::runtime_error(
            std::string(exportName) +
            " refused: LibExit already finished the module; unload it and load "
            "it again to use it");
    case State::Unusable:
        throw std::runtime_error(std::string(exportName) + " refused: " + g_unusableReason);
    case State::NotLoaded:
        break;
    }
    throw std::runtime_error(std::string(exportName) + " refused: the module is not loaded");
}

void clearReferences()
{
    F_PesquisaGlobal = nullptr;
    F_PesquisaGlobal2 = nullptr;
    F_PesquisaGlobal5 = nullptr;
    F_PesquisaGlobal5Report = nullptr;
    F_Erro = nullptr;
    F_AlcadaCompraDiaria = nullptr;
    F_AlcadaCompraDiariaDetalhe = nullptr;
    DataModule_Library = nullptr;
}

}  // namespace

State state() { return g_state; }
toolkit::Application *application() { return g_app; }

// Called from the library's constructor function, inside dlopen, where an exception has no proper
// way to the host. A failure therefore sets Unusable and its reason, and dlopen can still succeed;
// the host meets the reason at its first export call.
void load(const QString &hostFolder)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        g_state = State::Unusable;
        g_unusableReason = "the module was loaded before the host created its QApplication";
        std::fprintf(stderr, "vexal_alcada: %s\n", g_unusableReason.c_str());
        return;
    }
    g_app = new toolkit::Application(applicationName(), QCoreApplication::instance());
    try {
        registerUnits();
        F_PesquisaGlobal = new TF_PesquisaGlobal(*g_app);
        F_PesquisaGlobal2 = new TF_PesquisaGlobal2(*g_app);
        F_PesquisaGlobal5 = new TF_PesquisaGlobal5(*g_app);
        F_PesquisaGlobal5Report = new TF_PesquisaGlobal5Report(*g_app);
        F_Erro = new TF_Erro(*g_app);
        F_Erro->setInconsistencyReportFactory(CriaRelatorioInconsistencias);
        DataModule_Library = new TDataModule_Library(*g_app, hostFolder);
        // Allocated, not a literal: the engine keeps it after this library is unloaded.
        engine::formatSettings().shortDateFormat = QString::fromLatin1("dd/mm/yyyy");
        g_state = State::Loaded;
    } catch (const std::exception &e) {
        g_state = State::Unusable;
        g_unusableReason = std::string("the module failed to start: ") + e.what();
        std::fprintf(stderr, "vexal_alcada: %s\n", g_unusableReason.c_str());
    }
}

// Works from any state, also after a failed load, since deleting a null application object does
// nothing. The references are cleared after the delete because they would otherwise point to freed
// instances.
void unload()
{
    if (g_state == State::Loaded || g_state == State::Synchronised)
        std::fprintf(stderr, "vexal_alcada: unloaded without LibExit; releasing what is left\n");
    // The application object takes every instance still owned with it.
    delete g_app.data();
    g_app = nullptr;
    clearReferences();
    unregisterUnits();
    g_state = State::NotLoaded;
}

// May be called again while the module is usable: data sets and connection are closed first, so
// nothing stays open on the previous handle.
void DBSync(engine::DatabaseHandle DatabaseHandle)
{
    requireUsable("DBSync");
    toolkit::Application &app = *g_app;
    app.mainWindow();
    // F_Erro is looked up at each exception, not captured, so once LibExit has cleared it the
    // application's own display takes over.
    app.setExceptionHandler([&app](QObject *sender, const std::exception &e) {
        if (F_Erro)
            F_Erro->Translate(sender, e);
        else
            app.showException(e);
    });

    engine::Database &db = DataModule_Library->Database1;
    db.closeDataSets();
    db.close();
    // Attached twice: first so that LeParametrosSessao can read the session's parameters, then
    // again after the handle was released and those parameters were set.
    db.setHandle(DatabaseHandle);

    QString text;
    LeParametrosSessao(text);

    db.setHandle(nullptr);
    db.setParams(text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts));
    db.setHandle(DatabaseHandle);

    // A LANGUAGE that is missing or not a number gives 1; a number is passed on without a range
    // check.
    bool ok = false;
    int language = db.paramValue(QStringLiteral("LANGUAGE")).trimmed().toInt(&ok);
    if (!ok)
        language = 1;
    DataModule_Library->siLangDispatcher_Main->setActiveLanguage(language);
    g_state = State::Synchronised;
}

void Ex_F_AlcadaCompraDiaria(bool Modal)
{
    requireUsable("Ex_F_AlcadaCompraDiaria");
    // One screen at a time: the screen on view comes forward, and a modal call takes over a
    // free-standing one rather than opening a second list and editor beside it.
    if (TF_AlcadaCompraDiaria *aberta = F_AlcadaCompraDiaria; aberta && aberta->isVisible()) {
        if (aberta->isModal()) {
            aberta->raise();
            aberta->activateWindow();
            return;
        }
        aberta->ExibeTela(Modal);
        return;
    }
    // A free-standing screen closed earlier only hid; the new one replaces it.
    delete F_AlcadaCompraDiaria.data();
    // Created only after the hidden predecessor is deleted, so there is one instance at a time.
    F_AlcadaCompraDiaria = toolkit::createForm<TF_AlcadaCompraDiaria>(*g_app);
    if (!Modal) {
        F_AlcadaCompraDiaria->ExibeTela(false);
        return;
    }
    // A modal screen lives for the call only, also when showing it fails.
    QPointer<TF_AlcadaCompraDiaria> screen = F_AlcadaCompraDiaria;
    // Its destructor runs on return and on an exception alike. Because it holds a QPointer, a
    // screen already deleted while it was shown is not deleted twice.
    struct Free {
        QPointer<TF_AlcadaCompraDiaria> &s;
        ~Free() { delete s.data(); }
    } free{screen};
    screen->ExibeTela(true);
}

// Ends use of the module without unloading it. The state becomes Exited only after everything
// succeeded, and from then on each export, a second LibExit included, is refused until the library
// is loaded afresh.
void LibExit()
{
    requireUsable("LibExit");
    freeAndNil(F_PesquisaGlobal);
    freeAndNil(F_PesquisaGlobal2);
    freeAndNil(F_PesquisaGlobal5);
    freeAndNil(F_Erro);
    freeAndNil(DataModule_Library);
    g_app->finalize();
    g_state = State::Exited;
}

}  // namespace vexal_module
