#pragma once
// Element flags, the run time's error, and the XML decimal and date-time value types.

#include <QString>
#include <QStringView>

#include <optional>
#include <stdexcept>
#include <string>

namespace soap {

// Bits of an element's registration, shared by operation results, parameters and members.
enum ElementFlag : unsigned {
    efOptional = 1,
    efUnbounded = 2,
    efNillable = 4,
    efUnqualified = 8,
    efReference = 128,  // written as a reference to a schema document
};

// Any failure of the run time: a bad registration, a value of the wrong kind, a message that
// does not match its contract. The text names the element concerned.
class Error : public std::runtime_error {
public:
    explicit Error(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// A SOAP fault returned in place of a response.
class Fault : public Error {
public:
    Fault(const QString &code, const QString &text)
        : Error(QStringLiteral("SOAP fault %1: %2").arg(code, text)), m_code(code), m_text(text)
    {}
    QString code() const { return m_code; }
    QString text() const { return m_text; }

private:
    QString m_code;
    QString m_text;
};

// xsd:decimal kept as its canonical text, so no digit is ever lost to binary floating point.
class Decimal {
public:
    Decimal() : m_text(QStringLiteral("0")) {}
    // Accepts the XML lexical form (sign, digits, one point); nullopt otherwise.
    static std::optional<Decimal> parse(QStringView text);
    static Decimal fromString(QStringView text);  // throws Error
    static Decimal fromInt(qint64 value);
    QString toString() const { return m_text; }
    double toDouble() const { return m_text.toDouble(); }
    bool operator==(const Decimal &other) const { return m_text == other.m_text; }

private:
    QString m_text;
};

// xsd:dateTime with its fraction and zone as written; no zone means local, unspecified.
struct DateTime {
    enum class Zone : unsigned char { Unspecified, Utc, Offset };
    int year = 1;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int nanosecond = 0;
    int fractionDigits = 0;  // digits written after the point (0: none)
    Zone zone = Zone::Unspecified;
    int offsetMinutes = 0;  // east of UTC, when zone == Offset

    static std::optional<DateTime> parse(QStringView text);
    static DateTime fromString(QStringView text);  // throws Error
    static DateTime of(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
    QString toString() const;
    bool operator==(const DateTime &other) const = default;
};

}  // namespace soap
