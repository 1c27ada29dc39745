// The condition builder on its own: the line each operator and field kind gives, and the
// criteria it refuses.

#include <U_CriterioFiltro.h>

#include <qtapp.h>

#include <gtest/gtest.h>

namespace {

// The field lookup passed to MontaCondicoes. It matches names exactly, so the case with " NOME "
// passes only if the builder trims the name first. An unknown name gives nullopt, and the builder
// must then refuse the row. The kind decides how a value is written: quoted for Texto, through
// TO_DATE for DataHora, bare for Outro.
std::optional<TTipoCampo> kinds(const QString &campo)
{
    if (campo == QLatin1String("NOME") || campo == QLatin1String("A\"B"))
        return TTipoCampo::Texto;
    if (campo == QLatin1String("VALIDADE"))
        return TTipoCampo::DataHora;
    if (campo == QLatin1String("PRECO"))
        return TTipoCampo::Outro;
    return std::nullopt;
}

// Builds a list with a single row. Its connective "E" never shows in the result, because the first
// row's connective is not written.
TCondicoes one(const QString &campo, const QString &op, const QString &v1, const QString &v2 = {})
{
    return MontaCondicoes({TCriterio{QStringLiteral("E"), campo, op, v1, v2}}, kinds);
}

struct LineCase {
    // Doubles as the test's name in GoogleTest, so it must be unique in the table and made of
    // letters, digits or underscores.
    const char *name;
    const char *campo, *op, *v1, *v2;
    const char *line;  // nullptr: refused as invalid
};

class ConditionLine : public testing::TestWithParam<LineCase> {};

TEST_P(ConditionLine, IsWrittenExactly)
{
    const LineCase &c = GetParam();
    const TCondicoes r = one(QString::fromUtf8(c.campo), QString::fromUtf8(c.op),
                             QString::fromUtf8(c.v1), QString::fromUtf8(c.v2));
    if (!c.line) {
        // The refusal must be Invalido and not DataInvalida, which is kept for unreadable dates.
        // No partial lines may come with it.
        EXPECT_EQ(r.resultado, TResultadoCriterio::Invalido) << r.linhas.join(u'\n').toStdString();
        EXPECT_TRUE(r.linhas.isEmpty());
        return;
    }
    // A valid result has three lines: the marker, "WHERE " and the condition. The condition starts
    // with two spaces, as a first row has no connective.
    ASSERT_EQ(r.resultado, TResultadoCriterio::Valido);
    EXPECT_EQ(r.linhas, QStringList({QStringLiteral("/* Clausula WHERE */"),
                                     QStringLiteral("WHERE "), QString::fromUtf8(c.line)}));
}

// A date is padded and read day first, so 5/3/2026 becomes 05/03/2026. Under LIKE, a typed %, _ or
// backslash gets a backslash before it: 50%_a\b turns into 50\%\_a\\b, and ESCAPE is added. A
// plain abc needs no ESCAPE, and under IGUAL a % stays as typed. DENTRO checks its list but copies
// it unchanged, spaces included. Text may be empty, a number may not. The two marker comments are
// refused inside values, because SeparaSecoes splits a query at those same markers.
const LineCase lineCases[] = {
    {"IgualTexto", "NOME", "IGUAL", "abc", "", "  \"NOME\" = 'abc'"},
    {"TextoAparado", " NOME ", "IGUAL", "  abc \t", "", "  \"NOME\" = 'abc'"},
    {"DiferenteNumero", "PRECO", "DIFERENTE", "12.50", "", "  \"PRECO\" <> 12.50"},
    {"MaiorNegativo", "PRECO", "MAIOR", "-3", "", "  \"PRECO\" > -3"},
    {"MaiorIgual", "PRECO", "MAIOR IGUAL", "3", "", "  \"PRECO\" >= 3"},
    {"Menor", "PRECO", "MENOR", "3", "", "  \"PRECO\" < 3"},
    {"MenorIgualData", "VALIDADE", "MENOR IGUAL", "5/3/2026", "",
     "  \"VALIDADE\" <= TO_DATE('05/03/2026', 'DD-MM-YYYY')"},
    {"IniciadoTexto", "NOME", "INICIADO", "abc", "", "  \"NOME\" LIKE 'abc%'"},
    {"FinalizadoTexto", "NOME", "FINALIZADO", "abc", "", "  \"NOME\" LIKE '%abc'"},
    {"ContendoTexto", "NOME", "CONTENDO", "abc", "", "  \"NOME\" LIKE '%abc%'"},
    {"EntreDatas", "VALIDADE", "ENTRE", "1/2/2026", "28/2/2026",
     "  \"VALIDADE\" BETWEEN TO_DATE('01/02/2026', 'DD-MM-YYYY') AND TO_DATE('28/02/2026', "
     "'DD-MM-YYYY')"},
    {"EntreTextos", "NOME", "ENTRE", "a", "b", "  \"NOME\" BETWEEN 'a' AND 'b'"},
    {"EntreNumeros", "PRECO", "ENTRE", "1", "2.5", "  \"PRECO\" BETWEEN 1 AND 2.5"},
    {"NuloTerminaComBranco", "NOME", "NULO", "ignored", "", "  \"NOME\" IS NULL "},
    {"DentroNumeros", "PRECO", "DENTRO", "1, 2 ,-3.5", "", "  \"PRECO\" IN (1, 2 ,-3.5)"},
    {"DentroTextos", "NOME", "DENTRO", "'a''b', 'c'", "", "  \"NOME\" IN ('a''b', 'c')"},
    {"AspaDobrada", "NOME", "IGUAL", "O'Brien", "", "  \"NOME\" = 'O''Brien'"},
    {"AspasDuplasNoCampo", "A\"B", "IGUAL", "x", "", "  \"A\"\"B\" = 'x'"},
    {"CuringasDigitadosEscapados", "NOME", "CONTENDO", "50%_a\\b", "",
     "  \"NOME\" LIKE '%50\\%\\_a\\\\b%' ESCAPE '\\'"},
    {"CuringaNoIgualFicaLiteral", "NOME", "IGUAL", "50%", "", "  \"NOME\" = '50%'"},
    {"VazioNoTexto", "NOME", "IGUAL", "", "", "  \"NOME\" = ''"},
    // Refused: what is not a number on a number field, a broken list, no such field or operator.
    {"IniciadoNumero", "PRECO", "INICIADO", "1", "", nullptr},
    {"VirgulaDecimal", "PRECO", "IGUAL", "1,5", "", nullptr},
    {"NumeroVazio", "PRECO", "IGUAL", "", "", nullptr},
    {"NumeroComExpoente", "PRECO", "IGUAL", "1e5", "", nullptr},
    {"NumeroComExpressao", "PRECO", "IGUAL", "1 OR 1=1", "", nullptr},
    {"DigitosNaoAscii", "PRECO", "IGUAL", "\xd9\xa1", "", nullptr},
    {"PontoSemFracao", "PRECO", "IGUAL", "1.", "", nullptr},
    {"EntreSemSegundo", "PRECO", "ENTRE", "1", "", nullptr},
    {"DentroVazio", "PRECO", "DENTRO", "", "", nullptr},
    {"DentroVirgulaSobrando", "PRECO", "DENTRO", "1,2,", "", nullptr},
    {"DentroAspaAberta", "NOME", "DENTRO", "'a", "", nullptr},
    {"DentroAspaSolta", "NOME", "DENTRO", "'a'b'", "", nullptr},
    {"DentroSubconsulta", "PRECO", "DENTRO", "select 1 from dual", "", nullptr},
    {"DentroParentese", "PRECO", "DENTRO", "1) OR (1=1", "", nullptr},
    {"DentroTextoSemAspas", "NOME", "DENTRO", "a, b", "", nullptr},
    {"CampoDesconhecido", "OUTRO", "IGUAL", "1", "", nullptr},
    {"CampoVazio", "", "IGUAL", "1", "", nullptr},
    {"OperadorDesconhecido", "NOME", "LIKE", "a", "", nullptr},
    {"MarcaWhereNoValor", "NOME", "IGUAL", "x /* Clausula WHERE */", "", nullptr},
    {"MarcaOrderByNoValor", "NOME", "CONTENDO", "/* Clausula ORDER BY */", "", nullptr},
    {"MarcaNaLista", "NOME", "DENTRO", "'/* Clausula ORDER BY */'", "", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Criterio, ConditionLine, testing::ValuesIn(lineCases),
                         [](const testing::TestParamInfo<LineCase> &p) {
                             // Without this function GoogleTest would number the cases, and a
                             // failure would not say which row it came from.
                             return std::string(p.param.name);
                         });

// Stands apart from the table because its values are C strings, which end at the first NUL. The
// character has to be appended as a QChar to reach the builder at all.
TEST(Criterio, ANulInsideAValueIsRefused)
{
    EXPECT_EQ(one(QStringLiteral("NOME"), QStringLiteral("IGUAL"),
                  QStringLiteral("a") + QChar(u'\0') + u'b')
                  .resultado,
              TResultadoCriterio::Invalido);
}

TEST(Criterio, ConnectivesJoinRowsAndTheFirstOneIsNeverWritten)
{
    // The first row carries "OU" on purpose: a builder that wrote it would put OR straight after
    // WHERE. In the later rows "OU" becomes OR and "E" becomes AND.
    const QList<TCriterio> rows{
        {QStringLiteral("OU"),
         QStringLiteral("NOME"),
         QStringLiteral("IGUAL"),
         QStringLiteral("a"),
         {}},
        {QStringLiteral("OU"),
         QStringLiteral("PRECO"),
         QStringLiteral("MAIOR"),
         QStringLiteral("1"),
         {}},
        {QStringLiteral("E"), QStringLiteral("NOME"), QStringLiteral("NULO"), {}, {}}};
    const TCondicoes r = MontaCondicoes(rows, kinds);
    ASSERT_EQ(r.resultado, TResultadoCriterio::Valido);
    EXPECT_EQ(r.linhas,
              QStringList({QStringLiteral("/* Clausula WHERE */"), QStringLiteral("WHERE "),
                           QStringLiteral("  \"NOME\" = 'a'"), QStringLiteral("OR  \"PRECO\" > 1"),
                           QStringLiteral("AND  \"NOME\" IS NULL ")}));
    // A later row whose connective is neither: nothing would join it to the one before.
    QList<TCriterio> bad = rows;
    // Changed in the second row, since the connective of the first is not written.
    bad[1].CONECTOR = QStringLiteral("X");
    EXPECT_EQ(MontaCondicoes(bad, kinds).resultado, TResultadoCriterio::Invalido);
    // With no rows there is no output at all, not even the marker or the WHERE line.
    EXPECT_TRUE(MontaCondicoes({}, kinds).linhas.isEmpty());
}

TEST(Criterio, AnUnreadableDateWinsOverAnInvalidRow)
{
    // These cover days and months that do not exist, a missing year, a time after the date, other
    // separators and too many digits in the day or the year.
    for (const char *date : {"31/2/2026", "1/13/2026", "abc", "", "01/02/2026%", "1-2-2026", "1/2",
                             "1/2/2026 10:00", "001/2/2026", "1/2/20261", "0/1/2026"}) {
        SCOPED_TRACE(date);
        // The first row is invalid by itself, as x is not a number. The builder must still reach
        // the second row and report its date, so it cannot stop at the first invalid row.
        const QList<TCriterio> rows{
            {{}, QStringLiteral("PRECO"), QStringLiteral("IGUAL"), QStringLiteral("x"), {}},
            {QStringLiteral("E"),
             QStringLiteral("VALIDADE"),
             QStringLiteral("IGUAL"),
             QString::fromUtf8(date),
             {}}};
        const TCondicoes r = MontaCondicoes(rows, kinds);
        EXPECT_EQ(r.resultado, TResultadoCriterio::DataInvalida);
        EXPECT_TRUE(r.linhas.isEmpty());
    }
    // LIKE on a date field reads the pattern as a date, which it is not.
    EXPECT_EQ(
        one(QStringLiteral("VALIDADE"), QStringLiteral("INICIADO"), QStringLiteral("1/2/2026"))
            .resultado,
        TResultadoCriterio::DataInvalida);
    // An empty second bound counts as an unreadable date here, while the same gap on a number
    // field (EntreSemSegundo) gives Invalido.
    EXPECT_EQ(
        one(QStringLiteral("VALIDADE"), QStringLiteral("ENTRE"), QStringLiteral("1/2/2026"), {})
            .resultado,
        TResultadoCriterio::DataInvalida);
    // NULO and DENTRO never read the values as dates.
    EXPECT_EQ(
        one(QStringLiteral("VALIDADE"), QStringLiteral("NULO"), QStringLiteral("junk")).resultado,
        TResultadoCriterio::Valido);
    // A two-digit year is taken as 20xx: 24 becomes 2024, a leap year, so 29 February is accepted.
    const TCondicoes twoDigits =
        one(QStringLiteral("VALIDADE"), QStringLiteral("IGUAL"), QStringLiteral("29/2/24"));
    ASSERT_EQ(twoDigits.resultado, TResultadoCriterio::Valido);
    EXPECT_EQ(twoDigits.linhas.last(),
              QStringLiteral("  \"VALIDADE\" = TO_DATE('29/02/2024', 'DD-MM-YYYY')"));
}

// sql is the query going in, one string per line. corpo is what must remain ahead of the filter,
// and cauda is the ordering part, starting with its own marker.
struct SectionCase {
    const char *name;
    QStringList sql, corpo, cauda;
};

class Sections : public testing::TestWithParam<SectionCase> {};

TEST_P(Sections, SplitAtTheLastMarkersFromTheSecondLine)
{
    // The old WHERE section appears in neither part, so a caller can put new conditions between
    // corpo and cauda.
    const TSecoesSql s = SeparaSecoes(GetParam().sql);
    EXPECT_EQ(s.corpo, GetParam().corpo);
    EXPECT_EQ(s.cauda, GetParam().cauda);
}

// Defined above the suite that uses them, since objects at namespace scope are initialised in the
// order they appear in a file.
const QString W = QStringLiteral("/* Clausula WHERE */");
const QString O = QStringLiteral("/* Clausula ORDER BY */");

INSTANTIATE_TEST_SUITE_P(
    Criterio, Sections,
    testing::Values(
        SectionCase{"BothMarkers",
                    {"select *", "from t", W, "WHERE ", "  \"A\" = 1", O, "ORDER BY \"A\""},
                    {"select *", "from t"},
                    {O, "ORDER BY \"A\""}},
        SectionCase{"NoMarkers", {"select *", "from t"}, {"select *", "from t"}, {}},
        SectionCase{
            "OnlyWhere", {"select *", "from t", W, "WHERE x = 1"}, {"select *", "from t"}, {}},
        SectionCase{"MarkerOnTheFirstLineIgnored",
                    {W + " select *", "from t"},
                    {W + " select *", "from t"},
                    {}},
        SectionCase{
            "LastMarkerCounts", {"select *", W, "from t", W, "x"}, {"select *", W, "from t"}, {}},
        SectionCase{"WhereAfterOrderBy",
                    {"select *", O, "order by 1", W},
                    {"select *"},
                    {O, "order by 1", W}}),
    [](const testing::TestParamInfo<SectionCase> &p) { return std::string(p.param.name); });

}  // namespace
