-- The ERP database on PostgreSQL: each Oracle schema is a schema of the same name, dates are
-- timestamp(0), money NUMERIC. Constraint names are those of the SQLite file, so that both
-- backends speak of a failure in the same words.

CREATE SCHEMA vexal;
CREATE SCHEMA vexal_pec;
CREATE SCHEMA vexal_fin;
CREATE SCHEMA vexal_fis;

-- Schema vexal_fis ------------------------------------------------------------------------

CREATE TABLE vexal_fis.empresa (
    codigo_empresa integer     NOT NULL PRIMARY KEY CONSTRAINT ck_empresa_codigo CHECK (codigo_empresa > 0),
    -- No declared length: the trigger below names the column in Oracle's words, which the
    -- type's own check would pre-empt.
    razao_social   varchar     NOT NULL CONSTRAINT ck_empresa_razao_social_tamanho CHECK (length(razao_social) <= 60),
    nome_fantasia  varchar(40),
    cnpj           varchar(18),
    cidade         varchar(40),
    uf             varchar(2),
    logotipo       bytea
);

CREATE FUNCTION vexal_fis.empresa__razao_social_tamanho() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF length(NEW.razao_social) > 60 THEN
        RAISE EXCEPTION 'ORA-12899: value too large for column "VEXAL_FIS"."EMPRESA"."RAZAO_SOCIAL" (maximum: 60)'
            USING ERRCODE = '22001';
    END IF;
    RETURN NEW;
END
$$;

CREATE TRIGGER empresa_razao_social_biu BEFORE INSERT OR UPDATE OF razao_social ON vexal_fis.empresa
    FOR EACH ROW EXECUTE FUNCTION vexal_fis.empresa__razao_social_tamanho();

-- Schema vexal -----------------------------------------------------------------------------

-- Users of the ERP, their permissions and the companies each may work with. User names are
-- kept in capitals, as Oracle keeps unquoted ones; the log-on compares them that way.
CREATE TABLE vexal.usuario (
    nome_usuario          varchar(30)  NOT NULL PRIMARY KEY
                          CONSTRAINT ck_usuario_nome CHECK (nome_usuario <> '' AND nome_usuario !~ '[a-z]'),
    nome_completo         varchar(60)  NOT NULL,
    senha_hash            varchar(200) NOT NULL,
    ativo                 integer      NOT NULL DEFAULT 1 CHECK (ativo IN (0, 1)),
    no_insert             integer      NOT NULL DEFAULT 0 CHECK (no_insert IN (0, 1)),
    no_update             integer      NOT NULL DEFAULT 0 CHECK (no_update IN (0, 1)),
    no_delete             integer      NOT NULL DEFAULT 0 CHECK (no_delete IN (0, 1)),
    codigo_empresa_padrao integer      REFERENCES vexal_fis.empresa (codigo_empresa)
);

CREATE TABLE vexal.usuario_empresa (
    nome_usuario   varchar(30) NOT NULL REFERENCES vexal.usuario (nome_usuario) ON DELETE CASCADE,
    codigo_empresa integer     NOT NULL REFERENCES vexal_fis.empresa (codigo_empresa),
    PRIMARY KEY (nome_usuario, codigo_empresa)
);

-- Database roles enabled with SET ROLE ... IDENTIFIED BY.
CREATE TABLE vexal.papel (
    nome_papel varchar(30)  NOT NULL PRIMARY KEY
               CONSTRAINT ck_papel_nome CHECK (nome_papel <> '' AND nome_papel !~ '[a-z]'),
    senha_hash varchar(200) NOT NULL
);

-- Technical messages (LIKE patterns, without regard to case) and the text the user reads.
-- The lowest prioridade that matches wins; anexa_mensagem_tecnica = 1 appends the technical
-- message to the text.
CREATE TABLE vexal.mensagem_erro (
    id_mensagem_erro       integer       NOT NULL PRIMARY KEY,
    prioridade             integer       NOT NULL,
    padrao                 varchar(200)  NOT NULL,
    mensagem               varchar(1000) NOT NULL,
    anexa_mensagem_tecnica integer       NOT NULL DEFAULT 0 CHECK (anexa_mensagem_tecnica IN (0, 1))
);

-- The session's national-language settings, made by VEXAL.SET_NLS_PARAMETERS.
CREATE TABLE vexal.parametro_nls (
    nome  varchar(30)  NOT NULL PRIMARY KEY,
    valor varchar(100) NOT NULL
);

-- Schema vexal_pec -------------------------------------------------------------------------

CREATE TABLE vexal_pec.situacao_ordem_compra (
    situacao  varchar(2)  NOT NULL PRIMARY KEY,
    descricao varchar(40) NOT NULL
);

CREATE TABLE vexal_pec.ordem_compra_gado (
    id_ordem_compra_gado integer        NOT NULL PRIMARY KEY,
    codigo_empresa       integer        NOT NULL REFERENCES vexal_fis.empresa (codigo_empresa),
    numero_ordem         integer        NOT NULL,
    data_ordem           timestamp(0)   NOT NULL,
    nome_pecuarista      varchar(60)    NOT NULL,
    quantidade_cabecas   integer        NOT NULL CHECK (quantidade_cabecas > 0),
    situacao             varchar(2)     NOT NULL REFERENCES vexal_pec.situacao_ordem_compra (situacao),
    valor_total          numeric(15,2)  NOT NULL,
    UNIQUE (codigo_empresa, numero_ordem)
);

-- Instalments of a purchase order: a value, or a percentage of the order's total.
CREATE TABLE vexal_pec.forma_pagamento_ordem_compra (
    id_forma_pagamento_ordem integer       NOT NULL PRIMARY KEY,
    id_ordem_compra_gado     integer       NOT NULL REFERENCES vexal_pec.ordem_compra_gado (id_ordem_compra_gado) ON DELETE CASCADE,
    parcela                  integer       NOT NULL CHECK (parcela > 0),
    data                     timestamp(0)  NOT NULL,
    valor_parcela            numeric(15,2),
    porcentagem              numeric(7,4)  CHECK (porcentagem BETWEEN 0 AND 100),
    UNIQUE (id_ordem_compra_gado, parcela)
);

-- Settlement of a purchase order once the cattle arrived; encerrado = 1 when closed.
CREATE TABLE vexal_pec.acerto (
    id_acerto            integer       NOT NULL PRIMARY KEY,
    id_ordem_compra_gado integer       NOT NULL REFERENCES vexal_pec.ordem_compra_gado (id_ordem_compra_gado),
    data_acerto          timestamp(0)  NOT NULL,
    encerrado            integer       NOT NULL DEFAULT 0 CHECK (encerrado IN (0, 1)),
    valor_acerto         numeric(15,2)
);

CREATE TABLE vexal_pec.situacao_pagamento (
    situacao_pagamento varchar(1)  NOT NULL PRIMARY KEY,
    descricao          varchar(40) NOT NULL
);

-- Schema vexal_fin (before the settlement's payment forms, which name its titles) -----------

CREATE TABLE vexal_fin.titulo_pagar (
    sequencial_titulo_pagar integer       NOT NULL PRIMARY KEY,
    codigo_empresa          integer       NOT NULL REFERENCES vexal_fis.empresa (codigo_empresa),
    numero_documento        varchar(20)   NOT NULL,
    nome_credor             varchar(60)   NOT NULL,
    origem                  varchar(3)    NOT NULL CHECK (origem IN ('PEC', 'CNV', 'FIN')),
    data_emissao            timestamp(0)  NOT NULL,
    data_vencimento         timestamp(0)  NOT NULL,
    valor                   numeric(15,2) NOT NULL CHECK (valor >= 0)
);

-- How a settlement is paid; a confirmed ('C') form is paid through a payable title.
CREATE TABLE vexal_pec.acerto_forma_pagamento (
    id_acerto_forma_pagamento integer       NOT NULL PRIMARY KEY,
    id_acerto                 integer       NOT NULL REFERENCES vexal_pec.acerto (id_acerto) ON DELETE CASCADE,
    situacao_pagamento        varchar(1)    NOT NULL REFERENCES vexal_pec.situacao_pagamento (situacao_pagamento),
    forma                     varchar(20)   NOT NULL,
    valor                     numeric(15,2) NOT NULL,
    sequencial_titulo_pagar   integer       REFERENCES vexal_fin.titulo_pagar (sequencial_titulo_pagar)
);

-- The cash a company plans for paying cattle on a day; one plan per company and day. The
-- identifier comes from a sequence, never handed out twice.
CREATE TABLE vexal_pec.alcada_compra_diaria (
    id_alcada_compra_diaria integer       NOT NULL GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
    codigo_empresa          integer       NOT NULL
                            CONSTRAINT fk_alcada_compra_diaria_empresa REFERENCES vexal_fis.empresa (codigo_empresa),
    data                    timestamp(0)  NOT NULL
                            CONSTRAINT ck_alcada_compra_diaria_data_dia CHECK (data = date_trunc('day', data)),
    caixa_previsto          numeric(15,2),
    valor_comprado          numeric(15,2),
    valor_faturado          numeric(15,2),
    caixa_disponivel        numeric(15,2),
    CONSTRAINT uk_alcada_compra_diaria_empresa_data UNIQUE (codigo_empresa, data)
);

-- The screen's insert passes the identifier empty: the database hands out the next one, as
-- an Oracle trigger on the sequence would.
CREATE FUNCTION vexal_pec.alcada_compra_diaria__identificador() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF NEW.id_alcada_compra_diaria IS NULL THEN
        NEW.id_alcada_compra_diaria :=
            nextval(pg_get_serial_sequence('vexal_pec.alcada_compra_diaria', 'id_alcada_compra_diaria'));
    END IF;
    RETURN NEW;
END
$$;

CREATE TRIGGER alcada_compra_diaria_identificador_bi BEFORE INSERT ON vexal_pec.alcada_compra_diaria
    FOR EACH ROW EXECUTE FUNCTION vexal_pec.alcada_compra_diaria__identificador();

-- The missing company named in Oracle's words before the foreign key's own message.
CREATE FUNCTION vexal_pec.alcada_compra_diaria__empresa() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM vexal_fis.empresa e WHERE e.codigo_empresa = NEW.codigo_empresa) THEN
        RAISE EXCEPTION 'ORA-02291: integrity constraint (VEXAL_PEC.FK_ALCADA_COMPRA_DIARIA_EMPRESA) violated - parent key not found'
            USING ERRCODE = '23503';
    END IF;
    RETURN NEW;
END
$$;

CREATE TRIGGER alcada_compra_diaria_empresa_biu BEFORE INSERT OR UPDATE OF codigo_empresa
    ON vexal_pec.alcada_compra_diaria
    FOR EACH ROW EXECUTE FUNCTION vexal_pec.alcada_compra_diaria__empresa();

-- Payments of a payable title, in part or in full (a conversion pays its origin titles).
CREATE TABLE vexal_fin.pagamento_titulo_pagar (
    sequencial_pagamento    integer       NOT NULL PRIMARY KEY,
    sequencial_titulo_pagar integer       NOT NULL REFERENCES vexal_fin.titulo_pagar (sequencial_titulo_pagar) ON DELETE CASCADE,
    data_pagamento          timestamp(0)  NOT NULL,
    valor                   numeric(15,2) NOT NULL CHECK (valor > 0)
);

-- A conversion replaces origin titles with destination titles: automatic when it comes
-- from a settlement (id_acerto set), manual otherwise.
CREATE TABLE vexal_fin.conversao_titulo_pagar (
    sequencial_conversao integer      NOT NULL PRIMARY KEY,
    codigo_empresa       integer      NOT NULL REFERENCES vexal_fis.empresa (codigo_empresa),
    id_acerto            integer      REFERENCES vexal_pec.acerto (id_acerto),
    data_conversao       timestamp(0) NOT NULL,
    observacao           varchar(200)
);

CREATE TABLE vexal_fin.item_conversao_pagar (
    sequencial_item_conversao integer NOT NULL PRIMARY KEY,
    sequencial_conversao      integer NOT NULL REFERENCES vexal_fin.conversao_titulo_pagar (sequencial_conversao) ON DELETE CASCADE,
    sequencial_titulo_origem  integer NOT NULL REFERENCES vexal_fin.titulo_pagar (sequencial_titulo_pagar),
    sequencial_titulo_destino integer NOT NULL REFERENCES vexal_fin.titulo_pagar (sequencial_titulo_pagar)
);
