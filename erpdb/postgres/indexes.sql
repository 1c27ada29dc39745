-- Indexes, apart from the tables so that a bulk load can build them after its rows.

-- Foreign keys, for joins and for deletes of the parent rows.
CREATE INDEX usuario_empresa_empresa_ix ON vexal.usuario_empresa (codigo_empresa);
CREATE INDEX acerto_ordem_ix ON vexal_pec.acerto (id_ordem_compra_gado, encerrado);
CREATE INDEX acerto_forma_pagamento_acerto_ix ON vexal_pec.acerto_forma_pagamento (id_acerto, situacao_pagamento);
CREATE INDEX acerto_forma_pagamento_titulo_ix ON vexal_pec.acerto_forma_pagamento (sequencial_titulo_pagar, situacao_pagamento) INCLUDE (id_acerto);
CREATE INDEX pagamento_titulo_pagar_titulo_ix ON vexal_fin.pagamento_titulo_pagar (sequencial_titulo_pagar);
CREATE INDEX conversao_titulo_pagar_acerto_ix ON vexal_fin.conversao_titulo_pagar (id_acerto);
CREATE INDEX item_conversao_pagar_conversao_ix ON vexal_fin.item_conversao_pagar (sequencial_conversao);
CREATE INDEX item_conversao_pagar_origem_ix ON vexal_fin.item_conversao_pagar (sequencial_titulo_origem) INCLUDE (sequencial_conversao, sequencial_titulo_destino);
CREATE INDEX item_conversao_pagar_destino_ix ON vexal_fin.item_conversao_pagar (sequencial_titulo_destino);

-- The day and company lookups of the daily purchase authority. A day's figures start from the
-- instalments and titles of that day, of every company, and reach the company through the
-- order: the indexes carry the columns each step reads, so that no step visits a table.
CREATE INDEX ordem_compra_gado_empresa_ix ON vexal_pec.ordem_compra_gado (codigo_empresa, situacao);
CREATE INDEX ordem_compra_gado_dono_ix ON vexal_pec.ordem_compra_gado (id_ordem_compra_gado) INCLUDE (codigo_empresa, situacao, valor_total);
CREATE INDEX acerto_encerrado_ix ON vexal_pec.acerto (id_acerto) INCLUDE (encerrado, id_ordem_compra_gado);
CREATE INDEX forma_pagamento_ordem_compra_data_ix ON vexal_pec.forma_pagamento_ordem_compra (data) INCLUDE (id_ordem_compra_gado, valor_parcela, porcentagem);
CREATE INDEX titulo_pagar_vencimento_ix ON vexal_fin.titulo_pagar (data_vencimento) INCLUDE (sequencial_titulo_pagar);
CREATE INDEX titulo_pagar_empresa_vencimento_ix ON vexal_fin.titulo_pagar (codigo_empresa, data_vencimento);
CREATE INDEX conversao_titulo_pagar_empresa_ix ON vexal_fin.conversao_titulo_pagar (codigo_empresa, id_acerto);
CREATE INDEX alcada_excesso_autorizado_dia_ix ON vexal_pec.alcada_excesso_autorizado (codigo_empresa, data);
CREATE INDEX alcada_aviso_teto_dia_ix ON vexal_pec.alcada_aviso_teto (codigo_empresa, data);
CREATE INDEX alcada_historico_dia_ix ON vexal_pec.alcada_historico (codigo_empresa, data);
