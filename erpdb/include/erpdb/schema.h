#pragma once
// The SQL texts that build the ERP database on SQLite.

namespace erpdb {

const char *tablesSql();         // tables, views, triggers
const char *indexesSql();        // indexes (a bulk load builds them after its rows)
const char *referenceDataSql();  // reference rows every plant starts with
const char *sessionSql();        // per-connection temporary tables, run by the extension

// The Oracle schemas whose objects the file holds as "schema__name": a connection's SCHEMAS.
inline constexpr char schemas[] = "VEXAL,VEXAL_PEC,VEXAL_FIN,VEXAL_FIS";

// PRAGMA user_version of a database built with these texts.
inline constexpr int schemaVersion = 1;
// PRAGMA application_id: "VXAL".
inline constexpr int applicationId = 0x5658414c;

}  // namespace erpdb
