/*
 * Gives the SOAP tests one shared set of registered interfaces and types, with lookups that throw
 * where the registries would return null. type(), intf() and op() go through registries(), so the
 * references they return stay good until the program's statics are destroyed.
 */
#pragma once
// The bindings registered once into registries of the tests' own, with the default settings.

#include <soap/contract.h>
#include <soap/registry.h>
#include <soap_bindings.h>

#include <gtest/gtest.h>

// Readable QStrings in GoogleTest's failure messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace soaptest {

struct Registries {
    soap::InterfaceRegistry interfaces;
    soap::TypeRegistry types;
    Registries()
    {
        services::registerSoapBindings(interfaces, types,
                                       [](const QString &) { return QString(); });
    }
};

inline const Registries &registries()
{
    // A function-local static: the bindings are registered on the first call, once even with
    // several threads, and every later test reuses them.
    static const Registries r;
    return r;
}

inline QString dc(const QString &path)
{
    return QStringLiteral("http://schemas.datacontract.org/2004/07/") + path;
}
inline QString carrier(const QString &path)
{
    return dc(QStringLiteral("Dominio.ObjetosDeValor.") + path);
}

inline const soap::Type &type(const QString &ns, const QString &name)
{
    const soap::Type *t = registries().types.find(ns, name);
    // Throwing puts the misspelt name in the test's failure, where a null would crash on first
    // use.
    if (!t)
        throw std::runtime_error(("no type " + name + " in " + ns).toStdString());
    return *t;
}

inline const soap::Interface &intf(const QString &name)
{
    const soap::Interface *i = registries().interfaces.find(name);
    if (!i)
        throw std::runtime_error(("no interface " + name).toStdString());
    return *i;
}

inline const soap::Operation &op(const QString &interfaceName, const QString &name)
{
    const soap::Operation *o = intf(interfaceName).operation(name);
    if (!o)
        throw std::runtime_error(("no operation " + name).toStdString());
    return *o;
}

}  // namespace soaptest
#include "sample.h"
