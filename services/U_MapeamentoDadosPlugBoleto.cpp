/*
 * Describes the keys of a bank slip payload as constant rows and builds five heap tables from
 * them. The slip and its print request are keyed by column name, while the assignor, account and
 * agreement tables are keyed by the JSON key itself, so a caller has to know which kind it is
 * searching. initialization fills the global pointers and finalization frees and clears them; in
 * between, the tables are reached through those pointers alone.
 */
#include "U_MapeamentoDadosPlugBoleto.h"

#include <iterator>

// Each pointer owns its table and is null outside the span between initialization and
// finalization, so code that runs earlier or later must not dereference it.
TMapaDadosJSON *MapaTituloPlugBoleto = nullptr;
TMapaDadosJSON *MapaImpressaoPlugBoleto = nullptr;
TMapaDadosJSON *MapaCedentePlugBoleto = nullptr;
TMapaDadosJSON *MapaContaPlugBoleto = nullptr;
TMapaDadosJSON *MapaConvenioPlugBoleto = nullptr;

namespace {

// Dates, discounts, fines and protest terms travel as text in this payload; only the
// amount is money.
constexpr DadosParaJSONLinha kTituloPlugBoleto[] = {
    {"LOCAL_PAGAMENTO", "TituloLocalPagamento", tpString},
    {"CONTA_CORRENTE_DEFAULT", "CedenteContaNumero", tpString},
    {"DIGITO_CONTA_CORRENTE_DEFAULT", "CedenteContaNumeroDV", tpString},
    {"ID_ESPECIE_COBRANCA", "CedenteConvenioNumero", tpString},
    {"CODIGO_BANCO", "CedenteContaCodigoBanco", tpString},
    {"CNPJ_CLIENTE", "SacadoCPFCNPJ", tpString},
    {"EMAIL_FINANCEIRO", "SacadoEmail", tpString},
    {"ENDERECO_NUMERO_PLUGBOLETO", "SacadoEnderecoNumero", tpString},
    {"BAIRRO", "SacadoEnderecoBairro", tpString},
    {"CEP", "SacadoEnderecoCep", tpString},
    {"CIDADE", "SacadoEnderecoCidade", tpString},
    {"COMPLEMENTO_CEDENTE", "SacadoEnderecoComplemento", tpString},
    {"ENDERECO", "SacadoEnderecoLogradouro", tpString},
    {"SacadoEnderecoPais", "SacadoEnderecoPais", tpString},
    {"UF", "SacadoEnderecoUf", tpString},
    {"NOME_CLIENTE", "SacadoNome", tpString},
    {"SacadoTelefone", "SacadoTelefone", tpString},
    {"SacadoCelular", "SacadoCelular", tpString},
    {"DATA_EMISSAO", "TituloDataEmissao", tpString},
    {"DATA_VENCIMENTO", "TituloDataVencimento", tpString},
    {"NUMERO_TITULO_BANCO", "TituloNossoNumero", tpString},
    {"NUMERO_TITULO", "TituloNumeroDocumento", tpString},
    {"VALOR", "TituloValor", tpMoney},
    {"ACEITE_COBRANCA", "TituloAceite", tpString},
    {"TituloDocEspecie", "TituloDocEspecie", tpString},
    {"", "TituloCodDesconto", tpString},
    {"DATA_DESCONTO", "TituloDataDesconto", tpString},
    {"DESCONTO", "TituloValorDescontoTaxa", tpString},
    {"", "TituloCodDesconto2", tpString},
    {"", "TituloDataDesconto2", tpString},
    {"", "TituloValorDescontoTaxa2", tpString},
    {"", "TituloCodigoJuros", tpString},
    {"", "TituloDataJuros", tpString},
    {"", "TituloValorJuros", tpString},
    {"TituloCodigoMulta", "TituloCodigoMulta", tpString},
    {"TituloDataMulta", "TituloDataMulta", tpString},
    {"MULTA", "TituloValorMultaTaxa", tpString},
    {"TituloCodProtesto", "TituloCodProtesto", tpString},
    {"DIAS_PROTESTO", "TituloPrazoProtesto", tpString},
    {"", "TituloCodBaixaDevolucao", tpString},
    {"", "TituloPrazoBaixa", tpString},
    {"", "TituloSacadorAvalista", tpString},
    {"", "TituloSacadorAvalistaEndereco", tpString},
    {"", "TituloSacadorAvalistaCidade", tpString},
    {"", "TituloSacadorAvalistaCEP", tpString},
    {"", "TituloSacadorAvalistaUF", tpString},
    {"", "TituloInscricaoSacadorAvalista", tpString},
    {"", "TituloEmissaoBoleto", tpString},
    {"", "TituloCategoria", tpString},
    {"", "TituloPostagemBoleto", tpString},
    {"", "TituloCodEmissaoBloqueto", tpString},
    {"", "TituloOutrosAcrescimos", tpString},
    {"", "TituloInformacoesAdicionais", tpString},
    {"", "TituloInstrucoes", tpString},
    {"", "TituloParcela", tpString},
    {"", "TituloVariacaoCarteira", tpString},
    {"", "TituloCodigoReferencia", tpString},
    {"", "TituloTipoCobranca", tpString},
};

// One row only, yet built as a column table: the value is looked up under
// TIPO_IMPRESSAO_PLUGBOLETO and goes out as TipoImpressao.
constexpr DadosParaJSONLinha kImpressaoPlugBoleto[] = {
    {"TIPO_IMPRESSAO_PLUGBOLETO", "TipoImpressao", tpInteger},
};

// Key-only tables: the JSON key is the list key; no column is named.
constexpr DadosParaJSONLinha kCedentePlugBoleto[] = {
    {"", "CedenteRazaoSocial", tpString},
    {"", "CedenteNomeFantasia", tpString},
    {"", "CedenteCPFCNPJ", tpString},
    {"", "CedenteEnderecoLogradouro", tpString},
    {"", "CedenteEnderecoNumero", tpString},
    {"", "CedenteEnderecoComplemento", tpString},
    {"", "CedenteEnderecoBairro", tpString},
    {"", "CedenteEnderecoCEP", tpString},
    {"", "CedenteEnderecoCidadeIBGE", tpString},
    {"", "CedenteTelefone", tpString},
    {"", "CedenteEmail", tpString},
};

// Two rows share each source line and count from left to right: ContaCodigoBanco is index 0,
// ContaAgencia 1 and ContaAgenciaDV 2. The last two, at 8 and 9, are the only booleans; account
// and branch numbers with their check digits stay text.
constexpr DadosParaJSONLinha kContaPlugBoleto[] = {
    {"", "ContaCodigoBanco", tpString},        {"", "ContaAgencia", tpString},
    {"", "ContaAgenciaDV", tpString},          {"", "ContaNumero", tpString},
    {"", "ContaNumeroDV", tpString},           {"", "ContaTipo", tpString},
    {"", "ContaCodigoBeneficiario", tpString}, {"", "ContaCodigoEmpresa", tpString},
    {"", "ContaValidacaoAtiva", tpBoolean},    {"", "ContaImpressaoAtualizada", tpBoolean},
};

// The types are mixed, so a writer has to follow each row's code: three entries are boolean, Conta
// and ConvenioDensidaDeRemessa are integers, and the rest, ConvenioNumero and
// ConvenioNumeroRemessa included, are text. Conta is also the one key without the Convenio prefix.
constexpr DadosParaJSONLinha kConvenioPlugBoleto[] = {
    {"", "ConvenioNumero", tpString},
    {"", "ConvenioDescricao", tpString},
    {"", "ConvenioCarteira", tpString},
    {"", "ConvenioEspecie", tpString},
    {"", "ConvenioPadraoCNAB", tpString},
    {"", "ConvenioReiniciarDiariamente", tpBoolean},
    {"", "ConvenioNumeroRemessa", tpString},
    {"", "ConvenioUtilizaVan", tpBoolean},
    {"", "Conta", tpInteger},
    {"", "ConvenioDensidaDeRemessa", tpInteger},
    {"", "ConvenioApiId", tpString},
    {"", "ConvenioApiKey", tpString},
    {"", "ConvenioApiSecret", tpString},
    {"", "ConvenioEstacao", tpString},
    {"", "ConvenioNossoNumeroBanco", tpBoolean},
};

// Frees the table ref held before storing the new one, so a repeated initialization replaces
// tables instead of leaking them. The anonymous namespace keeps this function local, so a build in
// another source file does not clash with it.
void build(TMapaDadosJSON *&ref, std::unique_ptr<TMapaDadosJSON> table)
{
    liberaMapa(ref);
    // Ownership passes from the unique_ptr to the raw pointer, which liberaMapa must later free.
    ref = table.release();
}

}  // namespace

namespace U_MapeamentoDadosPlugBoleto {

void initialization()
{
    // Rows without a column get an empty list key here. indexOf with an empty key gives 25, the
    // row of TituloCodDesconto; the later ones, such as TituloCodDesconto2, have to be found by
    // walking the table and reading NomeColunaAPI.
    build(MapaTituloPlugBoleto, criaMapaColunas(kTituloPlugBoleto, std::size(kTituloPlugBoleto)));
    build(MapaImpressaoPlugBoleto,
          criaMapaColunas(kImpressaoPlugBoleto, std::size(kImpressaoPlugBoleto)));
    // These rows have no column, so criaMapaColunas would give every entry the same empty list
    // key. With criaMapaChaves, indexOf finds CedenteRazaoSocial at 0, but both names in its
    // record are empty: the JSON key must be read with key(i), not from NomeColunaAPI.
    build(MapaCedentePlugBoleto, criaMapaChaves(kCedentePlugBoleto, std::size(kCedentePlugBoleto)));
    build(MapaContaPlugBoleto, criaMapaChaves(kContaPlugBoleto, std::size(kContaPlugBoleto)));
    build(MapaConvenioPlugBoleto,
          criaMapaChaves(kConvenioPlugBoleto, std::size(kConvenioPlugBoleto)));
}

void finalization()
{
    // liberaMapa skips null and clears what it frees, so this may run twice, or after an
    // initialization that stopped partway. Any record reference kept from these tables is invalid
    // afterwards.
    liberaMapa(MapaTituloPlugBoleto);
    liberaMapa(MapaImpressaoPlugBoleto);
    liberaMapa(MapaCedentePlugBoleto);
    liberaMapa(MapaContaPlugBoleto);
    liberaMapa(MapaConvenioPlugBoleto);
}

}  // namespace U_MapeamentoDadosPlugBoleto
