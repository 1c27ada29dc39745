#pragma once
// SQLite's failures as Oracle reports the same failures: an ORA code, Oracle's wording, and
// objects named as the statement wrote them, never by the names SQLite keeps them under.

#include "engine/types.h"

#include <string>
#include <string_view>
#include <vector>

namespace engine::sqlite {

// The schemas whose objects one SQLite file holds as schema__name.
class SchemaNames {
public:
    SchemaNames() = default;
    // "SALES, SALES_EU" or one name per blank, comma or semicolon; case does not matter.
    explicit SchemaNames(std::string_view list);

    // sales_eu__orders -> SALES_EU.ORDERS; a name of no listed schema comes back upper case.
    std::string oracleName(std::string_view sqliteName) const;
    // Every word of the text that is the SQLite name of a schema's object, as Oracle names it.
    std::string mapNames(std::string_view text) const;

private:
    bool isSchema(std::string_view word) const;
    std::vector<std::string> m_schemas;  // upper case
};

// The error to throw for SQLite's result `code` with `message`, raised by the SQLite text
// `statement` (may be empty). The code stays SQLite's extended code.
DatabaseError oracleError(int code, std::string_view message, std::string_view statement,
                          const SchemaNames &schemas);

}  // namespace engine::sqlite
