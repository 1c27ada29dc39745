#pragma once
// Dates carry no time zone: a QDateTime in UTC time stands for the wall-clock value as the
// database stores it ("YYYY-MM-DD HH:MM:SS"), so no daylight-saving rule can shift it.

#include "engine/export.h"

#include <QDateTime>
#include <QString>

#include <string_view>

namespace engine {

ENGINE_EXPORT QDateTime naiveDateTime(const QDateTime &any);
ENGINE_EXPORT QDateTime naiveDateTime(const QDate &date, const QTime &time = QTime(0, 0));
ENGINE_EXPORT QString toIsoText(const QDateTime &value);  // "YYYY-MM-DD HH:MM:SS"
ENGINE_EXPORT QDateTime fromIsoText(QStringView text);    // invalid when not a date
ENGINE_EXPORT QDateTime fromIsoUtf8(std::string_view text);
ENGINE_EXPORT double toDayNumber(const QDateTime &value);  // days since 1899-12-30
ENGINE_EXPORT QDateTime fromDayNumber(double days);

}  // namespace engine
