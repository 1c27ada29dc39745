// The plug-in's face to the host: start-up and tear-down with the library's loading and
// unloading, and the three exports with C linkage.

#include "module.h"

#include <toolkit/application.h>

#include <stdexcept>

#define VEXAL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// A destructor function runs before the library's static objects are destroyed, so the
// module's state is still whole while it is released.
__attribute__((constructor)) void moduleLoaded() { vexal_module::load(); }
__attribute__((destructor)) void moduleUnloaded() { vexal_module::unload(); }

// Failures reach the host as exceptions it can catch as std::exception; a silent abort
// stays silent.
template <class F>
void callExport(F &&f)
{
    try {
        f();
    } catch (const toolkit::Abort &) {
    } catch (const std::exception &) {
        throw;
    } catch (...) {
        throw std::runtime_error("Unknown failure in the module");
    }
}

}  // namespace

VEXAL_EXPORT void DBSync(void *, void *DatabaseHandle, void *)
{
    callExport([&] { vexal_module::DBSync(static_cast<engine::DatabaseHandle>(DatabaseHandle)); });
}

VEXAL_EXPORT void Ex_F_AlcadaCompraDiaria(void *, unsigned int Modal, void *)
{
    callExport([&] { vexal_module::Ex_F_AlcadaCompraDiaria((Modal & 0xFFu) != 0); });
}

VEXAL_EXPORT void LibExit()
{
    callExport([] { vexal_module::LibExit(); });
}
