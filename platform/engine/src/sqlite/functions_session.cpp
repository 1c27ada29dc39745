// ALTER SESSION SET NLS_...: the connection's national-language settings, which TO_CHAR,
// TO_DATE, TO_NUMBER and NEXT_DAY read.

// the adapter's headers first: Qt's headers define emit, a name of theirs
#include "nls.h"
#include "tree.h"

#include "function_support.h"

#include <stdexcept>

namespace engine::sqlite {

namespace {

using namespace fn;

Nls::Language language(const std::string &value)
{
    return value == "BRAZILIAN PORTUGUESE" ? Nls::Language::Portuguese : Nls::Language::English;
}

void apply(Nls &nls, const sql::NlsSetting &s)
{
    if (s.name == "NLS_DATE_FORMAT") {
        // a format no date goes through is refused now, not at every TO_CHAR
        if (!formatDate(datetext::Parts::of(QDate(2000, 1, 1), 0, 0, 0), s.value, maxDateFormat,
                        nls.dateLanguage))
            throw std::runtime_error("ORA-01821: date format not recognized");
        nls.dateFormat = s.value;
    } else if (s.name == "NLS_NUMERIC_CHARACTERS") {
        nls.decimal = s.value[0];
        nls.group = s.value[1];
    } else if (s.name == "NLS_LANGUAGE") {
        nls.language = language(s.value);
        if (!nls.dateLanguageSet)
            nls.dateLanguage = nls.language;
    } else if (s.name == "NLS_DATE_LANGUAGE") {
        nls.dateLanguage = language(s.value);
        nls.dateLanguageSet = true;
    } else if (s.name == "NLS_CURRENCY") {
        nls.currency = s.value;
    }
}

void fnAlterSession(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0])) {
        error(ctx, "ORA-02248: invalid option for ALTER SESSION");
        return;
    }
    std::vector<sql::NlsSetting> settings;
    try {
        settings = sql::nlsSettings(textOf(argv[0]), isNull(argv[1]) ? std::string_view()
                                                                       : textOf(argv[1]));
    } catch (const sql::Refusal &r) {
        error(ctx, r.message.c_str());
        return;
    }
    Nls changed = nls(ctx);
    for (const sql::NlsSetting &s : settings)
        apply(changed, s);
    nls(ctx) = std::move(changed);
    sqlite3_result_null(ctx);
}

}  // namespace

const std::vector<FunctionDef> &sessionFunctions()
{
    static const std::vector<FunctionDef> defs = {
        {"vx_alter_session", 2, fnAlterSession, false},
    };
    return defs;
}

}  // namespace engine::sqlite
