/*
 * Writes and checks salted password hashes, with PBKDF2 on SHA-256 behind both directions.
 * Checking takes iterations and salt from the stored text, so hashes made with another count
 * within the bounds still verify. Both directions share one derivation and one key length, which
 * have to change together.
 */
#include "erpdb/password.h"

#include <QCryptographicHash>
#include <QList>
#include <QPasswordDigestor>
#include <QRandomGenerator>

#include <stdexcept>

namespace erpdb {

namespace {

constexpr char scheme[] = "pbkdf2-sha256";
constexpr int keyBytes = 32;

QByteArray derive(const QByteArray &password, const QByteArray &salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password, salt,
                                              iterations, keyBytes);
}

}  // namespace

QByteArray newSalt()
{
    QByteArray salt(16, '\0');
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    return salt;
}

QByteArray hashPassword(const QByteArray &password, const QByteArray &salt, int iterations)
{
    if (salt.isEmpty())
        throw std::invalid_argument("password hash: empty salt");
    if (iterations < minKdfIterations || iterations > maxKdfIterations)
        throw std::invalid_argument("password hash: iteration count out of bounds");
    return QByteArray(scheme) + '$' + QByteArray::number(iterations) + '$' + salt.toBase64() + '$' +
           derive(password, salt, iterations).toBase64();
}

PasswordCheck checkPassword(const QByteArray &password, const QByteArray &stored)
{
    // Base64 has no '$', so a well-formed text splits into exactly four parts.
    const QList<QByteArray> parts = stored.split('$');
    if (parts.size() != 4 || parts[0] != scheme)
        return PasswordCheck::Malformed;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < minKdfIterations || iterations > maxKdfIterations)
        return PasswordCheck::Malformed;
    // Strict decoding: a stray character makes the text Malformed instead of being skipped.
    const auto salt =
        QByteArray::fromBase64Encoding(parts[2], QByteArray::AbortOnBase64DecodingErrors);
    const auto key =
        QByteArray::fromBase64Encoding(parts[3], QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || !key || salt.decoded.isEmpty() || key.decoded.size() != keyBytes)
        return PasswordCheck::Malformed;
    // The computed key has keyBytes bytes and the stored one was just checked to have as many, so
    // the loop below stays within both.
    const QByteArray computed = derive(password, salt.decoded, iterations);
    unsigned char diff = 0;
    // Runs through all 32 bytes without an early exit. A differing pair such as 0x41 and 0x43
    // leaves 0x02 in diff, and no later byte can clear it.
    for (int i = 0; i < keyBytes; ++i)
        diff |= static_cast<unsigned char>(computed[i] ^ key.decoded[i]);
    return diff == 0 ? PasswordCheck::Match : PasswordCheck::Mismatch;
}

}  // namespace erpdb
