-- The ERP database on SQLite. The four Oracle schemas share one file, so a schema-qualified
-- name schema.name becomes schema__name. Dates are text "YYYY-MM-DD HH:MM:SS"; the CHECKs
-- keep every stored date in that one form, because the day lookups compare text.
-- Named CHECKs ending in _precisao or _tamanho stand for Oracle's precision and length
-- limits, which SQLite does not enforce by itself.

-- Schema vexal_fis ------------------------------------------------------------------------

CREATE TABLE vexal_fis__empresa (
    codigo_empresa INTEGER      NOT NULL PRIMARY KEY CONSTRAINT ck_empresa_codigo CHECK (codigo_empresa > 0),
    razao_social   VARCHAR(60)  NOT NULL CONSTRAINT ck_empresa_razao_social_tamanho CHECK (length(razao_social) <= 60),
    nome_fantasia  VARCHAR(40),
    cnpj           VARCHAR(18),
    cidade         VARCHAR(40),
    uf             VARCHAR(2),
    logotipo       BLOB
);

-- Oracle's own error for a text longer than its column, before the CHECK would fail.
CREATE TRIGGER vexal_fis__empresa_razao_social_bi
BEFORE INSERT ON vexal_fis__empresa
WHEN length(NEW.razao_social) > 60
BEGIN
    SELECT RAISE(ABORT, 'ORA-12899: value too large for column "VEXAL_FIS"."EMPRESA"."RAZAO_SOCIAL" (maximum: 60)');
END;

CREATE TRIGGER vexal_fis__empresa_razao_social_bu
BEFORE UPDATE OF razao_social ON vexal_fis__empresa
WHEN length(NEW.razao_social) > 60
BEGIN
    SELECT RAISE(ABORT, 'ORA-12899: value too large for column "VEXAL_FIS"."EMPRESA"."RAZAO_SOCIAL" (maximum: 60)');
END;

-- Schema vexal -----------------------------------------------------------------------------

-- Users of the ERP, their permissions and the companies each may work with. User names are
-- kept in capitals, as Oracle keeps unquoted ones; the log-on compares them that way.
CREATE TABLE vexal__usuario (
    nome_usuario          VARCHAR(30)  NOT NULL PRIMARY KEY
                          CONSTRAINT ck_usuario_nome CHECK (nome_usuario <> '' AND nome_usuario NOT GLOB '*[a-z]*'),
    nome_completo         VARCHAR(60)  NOT NULL,
    senha_hash            VARCHAR(200) NOT NULL,
    ativo                 INTEGER      NOT NULL DEFAULT 1 CHECK (ativo IN (0, 1)),
    no_insert             INTEGER      NOT NULL DEFAULT 0 CHECK (no_insert IN (0, 1)),
    no_update             INTEGER      NOT NULL DEFAULT 0 CHECK (no_update IN (0, 1)),
    no_delete             INTEGER      NOT NULL DEFAULT 0 CHECK (no_delete IN (0, 1)),
    codigo_empresa_padrao INTEGER      REFERENCES vexal_fis__empresa (codigo_empresa),
    -- Refused log-ons in a row, and until when (UTC) the account is locked for them.
    falhas_logon          INTEGER      NOT NULL DEFAULT 0 CHECK (falhas_logon >= 0),
    bloqueado_ate         DATE
                          CONSTRAINT ck_usuario_bloqueado_ate CHECK (bloqueado_ate GLOB '[0-9][0-9][0-9][0-9]-[0-1][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9]'),
    -- May authorise a day's cash beyond its plan.
    autoriza_excesso      INTEGER      NOT NULL DEFAULT 0 CHECK (autoriza_excesso IN (0, 1)),
    -- May take the daily plans' committed figures again ("Recalcular").
    recalcula_alcada      INTEGER      NOT NULL DEFAULT 0 CHECK (recalcula_alcada IN (0, 1))
);

CREATE TABLE vexal__usuario_empresa (
    nome_usuario   VARCHAR(30) NOT NULL REFERENCES vexal__usuario (nome_usuario) ON DELETE CASCADE,
    codigo_empresa INTEGER     NOT NULL REFERENCES vexal_fis__empresa (codigo_empresa),
    PRIMARY KEY (nome_usuario, codigo_empresa)
) WITHOUT ROWID;

CREATE VIEW vexal__empresas_permitidas AS
SELECT ue.codigo_empresa
  FROM vexal__usuario_empresa ue
 WHERE ue.nome_usuario = vexal__pkg_vexal__get_usuario();

-- Every log-on attempt: the name as typed (capitals), when (UTC), how it ended and the
-- client's machine. Never a password.
CREATE TABLE vexal__tentativa_logon (
    id_tentativa_logon INTEGER      NOT NULL PRIMARY KEY AUTOINCREMENT,
    nome_usuario       VARCHAR(30)  NOT NULL,
    data_hora          DATE         NOT NULL,
    resultado          VARCHAR(20)  NOT NULL
                       CHECK (resultado IN ('ACEITO', 'SENHA_INVALIDA', 'DESCONHECIDO', 'BLOQUEADO', 'INATIVO')),
    maquina            VARCHAR(100)
);

-- Log-on settings: FALHAS_BLOQUEIO refusals in a row lock an account for MINUTOS_BLOQUEIO
-- minutes (0: until an administrator unlocks it).
CREATE TABLE vexal__parametro_seguranca (
    nome  VARCHAR(30) NOT NULL PRIMARY KEY,
    valor INTEGER     NOT NULL CHECK (valor >= 0)
);

-- Database roles enabled with SET ROLE ... IDENTIFIED BY.
CREATE TABLE vexal__papel (
    nome_papel VARCHAR(30)  NOT NULL PRIMARY KEY
               CONSTRAINT ck_papel_nome CHECK (nome_papel <> '' AND nome_papel NOT GLOB '*[a-z]*'),
    senha_hash VARCHAR(200) NOT NULL
);

-- Technical messages (LIKE patterns, without regard to case) and the text the user reads.
-- The lowest prioridade that matches wins; anexa_mensagem_tecnica = 1 appends the technical
-- message to the text.
CREATE TABLE vexal__mensagem_erro (
    id_mensagem_erro       INTEGER       NOT NULL PRIMARY KEY,
    prioridade             INTEGER       NOT NULL,
    padrao                 VARCHAR(200)  NOT NULL,
    mensagem               VARCHAR(1000) NOT NULL,
    anexa_mensagem_tecnica INTEGER       NOT NULL DEFAULT 0 CHECK (anexa_mensagem_tecnica IN (0, 1))
);

-- The session's national-language settings, made by VEXAL.SET_NLS_PARAMETERS.
CREATE TABLE vexal__parametro_nls (
    nome  VARCHAR(30)  NOT NULL PRIMARY KEY,
    valor VARCHAR(100) NOT NULL
);

-- Schema vexal_pec -------------------------------------------------------------------------

CREATE TABLE vexal_pec__situacao_ordem_compra (
    situacao  VARCHAR(2)  NOT NULL PRIMARY KEY,
    descricao VARCHAR(40) NOT NULL
);

CREATE TABLE vexal_pec__ordem_compra_gado (
    id_ordem_compra_gado INTEGER       NOT NULL PRIMARY KEY,
    codigo_empresa       INTEGER       NOT NULL REFERENCES vexal_fis__empresa (codigo_empresa),
    numero_ordem         INTEGER       NOT NULL,
    data_ordem           DATE          NOT NULL
                         CONSTRAINT ck_ordem_compra_gado_data_ordem CHECK (data_ordem GLOB '[0-9][0-9][0-9][0-9]-[0-1][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9]'),
    nome_pecuarista      VARCHAR(60)   NOT NULL,
    quantidade_cabecas   INTEGER       NOT NULL CHECK (quantidade_cabecas > 0),
    situacao             VARCHAR(2)    NOT NULL REFERENCES vexal_pec__situacao_ordem_compra (situacao),
    valor_total          NUMERIC(15,2) NOT NULL
                         CONSTRAINT ck_ordem_compra_gado_valor_total_precisao CHECK (abs(valor_total) < 1e13),
    UNIQUE (codigo_empresa, numero_ordem)
);

-- Instalments of a purchase order: a value, or a percentage of the order's total.
CREATE TABLE vexal_pec__forma_pagamento_ordem_compra (
    id_forma_pagamento_ordem INTEGER       NOT NULL PRIMARY KEY,
    id_ordem_compra_gado     INTEGER       NOT NULL REFERENCES vexal_pec__ordem_compra_gado (id_ordem_compra_gado) ON DELETE CASCADE,
    parcela                  INTEGER       NOT NULL CHECK (parcela > 0),
    data                     DATE          NOT NULL
                             CONSTRAINT ck_forma_pagamento_ordem_compra_data CHECK (data GLOB '[0-9][0-9][0-9][0-9]-[0-1][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9]'),
    valor_parcela            NUMERIC(15,2)
                             CONSTRAINT ck_forma_pagamento_ordem_compra_valor_parcela_precisao CHECK (abs(valor_parcela) < 1e13),
    porcentagem              NUMERIC(7,4)  CHECK (porcentagem BETWEEN 0 AND 100),
    UNIQUE (id_ordem_compra_gado, parcela)
);

-- Settlement of a purchase order once the cattle arrived; encerrado = 1 when closed.
CREATE TABLE vexal_pec__acerto (
    id_acerto            INTEGER       NOT NULL PRIMARY KEY,
    id_ordem_compra_gado INTEGER       NOT NULL REFERENCES vexal_pec__ordem_compra_gado (id_ordem_compra_gado),
    data_acerto          DATE          NOT NULL
                         CONSTRAINT ck_acerto_data_acerto CHECK (data_acerto GLOB '[0-9][0-9][0-9][0-9]-[0-1][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9]'),
    encerrado            INTEGER       NOT NULL DEFAULT 0 CHECK (encerrado IN (0, 1)),
    valor_acerto         NUMERIC(15,2)
                         CONSTRAINT ck_acerto_valor_acerto_precisao CHECK (abs(valor_acerto) < 1e13)
);

CREATE TABLE vexal_pec__situacao_pagamento (
    situacao_pagamento VARCHAR(1)  NOT NULL PRIMARY KEY,
    descricao          VARCHAR(40) NOT NULL
);

-- How a settlement is paid; a confirmed ('C') form is paid through a payable title.
CREATE TABLE vexal_pec__acerto_forma_pagamento (
    id_acerto_forma_pagamento INTEGER       NOT NULL PRIMARY KEY,
    id_acerto                 INTEGER       NOT NULL REFERENCES vexal_pec__acerto (id_acerto) ON DELETE CASCADE,
    situacao_pagamento        VARCHAR(1)    NOT NULL REFERENCES vexal_pec__situacao_pagamento (situacao_pagamento),
    forma                     VARCHAR(20)   NOT NULL,
    valor                     NUMERIC(15,2) NOT NULL
                              CONSTRAINT ck_acerto_forma_pagamento_valor_precisao CHECK (abs(valor) < 1e13),
    sequencial_titulo_pagar   INTEGER       REFERENCES vexal_fin__titulo_pagar (sequencial_titulo_pagar)
);

-- The cash a company plans for paying cattle on a day; one plan per company and day.
-- AUTOINCREMENT: like an Oracle sequence, an identifier is never handed out twice.
CREATE TABLE vexal_pec__alcada_compra_diaria (
    id_alcada_compra_diaria INTEGER       NOT NULL PRIMARY KEY AUTOINCREMENT,
    codigo_empresa          INTEGER       NOT NULL REFERENCES vexal_fis__empresa (codigo_empresa),
    data                    DATE          NOT NULL
                            CONSTRAINT ck_alcada_compra_diaria_data_dia CHECK (data GLOB '[0-9][0-9][0-9][0-9]-[0-1][0-9]-[0-3][0-9] 00:00:00'),
    caixa_previsto          NUMERIC(15,2)
                            CONSTRAINT ck_alcada_compra_diaria_caixa_previsto_precisao CHECK (abs(caixa_previsto) < 1e13),
    valor_comprado          NUMERIC(15,2)
                            CONSTRAINT ck_alcada_compra_diaria_valor_comprado_precisao CHECK (abs(valor_comprado) < 1e13),
    valor_faturado          NUMERIC(15,2)
                            CONSTRAINT ck_alcada_compra_diaria_valor_faturado_precisao CHECK (abs(valor_faturado) < 1e13),
    caixa_disponivel        NUMERIC(15,2)
                            CONSTRAINT ck_alcada_compra_diaria_caixa_disponivel_precisao CHECK (abs(caixa_disponivel) < 1e13),
    UNIQUE (codigo_empresa, data)
);

-- SQLite names no foreign key in its message; this names the missing company first.
CREATE TRIGGER vexal_pec__alcada_compra_diaria_empresa_bi
BEFORE INSERT ON vexal_pec__alcada_compra_diaria
WHEN NOT EXISTS (SELECT 1 FROM vexal_fis__empresa e WHERE e.codigo_empresa = NEW.codigo_empresa)
BEGIN
    SELECT RAISE(ABORT, 'ORA-02291: integrity constraint (VEXAL_PEC.FK_ALCADA_COMPRA_DIARIA_EMPRESA) violated - parent key not found');
END;

CREATE TRIGGER vexal_pec__alcada_compra_diaria_empresa_bu
BEFORE UPDATE OF codigo_empresa ON vexal_pec__alcada_compra_diaria
WHEN NOT EXISTS (SELECT 1 FROM vexal_fis__empresa e WHERE e.codigo_empresa = NEW.codigo_empresa)
BEGIN
    SELECT RAISE(ABORT, 'ORA-02291: integrity constraint (VEXAL_PEC.FK_ALCADA_COMPRA_DIARIA_EMPRESA) violated - parent key not found');
END;

-- What each company's day owes now (the per-day rules of the module's statement), kept by the
-- database's triggers on the rows those rules read; a missing row owes nothing.
CREATE TABLE vexal_pec__alcada_total_dia (
    codigo_empresa INTEGER       NOT NULL,
    data           DATE          NOT NULL
                   CONSTRAINT ck_alcada_total_dia_data CHECK (data GLOB '[0-9][0-9][0-9][0-9]-[0-1][0-9]-[0-3][0-9] 00:00:00'),
    valor_comprado NUMERIC(15,2) NOT NULL DEFAULT 0,
    valor_faturado NUMERIC(15,2) NOT NULL DEFAULT 0,
    PRIMARY KEY (codigo_empresa, data)
);

-- How the database keeps each company's daily ceiling; a company without a row: DESLIGADO.
CREATE TABLE vexal_pec__alcada_teto_empresa (
    codigo_empresa INTEGER    NOT NULL PRIMARY KEY REFERENCES vexal_fis__empresa (codigo_empresa),
    modo           VARCHAR(9) NOT NULL
                   CONSTRAINT ck_alcada_teto_empresa_modo CHECK (modo IN ('DESLIGADO', 'AVISO', 'BLOQUEIO')),
    -- Available cash below this is shown as a warning on the list (none: below zero only).
    nivel_aviso    NUMERIC(15,2)
                   CONSTRAINT ck_alcada_teto_empresa_nivel CHECK (nivel_aviso >= 0)
);

-- Cash a user with the right allowed beyond a day's plan, why, who and when.
CREATE TABLE vexal_pec__alcada_excesso_autorizado (
    id_excesso_autorizado INTEGER       NOT NULL PRIMARY KEY AUTOINCREMENT,
    codigo_empresa        INTEGER       NOT NULL REFERENCES vexal_fis__empresa (codigo_empresa),
    data                  DATE          NOT NULL
                          CONSTRAINT ck_alcada_excesso_autorizado_data CHECK (data GLOB '[0-9][0-9][0-9][0-9]-[0-1][0-9]-[0-3][0-9] 00:00:00'),
    valor                 NUMERIC(15,2) NOT NULL
                          CONSTRAINT ck_alcada_excesso_autorizado_valor_precisao CHECK (abs(valor) < 1e13),
    motivo                VARCHAR(200)  NOT NULL,
    usuario               VARCHAR(30)   NOT NULL,
    momento               DATE          NOT NULL
                          CONSTRAINT ck_alcada_excesso_autorizado_momento CHECK (momento GLOB '[0-9][0-9][0-9][0-9]-[0-1][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9]')
);

CREATE TRIGGER vexal_pec__alcada_excesso_autorizado_valor_bi
BEFORE INSERT ON vexal_pec__alcada_excesso_autorizado
WHEN NOT (NEW.valor > 0)
BEGIN
    SELECT RAISE(ABORT, 'ORA-20101: excesso autorizado deve ser maior que zero');
END;

CREATE TRIGGER vexal_pec__alcada_excesso_autorizado_motivo_bi
BEFORE INSERT ON vexal_pec__alcada_excesso_autorizado
WHEN NEW.motivo IS NULL OR length(trim(NEW.motivo)) = 0 OR length(NEW.motivo) > 200
BEGIN
    SELECT RAISE(ABORT, 'ORA-20102: motivo vazio ou com mais de 200 caracteres');
END;

-- A commitment that took a day in AVISO mode past its plan (and its authorised excess).
CREATE TABLE vexal_pec__alcada_aviso_teto (
    id_aviso_teto      INTEGER       NOT NULL PRIMARY KEY AUTOINCREMENT,
    codigo_empresa     INTEGER       NOT NULL REFERENCES vexal_fis__empresa (codigo_empresa),
    data               DATE          NOT NULL
                       CONSTRAINT ck_alcada_aviso_teto_data CHECK (data GLOB '[0-9][0-9][0-9][0-9]-[0-1][0-9]-[0-3][0-9] 00:00:00'),
    caixa_previsto     NUMERIC(15,2) NOT NULL,
    valor_comprometido NUMERIC(15,2) NOT NULL,
    valor_excedido     NUMERIC(15,2) NOT NULL,
    usuario            VARCHAR(30)   NOT NULL,
    momento            DATE          NOT NULL
                       CONSTRAINT ck_alcada_aviso_teto_momento CHECK (momento GLOB '[0-9][0-9][0-9][0-9]-[0-1][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9]')
);

-- Every insert (I), change (U) and delete (D) of a daily plan, written by the database.
CREATE TABLE vexal_pec__alcada_historico (
    id_alcada_historico       INTEGER       NOT NULL PRIMARY KEY AUTOINCREMENT,
    id_alcada_compra_diaria   INTEGER       NOT NULL,
    codigo_empresa            INTEGER       NOT NULL,
    data                      DATE          NOT NULL,
    operacao                  VARCHAR(1)    NOT NULL CHECK (operacao IN ('I', 'U', 'D')),
    caixa_previsto_anterior   NUMERIC(15,2),
    caixa_previsto            NUMERIC(15,2),
    valor_comprado_anterior   NUMERIC(15,2),
    valor_comprado            NUMERIC(15,2),
    valor_faturado_anterior   NUMERIC(15,2),
    valor_faturado            NUMERIC(15,2),
    caixa_disponivel_anterior NUMERIC(15,2),
    caixa_disponivel          NUMERIC(15,2),
    motivo                    VARCHAR(200),
    usuario                   VARCHAR(30)   NOT NULL,
    momento                   DATE          NOT NULL
                              CONSTRAINT ck_alcada_historico_momento CHECK (momento GLOB '[0-9][0-9][0-9][0-9]-[0-1][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9]')
);

-- Schema vexal_fin -------------------------------------------------------------------------

CREATE TABLE vexal_fin__titulo_pagar (
    sequencial_titulo_pagar INTEGER       NOT NULL PRIMARY KEY,
    codigo_empresa          INTEGER       NOT NULL REFERENCES vexal_fis__empresa (codigo_empresa),
    numero_documento        VARCHAR(20)   NOT NULL,
    nome_credor             VARCHAR(60)   NOT NULL,
    origem                  VARCHAR(3)    NOT NULL CHECK (origem IN ('PEC', 'CNV', 'FIN')),
    data_emissao            DATE          NOT NULL
                            CONSTRAINT ck_titulo_pagar_data_emissao CHECK (data_emissao GLOB '[0-9][0-9][0-9][0-9]-[0-1][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9]'),
    data_vencimento         DATE          NOT NULL
                            CONSTRAINT ck_titulo_pagar_data_vencimento CHECK (data_vencimento GLOB '[0-9][0-9][0-9][0-9]-[0-1][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9]'),
    valor                   NUMERIC(15,2) NOT NULL CHECK (valor >= 0)
                            CONSTRAINT ck_titulo_pagar_valor_precisao CHECK (valor < 1e13)
);

-- Payments of a payable title, in part or in full (a conversion pays its origin titles).
CREATE TABLE vexal_fin__pagamento_titulo_pagar (
    sequencial_pagamento    INTEGER       NOT NULL PRIMARY KEY,
    sequencial_titulo_pagar INTEGER       NOT NULL REFERENCES vexal_fin__titulo_pagar (sequencial_titulo_pagar) ON DELETE CASCADE,
    data_pagamento          DATE          NOT NULL
                            CONSTRAINT ck_pagamento_titulo_pagar_data_pagamento CHECK (data_pagamento GLOB '[0-9][0-9][0-9][0-9]-[0-1][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9]'),
    valor                   NUMERIC(15,2) NOT NULL CHECK (valor > 0)
                            CONSTRAINT ck_pagamento_titulo_pagar_valor_precisao CHECK (valor < 1e13)
);

-- A conversion replaces origin titles with destination titles: automatic when it comes
-- from a settlement (id_acerto set), manual otherwise.
CREATE TABLE vexal_fin__conversao_titulo_pagar (
    sequencial_conversao INTEGER      NOT NULL PRIMARY KEY,
    codigo_empresa       INTEGER      NOT NULL REFERENCES vexal_fis__empresa (codigo_empresa),
    id_acerto            INTEGER      REFERENCES vexal_pec__acerto (id_acerto),
    data_conversao       DATE         NOT NULL
                         CONSTRAINT ck_conversao_titulo_pagar_data_conversao CHECK (data_conversao GLOB '[0-9][0-9][0-9][0-9]-[0-1][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9]'),
    observacao           VARCHAR(200)
);

CREATE TABLE vexal_fin__item_conversao_pagar (
    sequencial_item_conversao INTEGER NOT NULL PRIMARY KEY,
    sequencial_conversao      INTEGER NOT NULL REFERENCES vexal_fin__conversao_titulo_pagar (sequencial_conversao) ON DELETE CASCADE,
    sequencial_titulo_origem  INTEGER NOT NULL REFERENCES vexal_fin__titulo_pagar (sequencial_titulo_pagar),
    sequencial_titulo_destino INTEGER NOT NULL REFERENCES vexal_fin__titulo_pagar (sequencial_titulo_pagar)
);
