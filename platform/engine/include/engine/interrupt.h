#pragma once
// Waiting for a long statement. The side that waits (a window with an hourglass) may install a
// hook: the engine calls it a few times a second while a statement runs on that thread, so the
// window can keep answering and offer to cancel. Returning true cancels the statement, which
// then fails with ORA-01013.

#include "engine/export.h"

#include <chrono>
#include <functional>

namespace engine {

using WaitHook = std::function<bool(std::chrono::milliseconds running)>;

// Installs the hook for the calling thread while in scope; the previous one comes back after.
// While the hook runs, statements on the connection that waits are refused (ORA-24909) and no
// hook is called for others.
class ENGINE_EXPORT WaitHookScope {
public:
    explicit WaitHookScope(WaitHook hook);
    ~WaitHookScope();
    WaitHookScope(const WaitHookScope &) = delete;
    WaitHookScope &operator=(const WaitHookScope &) = delete;

private:
    WaitHook m_previous;
};

// The statement time limit a connection gets without a "STATEMENT TIMEOUT" parameter: the
// environment's VEXAL_STATEMENT_TIMEOUT (seconds; 0 for none), else 300 seconds.
ENGINE_EXPORT std::chrono::milliseconds defaultStatementTimeLimit();

}  // namespace engine
