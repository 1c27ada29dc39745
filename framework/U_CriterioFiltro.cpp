/*
 * Turns the user's criteria rows into SQL condition lines and cuts an existing statement into the
 * parts around them. MontaCondicoes looks up each row's operator, lets TLinha write the values for
 * the field's type, and joins the pieces; one bad row voids the whole result. The section starts
 * with a marker line, and SeparaSecoes later finds that marker to replace the section. The words
 * for operators and connectives are shared between the offered lists and the lookups, so they have
 * to stay identical.
 */
#include "U_CriterioFiltro.h"

#include "U_Framework5.h"

#include <QDate>

namespace {

// Blanks and control characters at both ends go, as the platform's Trim takes them.
QString apara(const QString &s)
{
    // Everything up to U+0020 counts as blank, so tabs and line breaks go too; a text of blanks
    // only becomes empty.
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= u' ')
        ++b;
    while (e > b && s[e - 1].unicode() <= u' ')
        --e;
    return s.mid(b, e - b);
}

// Only ASCII digits count; QChar's own test would also accept digits of other scripts.
bool digito(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

// An optional minus sign, digits, optionally a decimal point and digits.
bool ehNumero(QStringView v)
{
    // So 12, -3 and 12.5 pass, while an empty text, a lone minus, .5 and 12. are refused, as is
    // anything left over after the number.
    qsizetype i = 0;
    const qsizetype n = v.size();
    if (i < n && v[i] == u'-')
        ++i;
    const qsizetype inicio = i;
    while (i < n && digito(v[i]))
        ++i;
    if (i == inicio)
        return false;
    if (i < n && v[i] == u'.') {
        const qsizetype fracao = ++i;
        while (i < n && digito(v[i]))
            ++i;
        if (i == fracao)
            return false;
    }
    return i == n;
}

// Day/month/year as the short date format reads it; the text to write, or none.
std::optional<QString> leData(const QString &v)
{
    const QStringList partes = v.split(u'/');
    if (partes.size() != 3)
        return std::nullopt;
    int numeros[3] = {0, 0, 0};
    const int maximo[3] = {2, 2, 4};
    for (int i = 0; i < 3; ++i) {
        const QString &p = partes[i];
        // The length limit also keeps the sum below from overflowing, since no part exceeds four
        // digits.
        if (p.isEmpty() || p.size() > maximo[i])
            return std::nullopt;
        for (QChar c : p) {
            if (!digito(c))
                return std::nullopt;
            numeros[i] = numeros[i] * 10 + (c.unicode() - u'0');
        }
    }
    int ano = numeros[2];
    // A year of one or two digits is taken as 20xx: 5/3/24 becomes 05/03/2024. The test is on the
    // length typed, so 0024 stays the year 24.
    if (partes[2].size() <= 2)
        ano += 2000;
    // QDate refuses days that do not exist, such as 31/02/2024.
    const QDate data(ano, numeros[1], numeros[0]);
    if (ano < 1 || !data.isValid())
        return std::nullopt;
    return QString::asprintf("%02d/%02d/%04d", data.day(), data.month(), data.year());
}

QString literal(const QString &v)
{
    // Doubling the inner quotes keeps the value inside its literal: D'agua is written 'D''agua'.
    QString dobrado = v;
    dobrado.replace(u'\'', QStringLiteral("''"));
    return u'\'' + dobrado + u'\'';
}

// The typed part of a LIKE pattern matches itself only: its wildcards and the escape
// character are escaped. Returns whether anything was.
bool escapaCuringas(QString &v)
{
    QString r;
    r.reserve(v.size());
    bool escapou = false;
    for (QChar c : v) {
        if (c == u'\\' || c == u'%' || c == u'_') {
            r += u'\\';
            escapou = true;
        }
        r += c;
    }
    v = r;
    return escapou;
}

bool branco(QChar c) { return c == u' ' || c == u'\t'; }

// Items separated by commas, each a number or a quoted text with its inner quotes doubled.
bool ehLista(const QString &v)
{
    qsizetype i = 0;
    const qsizetype n = v.size();
    // Each turn reads one item and what follows it. For 1, 'a''b' the first turn takes the number
    // and its comma, the second the quoted text up to the end.
    for (;;) {
        while (i < n && branco(v[i]))
            ++i;
        // Reached on an empty text and also after a trailing comma, so neither counts as a list.
        if (i == n)
            return false;
        if (v[i] == u'\'') {
            ++i;
            bool fechou = false;
            while (i < n) {
                if (v[i] == u'\'') {
                    // Two quotes in a row are one quote inside the text, so the item goes on after
                    // them.
                    if (i + 1 < n && v[i + 1] == u'\'') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    fechou = true;
                    break;
                }
                ++i;
            }
            if (!fechou)
                return false;
        } else {
            const qsizetype inicio = i;
            while (i < n && (digito(v[i]) || v[i] == u'-' || v[i] == u'.'))
                ++i;
            if (!ehNumero(QStringView(v).mid(inicio, i - inicio)))
                return false;
        }
        while (i < n && branco(v[i]))
            ++i;
        if (i == n)
            return true;
        if (v[i] != u',')
            return false;
        ++i;
    }
}

// forma tells how many values the operator takes and how they are wrapped; three forms share LIKE
// and differ only in where the wildcard goes.
struct TOperador {
    const char16_t *nome;
    const char16_t *sql;
    enum { Um, Iniciado, Finalizado, Contendo, Entre, Nulo, Dentro } forma;
};

const TOperador operadores[] = {
    {u"IGUAL", u"=", TOperador::Um},
    {u"DIFERENTE", u"<>", TOperador::Um},
    {u"MAIOR", u">", TOperador::Um},
    {u"MAIOR IGUAL", u">=", TOperador::Um},
    {u"MENOR", u"<", TOperador::Um},
    {u"MENOR IGUAL", u"<=", TOperador::Um},
    {u"INICIADO", u"LIKE", TOperador::Iniciado},
    {u"FINALIZADO", u"LIKE", TOperador::Finalizado},
    {u"CONTENDO", u"LIKE", TOperador::Contendo},
    {u"ENTRE", u"BETWEEN", TOperador::Entre},
    {u"NULO", u"IS NULL", TOperador::Nulo},
    {u"DENTRO", u"IN", TOperador::Dentro},
};

// The match is exact, including case. The pointer leads into the static table, so nobody has to
// free it; an unknown name gives null.
const TOperador *operador(const QString &nome)
{
    for (const TOperador &o : operadores)
        if (nome == QStringView(o.nome))
            return &o;
    return nullptr;
}

// Made anew for each row; the two flags collect problems over all its values, so either end of an
// ENTRE can spoil the row.
class TLinha {
public:
    explicit TLinha(TTipoCampo tipo) : m_tipo(tipo) {}

    // One value written for the field's kind; prefixo and sufixo are the LIKE wildcards.
    QString valor(const QString &digitado, const QString &prefixo = {}, const QString &sufixo = {})
    {
        if (m_tipo == TTipoCampo::Texto) {
            QString v = digitado;
            // Escaping happens only for LIKE. With CONTENDO, 50% becomes '%50\%%' ESCAPE '\',
            // where just the outer signs are wildcards; under = the text is left as typed.
            const bool escapou = !(prefixo.isEmpty() && sufixo.isEmpty()) && escapaCuringas(v);
            QString r = literal(prefixo + v + sufixo);
            if (escapou)
                r += QStringLiteral(" ESCAPE '\\'");
            return r;
        }
        // Wildcards are joined on before the check, so the LIKE operators fail on these fields:
        // %5% is no number and %01/02/2024 is no date.
        const QString v = prefixo + digitado + sufixo;
        if (m_tipo == TTipoCampo::DataHora) {
            const std::optional<QString> data = leData(v);
            if (!data) {
                // Kept apart from invalida because the caller shows a message of its own for
                // dates.
                dataInvalida = true;
                return {};
            }
            return QStringLiteral("TO_DATE('") + *data + QStringLiteral("', 'DD-MM-YYYY')");
        }
        if (!ehNumero(v))
            invalida = true;
        return v;
    }

    bool invalida = false;
    bool dataInvalida = false;

private:
    TTipoCampo m_tipo;
};

}  // namespace

// These two words are the ones MontaCondicoes translates to AND and OR; another entry here would
// make the criteria invalid.
const QStringList &ConectoresFiltro()
{
    static const QStringList lista{QStringLiteral("E"), QStringLiteral("OU")};
    return lista;
}

// Every name needs its entry in the operadores table, otherwise the lookup fails and the user's
// choice is refused.
const QStringList &OperadoresFiltro()
{
    static const QStringList lista{
        QStringLiteral("CONTENDO"), QStringLiteral("DENTRO"),      QStringLiteral("DIFERENTE"),
        QStringLiteral("ENTRE"),    QStringLiteral("FINALIZADO"),  QStringLiteral("IGUAL"),
        QStringLiteral("INICIADO"), QStringLiteral("MAIOR"),       QStringLiteral("MAIOR IGUAL"),
        QStringLiteral("MENOR"),    QStringLiteral("MENOR IGUAL"), QStringLiteral("NULO")};
    return lista;
}

TCondicoes MontaCondicoes(const QList<TCriterio> &criterios, const TTipoDoCampo &tipoDoCampo)
{
    TCondicoes r;
    bool invalida = false;
    for (qsizetype i = 0; i < criterios.size(); ++i) {
        const TCriterio &c = criterios[i];
        const QString campo = apara(c.CAMPO);
        const QString valor1 = apara(c.VALOR1);
        const QString valor2 = apara(c.VALOR2);
        QString conector;
        // The first row has nothing to be joined to, so its connective is neither used nor
        // checked.
        if (i > 0) {
            const QString e = apara(c.CONECTOR);
            if (e == QLatin1String("E"))
                conector = QStringLiteral("AND");
            else if (e == QLatin1String("OU"))
                conector = QStringLiteral("OR");
            else
                invalida = true;
        }
        const TOperador *op = operador(apara(c.OPERADOR));
        const std::optional<TTipoCampo> tipo =
            campo.isEmpty() || !tipoDoCampo ? std::nullopt : tipoDoCampo(campo);
        // The loop goes on after a bad row, so a wrong date further down is still reported as a
        // date error.
        if (!op || !tipo) {
            invalida = true;
            continue;
        }
        TLinha linha(*tipo);
        QString parte;
        switch (op->forma) {
        case TOperador::Um:
            parte = linha.valor(valor1);
            break;
        case TOperador::Iniciado:
            parte = linha.valor(valor1, {}, QStringLiteral("%"));
            break;
        case TOperador::Finalizado:
            parte = linha.valor(valor1, QStringLiteral("%"));
            break;
        case TOperador::Contendo:
            parte = linha.valor(valor1, QStringLiteral("%"), QStringLiteral("%"));
            break;
        case TOperador::Entre: {
            // Both ends go through the same TLinha, so each is checked and written for the field's
            // type.
            const QString de = linha.valor(valor1);
            const QString ate = linha.valor(valor2);
            parte = de + QStringLiteral(" AND ") + ate;
            break;
        }
        case TOperador::Nulo:
            break;
        case TOperador::Dentro:
            // The list is put into the statement as typed, so this check is what holds it to
            // numbers and closed quoted texts.
            if (!ehLista(valor1))
                linha.invalida = true;
            parte = u'(' + valor1 + u')';
            break;
        }
        if (linha.dataInvalida) {
            r.resultado = TResultadoCriterio::DataInvalida;
            r.linhas.clear();
            return r;
        }
        QString nome = campo;
        // The name is written as a quoted identifier, in which an inner double quote has to be
        // doubled.
        nome.replace(u'"', QStringLiteral("\"\""));
        // Two rows, NOME IGUAL Ana and OU IDADE MAIOR 30 on a numeric field, give the lines "NOME"
        // = 'Ana' and OR "IDADE" > 30, apart from spacing.
        const QString texto = conector + QStringLiteral("  \"") + nome + QStringLiteral("\" ") +
                              QString::fromUtf16(op->sql) + u' ' + parte;
        // A marker in a value would be taken for the section's start by the next sort or
        // filter; a NUL would end the statement's text inside a literal.
        if (linha.invalida || texto.contains(MarcaWhere()) || texto.contains(MarcaOrderBy()) ||
            texto.contains(QChar(u'\0')))
            invalida = true;
        // The marker and the keyword go in once, ahead of the first condition, so no rows means no
        // WHERE section at all.
        if (r.linhas.isEmpty()) {
            r.linhas << MarcaWhere() << QStringLiteral("WHERE ");
        }
        r.linhas << texto;
    }
    // A partly built section is never handed out: the lines are emptied together with the refusal.
    if (invalida) {
        r.resultado = TResultadoCriterio::Invalido;
        r.linhas.clear();
    }
    return r;
}

TSecoesSql SeparaSecoes(const QStringList &sql)
{
    TSecoesSql s;
    s.corpo = sql;
    qsizetype where = -1, orderBy = -1;
    // The first line is never taken for a marker, and when a marker occurs more than once the last
    // one counts.
    for (qsizetype i = 1; i < sql.size(); ++i) {
        if (sql[i].contains(MarcaWhere()))
            where = i;
        if (sql[i].contains(MarcaOrderBy()))
            orderBy = i;
    }
    if (orderBy >= 1) {
        s.cauda = s.corpo.mid(orderBy);
        s.corpo.resize(orderBy);
    }
    // The tail has been cut off by now, so a WHERE marker behind the ORDER BY one lies outside the
    // body; resizing to it would make the body longer instead of shorter.
    if (where >= 1 && where < s.corpo.size())
        s.corpo.resize(where);
    return s;
}
