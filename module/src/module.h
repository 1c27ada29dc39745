#pragma once
// Start-up, the exports and tear-down of the module, callable from C++ (the shared library's
// entry file wraps them with C linkage; tests of the static library call them directly).

#include <engine/database.h>
#include <toolkit/application.h>

#include <QString>

namespace vexal_module {

enum class State { NotLoaded, Unusable, Loaded, Synchronised, Exited };

State state();
toolkit::Application *application();

// The name of the module's application object (a child of the host's QApplication).
inline QString applicationName() { return QStringLiteral("vexal_alcada"); }

// Never throws: a failure is reported and leaves the module refusing its exports.
// hostFolder: where the grid translations are looked for; empty: beside the executable.
void load(const QString &hostFolder = QString());
// Releases whatever is left, also when LibExit was not called (which it reports on stderr).
void unload();

void DBSync(engine::DatabaseHandle DatabaseHandle);
void Ex_F_AlcadaCompraDiaria(bool Modal);
void LibExit();

// Initialisation of the registration units: service bindings and mapping tables; and their
// finalisation, which runs at unload.
void registerUnits();
void unregisterUnits();

}  // namespace vexal_module
