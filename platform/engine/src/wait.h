#pragma once
// What the drivers need of the wait hook and of the statement time limit.

#include <QStringList>

#include <chrono>

namespace engine::driver {

// True when the thread has a hook to call and is not inside it already.
bool waitHookInstalled();
// Calls the hook; true when the statement is to be cancelled. Never throws.
bool askToCancel(std::chrono::milliseconds running);
bool insideWaitHook();

// The connection's time limit for one call into the database (execute or a fetch): the
// "STATEMENT TIMEOUT" parameter in seconds (0: none), else the default. Zero means none.
std::chrono::milliseconds statementTimeLimit(const QStringList &params);

[[noreturn]] void refuseWhileWaiting();

}  // namespace engine::driver
