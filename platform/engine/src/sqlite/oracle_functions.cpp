#include "oracle_functions.h"

#include "function_support.h"

#include <exception>
#include <memory>
#include <new>

namespace engine::sqlite {

namespace {

// What each function of a connection is registered with: its definition and the connection's
// national-language settings, which every function of the connection shares.
struct Registered {
    const FunctionDef *def;
    std::shared_ptr<Nls> nls;
};

// Every function runs behind this: no C++ exception may cross SQLite's C frames.
void guarded(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    const auto *reg = static_cast<const Registered *>(sqlite3_user_data(ctx));
    try {
        reg->def->body(ctx, argc, argv);
    } catch (const std::bad_alloc &) {
        sqlite3_result_error_nomem(ctx);
    } catch (const std::exception &e) {
        sqlite3_result_error(ctx, e.what(), -1);
    } catch (...) {
        sqlite3_result_error(ctx, "ORA-00600: internal error code, arguments: [oracle function]",
                             -1);
    }
}

}  // namespace

Nls &nls(sqlite3_context *ctx) { return *static_cast<Registered *>(sqlite3_user_data(ctx))->nls; }

int registerOracleFunctions(sqlite3 *db)
{
    const auto settings = std::make_shared<Nls>();
    for (const auto *family : {&conditionalFunctions(), &textFunctions(), &numberFunctions(),
                               &dateFunctions(), &formatFunctions(), &sessionFunctions()}) {
        for (const FunctionDef &fn : *family) {
            const int flags =
                SQLITE_UTF8 | (fn.deterministic ? SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS : 0);
            const int rc = sqlite3_create_function_v2(
                db, fn.name, fn.args, flags, new Registered{&fn, settings}, guarded, nullptr,
                nullptr, [](void *p) { delete static_cast<Registered *>(p); });
            if (rc != SQLITE_OK)
                return rc;
        }
    }
    return sqlite3_exec(db, "CREATE TEMP VIEW IF NOT EXISTS dual AS SELECT 'X' AS DUMMY", nullptr,
                        nullptr, nullptr);
}

}  // namespace engine::sqlite
