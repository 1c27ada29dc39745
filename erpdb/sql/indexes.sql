-- Indexes, apart from the tables so that a bulk load can build them after its rows.

-- Foreign keys, for joins and for deletes of the parent rows.
CREATE INDEX vexal__usuario_empresa_empresa_ix ON vexal__usuario_empresa (codigo_empresa);
CREATE INDEX vexal_pec__acerto_ordem_ix ON vexal_pec__acerto (id_ordem_compra_gado, encerrado);
CREATE INDEX vexal_pec__acerto_forma_pagamento_acerto_ix ON vexal_pec__acerto_forma_pagamento (id_acerto, situacao_pagamento);
CREATE INDEX vexal_pec__acerto_forma_pagamento_titulo_ix ON vexal_pec__acerto_forma_pagamento (sequencial_titulo_pagar, situacao_pagamento, id_acerto);
CREATE INDEX vexal_fin__pagamento_titulo_pagar_titulo_ix ON vexal_fin__pagamento_titulo_pagar (sequencial_titulo_pagar);
CREATE INDEX vexal_fin__conversao_titulo_pagar_acerto_ix ON vexal_fin__conversao_titulo_pagar (id_acerto);
CREATE INDEX vexal_fin__item_conversao_pagar_conversao_ix ON vexal_fin__item_conversao_pagar (sequencial_conversao);
CREATE INDEX vexal_fin__item_conversao_pagar_origem_ix ON vexal_fin__item_conversao_pagar (sequencial_titulo_origem, sequencial_conversao, sequencial_titulo_destino);
CREATE INDEX vexal_fin__item_conversao_pagar_destino_ix ON vexal_fin__item_conversao_pagar (sequencial_titulo_destino);

-- The day and company lookups of the daily purchase authority. A day's figures start from the
-- instalments and titles of that day, of every company, and reach the company through the
-- order: the indexes carry the columns each step reads (orders and settlements are found by
-- their row identifiers, which are their keys).
CREATE INDEX vexal_pec__ordem_compra_gado_empresa_ix ON vexal_pec__ordem_compra_gado (codigo_empresa, situacao);
CREATE INDEX vexal_pec__forma_pagamento_ordem_compra_data_ix ON vexal_pec__forma_pagamento_ordem_compra (data, id_ordem_compra_gado, valor_parcela, porcentagem);
CREATE INDEX vexal_fin__titulo_pagar_vencimento_ix ON vexal_fin__titulo_pagar (data_vencimento);
CREATE INDEX vexal_fin__titulo_pagar_empresa_vencimento_ix ON vexal_fin__titulo_pagar (codigo_empresa, data_vencimento);
CREATE INDEX vexal_fin__conversao_titulo_pagar_empresa_ix ON vexal_fin__conversao_titulo_pagar (codigo_empresa, id_acerto);
CREATE INDEX vexal_pec__alcada_excesso_autorizado_dia_ix ON vexal_pec__alcada_excesso_autorizado (codigo_empresa, data);
CREATE INDEX vexal_pec__alcada_aviso_teto_dia_ix ON vexal_pec__alcada_aviso_teto (codigo_empresa, data);
CREATE INDEX vexal_pec__alcada_historico_dia_ix ON vexal_pec__alcada_historico (codigo_empresa, data);
