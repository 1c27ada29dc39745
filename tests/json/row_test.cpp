// Rows of a real SQLite file written as JSON through the mapping tables.

#include "engine_fixture.h"

#include <UMapeamentoDadosParaJSON.h>
#include <U_MapeamentoDadosPlugBoleto.h>
#include <json_row.h>

#include <QJsonDocument>

#include <iterator>

namespace {

// QJsonObject keeps its keys sorted, so the expected texts in these tests list keys
// alphabetically, whatever the order of the entries in the mapping table.
QString compact(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

class JsonRow : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // The tests dereference the global Mapa pointers directly, so the tables have to be built
        // before each test body; TearDown releases them in the reverse order.
        U_MapeamentoDadosPlugBoleto::initialization();
        UMapeamentoDadosParaJSON::initialization();
    }
    void TearDown() override
    {
        UMapeamentoDadosParaJSON::finalization();
        U_MapeamentoDadosPlugBoleto::finalization();
    }

    // The message of the JsonRowError that writing the current row throws; empty when none.
    static std::string failure(const engine::DataSet &ds, const TMapaDadosJSON &mapa)
    {
        // Only JsonRowError counts as a refusal. Another exception type passes through and fails
        // the test instead of being taken for an expected message.
        try {
            jsonFromRow(ds, mapa);
        } catch (const JsonRowError &e) {
            return e.what();
        }
        return {};
    }
};

TEST_F(JsonRow, WeighingOfALotOnRealData)
{
    exec({"create table pesagem (data_abate date, sequencia integer, carcaca integer, peso "
          "numeric(15,3), "
          "id_lote_ecotrace varchar(20))",
          "insert into pesagem values ('2026-12-15 06:30:00', 17, 2, 132.45, 'L-2026/1')",
          "insert into pesagem values (null, 18, null, null, null)"});
    // The order is fixed because the test walks the rows by position: 17 with its values first,
    // then 18 with nulls.
    auto q = query({"select * from pesagem order by sequencia"});
    q->open();
    // The stored value carries 06:30:00, but the entry's type is a plain date, so the time does
    // not reach the JSON.
    EXPECT_EQ(
        compact(jsonFromRow(*q, *MapaPesagemLote)),
        R"({"in_dt_abate":"2026-12-15","in_nr_banda":2,"in_nr_lote_abate":"L-2026/1","in_nr_sequencial":17,"in_peso":132.45})");
    // jsonFromRow() leaves the cursor where it is, so the same row can be written through a second
    // table. This one has no lot entry, and the key is absent rather than null.
    EXPECT_EQ(
        compact(jsonFromRow(*q, *MapaPesagem)),
        R"({"in_dt_abate":"2026-12-15","in_nr_banda":2,"in_nr_sequencial":17,"in_peso":132.45})");

    q->next();
    EXPECT_EQ(
        compact(jsonFromRow(*q, *MapaPesagemLote)),
        R"({"in_dt_abate":null,"in_nr_banda":null,"in_nr_lote_abate":null,"in_nr_sequencial":18,"in_peso":null})");
    // With omitNulls a null column loses its key altogether, which leaves just the sequence number
    // of this row.
    EXPECT_EQ(compact(jsonFromRow(*q, *MapaPesagemLote, {.omitNulls = true})),
              R"({"in_nr_sequencial":18})");
}

TEST_F(JsonRow, BankSlipWithHostileTextNullsAndKeysWithoutColumn)
{
    exec({"create table titulo (numero_titulo varchar(20), nome_cliente varchar(200), "
          "email_financeiro varchar(80), "
          "cidade varchar(40), valor numeric(15,2), data_emissao date, data_vencimento date, "
          "desconto numeric(15,2), "
          "dias_protesto integer)"});
    // The values are bound as parameters, so the quotes and the SQL fragment in the client's name
    // reach the column as plain text and need no escaping.
    engine::Query ins(session);
    ins.sql().add(
        QStringLiteral("insert into titulo values (:n, :c, :e, :cid, :v, :de, :dv, :d, :p)"));
    // Mixes what JSON must escape (quote, backslash, line break, tab, two other control
    // characters) with accents, a euro sign and an emoji that takes four bytes in UTF-8.
    const QString hostile = QStringLiteral(
        "Frigorífico \"Boi d'Ouro\" \\ Ltda\n\t\x01\x1f — ção € 🐂 ');drop table titulo;--");
    ins.paramByName("n").setAsString(QStringLiteral("000123"));
    ins.paramByName("c").setAsString(hostile);
    ins.paramByName("e").setAsString(QString());  // stored as NULL, as the database treats ''
    ins.paramByName("cid").setAsString(QStringLiteral("São José do Rio Preto"));
    // The nearest double to 2.675 lies slightly below it, so rounding the binary value would give
    // 2.67; the check further down wants 2.68.
    ins.paramByName("v").setAsFloat(2.675);
    ins.paramByName("de").setAsDateTime(engine::naiveDateTime(QDate(2026, 12, 15)));
    // A due date with a time of day, against an issue date without one: the first is written with
    // its time, the second as the date alone.
    ins.paramByName("dv").setAsDateTime(
        engine::naiveDateTime(QDate(2027, 1, 14), QTime(23, 59, 58)));
    ins.paramByName("d").setAsFloat(10.5);
    ins.paramByName("p").setAsInteger(5);
    ins.execSQL();

    // The slip query names every column of the table; those it lacks are NULL here.
    QStringList select{"select t.*"};
    // An entry whose column is not in the dataset is refused, so each mapped column the table
    // lacks is added as a null. Entries with an empty column name need nothing from the query and
    // are skipped.
    for (int i = 0; i < MapaTituloPlugBoleto->count(); ++i) {
        const QString c = MapaTituloPlugBoleto->record(i).NomeColunaDataSet();
        if (!c.isEmpty() &&
            !QStringList({"NUMERO_TITULO", "NOME_CLIENTE", "EMAIL_FINANCEIRO", "CIDADE", "VALOR",
                          "DATA_EMISSAO", "DATA_VENCIMENTO", "DESCONTO", "DIAS_PROTESTO"})
                 .contains(c))
            select << QStringLiteral(", null as %1").arg(c);
    }
    select << "from titulo t";
    auto q = query({select.join(QLatin1Char(' '))});
    q->open();
    const QJsonObject o = jsonFromRow(*q, *MapaTituloPlugBoleto);

    // One key for each of the table's 58 entries, including those without a column or a value.
    EXPECT_EQ(o.size(), 58);
    EXPECT_EQ(o["TituloNumeroDocumento"].toString(), "000123") << "leading zeros kept";
    EXPECT_EQ(o["SacadoNome"].toString(), hostile);
    EXPECT_EQ(o["SacadoEnderecoCidade"].toString(), "São José do Rio Preto");
    // A key missing from the object would read as undefined, for which isNull() is false, so this
    // also proves that the key was written.
    EXPECT_TRUE(o["SacadoEmail"].isNull());
    EXPECT_TRUE(o["TituloCodDesconto"].isNull()) << "a key without a column";
    EXPECT_TRUE(o["TituloTipoCobranca"].isNull());
    EXPECT_EQ(o["TituloValor"].toDouble(), 2.68) << "rounded on the digits the user typed";
    EXPECT_EQ(o["TituloDataEmissao"].toString(), "15/12/2026");
    EXPECT_EQ(o["TituloDataVencimento"].toString(), "14/01/2027 23:59:58");
    // toString() returns an empty string for a JSON number, so this and the next check also prove
    // that the values are written as strings, unlike TituloValor.
    EXPECT_EQ(o["TituloValorDescontoTaxa"].toString(), "10.5");
    EXPECT_EQ(o["TituloPrazoProtesto"].toString(), "5");

    // The document text escapes every control character and reads back to the same values.
    const QByteArray text = QJsonDocument(o).toJson(QJsonDocument::Compact);
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and fail
    // the comparison. Compact output has no line breaks of its own, so the rule can hold for the
    // whole text.
    for (char c : text)
        EXPECT_GE(static_cast<unsigned char>(c), 0x20) << "raw control character in the JSON text";
    EXPECT_TRUE(text.contains(R"(\"Boi d'Ouro\" \\ Ltda\n\t\u0001\u001f)")) << text.constData();
    EXPECT_TRUE(text.contains(R"("TituloValor":2.68)")) << text.constData();
    QJsonParseError err;
    const QJsonDocument back = QJsonDocument::fromJson(text, &err);
    ASSERT_EQ(err.error, QJsonParseError::NoError);
    EXPECT_EQ(back.object(), o);

    // Nine columns come from the real table and the e-mail is null, which leaves eight keys; the
    // added null columns and the entries without a column drop out as well.
    EXPECT_EQ(jsonFromRow(*q, *MapaTituloPlugBoleto, {.omitNulls = true}).keys(),
              QStringList({"SacadoEnderecoCidade", "SacadoNome", "TituloDataEmissao",
                           "TituloDataVencimento", "TituloNumeroDocumento", "TituloPrazoProtesto",
                           "TituloValor", "TituloValorDescontoTaxa"}));
}

TEST_F(JsonRow, MoneyIsRoundedToCentsOnItsDecimalDigits)
{
    exec({"create table m (id integer, v numeric(17,4), t varchar(40))"});
    // Covers ties in both directions, a carry (999.995 becomes 1000), and both sides of the upper
    // limit: 9999999999999.99 passes and 10000000000000 is refused. Text must be a plain decimal
    // with a point; a sign and outer blanks are accepted, a comma or an exponent is not.
    const struct {
        const char *name;
        const char *stored;  // SQL literal
        // Chooses both the column that receives the literal and the mapping that reads it back;
        // the other column of the row stays null.
        bool asText;
        const char *json;  // empty: refused
    } cases[] = {
        {"half_up_where_binary_is_below", "2.675", false, "2.68"},
        {"half_away_from_zero_negative", "-2.675", false, "-2.68"},
        {"below_half", "2.6749", false, "2.67"},
        {"half_a_cent", "0.005", false, "0.01"},
        {"negative_rounds_to_zero", "-0.004", false, "0"},
        {"carry_through_nines", "999.995", false, "1000"},
        {"whole", "10", false, "10"},
        {"largest", "9999999999999.99", false, "9999999999999.99"},
        {"too_large", "10000000000000", false, ""},
        {"text_exact", "'1234.565'", true, "1234.57"},
        {"text_with_plus_and_blanks", "' +0.1 '", true, "0.1"},
        {"text_with_comma_refused", "'12,50'", true, ""},
        {"text_exponent_refused", "'1e3'", true, ""},
        {"text_words_refused", "'dez reais'", true, ""},
    };
    int id = 0;
    for (const auto &c : cases) {
        const QString sql = c.asText ? QStringLiteral("insert into m (id, t) values (%1, %2)")
                                     : QStringLiteral("insert into m (id, v) values (%1, %2)");
        // The ids count up in case order, so the query sorted by id returns the rows in step with
        // the second loop over the same cases.
        db->execute(sql.arg(++id).arg(QLatin1String(c.stored)));
    }
    // Both mappings write the key "valor", so one expected text serves the numeric and the text
    // column.
    const DadosParaJSONLinha numberRow[] = {{"V", "valor", tpMoney}};
    const DadosParaJSONLinha textRow[] = {{"T", "valor", tpMoney}};
    auto fromNumber = criaMapaColunas(numberRow, std::size(numberRow));
    auto fromText = criaMapaColunas(textRow, std::size(textRow));

    auto q = query({"select id, v, t from m order by id"});
    q->open();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TMapaDadosJSON &mapa = c.asText ? *fromText : *fromNumber;
        // An empty expectation stands for a refusal. The message has to name the key and the
        // entry, and entries are numbered from 1 there, although record() and key() count from 0.
        if (*c.json == 0) {
            EXPECT_NE(failure(*q, mapa).find("JSON key \"valor\" (entry 1, column"),
                      std::string::npos);
        } else {
            // Comparing the text and not a double shows the digits as written: -0.004 must come
            // out as 0, not -0, and 2.675 as 2.68 without trailing noise.
            EXPECT_EQ(compact(jsonFromRow(*q, mapa)),
                      QStringLiteral("{\"valor\":%1}").arg(QLatin1String(c.json)));
        }
        // Moves on after a refusal too; otherwise each later case would be checked against the
        // wrong row.
        q->next();
    }
}

TEST_F(JsonRow, KeyOnlyTableReadsColumnsNamedLikeItsKeys)
{
    exec({"create table convenio (id integer)", "insert into convenio values (1)"});
    // The entries of this table carry no column name, so a value is found through a column named
    // like the JSON key. The aliases therefore repeat the keys.
    auto q = query(
        {"select 'S' as ConvenioUtilizaVan, 0 as ConvenioReiniciarDiariamente, 7 as Conta, "
         "'abc\"secret' as ConvenioApiSecret, 'Não' as ConvenioNossoNumeroBanco from convenio"});
    q->open();
    const QJsonObject o = jsonFromRow(*q, *MapaConvenioPlugBoleto);
    // The table's 15 keys all appear, though the query supplies only five of them. A missing
    // column gives null here, whereas an entry that names its column is refused without it.
    EXPECT_EQ(o.size(), 15);
    // The flag entries turn different spellings into JSON booleans: 'S' is true, while the number
    // 0 and the word 'Não' are false.
    EXPECT_EQ(o["ConvenioUtilizaVan"], QJsonValue(true));
    EXPECT_EQ(o["ConvenioReiniciarDiariamente"], QJsonValue(false));
    EXPECT_EQ(o["ConvenioNossoNumeroBanco"], QJsonValue(false));
    EXPECT_EQ(o["Conta"], QJsonValue(7));
    EXPECT_EQ(o["ConvenioApiSecret"], QJsonValue("abc\"secret"));
    EXPECT_TRUE(o["ConvenioNumero"].isNull()) << "no such column: no value";
}

TEST_F(JsonRow, AValueThatDoesNotFitItsTypeIsRefusedByKeyAndColumnNotShown)
{
    // Each column holds a value of the wrong kind for the type it is mapped to below, and the last
    // one holds a word that must not turn up in a message.
    exec({"create table c (id_acabamento numeric(9,2), flag varchar(10), dia varchar(20), secret "
          "varchar(20))",
          "insert into c values (3.5, 'talvez', '31/02/2026', 'hunter2')"});
    auto q = query({"select * from c"});
    q->open();
    const struct {
        const char *name;
        DadosParaJSONLinha row;
        const char *reason;
    } cases[] = {
        {"fraction_in_integer",
         {"ID_ACABAMENTO", "in_id_acabamento", tpInteger},
         "the number has a fraction"},
        {"word_as_flag", {"FLAG", "ativo", tpBoolean}, "not a yes/no flag"},
        {"impossible_date", {"DIA", "dt", tpDate}, "not a date"},
        {"text_as_integer", {"SECRET", "n", tpInteger}, "not a whole number"},
        {"missing_column", {"NAO_EXISTE", "x", tpString}, "the dataset has no such column"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A table of one entry, so the refusal can come from no other column of the row.
        auto mapa = criaMapaColunas(&c.row, 1);
        const std::string message = failure(*q, *mapa);
        EXPECT_NE(message.find(std::string("JSON key \"") + c.row.chave + "\""), std::string::npos)
            << message;
        EXPECT_NE(message.find(c.row.coluna), std::string::npos) << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        // This has weight in the text_as_integer case, the one that reads the secret column: the
        // message may name SECRET and the reason, but not the content.
        EXPECT_EQ(message.find("hunter2"), std::string::npos) << "a refused value is not echoed";
    }
}

TEST_F(JsonRow, DatesAndTimesInIsoForm)
{
    exec({"create table d (quando date, texto varchar(20), br varchar(20))",
          "insert into d values ('2026-03-01 00:00:00', '2026-03-01T08:05:09', '28/02/2026')"});
    // One column may feed several keys: QUANDO is written once with its time, as
    // 2026-03-01T00:00:00, and once as the bare date. BR is read day first, so 28/02/2026 becomes
    // 2026-02-28.
    const DadosParaJSONLinha rows[] = {{"QUANDO", "dt", tpDateTime},
                                       {"TEXTO", "tx", tpDateTime},
                                       {"BR", "br", tpDate},
                                       {"QUANDO", "d", tpDate}};
    auto mapa = criaMapaColunas(rows, std::size(rows));
    auto q = query({"select * from d"});
    q->open();
    EXPECT_EQ(
        compact(jsonFromRow(*q, *mapa)),
        R"({"br":"2026-02-28","d":"2026-03-01","dt":"2026-03-01T00:00:00","tx":"2026-03-01T08:05:09"})");
}

TEST_F(JsonRow, NoCurrentRowOrAKeyGivenTwiceIsRefused)
{
    exec({"create table e (a integer)"});
    auto q = query({"select a from e"});
    // Two states without a row to read: here the query was not opened yet, and below it is open on
    // an empty table.
    EXPECT_THROW(jsonFromRow(*q, *MapaPesagem), JsonRowError) << "closed";
    q->open();
    EXPECT_NE(failure(*q, *MapaPesagem).find("no current row"), std::string::npos);

    exec({"insert into e values (1)"});
    // Closing and opening runs the select again, so the row just inserted becomes the current one.
    q->close();
    q->open();
    // The same key twice would let the second value replace the first in the object without a
    // trace, so it is refused even though both entries read the same column.
    const DadosParaJSONLinha twice[] = {{"A", "k", tpInteger}, {"A", "k", tpString}};
    auto mapa = criaMapaColunas(twice, std::size(twice));
    EXPECT_NE(failure(*q, *mapa).find("the key is written twice"), std::string::npos);
}

}  // namespace
