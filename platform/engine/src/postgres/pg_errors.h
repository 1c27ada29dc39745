#pragma once
// PostgreSQL's failures as Oracle reports the same failures: an ORA code and Oracle's wording,
// objects named as Oracle names them (upper case, schema first).

#include "engine/types.h"

#include <string>
#include <string_view>

struct pg_result;

namespace engine::postgres {

// The facts of one failure, taken from a result or from the connection.
struct Failure {
    std::string sqlstate;  // "23505"; empty when the server never answered
    std::string message;   // the primary message
    std::string detail;
    std::string schema, table, column, constraint;
};

Failure failureOf(const pg_result *result, std::string_view connectionMessage);

// The error to throw. `code` keeps the SQLSTATE's five characters as a number in base 36, so
// callers can tell failures apart without parsing text.
DatabaseError oracleError(const Failure &f);

}  // namespace engine::postgres
