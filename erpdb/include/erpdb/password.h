#pragma once
// Salted password hashes as the ERP database stores them:
// "pbkdf2-sha256$<iterations>$<salt, base64>$<key, base64>".

#include <QByteArray>

namespace erpdb {

inline constexpr int defaultKdfIterations = 100000;
// Bounds of a stored iteration count: fewer is no protection, more is a denial of service.
inline constexpr int minKdfIterations = 1000;
inline constexpr int maxKdfIterations = 10000000;

// 16 bytes from the system's cryptographic random source.
QByteArray newSalt();

// Throws std::invalid_argument when the salt is empty or the iterations are out of bounds.
QByteArray hashPassword(const QByteArray &password, const QByteArray &salt,
                        int iterations = defaultKdfIterations);

enum class PasswordCheck { Match, Mismatch, Malformed };

// Compares in constant time; a stored text that is not a hash of this form is Malformed.
PasswordCheck checkPassword(const QByteArray &password, const QByteArray &stored);

}  // namespace erpdb
