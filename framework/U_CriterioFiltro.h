#pragma once
// The filter's criteria turned into the WHERE section of a list query's text. Plain text
// work, no widgets and no database, so it can be driven directly by tests and the fuzzer.
//
// A typed value never changes what the statement does: texts become literals with their
// quotes doubled (LIKE wildcards typed by the user escaped), numbers and dates are written
// only after they were read as such, IN lists are taken only as numbers or quoted texts,
// and a line that would carry a section marker is refused, since the sort and the next
// filter find their sections by those markers.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// How a value is written: by the class of the field it is compared with.
enum class TTipoCampo { Texto, DataHora, Outro };

struct TCriterio {
    QString CONECTOR, CAMPO, OPERADOR, VALOR1, VALOR2;
};

enum class TResultadoCriterio {
    Valido,
    Invalido,      // a value breaks the value rules, or the row names no field or operator
    DataInvalida,  // a value of a date field cannot be read as a date
};

struct TCondicoes {
    TResultadoCriterio resultado = TResultadoCriterio::Valido;
    // The WHERE marker, "WHERE " and one line per criterion; nothing without criteria.
    QStringList linhas;
};

// The kind of the list query's field of that name; none when the query has no such field.
using TTipoDoCampo = std::function<std::optional<TTipoCampo>(const QString &campo)>;

TCondicoes MontaCondicoes(const QList<TCriterio> &criterios, const TTipoDoCampo &tipoDoCampo);

// A query's text split at its section markers (each found from the second line on): the
// text before the filter section, and the sort section that goes back after it.
struct TSecoesSql {
    QStringList corpo;
    QStringList cauda;
};
TSecoesSql SeparaSecoes(const QStringList &sql);

// The items of the row's drop-down lists.
const QStringList &ConectoresFiltro();
const QStringList &OperadoresFiltro();  // in the list's sorted order

// The value boxes' width in the criteria table.
constexpr int LarguraValorFiltro = 40;
