#ifndef VEXAL_MODULE_API_H
#define VEXAL_MODULE_API_H
/* The exports of the daily purchase authority module ("libvexal_alcada.so"), as a host
   resolves them with dlsym. Only the second argument of DBSync and Ex_F_AlcadaCompraDiaria
   is read. Failures leave the exports as C++ exceptions derived from std::exception
   (engine::DatabaseError for the database's own), so the host calls them from C++ inside
   a try block.

   Order of calls: load the library (after creating the QApplication), DBSync with the
   handle of an open engine::Database of the default session, Ex_F_AlcadaCompraDiaria as
   often as wanted, LibExit, unload. */

#ifdef __cplusplus
extern "C" {
#endif

/* databaseHandle: engine::Database::handle() of the host's open connection. */
typedef void (*VexalDBSyncProc)(void *unused1, void *databaseHandle, void *unused3);
/* modal: only its lowest byte counts; non-zero opens the screen modally. */
typedef void (*VexalExFAlcadaCompraDiariaProc)(void *unused1, unsigned int modal, void *unused3);
typedef void (*VexalLibExitProc)(void);

#ifdef __cplusplus
}
#endif

#endif
