#pragma once
// The module as the host sees it: a shared library with three exports, loaded and unloaded
// at run time.

#include <vexal/module_api.h>

#include <QString>

class ModuleLibrary {
public:
    ModuleLibrary() = default;
    ~ModuleLibrary();
    ModuleLibrary(const ModuleLibrary &) = delete;
    ModuleLibrary &operator=(const ModuleLibrary &) = delete;

    // <folder of the executable>/../lib/libvexal_alcada.so, or VEXAL_MODULE when set.
    static QString defaultPath();

    // Throws std::runtime_error with the loader's reason.
    void load(const QString &path);
    bool loaded() const { return m_handle != nullptr; }
    // Calls LibExit first unless it was called already; then unloads.
    void unload();

    // The exports; failures come back as the module's exceptions.
    void dbSync(void *databaseHandle);
    void openScreen(unsigned int modal);
    void libExit();
    bool exited() const { return m_exited; }

private:
    void *m_handle = nullptr;
    VexalDBSyncProc m_dbSync = nullptr;
    VexalExFAlcadaCompraDiariaProc m_open = nullptr;
    VexalLibExitProc m_libExit = nullptr;
    bool m_exited = false;
};
