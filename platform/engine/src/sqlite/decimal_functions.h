#pragma once
// The SQLite functions of NUMBER arithmetic (vx_add, vx_sub, vx_mul, vx_div, vx_neg, vx_cmp,
// vx_num, and the aggregates vx_sum and vx_avg).

#include <sqlite3.h>

namespace engine::sqlite {

// Returns an SQLite result code.
int registerDecimalFunctions(sqlite3 *db);
// a + b or a - b of two numbers as decimals.
void decimalPlusMinus(sqlite3_context *ctx, sqlite3_value *a, sqlite3_value *b, bool plus);

}  // namespace engine::sqlite
