#pragma once
// Field types and the definition of a result column.

#include "engine/export.h"

#include <string>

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

}  // namespace engine
