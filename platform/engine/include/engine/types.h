#pragma once
// Basic types of the database engine: field types, field definitions, errors, formats.

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <stdexcept>
#include <string>
#include <string_view>

#define ENGINE_EXPORT __attribute__((visibility("default")))

namespace engine {

enum TFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftLargeint,
};

ENGINE_EXPORT const char *fieldTypeName(TFieldType type);   // "ftString"
ENGINE_EXPORT const char *fieldClassName(TFieldType type);  // "TStringField"
ENGINE_EXPORT bool isBlobType(TFieldType type);
ENGINE_EXPORT bool isNumericType(TFieldType type);

struct FieldDef {
    std::string name;
    TFieldType type = ftUnknown;
    int size = 0;  // characters of a string field; 0 where it does not apply
};

// Every failure of the engine or of a database. what() is the database's or the engine's
// technical message; it never holds a password or the text of a statement that carries one.
class ENGINE_EXPORT DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const std::string &message, int code = 0)
        : std::runtime_error(message), m_code(code) {}
    explicit DatabaseError(const QString &message, int code = 0)
        : DatabaseError(message.toStdString(), code) {}
    QString message() const { return QString::fromUtf8(what()); }
    int code() const { return m_code; }

private:
    int m_code;
};

// Dates carry no time zone: a QDateTime in UTC time stands for the wall-clock value as the
// database stores it ("YYYY-MM-DD HH:MM:SS"), so no daylight-saving rule can shift it.
ENGINE_EXPORT QDateTime naiveDateTime(const QDateTime &any);
ENGINE_EXPORT QDateTime naiveDateTime(const QDate &date, const QTime &time = QTime(0, 0));
ENGINE_EXPORT QString toIsoText(const QDateTime &value);          // "YYYY-MM-DD HH:MM:SS"
ENGINE_EXPORT QDateTime fromIsoText(QStringView text);            // invalid when not a date
ENGINE_EXPORT QDateTime fromIsoUtf8(std::string_view text);
ENGINE_EXPORT double toDayNumber(const QDateTime &value);          // days since 1899-12-30
ENGINE_EXPORT QDateTime fromDayNumber(double days);

// Process-wide number and date formats used by display formats and text conversions.
struct FormatSettings {
    QChar decimalSeparator = QLatin1Char(',');
    QChar thousandSeparator = QLatin1Char('.');
    QString shortDateFormat = QStringLiteral("dd/mm/yyyy");
};
ENGINE_EXPORT FormatSettings &formatSettings();

// "##,###,##0.00"-style number formats: '0' a digit always shown, '#' a digit when needed,
// ',' anywhere before the point turns on grouping, '.' the decimal point.
ENGINE_EXPORT QString formatFloat(const QString &format, double value,
                                  const FormatSettings &fs = formatSettings());
// "dd/mm/yyyy hh:nn:ss"-style date formats.
ENGINE_EXPORT QString formatDateTime(const QString &format, const QDateTime &value);
ENGINE_EXPORT QDateTime parseDate(const QString &text, const QString &format);

}  // namespace engine
