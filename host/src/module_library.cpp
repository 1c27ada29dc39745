/*
 * Loads the module with dlopen, resolves its three exports and forwards calls to them, refusing
 * each call while no handle is held. Loading also runs the module's own start-up function, so the
 * QApplication must exist before load is called. On the way out unload calls LibExit if that has
 * not succeeded yet, then closes the library and clears the pointers into it.
 */
#include "module_library.h"

#include <engine/paths.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

#include <stdexcept>
#include <string>

ModuleLibrary::~ModuleLibrary()
{
    // An exception leaving a destructor would end the process, so it stops here.
    try {
        unload();
    } catch (...) {
    }
}

QString ModuleLibrary::defaultPath()
{
    const QByteArray env = qgetenv("VEXAL_MODULE");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QDir(engine::executableFolder())
        .absoluteFilePath(QStringLiteral("../lib/libvexal_alcada.so"));
}

void ModuleLibrary::load(const QString &path)
{
    if (m_handle)
        throw std::runtime_error("The module is already loaded");
    // RTLD_NOW makes an unresolved symbol fail here with a reason rather than in the middle of a
    // later call.
    void *h = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!h)
        throw std::runtime_error(std::string("Cannot load the module: ") + dlerror());
    auto resolve = [&](const char *name) {
        void *p = dlsym(h, name);
        if (!p) {
            dlclose(h);
            throw std::runtime_error(std::string("The module has no export ") + name);
        }
        return p;
    };
    m_dbSync = reinterpret_cast<VexalDBSyncProc>(resolve("DBSync"));
    m_open = reinterpret_cast<VexalExFAlcadaCompraDiariaProc>(resolve("Ex_F_AlcadaCompraDiaria"));
    m_libExit = reinterpret_cast<VexalLibExitProc>(resolve("LibExit"));
    // Set only after all three exports resolved, so loaded() stays false when one is missing.
    m_handle = h;
    m_exited = false;
}

void ModuleLibrary::unload()
{
    if (!m_handle)
        return;
    if (!m_exited) {
        try {
            libExit();
        } catch (...) {
            // Unloading goes on: the module releases what is left itself.
        }
    }
    dlclose(m_handle);
    m_handle = nullptr;
    m_dbSync = nullptr;
    m_open = nullptr;
    m_libExit = nullptr;
}

void ModuleLibrary::dbSync(void *databaseHandle)
{
    if (!m_handle)
        throw std::runtime_error("The module is not loaded");
    m_dbSync(nullptr, databaseHandle, nullptr);
}

void ModuleLibrary::openScreen(unsigned int modal)
{
    if (!m_handle)
        throw std::runtime_error("The module is not loaded");
    m_open(nullptr, modal, nullptr);
}

void ModuleLibrary::libExit()
{
    if (!m_handle)
        throw std::runtime_error("The module is not loaded");
    m_libExit();
    // Reached only if LibExit returned; after a throw, unload tries it once more.
    m_exited = true;
}
