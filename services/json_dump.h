#pragma once
// The thirteen column-to-JSON tables as CSV, for diffing against their published lists.
// Header "table,index,column,key,type"; one line per entry in table order then entry order;
// index counts from 1; column is NomeColunaDataSet; key is the JSON key written (NomeColunaAPI,
// or the list key in the key-only tables); type is the type code's name ("tpMoney").
// The tables must be built (the module's registerUnits(), or both units' initialization()):
// a table not built throws std::logic_error.

#include <QString>

QString jsonTablesCsv();
