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

// What each day of a range owes now, the per-day rules of calculaValores() for many days at
// once: one row per company and day from :data_inicial to :data_final (both included, at most
// 1000 days), for the company :codigo_empresa or, when it is 0, every company the user may work
// with; ordered by company and day. Columns: codigo_empresa, data, id_alcada_compra_diaria and
// caixa_previsto (NULL on a day without a plan), valor_comprado, valor_faturado,
// caixa_disponivel (NULL without a plan). The dates bind as ftDate.
QStringList comprometidoPorDia();
// The same figures for the plans of one company (:codigo_empresa) from :data_inicial to
// :data_final, one row per plan (days without a plan are left out), for the list's live
// columns: codigo_empresa, data, valor_comprado, valor_faturado, ordered by day. They come
// from the running totals per company and day the database's triggers keep by the per-day
// rules (the tests hold the two to each other); on the server a user reads his companies' only.
QStringList comprometidoDosPlanos();
// The warning level of a company (:codigo_empresa; 0 without one) and whether the user may
// recalculate (1) or not (0): nivel_aviso, recalcula.
QStringList nivelAviso();
// Stores a plan's committed figures (:valor_comprado, :valor_faturado) again for a company
// (:codigo_empresa) and day (:data), with the reason (:motivo) its history records.
QStringList recalcula();

}  // namespace alcada_sql
