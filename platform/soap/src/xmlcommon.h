/*
 * Holds the namespace strings of SOAP and XML Schema instances; each is built on the first call
 * and returned by reference, so later calls share one QString.
 */
#pragma once
// Shared by the writer and the reader.

#include <QString>

namespace soap::detail {

inline const QString &envNs()
{
    static const QString s = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
    return s;
}
inline const QString &xsiNs()
{
    static const QString s = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");
    return s;
}
inline const QString &encNs()
{
    static const QString s = QStringLiteral("http://schemas.xmlsoap.org/soap/encoding/");
    return s;
}

}  // namespace soap::detail
