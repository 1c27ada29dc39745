/*
 * Shows and reads money amounts with the separators of the active language, which a dispatcher can
 * change while the control is on screen. Formatting, parsing and the refusal message all derive
 * their separators from the same language number, so the examples in a message follow the rules
 * the parser is given. DBEdit decides when text is shown or written; this class supplies the two
 * conversions.
 */
#include "toolkit/dbcurrencyedit.h"

#include "toolkit/application.h"
#include "toolkit/messages.h"
#include "toolkit/translation.h"

#include <engine/dataset.h>

namespace toolkit {

namespace {

// Starts from the global settings and replaces just the two separators, so other format choices
// stay in force.
engine::FormatSettings settingsOf(int language)
{
    engine::FormatSettings fs = engine::formatSettings();
    const engine::NumberConventions c = engine::numberConventions(language);
    fs.decimalSeparator = c.decimal;
    fs.thousandSeparator = c.group;
    return fs;
}

// The message tables are indexed by language - 1, so the number must lie in 1 to 3; 0 or 4 becomes
// 1.
int pickLanguage(int language) { return language >= 1 && language <= 3 ? language : 1; }

}  // namespace

DBCurrencyEdit::DBCurrencyEdit(QWidget *parent) : DBEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void DBCurrencyEdit::setLanguageDispatcher(LangDispatcher *dispatcher)
{
    m_dispatcher = dispatcher;
    if (dispatcher)
        connect(dispatcher, &LangDispatcher::languageChanged, this, [this] { refresh(); });
    refresh();
}

int DBCurrencyEdit::language() const
{
    return m_dispatcher ? pickLanguage(m_dispatcher->activeLanguage()) : 1;
}

QString DBCurrencyEdit::format(const engine::Money &amount, int language)
{
    return amount.format(engine::moneyFormat(), settingsOf(pickLanguage(language)));
}

engine::MoneyText DBCurrencyEdit::parse(const QString &text, int language, int integerDigits)
{
    return engine::parseMoney(text, engine::numberConventions(pickLanguage(language)),
                              integerDigits);
}

QString DBCurrencyEdit::refusalText(const QString &typed, engine::MoneyTextError error,
                                    int language, int integerDigits)
{
    language = pickLanguage(language);
    const engine::FormatSettings fs = settingsOf(language);
    // Built by the formatter instead of written into the messages, so the samples follow the
    // language. 150075 cents in "0.00" gives 1500, the decimal separator and 75.
    const QString example1 = engine::Money::fromCents(150075).format(engine::moneyFormat(), fs);
    const QString example2 = engine::Money::fromCents(150075).format(QStringLiteral("0.00"), fs);
    const QString example3 = engine::Money::fromCents(150000).format(QStringLiteral("0"), fs);
    if (error == engine::MoneyTextError::OutOfRange) {
        // Appends one nine per integer digit and two for the cents: 3 digits give 99999 cents,
        // which is 999.99. The cap of 13 digits means at most 15 nines, which fits in 64 bits.
        std::int64_t largest = 0;
        for (int i = 0; i < std::min(integerDigits, 13) + 2; ++i)
            largest = largest * 10 + 9;
        const QString max = engine::Money::fromCents(largest).format(engine::moneyFormat(), fs);
        static const char *const tooLarge[] = {
            "\"%1\" passa do maior valor aceito, %2.",
            "\"%1\" supera el mayor importe aceptado, %2.",
            "\"%1\" is more than the largest amount accepted, %2.",
        };
        // Both values go into a single arg call, so a "%2" inside the typed text is not replaced
        // in turn.
        return QString::fromUtf8(tooLarge[language - 1]).arg(typed, max);
    }
    static const char *const forms[] = {
        "\"%1\" não é um valor aceito. Use vírgula antes dos centavos (no máximo dois) e, se "
        "quiser, ponto entre os milhares, por exemplo: %2 ou %3 ou %4.",
        "\"%1\" no es un importe aceptado. Use coma antes de los centavos (dos como máximo) y, "
        "si quiere, punto entre los miles, por ejemplo: %2 o %3 o %4.",
        "\"%1\" is not an accepted amount. Use a point before the cents (two at most) and, if "
        "you like, commas between thousands, for example: %2 or %3 or %4.",
    };
    return QString::fromUtf8(forms[language - 1]).arg(typed, example1, example2, example3);
}

QString DBCurrencyEdit::textOf(const engine::Field &f, bool editing) const
{
    if (f.isNull())
        return {};
    // While typing, the bare amount: no group separators to step over.
    return f.asMoney().format(editing ? QStringLiteral("0.##") : engine::moneyFormat(),
                              settingsOf(language()));
}

void DBCurrencyEdit::writeText(engine::Field &f, const QString &text)
{
    const engine::MoneyText m = parse(text, language(), m_integerDigits);
    // Empty text clears the field only where an amount is optional.
    if (m.error == engine::MoneyTextError::Empty && !m_required) {
        f.clear();
        return;
    }
    // Reached with empty text only when an amount is required; that case is reported as Malformed,
    // so the user sees the accepted forms.
    if (!m.value) {
        messageDlg(refusalText(text, m.error == engine::MoneyTextError::Empty
                                         ? engine::MoneyTextError::Malformed
                                         : m.error,
                               language(), m_integerDigits),
                   MsgDlgType::Warning, MsgDlgButtons::OK, window());
        // Leaves the field unwritten, and DBEdit still counts the text as modified, so it is kept
        // for correction.
        throw Abort();
    }
    f.setAsMoney(*m.value);
}

}  // namespace toolkit
