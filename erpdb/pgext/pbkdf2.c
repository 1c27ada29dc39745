/* The log-on's password hash on the PostgreSQL server, in native code: PBKDF2 with
 * HMAC-SHA-256, one block of 32 bytes, the same function erpdb/src/password.cpp writes the
 * stored hashes with. The server's own OpenSSL computes it. */

#include "postgres.h"

#include "fmgr.h"

#include <openssl/evp.h>

PG_MODULE_MAGIC;

PG_FUNCTION_INFO_V1(vexal_pbkdf2_sha256);

enum { KEY_BYTES = 32, MAX_ITERATIONS = 10000000 };

Datum vexal_pbkdf2_sha256(PG_FUNCTION_ARGS)
{
    bytea *password = PG_GETARG_BYTEA_PP(0);
    bytea *salt = PG_GETARG_BYTEA_PP(1);
    int32 iterations = PG_GETARG_INT32(2);
    bytea *key;

    if (iterations < 1 || iterations > MAX_ITERATIONS)
        ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                        errmsg("iteration count out of bounds: %d", iterations)));
    key = (bytea *)palloc(VARHDRSZ + KEY_BYTES);
    SET_VARSIZE(key, VARHDRSZ + KEY_BYTES);
    if (PKCS5_PBKDF2_HMAC(VARDATA_ANY(password), (int)VARSIZE_ANY_EXHDR(password),
                          (const unsigned char *)VARDATA_ANY(salt), (int)VARSIZE_ANY_EXHDR(salt),
                          iterations, EVP_sha256(), KEY_BYTES,
                          (unsigned char *)VARDATA(key)) != 1)
        ereport(ERROR, (errcode(ERRCODE_INTERNAL_ERROR), errmsg("PBKDF2 failed")));
    PG_RETURN_BYTEA_P(key);
}
