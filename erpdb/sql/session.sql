-- Created on every connection by the extension: temporary tables are private to the
-- connection that made them, as the rows they hold must be.

-- Parameters the host hands to the module for this connection.
CREATE TEMP TABLE IF NOT EXISTS vexal__vexal_session (
    name    VARCHAR(100) NOT NULL,
    n_value NUMERIC,
    c_value VARCHAR(4000)
);

-- The inconsistencies of this connection's last rejected accounting posting, written by
-- VEXAL_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia.
CREATE TEMP TABLE IF NOT EXISTS vexal_fis__inconsistencia_contabilizacao (
    id_inconsistencia INTEGER NOT NULL PRIMARY KEY,
    codigo_empresa    INTEGER,
    data              DATE,
    chave             INTEGER,
    especie           VARCHAR(40),
    documento         VARCHAR(40),
    descricao_erro    VARCHAR(4000),
    nome_usuario      VARCHAR(30)
);
