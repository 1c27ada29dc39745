#pragma once
// The statements of the coming days' window, the editor's ceiling figures and a day's history.

#include <QStringList>

namespace alcada_janela_sql {

// One row per allowed company (:codigo_empresa, 0 for all the user's) and day from
// :data_inicial to :data_final: the plan (null on a day without one), what the day owes now, what is left and the share
// of the plan already used, in percent with one decimal.
QStringList proximosDias();
// How the database keeps a company's (:codigo_empresa) ceiling: DESLIGADO, AVISO or BLOQUEIO.
QStringList modoTeto();
// What a company (:codigo_empresa) owes on a day (:data_base) now, in one column COMPROMETIDO.
QStringList comprometidoDia();
// The reason the next write of a plan records in its history (:motivo; empty clears it).
QStringList defineMotivo();
// The history of a company's (:codigo_empresa) day (:data_base), oldest first; the operation
// shown with the texts of :op_i, :op_u and :op_d.
QStringList historico();

}  // namespace alcada_janela_sql
