/*
 * Builds test values by mutual recursion: populate walks the members of a contract and asks sample
 * for each value, and sample calls populate again for a nested contract. The counter n runs
 * through the whole walk, so neighbouring values differ and a run can be repeated exactly. Depth
 * drops by one per nested contract, not per array.
 */
#pragma once
// Every member of a contract given a value of its type, nested contracts and arrays (two
// items each) included down to a depth; shared by the tests and the benchmark.

#include <soap/contract.h>

namespace soaptest {

inline soap::Value sample(const soap::Type &type, const QString &name, int depth, int &n);

inline void populate(soap::Contract &c, int depth, int &n)
{
    const soap::Type &t = c.type();
    for (int i = 0; i < c.memberCount(); ++i) {
        const soap::Member &m = t.members[std::size_t(i)];
        c.set(i, sample(*m.type, m.name, depth, n));
    }
}

inline soap::Value sample(const soap::Type &type, const QString &name, int depth, int &n)
{
    using soap::Simple;
    switch (type.kind) {
    case soap::TypeKind::Complex: {
        auto c = std::make_unique<soap::Contract>(type);
        // At depth 0 the nested contract stays empty, which ends the recursion for types that
        // contain themselves.
        if (depth > 0)
            populate(*c, depth - 1, n);
        return c;
    }
    case soap::TypeKind::Array: {
        auto a = std::make_unique<soap::Array>(type);
        for (int k = 0; k < 2; ++k)
            a->items.push_back(sample(*type.item, type.itemName, depth, n));
        return a;
    }
    case soap::TypeKind::Enumeration:
        // Listed values are used in turn: with four values, n = 5 picks index 1. An enumeration
        // without values gets an invented name.
        return type.values.isEmpty() ? QStringLiteral("Valor%1").arg(n++)
                                     : type.values[n++ % type.values.size()];
    case soap::TypeKind::Simple:
        break;
    }
    switch (type.simple) {
    case Simple::String:
        // Markup characters, quotes and accents force escaping and encoding.
        return QStringLiteral("%1 nº %2 <&> \"ç\"").arg(name).arg(n++);
    case Simple::Int:
        return qint64(n++ * 7 - 1000);
    case Simple::Long:
        // Above 32 bits, so truncation would show.
        return (qint64(1) << 40) + n++;
    case Simple::Short:
    case Simple::UnsignedByte:
        // Stays below 256 to fit an unsigned byte.
        return qint64(n++ % 200);
    case Simple::Boolean:
        return bool(n++ % 2);
    case Simple::Decimal:
        return soap::Decimal::fromString(QStringLiteral("%1.0625").arg(n++ * 13));
    case Simple::DateTime:
        return soap::DateTime::of(2026, 12, 15, 7, n++ % 60, 30);
    case Simple::Double:
        return double(n++) / 8;
    case Simple::AnyType:
        return soap::AnyValue{QStringLiteral("xsd:string"), QStringLiteral("v%1").arg(n++)};
    case Simple::Base64:
        // The explicit length is needed because the data starts with a zero byte.
        return QByteArray("\x00\x01\xfe bytes", 9);
    case Simple::Xml:
    case Simple::None:
        break;
    }
    return QString();
}

}  // namespace soaptest
