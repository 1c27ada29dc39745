/*
 * Holds the column-to-key rows of eight payloads as compile-time arrays and turns them into lookup
 * tables on the heap. initialization builds a table for each global pointer through build, and
 * finalization releases them again, so the pointers are usable only between the two calls. The
 * list key of each entry is the column name, and the record adds the JSON key and the type code.
 */
#include "UMapeamentoDadosParaJSON.h"

#include <iterator>

// These raw pointers own their tables. They are null until initialization runs and again after
// finalization; no destructor frees them at exit.
TMapaDadosJSON *MapaLoteAbate = nullptr;
TMapaDadosJSON *MapaNotaProdutor = nullptr;
TMapaDadosJSON *MapaCarcaca = nullptr;
TMapaDadosJSON *MapaPesagemLote = nullptr;
TMapaDadosJSON *MapaPesagem = nullptr;
TMapaDadosJSON *MapaCarcacaLote = nullptr;
TMapaDadosJSON *MapaFornecedorLote = nullptr;
TMapaDadosJSON *MapaLadoCarcaca = nullptr;

namespace {

// Row order becomes the table index. Five rows name no column, so their list keys are all empty:
// indexOf with an empty key returns 6, the row of faz_num_lar_lau, and the other four can be told
// apart only by position or JSON key. SEQUENCIA feeds nr_escala_abate as text here, while in the
// weighing tables the same column name feeds an integer sequence number.
constexpr DadosParaJSONLinha kLoteAbate[] = {
    {"NUMERO_ORDEM_PRODUCAO", "nr_op", tpString},
    {"DATA_ABATE", "dt_abate", tpDate},
    {"CNPJ_FRIGORIFICO", "cnpj_emp_destino", tpString},
    {"PROPRIEDADE_RURAL", "faz_nome", tpString},
    {"NUMERO_CAR", "faz_num_car", tpString},
    {"INCRA", "faz_num_incra", tpString},
    {"", "faz_num_lar_lau", tpString},
    {"", "faz_num_licenca_ambiental", tpString},
    {"", "faz_num_licenca_operacao", tpString},
    {"NIRF", "faz_num_nirf", tpString},
    {"", "faz_num_sisbov", tpString},
    {"PROPRIEDADE_ENDERECO", "faz_endereco", tpString},
    {"PROPRIEDADE_CIDADE", "faz_cidade", tpString},
    {"PROPRIEDADE_ESTADO", "faz_estado", tpString},
    {"PROPRIEDADE_CEP", "faz_cep", tpString},
    {"ID_LOTE_ECOTRACE", "nr_lote_abate", tpString},
    {"SEQUENCIA", "nr_escala_abate", tpString},
    {"SEQUENCIA_INICIAL_LOTE", "nr_seq_abate", tpString},
    {"CURRAIS", "nr_currais", tpString},
    {"SIGLA", "mercado", tpString},
    {"QUANTIDADE", "qtde", tpInteger},
    {"ESPECIE", "tipo_animal", tpString},
    {"GTAS", "gtas", tpString},
    {"NOME_PRODUTOR", "prod_nome_razaosocial", tpString},
    {"CNPJ_PROPRIEDADE", "prod_cpf_cnpj", tpString},
    {"INSCRICAO_PRODUTOR", "prod_num_ie", tpString},
    {"NUMERO_RG", "prod_rg", tpString},
    {"RG_ORGAO_EMISSOR", "prod_rg_orgaoemissor", tpString},
    {"DATA_NASCIMENTO_FORNECEDOR", "prod_dt_nascimento", tpDate},
    {"ENDERECO", "prod_endereco", tpString},
    {"CIDADE", "prod_cidade", tpString},
    {"UF", "prod_estado", tpString},
    {"CEP", "prod_cep", tpString},
    {"E_MAIL", "prod_email", tpString},
    {"", "dt_alteracao_escala", tpDate},
    {"NUMERO_MONITORAMENTO_TAC", "id_monitoramento", tpString},
};

// The invoice number and series are typed as text, like the access key, so this table marks none
// of them as numeric.
constexpr DadosParaJSONLinha kNotaProdutor[] = {
    {"CHAVE_ACESSO", "chave", tpString},
    {"NUMERO_NOTA_FISCAL_PRODUTOR", "numero", tpString},
    {"SERIE", "serie", tpString},
};

// Most keys are the column name with in_ in front, but not all: id_contusao becomes
// in_flag_contusao, data_abate becomes in_dt_abate, id_escala_abate becomes in_nr_escala_abate and
// in_dif stays as it is. The key therefore has to be read from the row, not derived. Columns are
// in lower case and lookups are exact, so DATA_ABATE is not found in this table.
constexpr DadosParaJSONLinha kCarcaca[] = {
    {"id_acabamento", "in_id_acabamento", tpInteger},
    {"id_conformacao", "in_id_conformacao", tpInteger},
    {"id_contusao", "in_flag_contusao", tpInteger},
    {"data_abate", "in_dt_abate", tpDate},
    {"id_destino_abate", "in_id_destino_abate", tpInteger},
    {"id_destino_mercado", "in_id_destino_mercado", tpNumeric},
    {"st_genero_animal", "in_st_genero_animal", tpString},
    {"st_forn_cpf_cnpj", "in_st_forn_cpf_cnpj", tpString},
    {"id_escala_abate", "in_nr_escala_abate", tpInteger},
    {"id_empresa_abate", "in_id_empresa_abate", tpString},
    {"st_forn_ie", "in_st_forn_ie", tpString},
    {"id_status_integracao", "in_id_status_integracao", tpInteger},
    {"nr_banda", "in_nr_banda", tpInteger},
    {"id_maturidade", "in_id_maturidade", tpInteger},
    {"nr_lote_abate", "in_nr_lote_abate", tpString},
    {"id_raca", "in_id_raca", tpInteger},
    {"nr_sequencial", "in_nr_sequencial", tpInteger},
    {"nr_sequencial_final", "in_nr_sequencial_final", tpInteger},
    {"st_sisbov", "in_st_sisbov", tpString},
    {"st_chip", "in_st_chip", tpString},
    {"peso", "in_peso", tpNumeric},
    {"in_dif", "in_dif", tpString},
    {"cod_barra_ind", "in_cod_barra_ind", tpString},
};

// The first four rows equal those of kPesagem; the lot row is the difference. A change to a shared
// row has to be made in both arrays.
constexpr DadosParaJSONLinha kPesagemLote[] = {
    {"DATA_ABATE", "in_dt_abate", tpDate},
    {"SEQUENCIA", "in_nr_sequencial", tpInteger},
    {"CARCACA", "in_nr_banda", tpInteger},
    {"PESO", "in_peso", tpNumeric},
    {"ID_LOTE_ECOTRACE", "in_nr_lote_abate", tpString},
};

// The weighing without its lot: a lookup of ID_LOTE_ECOTRACE gives -1 here.
constexpr DadosParaJSONLinha kPesagem[] = {
    {"DATA_ABATE", "in_dt_abate", tpDate},
    {"SEQUENCIA", "in_nr_sequencial", tpInteger},
    {"CARCACA", "in_nr_banda", tpInteger},
    {"PESO", "in_peso", tpNumeric},
};

// Identifies a carcass within its lot and carries no weight.
constexpr DadosParaJSONLinha kCarcacaLote[] = {
    {"DATA_ABATE", "in_dt_abate", tpDate},
    {"SEQUENCIA", "in_nr_sequencial", tpInteger},
    {"CARCACA", "in_nr_banda", tpInteger},
    {"ID_LOTE_ECOTRACE", "in_nr_lote_abate", tpString},
};

// Keys start with v_ here, where the carcass tables use in_. The rest of the name can differ too:
// st_forn_cpf_cnpj becomes v_forn_cpf_cnpj and forn_nfs becomes v_forn_nfes.
constexpr DadosParaJSONLinha kFornecedorLote[] = {
    {"data_abate", "v_dt_abate", tpDate},
    {"st_forn_cpf_cnpj", "v_forn_cpf_cnpj", tpString},
    {"st_forn_ie", "v_forn_ie", tpString},
    {"forn_nfs", "v_forn_nfes", tpString},
    {"nr_lote_abate", "v_nr_lote_abate", tpString},
    {"nr_sequencial", "v_nr_sequencial", tpInteger},
    {"nr_sequencial_final", "v_nr_sequencial_final", tpInteger},
    {"id_escala_abate", "v_nr_escala_abate", tpInteger},
};

// The date column is dt_abate, not the data_abate of kCarcaca, although both feed in_dt_abate.
constexpr DadosParaJSONLinha kLadoCarcaca[] = {
    {"dt_abate", "in_dt_abate", tpDate},
    {"nr_sequencial", "in_nr_sequencial", tpInteger},
    {"nr_lote_abate", "in_nr_lote_abate", tpString},
    {"nr_lado", "in_nr_lado", tpInteger},
};

// Takes over the new table after freeing the one ref held, so running initialization twice does
// not leak. References into the old table are dangling from then on.
void build(TMapaDadosJSON *&ref, std::unique_ptr<TMapaDadosJSON> table)
{
    liberaMapa(ref);
    // release ends the unique_ptr's ownership; from here only liberaMapa frees the table.
    ref = table.release();
}

}  // namespace

namespace UMapeamentoDadosParaJSON {

void initialization()
{
    // The new table is complete before build is entered, so an allocation failure leaves the old
    // pointer as it was. std::size takes the row count from the array, so adding a row needs no
    // other edit.
    build(MapaLoteAbate, criaMapaColunas(kLoteAbate, std::size(kLoteAbate)));
    build(MapaNotaProdutor, criaMapaColunas(kNotaProdutor, std::size(kNotaProdutor)));
    build(MapaCarcaca, criaMapaColunas(kCarcaca, std::size(kCarcaca)));
    build(MapaPesagemLote, criaMapaColunas(kPesagemLote, std::size(kPesagemLote)));
    build(MapaPesagem, criaMapaColunas(kPesagem, std::size(kPesagem)));
    build(MapaCarcacaLote, criaMapaColunas(kCarcacaLote, std::size(kCarcacaLote)));
    build(MapaFornecedorLote, criaMapaColunas(kFornecedorLote, std::size(kFornecedorLote)));
    build(MapaLadoCarcaca, criaMapaColunas(kLadoCarcaca, std::size(kLadoCarcaca)));
}

void finalization()
{
    // Null pointers are skipped and each pointer is cleared, so a second call, or one without
    // initialization, does nothing. The tables do not refer to each other, so their order is free.
    liberaMapa(MapaLoteAbate);
    liberaMapa(MapaNotaProdutor);
    liberaMapa(MapaCarcaca);
    liberaMapa(MapaPesagemLote);
    liberaMapa(MapaPesagem);
    liberaMapa(MapaCarcacaLote);
    liberaMapa(MapaFornecedorLote);
    liberaMapa(MapaLadoCarcaca);
}

}  // namespace UMapeamentoDadosParaJSON
