#pragma once
// A JSON object from the current row of a dataset, written through a mapping table.
//
// Which column feeds which key: a column entry reads the field NomeColunaDataSet (found
// without regard to case, as the database names columns) and writes the key NomeColunaAPI;
// a key-only entry writes its list key and reads the field of the same name when the dataset
// has one. An entry with no column, a key-only entry without such a field, and a NULL value
// (an empty text is NULL, as the database treats it) are written as null, or left out with
// JsonRowOptions::omitNulls.
//
// How each type code is written:
//   tpString    JSON string. Texts as stored; whole numbers as digits; other numbers with a
//               '.' point and the shortest digits that give the stored value back ("10.5");
//               dates "dd/mm/yyyy", with " hh:mm:ss" when the time is not midnight; flags
//               "S"/"N"; binary data is refused.
//   tpNumeric   JSON number, the stored value's shortest exact digits.
//   tpInteger   JSON integer; a number with a fraction is refused, never cut.
//   tpBoolean   true/false from 1/0, or from the texts S/N, Sim/Não, Y/N, T/F, true/false.
//   tpDate      "yyyy-MM-dd" (ISO 8601 date); a time of day is not written.
//   tpDateTime  "yyyy-MM-ddTHH:mm:ss" (ISO 8601, wall-clock time as stored, no zone).
//   tpMoney     JSON number rounded to cents, half away from zero, on the decimal digits of
//               the amount (2.675 gives 2.68), so the sum the user saw is the sum sent;
//               amounts of 10^13 or more are refused rather than lose a cent.
// Texts may stand for numbers, dates and flags: numbers with a '.' point ("1234.56"), dates
// as "yyyy-MM-dd[ HH:mm:ss]" or "dd/mm/yyyy". A value that does not fit its type code, a
// column the dataset lacks, a JSON key given twice or no current row throws JsonRowError
// naming the key and the column; no half-built object is returned.

#include "UDeDadosParaJSON.h"

#include <QJsonObject>

#include <stdexcept>

namespace engine {
class DataSet;
}

class JsonRowError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct JsonRowOptions {
    bool omitNulls = false;
};

QJsonObject jsonFromRow(const engine::DataSet &dataSet, const TMapaDadosJSON &mapa,
                        const JsonRowOptions &options = {});
