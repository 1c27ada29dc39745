-- The packages of the ERP database on PostgreSQL. A package function OWNER.PKG.FN is the
-- function owner.pkg__fn; helpers of ours carry a double underscore in another place.
--
-- Oracle keeps package state per session, apart from transactions: the rejected posting's
-- record of inconsistencies must outlive the rollback of the posting. PL/pgSQL has no such
-- memory (settings and tables roll back), so it lives in PL/Perl's per-session hash. The
-- functions that hold it run as their owner, in the owner's interpreter, so a session cannot
-- reach the hash with a function of its own; only the package functions write to it.

CREATE EXTENSION IF NOT EXISTS plperl;

-- The session's memory -------------------------------------------------------------------

CREATE FUNCTION vexal.sessao__le(p_chave text) RETURNS text
LANGUAGE plperl SECURITY DEFINER AS $$
    return $_SHARED{vexal_sessao}{$_[0]};
$$;

CREATE FUNCTION vexal.sessao__grava(p_chave text, p_valor text) RETURNS void
LANGUAGE plperl SECURITY DEFINER AS $$
    if (defined $_[1]) {
        $_SHARED{vexal_sessao}{$_[0]} = $_[1];
    } else {
        delete $_SHARED{vexal_sessao}{$_[0]};
    }
    return;
$$;

CREATE FUNCTION vexal.sessao__apaga(p_prefixo text) RETURNS void
LANGUAGE plperl SECURITY DEFINER AS $$
    my ($prefixo) = @_;
    my $sessao = $_SHARED{vexal_sessao} || {};
    delete @$sessao{grep { index($_, $prefixo) == 0 } keys %$sessao};
    return;
$$;

-- Lists of texts: the record of inconsistencies.
CREATE FUNCTION vexal.sessao__anexa(p_lista text, p_valor text) RETURNS bigint
LANGUAGE plperl SECURITY DEFINER AS $$
    push @{$_SHARED{vexal_listas}{$_[0]}}, $_[1];
    return scalar @{$_SHARED{vexal_listas}{$_[0]}};
$$;

CREATE FUNCTION vexal.sessao__itens(p_lista text) RETURNS SETOF text
LANGUAGE plperl SECURITY DEFINER AS $$
    return $_SHARED{vexal_listas}{$_[0]} || [];
$$;

CREATE FUNCTION vexal.sessao__esvazia(p_lista text) RETURNS void
LANGUAGE plperl SECURITY DEFINER AS $$
    delete $_SHARED{vexal_listas}{$_[0]};
    return;
$$;

REVOKE ALL ON FUNCTION vexal.sessao__grava(text, text), vexal.sessao__apaga(text), vexal.sessao__anexa(text, text),
    vexal.sessao__esvazia(text) FROM PUBLIC;

-- Helpers ---------------------------------------------------------------------------------

-- Capitals of the ASCII letters only, as Oracle folds unquoted names.
CREATE FUNCTION vexal.maiusculas__(p text) RETURNS text
LANGUAGE sql IMMUTABLE STRICT AS $$
    SELECT translate(p, 'abcdefghijklmnopqrstuvwxyz', 'ABCDEFGHIJKLMNOPQRSTUVWXYZ')
$$;

-- A name as it may appear in a message: capitals, printable, at most 30 characters.
CREATE FUNCTION vexal.nome__exibido(p text) RETURNS text
LANGUAGE sql IMMUTABLE STRICT AS $$
    SELECT CASE WHEN length(n) > 30 THEN left(n, 30) || '...' ELSE n END
      FROM (SELECT regexp_replace(vexal.maiusculas__(p), '[\x01-\x1f\x7f]', '?', 'g') AS n) s
$$;

-- A whole number from a text or number argument; anything else fails, naming what it is for.
CREATE FUNCTION vexal.inteiro__(p text, p_para text) RETURNS bigint
LANGUAGE plpgsql IMMUTABLE STRICT AS $$
DECLARE
    v numeric;
BEGIN
    BEGIN
        v := btrim(p)::numeric;
    EXCEPTION WHEN data_exception THEN
        v := NULL;
    END;
    IF v IS NULL OR v <> trunc(v) OR v < -9223372036854775808 OR v > 9223372036854775807 THEN
        RAISE EXCEPTION '%: not a whole number', p_para;
    END IF;
    RETURN v::bigint;
END
$$;

-- Salted password hashes "pbkdf2-sha256$<iterations>$<salt, base64>$<key, base64>", as
-- erpdb/src/password.cpp writes them: PBKDF2 with HMAC-SHA-256, one block of 32 bytes. The
-- function itself, vexal.senha__pbkdf2(password bytea, salt bytea, iterations integer), is native
-- code the server loads (erpdb/pgext/pbkdf2.c), made by erpdb::pg::createSchema after this text.

-- True when the password matches the stored hash; a stored text of another form never does.
CREATE FUNCTION vexal.senha__confere(p_senha text, p_hash text) RETURNS boolean
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    partes text[] := string_to_array(coalesce(p_hash, ''), '$');
    iteracoes integer;
    sal bytea;
    chave bytea;
BEGIN
    IF cardinality(partes) <> 4 OR partes[1] <> 'pbkdf2-sha256' OR partes[2] !~ '^[0-9]{1,8}$' THEN
        RETURN false;
    END IF;
    iteracoes := partes[2]::integer;
    IF iteracoes < 1000 OR iteracoes > 10000000 THEN
        RETURN false;
    END IF;
    BEGIN
        sal := decode(partes[3], 'base64');
        chave := decode(partes[4], 'base64');
    EXCEPTION WHEN data_exception THEN
        RETURN false;
    END;
    IF length(sal) = 0 OR length(chave) <> 32 THEN
        RETURN false;
    END IF;
    -- A hash that gave no key (null) is no match: the log-on reads anything but true as refused.
    RETURN coalesce(vexal.senha__pbkdf2(convert_to(coalesce(p_senha, ''), 'UTF8'), sal, iteracoes) = chave, false);
END
$$;

-- The connection's own tables ------------------------------------------------------------

-- Rows private to the connection, gone with it: temporary tables, made on first use. The
-- views below show them under their Oracle names.
CREATE FUNCTION vexal.sessao__tabelas() RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    IF to_regclass('pg_temp.vexal_session') IS NULL THEN
        CREATE TEMP TABLE vexal_session (
            name    varchar(100) NOT NULL,
            n_value numeric,
            c_value varchar(4000)
        );
    END IF;
    IF to_regclass('pg_temp.inconsistencia_contabilizacao') IS NULL THEN
        CREATE TEMP TABLE inconsistencia_contabilizacao (
            id_inconsistencia bigint NOT NULL GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
            codigo_empresa    bigint,
            data              timestamp(0),
            chave             bigint,
            especie           varchar,
            documento         varchar,
            descricao_erro    varchar,
            nome_usuario      varchar(30)
        );
    END IF;
END
$$;

-- Parameters the host hands to the module for this connection.
CREATE FUNCTION vexal.vexal_session__linhas() RETURNS TABLE (name varchar, n_value numeric, c_value varchar)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    PERFORM vexal.sessao__tabelas();
    RETURN QUERY SELECT s.name, s.n_value, s.c_value FROM pg_temp.vexal_session s;
END
$$;

CREATE VIEW vexal.vexal_session AS SELECT name, n_value, c_value FROM vexal.vexal_session__linhas();

-- Each row of the view's statement changes one row of the table, so counts stay exact
-- also when two rows are alike.
CREATE FUNCTION vexal.vexal_session__altera() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    v_linha tid;
BEGIN
    PERFORM vexal.sessao__tabelas();
    IF TG_OP = 'INSERT' THEN
        INSERT INTO pg_temp.vexal_session (name, n_value, c_value) VALUES (NEW.name, NEW.n_value, NEW.c_value);
        RETURN NEW;
    END IF;
    SELECT s.ctid INTO v_linha FROM pg_temp.vexal_session s
     WHERE s.name IS NOT DISTINCT FROM OLD.name AND s.n_value IS NOT DISTINCT FROM OLD.n_value
       AND s.c_value IS NOT DISTINCT FROM OLD.c_value
     LIMIT 1;
    IF NOT FOUND THEN
        RETURN NULL;
    END IF;
    IF TG_OP = 'DELETE' THEN
        DELETE FROM pg_temp.vexal_session s WHERE s.ctid = v_linha;
        RETURN OLD;
    END IF;
    UPDATE pg_temp.vexal_session s SET name = NEW.name, n_value = NEW.n_value, c_value = NEW.c_value
     WHERE s.ctid = v_linha;
    RETURN NEW;
END
$$;

CREATE TRIGGER vexal_session_iud INSTEAD OF INSERT OR UPDATE OR DELETE ON vexal.vexal_session
    FOR EACH ROW EXECUTE FUNCTION vexal.vexal_session__altera();

-- The inconsistencies of this connection's last rejected accounting posting, written by
-- VEXAL_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia.
CREATE FUNCTION vexal_fis.inconsistencia_contabilizacao__linhas()
RETURNS TABLE (id_inconsistencia bigint, codigo_empresa bigint, data timestamp(0), chave bigint, especie varchar,
               documento varchar, descricao_erro varchar, nome_usuario varchar)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    PERFORM vexal.sessao__tabelas();
    RETURN QUERY SELECT i.id_inconsistencia, i.codigo_empresa, i.data, i.chave, i.especie, i.documento,
                        i.descricao_erro, i.nome_usuario::varchar
                   FROM pg_temp.inconsistencia_contabilizacao i;
END
$$;

CREATE VIEW vexal_fis.inconsistencia_contabilizacao AS
SELECT * FROM vexal_fis.inconsistencia_contabilizacao__linhas();

CREATE FUNCTION vexal_fis.inconsistencia_contabilizacao__apaga() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    DELETE FROM pg_temp.inconsistencia_contabilizacao i WHERE i.id_inconsistencia = OLD.id_inconsistencia;
    RETURN CASE WHEN FOUND THEN OLD END;
END
$$;

CREATE TRIGGER inconsistencia_contabilizacao_d INSTEAD OF DELETE ON vexal_fis.inconsistencia_contabilizacao
    FOR EACH ROW EXECUTE FUNCTION vexal_fis.inconsistencia_contabilizacao__apaga();

-- Log-on and SET ROLE ... IDENTIFIED BY ----------------------------------------------------
-- No message names a password, and a refused log-on reads the same whether the user exists
-- or not; only the right password learns that an account is locked.

-- A refused log-on ends in an error, which takes back whatever its own transaction wrote; the
-- attempt and the account's count of refusals are written in a transaction of their own,
-- over a connection of the database's owner to the same database.
CREATE SCHEMA vexal_interno;
REVOKE ALL ON SCHEMA vexal_interno FROM PUBLIC;
CREATE EXTENSION dblink SCHEMA vexal_interno;

CREATE FUNCTION vexal.logon__parametro(p_nome text, p_padrao integer) RETURNS integer
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    SELECT coalesce((SELECT p.valor FROM vexal.parametro_seguranca p WHERE p.nome = p_nome), p_padrao)
$$;

CREATE FUNCTION vexal.logon__registra(p_nome text, p_resultado text, p_conhecido boolean) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    v_falhas integer := vexal.logon__parametro('FALHAS_BLOQUEIO', 5);
    v_minutos integer := vexal.logon__parametro('MINUTOS_BLOQUEIO', 15);
    v_ate text := CASE WHEN v_minutos = 0 THEN '''9999-12-31 23:59:59+00''::timestamptz'
                       ELSE 'now() + interval ''' || v_minutos || ' minutes''' END;
    v_sql text;
    v_socket text := split_part(current_setting('unix_socket_directories'), ',', 1);
BEGIN
    -- A session of its own never waits long on a row the caller's open transaction holds.
    v_sql := 'SET lock_timeout = ''5s''; INSERT INTO vexal.tentativa_logon (nome_usuario, data_hora, resultado, maquina)'
          || ' VALUES (' || quote_literal(left(p_nome, 30)) || ', now(), ' || quote_literal(p_resultado) || ', '
          || quote_nullable(host(inet_client_addr())) || ');';
    IF p_conhecido AND p_resultado = 'ACEITO' THEN
        v_sql := v_sql || 'UPDATE vexal.usuario SET falhas_logon = 0, bloqueado_ate = NULL WHERE nome_usuario = '
              || quote_literal(p_nome) || ';';
    ELSIF p_conhecido AND p_resultado = 'SENHA_INVALIDA' THEN
        -- A lock that ran out starts the count afresh; FALHAS_BLOQUEIO 0 locks nobody.
        v_sql := v_sql || 'UPDATE vexal.usuario SET falhas_logon = f, bloqueado_ate = CASE WHEN '
              || v_falhas || ' > 0 AND f >= ' || v_falhas || ' THEN ' || v_ate || ' END'
              || ' FROM (SELECT CASE WHEN u.bloqueado_ate IS NOT NULL THEN 1 ELSE u.falhas_logon + 1 END AS f'
              || ' FROM vexal.usuario u WHERE u.nome_usuario = ' || quote_literal(p_nome) || ') n'
              || ' WHERE nome_usuario = ' || quote_literal(p_nome) || ';';
    END IF;
    PERFORM vexal_interno.dblink_exec(
        'dbname=' || quote_literal(current_database()) || ' user=' || quote_literal(current_user)
        || ' port=' || current_setting('port')
        || CASE WHEN v_socket <> '' THEN ' host=' || quote_literal(v_socket) ELSE '' END,
        v_sql);
END
$$;

REVOKE ALL ON FUNCTION vexal.logon__registra(text, text, boolean) FROM PUBLIC;

CREATE FUNCTION vexal.logon(p_usuario text, p_senha text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    negado constant text := 'ORA-01017: invalid username/password; logon denied';
    bloqueado constant text := 'ORA-28000: the account is locked';
    v_nome text := vexal.maiusculas__(coalesce(p_usuario, ''));
    v_hash text;
    v_ativo integer;
    v_empresa integer;
    v_ate timestamptz;
    v_conhecido boolean;
    v_iteracoes text;
    v_confere boolean;
BEGIN
    -- A failed log-on leaves nobody logged on rather than the previous user.
    PERFORM vexal.sessao__grava('usuario', NULL);
    PERFORM vexal.sessao__apaga('papel:');
    BEGIN
        SELECT u.senha_hash, u.ativo, u.codigo_empresa_padrao, u.bloqueado_ate
          INTO v_hash, v_ativo, v_empresa, v_ate
          FROM vexal.usuario u
         WHERE u.nome_usuario = v_nome;
        v_conhecido := FOUND AND v_nome <> '';
        -- An unknown user's password is checked against a hash of the plant's own strength,
        -- so that the refusal costs what a wrong password costs and tells nothing by its time.
        SELECT split_part(u.senha_hash, '$', 2) INTO v_iteracoes
          FROM vexal.usuario u ORDER BY u.nome_usuario LIMIT 1;
    EXCEPTION WHEN undefined_table OR undefined_column THEN
        RAISE EXCEPTION USING MESSAGE = negado || ' (this is no ERP database: ' || SQLERRM || ')', ERRCODE = '28P01';
    END;
    v_confere := vexal.senha__confere(p_senha, CASE WHEN v_conhecido THEN v_hash
        ELSE 'pbkdf2-sha256$' || coalesce(v_iteracoes, '100000')
             || '$dW5rbm93bi11c2VyLXNhbHQ=$AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=' END);
    IF NOT v_conhecido THEN
        PERFORM vexal.logon__registra(v_nome, 'DESCONHECIDO', false);
        RAISE EXCEPTION USING MESSAGE = negado, ERRCODE = '28P01';
    END IF;
    -- Only the right password learns that the account is locked.
    IF v_ate > now() THEN
        PERFORM vexal.logon__registra(v_nome, 'BLOQUEADO', true);
        RAISE EXCEPTION USING MESSAGE = CASE WHEN v_confere THEN bloqueado ELSE negado END,
                              ERRCODE = CASE WHEN v_confere THEN '28000' ELSE '28P01' END;
    END IF;
    IF NOT v_confere THEN
        PERFORM vexal.logon__registra(v_nome, 'SENHA_INVALIDA', true);
        RAISE EXCEPTION USING MESSAGE = negado, ERRCODE = '28P01';
    END IF;
    IF v_ativo <> 1 THEN
        PERFORM vexal.logon__registra(v_nome, 'INATIVO', true);
        RAISE EXCEPTION USING MESSAGE = bloqueado, ERRCODE = '28000';
    END IF;
    PERFORM vexal.logon__registra(v_nome, 'ACEITO', true);
    PERFORM vexal.sessao__grava('usuario', v_nome);
    IF v_empresa IS NOT NULL THEN
        PERFORM vexal.sessao__grava('empresa', v_empresa::text);
    END IF;
    PERFORM vexal.sessao__tabelas();
    -- the plant's language settings hold from the log-on on
    PERFORM vexal.set_nls_parameters();
END
$$;

CREATE FUNCTION vexal.set_role(p_papel text, p_senha text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    v_nome text := vexal.maiusculas__(coalesce(p_papel, ''));
    v_desconhecido text := 'ORA-01919: role ''' || vexal.nome__exibido(v_nome) || ''' does not exist';
    v_hash text;
BEGIN
    IF v_nome = '' THEN
        RAISE EXCEPTION USING MESSAGE = v_desconhecido, ERRCODE = '42704';
    END IF;
    BEGIN
        SELECT p.senha_hash INTO v_hash FROM vexal.papel p WHERE p.nome_papel = v_nome;
    EXCEPTION WHEN undefined_table OR undefined_column THEN
        RAISE EXCEPTION USING MESSAGE = v_desconhecido || ' (this is no ERP database: ' || SQLERRM || ')',
                              ERRCODE = '42704';
    END;
    IF NOT FOUND THEN
        RAISE EXCEPTION USING MESSAGE = v_desconhecido, ERRCODE = '42704';
    END IF;
    IF NOT vexal.senha__confere(p_senha, v_hash) THEN
        RAISE EXCEPTION USING MESSAGE = 'ORA-01979: missing or invalid password for role '''
                                        || vexal.nome__exibido(v_nome) || '''',
                              ERRCODE = '28P01';
    END IF;
    PERFORM vexal.sessao__grava('papel:' || v_nome, '1');
END
$$;

-- VEXAL.PKG_VEXAL and VEXAL.SET_NLS_PARAMETERS --------------------------------------------

CREATE FUNCTION vexal.pkg_vexal__get_empresa() RETURNS bigint
LANGUAGE sql AS $$
    SELECT vexal.sessao__le('empresa')::bigint
$$;

CREATE FUNCTION vexal.pkg_vexal__set_empresa(p_empresa text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    v_empresa bigint := vexal.inteiro__(p_empresa, 'set_empresa: company code');
BEGIN
    IF vexal.direitos__livre() IS NULL AND NOT vexal.direitos__empresa_permitida(v_empresa) THEN
        RAISE EXCEPTION USING MESSAGE = 'ORA-01031: insufficient privileges', ERRCODE = '42501';
    END IF;
    PERFORM vexal.sessao__grava('empresa', v_empresa::text);
END
$$;

-- A code bound as a number of either kind reaches the same check.
CREATE FUNCTION vexal.pkg_vexal__set_empresa(p_empresa numeric) RETURNS void
LANGUAGE sql AS $$
    SELECT vexal.pkg_vexal__set_empresa(p_empresa::text)
$$;

CREATE FUNCTION vexal.pkg_vexal__set_empresa(p_empresa double precision) RETURNS void
LANGUAGE sql AS $$
    SELECT vexal.pkg_vexal__set_empresa(p_empresa::text)
$$;

CREATE FUNCTION vexal.pkg_vexal__get_usuario() RETURNS varchar
LANGUAGE sql AS $$
    SELECT vexal.sessao__le('usuario')::varchar
$$;

-- 1 when the logged-on user may not do it; nobody logged on, or a user who is gone or
-- locked, may do nothing.
CREATE FUNCTION vexal.pkg_vexal__get_no_insert() RETURNS integer
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    SELECT coalesce((SELECT CASE WHEN u.no_insert = 1 THEN 1 ELSE 0 END FROM vexal.usuario u
                      WHERE u.nome_usuario = vexal.sessao__le('usuario') AND u.ativo = 1), 1)
$$;

CREATE FUNCTION vexal.pkg_vexal__get_no_update() RETURNS integer
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    SELECT coalesce((SELECT CASE WHEN u.no_update = 1 THEN 1 ELSE 0 END FROM vexal.usuario u
                      WHERE u.nome_usuario = vexal.sessao__le('usuario') AND u.ativo = 1), 1)
$$;

-- 1 when the logged-on user may take the daily plans' figures again; 0 otherwise.
CREATE FUNCTION vexal.pkg_vexal__get_recalcula_alcada() RETURNS integer
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    SELECT coalesce((SELECT CASE WHEN u.recalcula_alcada = 1 THEN 1 ELSE 0 END FROM vexal.usuario u
                      WHERE u.nome_usuario = vexal.sessao__le('usuario') AND u.ativo = 1), 0)
$$;

CREATE FUNCTION vexal.pkg_vexal__get_no_delete() RETURNS integer
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    SELECT coalesce((SELECT CASE WHEN u.no_delete = 1 THEN 1 ELSE 0 END FROM vexal.usuario u
                      WHERE u.nome_usuario = vexal.sessao__le('usuario') AND u.ativo = 1), 1)
$$;

-- The rights of the logged-on user ------------------------------------------------------
-- A session where a user logged on is held to his companies and his insert, update and
-- delete flags whatever client writes; so is a login of the ERP's users that logged on as
-- nobody. Only the database's owner, before any log-on (building and loading the
-- database), is not held, as row-level security would not hold him either.

-- True for such an owner's session; null for every other.
CREATE FUNCTION vexal.direitos__livre() RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    SELECT true
     WHERE vexal.sessao__le('usuario') IS NULL
       AND pg_has_role(session_user, (SELECT n.nspowner FROM pg_namespace n WHERE n.nspname = 'vexal'), 'USAGE')
$$;

CREATE FUNCTION vexal.direitos__empresa_permitida(p_empresa bigint) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    SELECT EXISTS (SELECT 1 FROM vexal.usuario_empresa ue JOIN vexal.usuario u ON u.nome_usuario = ue.nome_usuario
                    WHERE ue.nome_usuario = vexal.sessao__le('usuario') AND u.ativo = 1
                      AND ue.codigo_empresa = p_empresa)
$$;

-- A company that does not exist is left to the foreign key, which names it.
CREATE FUNCTION vexal.direitos__empresa_aberta(p_empresa bigint) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    SELECT vexal.direitos__empresa_permitida(p_empresa)
        OR NOT EXISTS (SELECT 1 FROM vexal_fis.empresa e WHERE e.codigo_empresa = p_empresa)
$$;

-- BEFORE INSERT OR UPDATE OR DELETE ... FOR EACH ROW EXECUTE FUNCTION
-- vexal.direitos__confere('column'): the column names the row's company.
CREATE FUNCTION vexal.direitos__confere() RETURNS trigger
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    v_coluna text := coalesce(TG_ARGV[0], 'codigo_empresa');
    v_negado boolean;
BEGIN
    IF vexal.direitos__livre() IS NULL THEN
        v_negado := CASE TG_OP WHEN 'INSERT' THEN vexal.pkg_vexal__get_no_insert() = 1
                               WHEN 'UPDATE' THEN vexal.pkg_vexal__get_no_update() = 1
                               ELSE vexal.pkg_vexal__get_no_delete() = 1 END;
        IF TG_OP <> 'INSERT' THEN
            v_negado := v_negado OR NOT coalesce(vexal.direitos__empresa_aberta((to_jsonb(OLD) ->> v_coluna)::bigint), false);
        END IF;
        IF TG_OP <> 'DELETE' THEN
            v_negado := v_negado OR NOT coalesce(vexal.direitos__empresa_aberta((to_jsonb(NEW) ->> v_coluna)::bigint), false);
        END IF;
        IF v_negado THEN
            RAISE EXCEPTION USING MESSAGE = 'ORA-01031: insufficient privileges', ERRCODE = '42501';
        END IF;
    END IF;
    RETURN CASE WHEN TG_OP = 'DELETE' THEN OLD ELSE NEW END;
END
$$;

-- Fires before the table's other triggers (they go by name), so a refused write is told as such.
CREATE TRIGGER alcada_compra_diaria_direitos_biud BEFORE INSERT OR UPDATE OR DELETE
    ON vexal_pec.alcada_compra_diaria
    FOR EACH ROW EXECUTE FUNCTION vexal.direitos__confere('codigo_empresa');

CREATE FUNCTION vexal.pkg_vexal__papel_habilitado(p_papel text) RETURNS integer
LANGUAGE sql AS $$
    SELECT CASE WHEN vexal.sessao__le('papel:' || vexal.maiusculas__(p_papel)) IS NOT NULL THEN 1 ELSE 0 END
$$;

CREATE FUNCTION vexal.set_nls_parameters() RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    r record;
BEGIN
    PERFORM vexal.sessao__apaga('nls:');
    -- Also the session's settings as the database engine's functions read them (vx_nls.x for
    -- NLS_x); language and territory first, as they bring defaults the others then change.
    FOR r IN SELECT p.nome, p.valor FROM vexal.parametro_nls p
              ORDER BY CASE upper(p.nome) WHEN 'NLS_LANGUAGE' THEN 0 WHEN 'NLS_TERRITORY' THEN 1 ELSE 2 END, p.nome LOOP
        PERFORM vexal.sessao__grava('nls:' || vexal.maiusculas__(r.nome), r.valor);
        IF upper(r.nome) LIKE 'NLS\_%' THEN
            PERFORM set_config('vx_nls.' || lower(substr(r.nome, 5)), r.valor, false);
        END IF;
    END LOOP;
END
$$;

CREATE FUNCTION vexal.pkg_vexal__get_nls_parameter(p_nome text) RETURNS varchar
LANGUAGE sql AS $$
    SELECT vexal.sessao__le('nls:' || vexal.maiusculas__(p_nome))::varchar
$$;

-- The companies allowed to the logged-on user.
CREATE VIEW vexal.empresas_permitidas AS
SELECT ue.codigo_empresa
  FROM vexal.usuario_empresa ue
 WHERE ue.nome_usuario = vexal.pkg_vexal__get_usuario();

-- VEXAL.PKG_ERRO.MENSAGEM_ERRO: the user's text for a technical message -------------------

CREATE FUNCTION vexal.pkg_erro__mensagem_erro(p_mensagem text) RETURNS varchar
LANGUAGE plpgsql AS $$
DECLARE
    v_tecnica text := coalesce(p_mensagem, '');
    v_texto text := 'Ocorreu um erro no banco de dados.';
    v_anexa integer := 1;
BEGIN
    BEGIN
        SELECT m.mensagem, m.anexa_mensagem_tecnica INTO v_texto, v_anexa
          FROM vexal.mensagem_erro m
         WHERE v_tecnica ILIKE m.padrao ESCAPE ''
         ORDER BY m.prioridade, m.id_mensagem_erro
         LIMIT 1;
        IF NOT FOUND THEN
            v_texto := 'Ocorreu um erro no banco de dados.';
            v_anexa := 1;
        END IF;
    EXCEPTION WHEN undefined_table OR undefined_column THEN
        -- Without its table of patterns the translation still owes the user a text.
        NULL;
    END;
    IF v_anexa = 1 AND v_tecnica <> '' THEN
        RETURN v_texto || chr(10) || 'Mensagem técnica: ' || v_tecnica;
    END IF;
    RETURN v_texto;
END
$$;

-- VEXAL_FIN.PKG_TITULO_PAGAR.VALOR_ABERTO: a payable title's value less its payments, never
-- below zero; null for no such title.
CREATE FUNCTION vexal_fin.pkg_titulo_pagar__valor_aberto(p_sequencial numeric) RETURNS numeric
LANGUAGE sql STABLE AS $$
    SELECT greatest(t.valor - coalesce((SELECT sum(p.valor)
                                          FROM vexal_fin.pagamento_titulo_pagar p
                                         WHERE p.sequencial_titulo_pagar = t.sequencial_titulo_pagar), 0), 0)
      FROM vexal_fin.titulo_pagar t
     WHERE t.sequencial_titulo_pagar = vexal.inteiro__(p_sequencial::text, 'valor_aberto: title sequence')
$$;

-- VEXAL_FIS.PKG_INCONSISTENCIA_CONTABIL -------------------------------------------------
-- An accounting posting that finds inconsistencies records them in the package
-- (adiciona_inconsistencia) and is then rejected with a "CTB_ONLINE" error
-- (verifica_inconsistencia). The rejection rolls back the posting's writes, but not the
-- package's record, so the client can still have it written to the connection's table
-- (grava_inconsistencia), show it, and reset the record (zera_inconsistencia).

CREATE FUNCTION vexal_fis.pkg_inconsistencia_contabil__adiciona_inconsistencia(
    p_empresa numeric, p_data timestamp(0), p_chave numeric, p_especie text, p_documento text, p_descricao text)
RETURNS bigint
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    RETURN vexal.sessao__anexa('inconsistencias', json_build_object(
        'codigo_empresa', vexal.inteiro__(p_empresa::text, 'adiciona_inconsistencia: company code'),
        'data', p_data,
        'chave', vexal.inteiro__(p_chave::text, 'adiciona_inconsistencia: key'),
        'especie', p_especie,
        'documento', p_documento,
        'descricao_erro', p_descricao)::text);
END
$$;

CREATE FUNCTION vexal_fis.pkg_inconsistencia_contabil__verifica_inconsistencia() RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
    n bigint := (SELECT count(*) FROM vexal.sessao__itens('inconsistencias'));
BEGIN
    IF n > 0 THEN
        RAISE EXCEPTION 'CTB_ONLINE: accounting posting rejected with % %', n,
            CASE WHEN n = 1 THEN 'inconsistency' ELSE 'inconsistencies' END;
    END IF;
END
$$;

-- Writes what the record holds and was not written before; returns the rows written.
CREATE FUNCTION vexal_fis.pkg_inconsistencia_contabil__grava_inconsistencia() RETURNS bigint
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    v_gravadas bigint := coalesce(vexal.sessao__le('inconsistencias_gravadas')::bigint, 0);
    v_usuario text := vexal.sessao__le('usuario');
    v_escritas bigint := 0;
    r record;
BEGIN
    PERFORM vexal.sessao__tabelas();
    FOR r IN SELECT i.item::json AS j, i.n
               FROM vexal.sessao__itens('inconsistencias') WITH ORDINALITY AS i (item, n)
              WHERE i.n > v_gravadas
              ORDER BY i.n LOOP
        INSERT INTO pg_temp.inconsistencia_contabilizacao
            (codigo_empresa, data, chave, especie, documento, descricao_erro, nome_usuario)
        VALUES ((r.j->>'codigo_empresa')::bigint, (r.j->>'data')::timestamp(0), (r.j->>'chave')::bigint,
                r.j->>'especie', r.j->>'documento', r.j->>'descricao_erro', v_usuario);
        PERFORM vexal.sessao__grava('inconsistencias_gravadas', r.n::text);
        v_escritas := v_escritas + 1;
    END LOOP;
    RETURN v_escritas;
END
$$;

CREATE FUNCTION vexal_fis.pkg_inconsistencia_contabil__zera_inconsistencia() RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    PERFORM vexal.sessao__esvazia('inconsistencias');
    PERFORM vexal.sessao__grava('inconsistencias_gravadas', NULL);
END
$$;

-- VEXAL_PEC.PKG_ALCADA: the daily ceiling and the history of the daily plans -------------

-- What a day owes: the rules of the module's per-day statement (CalculaValores) in this
-- backend's names, as the extension's text has them for the file: order instalments of the
-- day (situation out of PE/CA, value above zero, no closed settlement) and the open value of
-- the titles due that day (settlements' titles, automatic conversions by their origin's due
-- date, manual conversions' destinations). p_exceto: an instalment left out.
CREATE FUNCTION vexal_pec.alcada__comprado(p_empresa bigint, p_dia timestamp, p_exceto bigint)
RETURNS numeric LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
RETURN (
SELECT coalesce((
  SELECT sum(CASE WHEN coalesce(p.valor_parcela, 0) = 0 THEN (o.valor_total * p.porcentagem) / 100
                  ELSE coalesce(p.valor_parcela, 0) END)
    FROM vexal_pec.forma_pagamento_ordem_compra p
    JOIN vexal_pec.ordem_compra_gado o ON o.id_ordem_compra_gado = p.id_ordem_compra_gado
   WHERE o.situacao NOT IN ('PE', 'CA')
     AND o.codigo_empresa = p_empresa
     AND coalesce(p.valor_parcela, 0) > 0
     AND p.data >= p_dia AND p.data < p_dia + interval '1 day'
     AND p.id_forma_pagamento_ordem IS DISTINCT FROM p_exceto
     AND NOT EXISTS (SELECT 1 FROM vexal_pec.acerto ac
                      WHERE ac.id_ordem_compra_gado = o.id_ordem_compra_gado AND ac.encerrado = 1)
  ), 0));
END
$$;

CREATE FUNCTION vexal_pec.alcada__faturado(p_empresa bigint, p_dia timestamp)
RETURNS numeric LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
RETURN (
SELECT coalesce((
  SELECT sum(v) FROM (
    SELECT vexal_fin.pkg_titulo_pagar__valor_aberto(t.sequencial_titulo_pagar) v
      FROM vexal_pec.acerto_forma_pagamento a
      JOIN vexal_pec.acerto ac ON ac.id_acerto = a.id_acerto
      JOIN vexal_pec.ordem_compra_gado o ON o.id_ordem_compra_gado = ac.id_ordem_compra_gado
      JOIN vexal_fin.titulo_pagar t ON t.sequencial_titulo_pagar = a.sequencial_titulo_pagar
     WHERE o.codigo_empresa = p_empresa AND a.situacao_pagamento = 'C' AND ac.encerrado = 1
       AND t.data_vencimento >= p_dia AND t.data_vencimento < p_dia + interval '1 day'
    UNION ALL
    SELECT d.v FROM (
      SELECT DISTINCT i.sequencial_titulo_destino,
             vexal_fin.pkg_titulo_pagar__valor_aberto(i.sequencial_titulo_destino) v
        FROM vexal_pec.acerto_forma_pagamento a
        JOIN vexal_pec.acerto ac ON ac.id_acerto = a.id_acerto
        JOIN vexal_pec.ordem_compra_gado o ON o.id_ordem_compra_gado = ac.id_ordem_compra_gado
        JOIN vexal_fin.conversao_titulo_pagar c ON c.id_acerto = a.id_acerto
        JOIN vexal_fin.item_conversao_pagar i ON i.sequencial_conversao = c.sequencial_conversao
        JOIN vexal_fin.titulo_pagar t ON t.sequencial_titulo_pagar = i.sequencial_titulo_origem
       WHERE o.codigo_empresa = p_empresa AND a.situacao_pagamento = 'C' AND ac.encerrado = 1
         AND t.data_vencimento >= p_dia AND t.data_vencimento < p_dia + interval '1 day') d
    UNION ALL
    SELECT vexal_fin.pkg_titulo_pagar__valor_aberto(t.sequencial_titulo_pagar) v
      FROM vexal_fin.titulo_pagar t
     WHERE t.sequencial_titulo_pagar IN (SELECT i.sequencial_titulo_destino
                                           FROM vexal_fin.conversao_titulo_pagar c
                                           JOIN vexal_fin.item_conversao_pagar i
                                             ON i.sequencial_conversao = c.sequencial_conversao
                                          WHERE c.id_acerto IS NULL AND c.codigo_empresa = p_empresa)
       AND t.data_vencimento >= p_dia AND t.data_vencimento < p_dia + interval '1 day'
  ) x), 0));
END
$$;

-- VEXAL_PEC.PKG_ALCADA.VALOR_COMPROMETIDO(company, day): what the day owes now.
CREATE FUNCTION vexal_pec.pkg_alcada__valor_comprometido(p_empresa numeric, p_data timestamp)
RETURNS numeric LANGUAGE sql STABLE AS $$
    SELECT round(vexal_pec.alcada__comprado(p_empresa::bigint, date_trunc('day', p_data), NULL)
                 + vexal_pec.alcada__faturado(p_empresa::bigint, date_trunc('day', p_data)), 2)
$$;

-- Money as the user reads it: 1.234.567,89.
CREATE FUNCTION vexal_pec.alcada__dinheiro(p numeric) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
    SELECT translate(to_char(p, 'FM9,999,999,999,990.00'), ',.', '.,')
$$;

CREATE FUNCTION vexal_pec.alcada__usuario() RETURNS varchar
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    SELECT left(coalesce(vexal.sessao__le('usuario'), upper(session_user::text)), 30)::varchar
$$;


CREATE FUNCTION vexal_pec.forma_pagamento_ordem_compra__teto() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    -- A change that keeps the instalment's order and day and does not raise its value
    -- commits nothing new.
    IF TG_OP = 'UPDATE' AND OLD.id_ordem_compra_gado = NEW.id_ordem_compra_gado
       AND date_trunc('day', OLD.data) = date_trunc('day', NEW.data)
       AND coalesce(OLD.valor_parcela, 0) >= coalesce(NEW.valor_parcela, 0) THEN
        RETURN NULL;
    END IF;
    PERFORM vexal_pec.alcada__confere_teto(o.codigo_empresa, date_trunc('day', NEW.data)::timestamp,
                                           NEW.id_forma_pagamento_ordem)
       FROM vexal_pec.ordem_compra_gado o
      WHERE o.id_ordem_compra_gado = NEW.id_ordem_compra_gado;
    RETURN NULL;
END
$$;

CREATE TRIGGER forma_pagamento_ordem_compra_teto_aiu AFTER INSERT OR UPDATE
    ON vexal_pec.forma_pagamento_ordem_compra
    FOR EACH ROW EXECUTE FUNCTION vexal_pec.forma_pagamento_ordem_compra__teto();

CREATE FUNCTION vexal_pec.ordem_compra_gado__teto() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    PERFORM vexal_pec.alcada__confere_teto(NEW.codigo_empresa, d.dia, NULL)
       FROM (SELECT DISTINCT date_trunc('day', p.data)::timestamp dia
               FROM vexal_pec.forma_pagamento_ordem_compra p
              WHERE p.id_ordem_compra_gado = NEW.id_ordem_compra_gado
                AND coalesce(p.valor_parcela, 0) > 0
              ORDER BY 1) d;
    RETURN NULL;
END
$$;

CREATE TRIGGER ordem_compra_gado_teto_au AFTER UPDATE OF situacao ON vexal_pec.ordem_compra_gado
    FOR EACH ROW WHEN (OLD.situacao IN ('PE', 'CA') AND NEW.situacao NOT IN ('PE', 'CA'))
    EXECUTE FUNCTION vexal_pec.ordem_compra_gado__teto();

-- VEXAL_PEC.PKG_ALCADA.SET_MOTIVO(text): the reason the next write of a daily plan records;
-- used once, kept in the session's memory (a rolled-back write does not take it away).
CREATE FUNCTION vexal_pec.pkg_alcada__set_motivo(p_motivo text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    IF char_length(p_motivo) > 200 THEN
        RAISE EXCEPTION USING ERRCODE = '22001',
            MESSAGE = 'ORA-20102: motivo vazio ou com mais de 200 caracteres';
    END IF;
    PERFORM vexal.sessao__grava('motivo_alcada', nullif(p_motivo, ''));
END
$$;

CREATE FUNCTION vexal_pec.alcada_compra_diaria__historico() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    v_motivo text := vexal.sessao__le('motivo_alcada');
BEGIN
    PERFORM vexal.sessao__grava('motivo_alcada', NULL);
    IF TG_OP = 'INSERT' THEN
        INSERT INTO vexal_pec.alcada_historico (id_alcada_compra_diaria, codigo_empresa, data,
            operacao, caixa_previsto, valor_comprado, valor_faturado, caixa_disponivel,
            motivo, usuario, momento)
        VALUES (NEW.id_alcada_compra_diaria, NEW.codigo_empresa, NEW.data, 'I',
            NEW.caixa_previsto, NEW.valor_comprado, NEW.valor_faturado, NEW.caixa_disponivel,
            v_motivo, vexal_pec.alcada__usuario(), localtimestamp(0));
    ELSIF TG_OP = 'UPDATE' THEN
        INSERT INTO vexal_pec.alcada_historico (id_alcada_compra_diaria, codigo_empresa, data,
            operacao, caixa_previsto_anterior, caixa_previsto, valor_comprado_anterior,
            valor_comprado, valor_faturado_anterior, valor_faturado, caixa_disponivel_anterior,
            caixa_disponivel, motivo, usuario, momento)
        VALUES (NEW.id_alcada_compra_diaria, NEW.codigo_empresa, NEW.data, 'U',
            OLD.caixa_previsto, NEW.caixa_previsto, OLD.valor_comprado, NEW.valor_comprado,
            OLD.valor_faturado, NEW.valor_faturado, OLD.caixa_disponivel, NEW.caixa_disponivel,
            v_motivo, vexal_pec.alcada__usuario(), localtimestamp(0));
    ELSE
        INSERT INTO vexal_pec.alcada_historico (id_alcada_compra_diaria, codigo_empresa, data,
            operacao, caixa_previsto_anterior, valor_comprado_anterior, valor_faturado_anterior,
            caixa_disponivel_anterior, motivo, usuario, momento)
        VALUES (OLD.id_alcada_compra_diaria, OLD.codigo_empresa, OLD.data, 'D',
            OLD.caixa_previsto, OLD.valor_comprado, OLD.valor_faturado, OLD.caixa_disponivel,
            v_motivo, vexal_pec.alcada__usuario(), localtimestamp(0));
    END IF;
    RETURN NULL;
END
$$;

CREATE TRIGGER alcada_compra_diaria_historico_aiud AFTER INSERT OR UPDATE OR DELETE
    ON vexal_pec.alcada_compra_diaria
    FOR EACH ROW EXECUTE FUNCTION vexal_pec.alcada_compra_diaria__historico();

-- VEXAL_PEC.PKG_ALCADA.AUTORIZA_EXCESSO(company, day, amount, reason): a user with the right,
-- for one of his companies; who and when are the database's.
CREATE FUNCTION vexal_pec.pkg_alcada__autoriza_excesso(p_empresa numeric, p_data timestamp,
                                                       p_valor numeric, p_motivo text)
RETURNS bigint LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    v_usuario text := vexal.sessao__le('usuario');
    v_id bigint;
BEGIN
    IF v_usuario IS NULL OR NOT EXISTS (
           SELECT 1 FROM vexal.usuario u
             JOIN vexal.usuario_empresa ue ON ue.nome_usuario = u.nome_usuario
            WHERE u.nome_usuario = v_usuario AND u.ativo = 1 AND u.autoriza_excesso = 1
              AND ue.codigo_empresa = p_empresa) THEN
        RAISE EXCEPTION USING MESSAGE = 'ORA-01031: insufficient privileges', ERRCODE = '42501';
    END IF;
    IF p_motivo IS NULL OR btrim(p_motivo) = '' OR char_length(p_motivo) > 200 THEN
        RAISE EXCEPTION USING ERRCODE = '22001',
            MESSAGE = 'ORA-20102: motivo vazio ou com mais de 200 caracteres';
    END IF;
    PERFORM vexal.sessao__grava('alcada_escrita', '1');
    BEGIN
        INSERT INTO vexal_pec.alcada_excesso_autorizado (codigo_empresa, data, valor, motivo, usuario, momento)
        VALUES (p_empresa, date_trunc('day', p_data), p_valor, p_motivo, v_usuario, localtimestamp(0))
        RETURNING id_excesso_autorizado INTO v_id;
    EXCEPTION WHEN OTHERS THEN
        PERFORM vexal.sessao__grava('alcada_escrita', NULL);
        RAISE;
    END;
    PERFORM vexal.sessao__grava('alcada_escrita', NULL);
    RETURN v_id;
END
$$;

-- A session where a user logged on writes the ceiling's setting, excesses, warnings and the
-- plans' history only through the database: the triggers above and the package's function.
CREATE FUNCTION vexal_pec.alcada__escrita_guardada() RETURNS trigger
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    IF vexal.direitos__livre() IS NULL AND pg_trigger_depth() < 2
       AND vexal.sessao__le('alcada_escrita') IS NULL THEN
        RAISE EXCEPTION USING MESSAGE = 'ORA-01031: insufficient privileges', ERRCODE = '42501';
    END IF;
    RETURN CASE WHEN TG_OP = 'DELETE' THEN OLD ELSE NEW END;
END
$$;

CREATE TRIGGER alcada_teto_empresa_guarda_biud BEFORE INSERT OR UPDATE OR DELETE
    ON vexal_pec.alcada_teto_empresa FOR EACH ROW EXECUTE FUNCTION vexal_pec.alcada__escrita_guardada();
CREATE TRIGGER alcada_excesso_autorizado_guarda_biud BEFORE INSERT OR UPDATE OR DELETE
    ON vexal_pec.alcada_excesso_autorizado FOR EACH ROW EXECUTE FUNCTION vexal_pec.alcada__escrita_guardada();
CREATE TRIGGER alcada_aviso_teto_guarda_biud BEFORE INSERT OR UPDATE OR DELETE
    ON vexal_pec.alcada_aviso_teto FOR EACH ROW EXECUTE FUNCTION vexal_pec.alcada__escrita_guardada();
CREATE TRIGGER alcada_historico_guarda_biud BEFORE INSERT OR UPDATE OR DELETE
    ON vexal_pec.alcada_historico FOR EACH ROW EXECUTE FUNCTION vexal_pec.alcada__escrita_guardada();

-- Login roles read these only for their companies, and write them only through the functions
-- above (addLoginRoles takes the writes away); the owner is not held by the policies.
ALTER TABLE vexal_pec.alcada_historico ENABLE ROW LEVEL SECURITY;
CREATE POLICY alcada_historico_empresas ON vexal_pec.alcada_historico FOR SELECT
    USING (vexal.direitos__livre() OR vexal.direitos__empresa_permitida(codigo_empresa));
ALTER TABLE vexal_pec.alcada_aviso_teto ENABLE ROW LEVEL SECURITY;
CREATE POLICY alcada_aviso_teto_empresas ON vexal_pec.alcada_aviso_teto FOR SELECT
    USING (vexal.direitos__livre() OR vexal.direitos__empresa_permitida(codigo_empresa));
ALTER TABLE vexal_pec.alcada_excesso_autorizado ENABLE ROW LEVEL SECURITY;
CREATE POLICY alcada_excesso_autorizado_empresas ON vexal_pec.alcada_excesso_autorizado FOR SELECT
    USING (vexal.direitos__livre() OR vexal.direitos__empresa_permitida(codigo_empresa));

-- The daily plans too: a login role sees his companies' only, as the screen shows them. His
-- writes are held by the rights trigger; the write policies only keep row security from
-- refusing them before it can say why.
ALTER TABLE vexal_pec.alcada_compra_diaria ENABLE ROW LEVEL SECURITY;
CREATE POLICY alcada_compra_diaria_empresas ON vexal_pec.alcada_compra_diaria FOR SELECT
    USING (vexal.direitos__livre() OR vexal.direitos__empresa_permitida(codigo_empresa));
CREATE POLICY alcada_compra_diaria_inclusao ON vexal_pec.alcada_compra_diaria FOR INSERT
    WITH CHECK (true);
CREATE POLICY alcada_compra_diaria_alteracao ON vexal_pec.alcada_compra_diaria FOR UPDATE
    USING (true) WITH CHECK (true);
CREATE POLICY alcada_compra_diaria_exclusao ON vexal_pec.alcada_compra_diaria FOR DELETE
    USING (true);

-- Running totals per company and day ------------------------------------------------------
-- What each company's day owes now (the per-day rules above), kept by the triggers below on
-- every row those rules read, so that the list's live figures and the ceiling read one row.
-- An instalment moves its own share; the other rows mark the days they reach before (OLD)
-- and after (NEW) the write, and those days are summed again by the per-day rules. Written
-- to be run again on an earlier database (vexal-demo --upgrade-postgres), which it fills.

CREATE TABLE IF NOT EXISTS vexal_pec.alcada_total_dia (
    codigo_empresa bigint        NOT NULL,
    data           timestamp(0)  NOT NULL,
    valor_comprado numeric(15,2) NOT NULL DEFAULT 0,
    valor_faturado numeric(15,2) NOT NULL DEFAULT 0,
    PRIMARY KEY (codigo_empresa, data)
);

CREATE OR REPLACE FUNCTION vexal_pec.alcada__total_marca(p_empresa bigint, p_dia timestamp)
RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    IF p_empresa IS NOT NULL AND p_dia IS NOT NULL THEN
        PERFORM vexal.sessao__anexa('alcada_total', p_empresa || ' ' || to_char(p_dia, 'YYYY-MM-DD'));
    END IF;
END
$$;

CREATE OR REPLACE FUNCTION vexal_pec.alcada__total_aplica() RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    r record;
BEGIN
    FOR r IN SELECT DISTINCT split_part(v, ' ', 1)::bigint c, split_part(v, ' ', 2)::timestamp d
               FROM vexal.sessao__itens('alcada_total') v ORDER BY 1, 2 LOOP
        -- The row is locked before the sums are taken: a writer of the same day waits here
        -- until the one before committed, and the sums (the next statement's snapshot) see
        -- what it wrote, so no sum overwrites a change it did not see.
        INSERT INTO vexal_pec.alcada_total_dia (codigo_empresa, data) VALUES (r.c, r.d)
        ON CONFLICT (codigo_empresa, data) DO NOTHING;
        PERFORM 1 FROM vexal_pec.alcada_total_dia s
          WHERE s.codigo_empresa = r.c AND s.data = r.d FOR UPDATE;
        UPDATE vexal_pec.alcada_total_dia s
           SET valor_comprado = vexal_pec.alcada__comprado(r.c, r.d, NULL),
               valor_faturado = vexal_pec.alcada__faturado(r.c, r.d)
         WHERE s.codigo_empresa = r.c AND s.data = r.d;
    END LOOP;
    PERFORM vexal.sessao__esvazia('alcada_total');
END
$$;

-- The companies and days an order's rows reach: its instalments, its settlements' titles and
-- the origins of their conversions.
CREATE OR REPLACE FUNCTION vexal_pec.alcada__dias_da_ordem(p_ordem bigint)
RETURNS TABLE (c bigint, d timestamp)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    SELECT o.codigo_empresa::bigint, k.d FROM vexal_pec.ordem_compra_gado o, (
        SELECT date_trunc('day', p.data)::timestamp d FROM vexal_pec.forma_pagamento_ordem_compra p
         WHERE p.id_ordem_compra_gado = p_ordem
        UNION SELECT date_trunc('day', t.data_vencimento) FROM vexal_pec.acerto ac
          JOIN vexal_pec.acerto_forma_pagamento a ON a.id_acerto = ac.id_acerto
          JOIN vexal_fin.titulo_pagar t ON t.sequencial_titulo_pagar = a.sequencial_titulo_pagar
         WHERE ac.id_ordem_compra_gado = p_ordem
        UNION SELECT date_trunc('day', t.data_vencimento) FROM vexal_pec.acerto ac
          JOIN vexal_fin.conversao_titulo_pagar c ON c.id_acerto = ac.id_acerto
          JOIN vexal_fin.item_conversao_pagar i ON i.sequencial_conversao = c.sequencial_conversao
          JOIN vexal_fin.titulo_pagar t ON t.sequencial_titulo_pagar = i.sequencial_titulo_origem
         WHERE ac.id_ordem_compra_gado = p_ordem) k
     WHERE o.id_ordem_compra_gado = p_ordem
$$;

-- The companies and days whose open values a title enters (p_titulo), or a conversion's
-- items reach (p_conversao).
CREATE OR REPLACE FUNCTION vexal_pec.alcada__dias_dos_titulos(p_titulo bigint, p_conversao bigint)
RETURNS TABLE (c bigint, d timestamp)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    SELECT o.codigo_empresa::bigint, date_trunc('day', t.data_vencimento)::timestamp
      FROM vexal_fin.titulo_pagar t
      JOIN vexal_pec.acerto_forma_pagamento a ON a.sequencial_titulo_pagar = t.sequencial_titulo_pagar
      JOIN vexal_pec.acerto ac ON ac.id_acerto = a.id_acerto
      JOIN vexal_pec.ordem_compra_gado o ON o.id_ordem_compra_gado = ac.id_ordem_compra_gado
     WHERE t.sequencial_titulo_pagar = p_titulo
    UNION
    SELECT o.codigo_empresa, date_trunc('day', t.data_vencimento)
      FROM vexal_fin.item_conversao_pagar i
      JOIN vexal_fin.titulo_pagar t ON t.sequencial_titulo_pagar = i.sequencial_titulo_origem
      JOIN vexal_fin.conversao_titulo_pagar c ON c.sequencial_conversao = i.sequencial_conversao
      JOIN vexal_pec.acerto ac ON ac.id_acerto = c.id_acerto
      JOIN vexal_pec.ordem_compra_gado o ON o.id_ordem_compra_gado = ac.id_ordem_compra_gado
     WHERE i.sequencial_titulo_origem = p_titulo OR i.sequencial_titulo_destino = p_titulo
        OR i.sequencial_conversao = p_conversao
    UNION
    SELECT c.codigo_empresa, date_trunc('day', t.data_vencimento)
      FROM vexal_fin.item_conversao_pagar i
      JOIN vexal_fin.titulo_pagar t ON t.sequencial_titulo_pagar = i.sequencial_titulo_destino
      JOIN vexal_fin.conversao_titulo_pagar c ON c.sequencial_conversao = i.sequencial_conversao
     WHERE i.sequencial_titulo_destino = p_titulo OR i.sequencial_conversao = p_conversao
$$;

-- One trigger function for every table the per-day rules read but the instalments: the days
-- the row reaches, before and after the write.
CREATE OR REPLACE FUNCTION vexal_pec.alcada__total_dias(p_tabela text, j jsonb)
RETURNS TABLE (c bigint, d timestamp)
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    CASE p_tabela
    WHEN 'ordem_compra_gado', 'acerto' THEN
        RETURN QUERY SELECT * FROM vexal_pec.alcada__dias_da_ordem((j->>'id_ordem_compra_gado')::bigint);
    WHEN 'acerto_forma_pagamento' THEN
        RETURN QUERY SELECT * FROM vexal_pec.alcada__dias_da_ordem(
            (SELECT ac.id_ordem_compra_gado FROM vexal_pec.acerto ac
              WHERE ac.id_acerto = (j->>'id_acerto')::bigint));
    WHEN 'titulo_pagar', 'pagamento_titulo_pagar' THEN
        RETURN QUERY SELECT * FROM vexal_pec.alcada__dias_dos_titulos(
            (j->>'sequencial_titulo_pagar')::bigint, NULL);
    ELSE
        RETURN QUERY SELECT * FROM vexal_pec.alcada__dias_dos_titulos(
            NULL, (j->>'sequencial_conversao')::bigint);
    END CASE;
END
$$;

CREATE OR REPLACE FUNCTION vexal_pec.alcada__total_antes() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    PERFORM vexal_pec.alcada__total_marca(k.c, k.d) FROM vexal_pec.alcada__total_dias(TG_TABLE_NAME, to_jsonb(OLD)) k;
    RETURN CASE WHEN TG_OP = 'DELETE' THEN OLD ELSE NEW END;
END
$$;

CREATE OR REPLACE FUNCTION vexal_pec.alcada__total_depois() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    IF TG_OP <> 'DELETE' THEN
        PERFORM vexal_pec.alcada__total_marca(k.c, k.d) FROM vexal_pec.alcada__total_dias(TG_TABLE_NAME, to_jsonb(NEW)) k;
    END IF;
    PERFORM vexal_pec.alcada__total_aplica();
    RETURN NULL;
END
$$;

-- An instalment's share of its day: its value when the per-day rules count it there.
CREATE OR REPLACE FUNCTION vexal_pec.forma_pagamento_ordem_compra__acumula() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    r record;
BEGIN
    FOR r IN SELECT OLD.id_ordem_compra_gado ordem, OLD.data, -OLD.valor_parcela valor
              WHERE TG_OP <> 'INSERT' AND coalesce(OLD.valor_parcela, 0) > 0
             UNION ALL
             SELECT NEW.id_ordem_compra_gado, NEW.data, NEW.valor_parcela
              WHERE TG_OP <> 'DELETE' AND coalesce(NEW.valor_parcela, 0) > 0 LOOP
        INSERT INTO vexal_pec.alcada_total_dia AS s (codigo_empresa, data, valor_comprado)
        SELECT o.codigo_empresa, date_trunc('day', r.data), r.valor
          FROM vexal_pec.ordem_compra_gado o
         WHERE o.id_ordem_compra_gado = r.ordem
           AND o.situacao NOT IN ('PE', 'CA')
           AND NOT EXISTS (SELECT 1 FROM vexal_pec.acerto ac
                            WHERE ac.id_ordem_compra_gado = o.id_ordem_compra_gado AND ac.encerrado = 1)
        ON CONFLICT (codigo_empresa, data)
        DO UPDATE SET valor_comprado = s.valor_comprado + EXCLUDED.valor_comprado;
    END LOOP;
    RETURN NULL;
END
$$;

REVOKE ALL ON FUNCTION vexal_pec.alcada__total_marca(bigint, timestamp), vexal_pec.alcada__total_aplica() FROM PUBLIC;

-- The triggers' names sort them before the ceiling's checks (_teto_), which read the totals.
DROP TRIGGER IF EXISTS forma_pagamento_ordem_compra_acumula_aiud ON vexal_pec.forma_pagamento_ordem_compra;
CREATE TRIGGER forma_pagamento_ordem_compra_acumula_aiud AFTER INSERT OR UPDATE OR DELETE
    ON vexal_pec.forma_pagamento_ordem_compra
    FOR EACH ROW EXECUTE FUNCTION vexal_pec.forma_pagamento_ordem_compra__acumula();

DO $$
DECLARE
    t record;
BEGIN
    FOR t IN SELECT * FROM (VALUES
        ('vexal_pec', 'ordem_compra_gado', 'situacao, codigo_empresa'),
        ('vexal_pec', 'acerto', 'id_ordem_compra_gado, encerrado'),
        ('vexal_pec', 'acerto_forma_pagamento', 'id_acerto, situacao_pagamento, sequencial_titulo_pagar'),
        ('vexal_fin', 'titulo_pagar', 'sequencial_titulo_pagar, data_vencimento, valor'),
        ('vexal_fin', 'pagamento_titulo_pagar', 'sequencial_titulo_pagar, valor'),
        ('vexal_fin', 'conversao_titulo_pagar', 'sequencial_conversao, codigo_empresa, id_acerto'),
        ('vexal_fin', 'item_conversao_pagar',
         'sequencial_conversao, sequencial_titulo_origem, sequencial_titulo_destino')) v(s, n, colunas)
    LOOP
        EXECUTE format('DROP TRIGGER IF EXISTS %s_acumula_bud ON %I.%I', t.n, t.s, t.n);
        EXECUTE format('DROP TRIGGER IF EXISTS %s_acumula_aiud ON %I.%I', t.n, t.s, t.n);
        EXECUTE format('CREATE TRIGGER %s_acumula_bud BEFORE UPDATE OF %s OR DELETE ON %I.%I'
                       ' FOR EACH ROW EXECUTE FUNCTION vexal_pec.alcada__total_antes()', t.n, t.colunas, t.s, t.n);
        EXECUTE format('CREATE TRIGGER %s_acumula_aiud AFTER INSERT OR UPDATE OF %s OR DELETE ON %I.%I'
                       ' FOR EACH ROW EXECUTE FUNCTION vexal_pec.alcada__total_depois()', t.n, t.colunas, t.s, t.n);
    END LOOP;
END
$$;

-- Login roles read their companies' totals only, and never write them (addLoginRoles).
ALTER TABLE vexal_pec.alcada_total_dia ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS alcada_total_dia_empresas ON vexal_pec.alcada_total_dia;
CREATE POLICY alcada_total_dia_empresas ON vexal_pec.alcada_total_dia FOR SELECT
    USING (vexal.direitos__livre() OR vexal.direitos__empresa_permitida(codigo_empresa));
DROP TRIGGER IF EXISTS alcada_total_dia_guarda_biud ON vexal_pec.alcada_total_dia;
-- Only a statement of the session's own is guarded: the triggers above write at depth 1 or more.
CREATE TRIGGER alcada_total_dia_guarda_biud BEFORE INSERT OR UPDATE OR DELETE
    ON vexal_pec.alcada_total_dia FOR EACH ROW WHEN (pg_trigger_depth() = 0)
    EXECUTE FUNCTION vexal_pec.alcada__escrita_guardada();

-- The totals of the rows already there: the per-day rules for every company and day at once.
DELETE FROM vexal_pec.alcada_total_dia;
INSERT INTO vexal_pec.alcada_total_dia (codigo_empresa, data, valor_comprado, valor_faturado)
SELECT codigo_empresa, data, sum(comprado), sum(faturado) FROM (
    SELECT o.codigo_empresa, date_trunc('day', p.data) data, p.valor_parcela comprado, 0 faturado
      FROM vexal_pec.forma_pagamento_ordem_compra p
      JOIN vexal_pec.ordem_compra_gado o ON o.id_ordem_compra_gado = p.id_ordem_compra_gado
     WHERE o.situacao NOT IN ('PE', 'CA')
       AND coalesce(p.valor_parcela, 0) > 0
       AND NOT EXISTS (SELECT 1 FROM vexal_pec.acerto ac
                        WHERE ac.id_ordem_compra_gado = o.id_ordem_compra_gado AND ac.encerrado = 1)
    UNION ALL
    SELECT o.codigo_empresa, date_trunc('day', t.data_vencimento), 0,
           vexal_fin.pkg_titulo_pagar__valor_aberto(t.sequencial_titulo_pagar)
      FROM vexal_pec.acerto_forma_pagamento a
      JOIN vexal_pec.acerto ac ON ac.id_acerto = a.id_acerto
      JOIN vexal_pec.ordem_compra_gado o ON o.id_ordem_compra_gado = ac.id_ordem_compra_gado
      JOIN vexal_fin.titulo_pagar t ON t.sequencial_titulo_pagar = a.sequencial_titulo_pagar
     WHERE a.situacao_pagamento = 'C' AND ac.encerrado = 1
    UNION ALL
    SELECT codigo_empresa, data, 0, v FROM (
        SELECT DISTINCT o.codigo_empresa, date_trunc('day', t.data_vencimento) data,
               i.sequencial_titulo_destino,
               vexal_fin.pkg_titulo_pagar__valor_aberto(i.sequencial_titulo_destino) v
          FROM vexal_pec.acerto_forma_pagamento a
          JOIN vexal_pec.acerto ac ON ac.id_acerto = a.id_acerto
          JOIN vexal_pec.ordem_compra_gado o ON o.id_ordem_compra_gado = ac.id_ordem_compra_gado
          JOIN vexal_fin.conversao_titulo_pagar c ON c.id_acerto = a.id_acerto
          JOIN vexal_fin.item_conversao_pagar i ON i.sequencial_conversao = c.sequencial_conversao
          JOIN vexal_fin.titulo_pagar t ON t.sequencial_titulo_pagar = i.sequencial_titulo_origem
         WHERE a.situacao_pagamento = 'C' AND ac.encerrado = 1) automatica
    UNION ALL
    SELECT m.codigo_empresa, date_trunc('day', t.data_vencimento), 0,
           vexal_fin.pkg_titulo_pagar__valor_aberto(t.sequencial_titulo_pagar)
      FROM vexal_fin.titulo_pagar t
      JOIN (SELECT DISTINCT c.codigo_empresa, i.sequencial_titulo_destino
              FROM vexal_fin.conversao_titulo_pagar c
              JOIN vexal_fin.item_conversao_pagar i ON i.sequencial_conversao = c.sequencial_conversao
             WHERE c.id_acerto IS NULL) m ON m.sequencial_titulo_destino = t.sequencial_titulo_pagar
) v GROUP BY codigo_empresa, data;

-- For a new commitment on a day of a company whose ceiling acts: the day's plan plus its
-- authorised excesses against what the day owes now. The plan's row is locked first, so
-- writers of the same company and day pass here one after the other until each commits, and
-- each one's running totals (a new snapshot per statement) hold what the one before committed.
-- p_exceto: the instalment just written (what the day owes without it tells whether it adds
-- anything); null when an order's situation brought all its instalments in.
CREATE OR REPLACE FUNCTION vexal_pec.alcada__confere_teto(p_empresa bigint, p_dia timestamp, p_exceto bigint)
RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    v_modo text;
    v_previsto numeric;
    v_autorizado numeric;
    v_devido numeric;
    v_excedido numeric;
BEGIN
    SELECT t.modo INTO v_modo FROM vexal_pec.alcada_teto_empresa t WHERE t.codigo_empresa = p_empresa;
    IF v_modo IS NULL OR v_modo NOT IN ('AVISO', 'BLOQUEIO') THEN
        RETURN;
    END IF;
    SELECT coalesce(a.caixa_previsto, 0) INTO v_previsto
      FROM vexal_pec.alcada_compra_diaria a
     WHERE a.codigo_empresa = p_empresa AND a.data = p_dia
       FOR UPDATE;
    IF NOT FOUND THEN
        RETURN;  -- a day without a plan has no ceiling
    END IF;
    SELECT coalesce(sum(e.valor), 0) INTO v_autorizado
      FROM vexal_pec.alcada_excesso_autorizado e
     WHERE e.codigo_empresa = p_empresa AND e.data = p_dia;
    -- An instalment adds nothing to the day unless the day's rules count it there.
    IF p_exceto IS NOT NULL AND NOT EXISTS (
           SELECT 1 FROM vexal_pec.forma_pagamento_ordem_compra p
             JOIN vexal_pec.ordem_compra_gado o ON o.id_ordem_compra_gado = p.id_ordem_compra_gado
            WHERE p.id_forma_pagamento_ordem = p_exceto
              AND o.codigo_empresa = p_empresa
              AND p.data >= p_dia AND p.data < p_dia + interval '1 day'
              AND o.situacao NOT IN ('PE', 'CA')
              AND coalesce(p.valor_parcela, 0) > 0
              AND NOT EXISTS (SELECT 1 FROM vexal_pec.acerto ac
                               WHERE ac.id_ordem_compra_gado = o.id_ordem_compra_gado
                                 AND ac.encerrado = 1)) THEN
        RETURN;
    END IF;
    SELECT s.valor_comprado + s.valor_faturado INTO v_devido
      FROM vexal_pec.alcada_total_dia s
     WHERE s.codigo_empresa = p_empresa AND s.data = p_dia;
    v_devido := coalesce(v_devido, 0);
    v_excedido := v_devido - v_previsto - v_autorizado;
    IF v_excedido <= 0 THEN
        RETURN;
    END IF;
    IF v_modo = 'BLOQUEIO' THEN
        RAISE EXCEPTION USING ERRCODE = 'P0001', MESSAGE =
            'ORA-20103: teto de caixa do dia ' || to_char(p_dia, 'DD/MM/YYYY') ||
            ': previsto ' || vexal_pec.alcada__dinheiro(v_previsto + v_autorizado) ||
            ', comprometido ' || vexal_pec.alcada__dinheiro(v_devido) ||
            ', excedido ' || vexal_pec.alcada__dinheiro(v_excedido);
    END IF;
    INSERT INTO vexal_pec.alcada_aviso_teto (codigo_empresa, data, caixa_previsto,
                                             valor_comprometido, valor_excedido, usuario, momento)
    VALUES (p_empresa, p_dia, v_previsto + v_autorizado, v_devido, v_excedido,
            vexal_pec.alcada__usuario(), localtimestamp(0));
END
$$;
REVOKE ALL ON FUNCTION vexal_pec.alcada__confere_teto(bigint, timestamp, bigint) FROM PUBLIC;
