#pragma once
// A data-aware money editor. It shows and reads amounts in the conventions of the interface
// language (the plant's "1.500,75" in Portuguese and Spanish, "1,500.75" in English) and
// writes whole cents: a text that could mean another amount is refused with the accepted
// forms, never guessed.

#include "toolkit/dbedit.h"

#include <engine/money.h>

#include <QPointer>

namespace toolkit {

class LangDispatcher;

class DBCurrencyEdit : public DBEdit {
    Q_OBJECT

public:
    explicit DBCurrencyEdit(QWidget *parent = nullptr);

    // The language whose conventions apply follows this dispatcher; without one, language 1.
    void setLanguageDispatcher(LangDispatcher *dispatcher);
    int language() const;
    // Digits before the decimal point the column holds (NUMERIC(15,2): 13).
    void setIntegerDigits(int digits) { m_integerDigits = digits; }
    // An emptied box is refused instead of clearing the field.
    void setRequired(bool required) { m_required = required; }

    static engine::MoneyText parse(const QString &text, int language, int integerDigits = 13);
    // An amount as the box shows it in that language, for texts that quote it beside the box.
    static QString format(const engine::Money &amount, int language);
    // The refusal the user reads, in the language, with the forms that are accepted.
    static QString refusalText(const QString &typed, engine::MoneyTextError error, int language,
                               int integerDigits = 13);

protected:
    QString textOf(const engine::Field &f, bool editing) const override;
    void writeText(engine::Field &f, const QString &text) override;

private:
    QPointer<LangDispatcher> m_dispatcher;
    int m_integerDigits = 13;
    bool m_required = false;
};

}  // namespace toolkit
