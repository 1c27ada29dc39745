/*
 * Lets a thread install a callback that can cancel a running wait, and works out the time limit
 * for database calls. The hook and its running flag are per thread, so threads do not affect each
 * other. The limit comes from the connection parameter, then the environment variable, then 300
 * seconds.
 */
#include "wait.h"

#include "driver.h"

#include "engine/databaseerror.h"
#include "engine/interrupt.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace engine {

namespace {
thread_local WaitHook t_hook;
thread_local bool t_inHook = false;

std::chrono::milliseconds seconds(double s)
{
    if (!std::isfinite(s) || s <= 0)
        return std::chrono::milliseconds(0);
    // The cap of one year keeps the cast in range; adding 0.5 rounds to the nearest millisecond.
    return std::chrono::milliseconds(
        static_cast<long long>(std::min(s, 86400.0 * 365) * 1000 + 0.5));
}

bool parseSeconds(const QString &text, double &out)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < 0)
        return false;
    out = v;
    return true;
}
}  // namespace

// Scopes nest, and must end in reverse order on the thread that created them, or the wrong hook is
// restored.
WaitHookScope::WaitHookScope(WaitHook hook) : m_previous(std::exchange(t_hook, std::move(hook))) {}

WaitHookScope::~WaitHookScope() { t_hook = std::move(m_previous); }

std::chrono::milliseconds defaultStatementTimeLimit()
{
    double s = 300;
    if (const char *env = std::getenv("VEXAL_STATEMENT_TIMEOUT"); env && *env)
        if (!parseSeconds(QString::fromUtf8(env), s))
            throw DatabaseError(std::string(
                "ORA-02248: invalid option for VEXAL_STATEMENT_TIMEOUT (seconds, 0 for none)"));
    return seconds(s);
}

namespace driver {

bool waitHookInstalled() { return t_hook && !t_inHook; }

bool insideWaitHook() { return t_inHook; }

bool askToCancel(std::chrono::milliseconds running)
{
    if (!waitHookInstalled())
        return false;
    // Set before the call so that a database call made inside the hook cannot enter it again.
    t_inHook = true;
    bool cancel = false;
    try {
        cancel = t_hook(running);
    } catch (...) {
        cancel = true;  // a hook that cannot go on waiting stops the wait
    }
    t_inHook = false;
    return cancel;
}

std::chrono::milliseconds statementTimeLimit(const QStringList &params)
{
    const QString text = paramValue(params, "STATEMENT TIMEOUT");
    // Only a null text selects the default; an empty one fails to parse and throws.
    if (text.isNull())
        return defaultStatementTimeLimit();
    double s = 0;
    if (!parseSeconds(text, s))
        throw DatabaseError(
            std::string("ORA-02248: invalid option for STATEMENT TIMEOUT (seconds, 0 for none)"));
    return seconds(s);
}

void refuseWhileWaiting()
{
    throw DatabaseError(std::string("ORA-24909: call in progress. Current operation cancelled"));
}

}  // namespace driver

}  // namespace engine
