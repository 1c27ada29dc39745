#pragma once
// The national-language settings a session may change (ALTER SESSION SET NLS_...), checked
// the same way whichever backend keeps them.

#include <string>
#include <string_view>
#include <vector>

namespace engine::sql {

struct NlsSetting {
    std::string name;   // NLS_DATE_FORMAT, NLS_NUMERIC_CHARACTERS, ... upper case
    std::string value;  // languages and territories upper case, the rest as given
};

// What setting name = value does, the settings a territory brings with it first; nothing for
// a setting that changes nothing the engine does (NLS_TIMESTAMP_FORMAT, ...). Throws Refusal:
// ORA-02248 for an unknown name, ORA-12705 for a value Oracle would not take, ORA-03001 for
// what the engine does not do (a linguistic sort).
std::vector<NlsSetting> nlsSettings(std::string_view name, std::string_view value);

}  // namespace engine::sql
