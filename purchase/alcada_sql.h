#pragma once
// The statements of "Alçada Compra Diária", line by line as the screen sends them.

#include <QStringList>

namespace alcada_sql {

// The plans of one company (:codigo_empresa), the latest day first.
QStringList mainTable();
// The cached updates' statements of the plans.
QStringList modifica();
// The condition that follows modifica(): the row unchanged since it was read (OLD_ values).
QStringList modificaSeInalterado();
QStringList insere();
QStringList exclui();
// The companies the user may work with and the all-companies row, by code.
QStringList empresas();
// What a company (:codigo_empresa) has committed on a day (:data_base): one row with
// valor_Comprado and valor_faturado.
QStringList calculaValores();

}  // namespace alcada_sql
