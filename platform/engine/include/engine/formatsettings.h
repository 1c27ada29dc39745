#pragma once
// Process-wide number and date formats used by display formats and text conversions.

#include "engine/export.h"

#include <QChar>
#include <QDateTime>
#include <QString>

namespace engine {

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
