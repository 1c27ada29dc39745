-- Reference rows every plant starts with.

INSERT INTO vexal_pec__situacao_ordem_compra (situacao, descricao) VALUES
    ('PE', 'Pendente de aprovação'),
    ('LI', 'Liberada'),
    ('RE', 'Gado recebido'),
    ('AC', 'Acertada'),
    ('CA', 'Cancelada');

INSERT INTO vexal_pec__situacao_pagamento (situacao_pagamento, descricao) VALUES
    ('C', 'Confirmada'),
    ('P', 'Pendente'),
    ('E', 'Estornada');

INSERT INTO vexal__parametro_nls (nome, valor) VALUES
    ('NLS_LANGUAGE', 'BRAZILIAN PORTUGUESE'),
    ('NLS_TERRITORY', 'BRAZIL'),
    ('NLS_NUMERIC_CHARACTERS', ',.'),
    ('NLS_DATE_FORMAT', 'DD/MM/YYYY'),
    ('NLS_CURRENCY', 'R$'),
    ('NLS_SORT', 'BINARY');

INSERT INTO vexal__parametro_seguranca (nome, valor) VALUES
    ('FALHAS_BLOQUEIO', 5),
    ('MINUTOS_BLOQUEIO', 15);

-- Patterns of the engine's Oracle errors (ORA code, Oracle's wording, objects as Oracle
-- names them) and of the lost connections other drivers report in their own words.
INSERT INTO vexal__mensagem_erro (id_mensagem_erro, prioridade, padrao, mensagem, anexa_mensagem_tecnica) VALUES
    (1, 10, '%ORA-00001%"VEXAL_PEC"."ALCADA_COMPRA_DIARIA".%',
        'Já existe uma Alçada de Compra Diária desta empresa nesta data.' || char(10) ||
        'Altere o registro existente em vez de incluir outro.', 0),
    -- The same key as a server names it: by its constraint.
    (28, 10, '%ORA-00001%VEXAL_PEC.UK_ALCADA_COMPRA_DIARIA_EMPRESA_DATA%',
        'Já existe uma Alçada de Compra Diária desta empresa nesta data.' || char(10) ||
        'Altere o registro existente em vez de incluir outro.', 0),
    (2, 20, '%ORA-02291%FK_ALCADA_COMPRA_DIARIA_EMPRESA%',
        'A empresa informada não está cadastrada.' || char(10) ||
        'Escolha uma empresa da lista antes de incluir o registro.', 0),
    (3, 30, '%ORA-02291%',
        'O registro faz referência a um cadastro que não existe,' || char(10) ||
        'ou é usado por outros registros e não pode ser excluído.', 0),
    (25, 30, '%ORA-02292%',
        'O registro faz referência a um cadastro que não existe,' || char(10) ||
        'ou é usado por outros registros e não pode ser excluído.', 0),
    (4, 40, '%ORA-02290%_PRECISAO)%',
        'O valor informado é maior do que o campo permite.', 0),
    (5, 40, '%ORA-02290%_TAMANHO)%',
        'O texto informado é maior do que o campo permite.', 0),
    (6, 40, '%ORA-01438%',
        'O valor informado é maior do que o campo permite.', 0),
    (7, 40, '%ORA-12899%',
        'O texto informado é maior do que o campo permite.', 0),
    (8, 40, '%ORA-01426%',
        'O valor informado é maior do que o campo permite.', 0),
    (9, 50, '%ORA-03113%',
        'A conexão com o banco de dados foi perdida.' || char(10) ||
        'Feche o sistema e entre novamente.', 0),
    (10, 50, '%ORA-03114%',
        'A conexão com o banco de dados foi perdida.' || char(10) ||
        'Feche o sistema e entre novamente.', 0),
    (11, 50, '%ORA-03135%',
        'A conexão com o banco de dados foi perdida.' || char(10) ||
        'Feche o sistema e entre novamente.', 0),
    (12, 50, '%connection%closed%',
        'A conexão com o banco de dados foi perdida.' || char(10) ||
        'Feche o sistema e entre novamente.', 0),
    (13, 50, '%connection%lost%',
        'A conexão com o banco de dados foi perdida.' || char(10) ||
        'Feche o sistema e entre novamente.', 0),
    (14, 50, '%not connected%',
        'A conexão com o banco de dados foi perdida.' || char(10) ||
        'Feche o sistema e entre novamente.', 0),
    (15, 50, '%no connection to the server%',
        'A conexão com o banco de dados foi perdida.' || char(10) ||
        'Feche o sistema e entre novamente.', 0),
    (24, 50, '%closed the connection%',
        'A conexão com o banco de dados foi perdida.' || char(10) ||
        'Feche o sistema e entre novamente.', 0),
    (19, 60, '%ORA-00054%',
        'Os dados estão em uso por outro usuário.' || char(10) ||
        'Tente novamente em alguns instantes.', 0),
    (20, 70, '%ORA-01017%',
        'Usuário ou senha inválidos.', 0),
    (29, 70, '%ORA-01031%',
        'Você não tem permissão para esta operação nesta empresa.', 0),
    (26, 70, '%ORA-28000%',
        'Usuário ou senha inválidos.', 0),
    (21, 70, '%ORA-01979%',
        'Não foi possível ativar o perfil de acesso ao banco de dados.' || char(10) ||
        'Verifique a senha do perfil com o suporte.', 0),
    (27, 70, '%ORA-01919%',
        'Não foi possível ativar o perfil de acesso ao banco de dados.' || char(10) ||
        'Verifique a senha do perfil com o suporte.', 0),
    (23, 80, '%ORA-01400%',
        'Um campo obrigatório não foi preenchido.', 0),
    (22, 80, '%ORA-01407%',
        'Um campo obrigatório não foi preenchido.', 0),
    -- The daily ceiling: the database's refusal names the day, the plan, what is committed and
    -- the amount over in its technical text, which the user sees below this one.
    (40, 15, '%ORA-20103%',
        'Este compromisso passa o caixa previsto do dia, e a empresa não permite passar.', 1),
    (41, 15, '%ORA-20101%',
        'O excesso autorizado deve ser maior que zero.', 0),
    (42, 15, '%ORA-20102%',
        'O motivo deve ser informado e ter no máximo 200 caracteres.', 0),
    (99, 9999, '%',
        'Ocorreu um erro no banco de dados.', 1);
